import QtQuick
import TarvelPet.Pets.View
import TarvelPet.Ui
// The heading of a block of a pet's home page: its title and, when given, a side text in the
// secondary colour with digits of one width, the two on one baseline.
Row {
    id: header
    objectName: "movesHeader"

    property string title
    property string side

    spacing: 8

    Text {
        id: titleText
        textFormat: Text.PlainText
        objectName: "movesHeaderTitle"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: header.title
        font: DS.font.headline
        color: DS.color.text
    }
    Text {
        textFormat: Text.PlainText
        objectName: "movesHeaderSide"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: header.side !== ""
        anchors.baseline: titleText.baseline
        text: header.side
        font.family: DS.font.body.family
        font.pixelSize: DS.font.body.pixelSize
        color: DS.color.textSecondary
    }
}
