// The keyboard focus ring of a control: 2 px of the focus colour lying just outside its parent's
// edge, following the parent's corner radius. It shows while `shown` (bind the control's
// visualFocus, so a click never draws it and Tab always does). Drawn only; takes no input.
import QtQuick
import TarvelPet

Rectangle {
    // The corner radius of what it surrounds.
    property real cornerRadius: DS.radius.md
    property bool shown: false

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -DS.space.xxs
    radius: cornerRadius + DS.space.xxs
    color: "transparent"
    border.width: DS.space.xxs
    border.color: DS.color.focus
    visible: shown
}
