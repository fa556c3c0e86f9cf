import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
// The friendship level as four filled hearts, the first `level` of them in the accent colour, the
// rest faint; one accessible element labelled with the level.
Row {
    id: hearts
    objectName: "bondHearts"
    property int level: 0
    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Friendship level %1").arg(hearts.level)
    Repeater {
        model: 4
        delegate: Image {
            required property int index
            objectName: "bondHeart" + index
            width: 12
            height: 12
            sourceSize: Qt.size(12, 12)
            source: "image://icon/heart?size=12&fill=1&color="
                    + encodeURIComponent((index < hearts.level ? DS.color.accent : DS.color.textFaint).toString())
        }
    }
}
