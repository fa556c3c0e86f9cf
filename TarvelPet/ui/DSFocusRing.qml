// The keyboard focus ring of a control: 2 px of the focus colour around its parent, `gap` (2 px)
// clear of its edge so it never touches the control's text or picture, following the parent's
// corner radius. It shows while `shown` (bind the control's visualFocus, so a click never draws
// it and Tab always does). Drawn only; takes no input. A grid or list that holds such controls
// keeps room for it (CardGrid clips nothing while the page scrolls it).
import QtQuick
import TarvelPet.Ui
Rectangle {
    // The corner radius of what it surrounds.
    property real cornerRadius: DS.radius.md
    property bool shown: false
    // The clear space between the control's edge and the ring.
    property real gap: DS.space.xxs

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(gap + DS.space.xxs)
    radius: cornerRadius + gap + DS.space.xxs
    color: "transparent"
    border.width: DS.space.xxs
    border.color: DS.color.focus
    visible: shown
}
