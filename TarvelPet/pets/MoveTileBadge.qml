import QtQuick
import TarvelPet.Pets
import TarvelPet.Ui
// A badge icon in two colours: a disc of `fill` under the line icon of `icon` drawn in `stroke`
// (the icon set's icons have one layer, so the first colour fills the circle they draw). A
// transparent `fill` gives the plain icon.
Item {
    id: badge

    property string icon
    property color fill: "transparent"
    property color stroke: DS.color.text

    implicitWidth: 17
    implicitHeight: 17

    Rectangle {
        objectName: "badgeDisc"
        anchors.centerIn: parent
        // Lucide's circles are 20 of 24 units wide: the disc stays inside the drawn ring.
        width: parent.width * 20 / 24
        height: width
        radius: width / 2
        color: badge.fill
    }
    Image {
        objectName: "badgeIcon"
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: badge.icon.length > 0 ? "image://icon/" + badge.icon + "?size=" + badge.width + "&color="
                                        + encodeURIComponent(badge.stroke) : ""
    }
}
