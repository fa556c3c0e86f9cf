// A 28 px disc with one 14 px icon, with the small shadow below it, beside the content of cards
// and rows; the disc stays 28 whatever room it is given. Filled: the icon in the on-accent colour
// on the accent fill, no border. Plain: the icon in the text colour on the raised surface, inside
// a hairline border.
import QtQuick
import TarvelPet.Ui
Item {
    id: round

    property string icon
    property bool filled: false

    // What the disc draws (read by tests).
    readonly property color iconColor: filled ? DS.color.onAccent : DS.color.text

    implicitWidth: DS.size.controlMD
    implicitHeight: DS.size.controlMD

    DSShadow {
        anchors.fill: disc
        anchors.margins: -extent
        cornerRadius: disc.radius
        layers: DS.shadow.sm
    }

    Rectangle {
        id: disc
        objectName: "roundDisc"
        // Fixed: given more room, the disc stays 28 and sits in its middle.
        anchors.centerIn: parent
        width: DS.size.controlMD
        height: DS.size.controlMD
        radius: width / 2
        color: round.filled ? DS.color.accentFill : DS.color.surfaceRaised
        border.width: round.filled ? 0 : DS.size.hairline
        border.color: DS.color.border
    }

    Image {
        objectName: "roundIcon"
        anchors.centerIn: parent
        width: DS.size.iconXS
        height: DS.size.iconXS
        sourceSize.width: DS.size.iconXS
        sourceSize.height: DS.size.iconXS
        source: "image://icon/" + round.icon + "?color=" + encodeURIComponent(round.iconColor.toString())
                + "&size=" + DS.size.iconXS
    }
}
