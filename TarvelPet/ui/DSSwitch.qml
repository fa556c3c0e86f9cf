// The on/off switch of settings rows: a pill track (the accent fill when on, the strong border's
// grey when off) and a white knob that slides across with the quick spring (at once under Reduce
// Motion). An optional `text` stands at its left. Disabled, the whole switch is drawn at the
// disabled opacity. Callers read `checked` and handle `toggled` (a user's change only).
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
T.Switch {
    id: control

    // What the switch draws now (read by tests).
    readonly property color trackColor: control.checked ? (control.down ? DS.color.accentFillPressed : DS.color.accentFill)
                                                        : DS.color.borderStrong
    readonly property real trackWidth: 2 * DS.size.iconSM + DS.space.xxs
    readonly property real trackHeight: DS.size.iconSM + DS.space.xxs

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 0
    spacing: DS.space.sm
    // The label at the left, the track at the right edge.
    rightPadding: control.text.length > 0 ? trackWidth + spacing : trackWidth
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    opacity: enabled ? 1 : DS.opacity.disabled
    // Named by its label unless the caller names it (a row names the switch by its title); a
    // screen reader toggles it as a click does: the change is the user's.
    Accessible.name: control.text
    Accessible.onToggleAction: control.userToggle()
    Accessible.onPressAction: control.userToggle()

    function userToggle() {
        if (!control.enabled)
            return
        control.toggle()
        control.toggled()
    }

    indicator: Rectangle {
        objectName: "track"
        x: control.width - width
        y: (control.height - height) / 2
        implicitWidth: control.trackWidth
        implicitHeight: control.trackHeight
        radius: height / 2
        color: control.trackColor
        border.width: control.checked ? 0 : DS.size.hairline
        border.color: control.hovered ? DS.color.borderStrong : DS.color.border

        Rectangle {
            objectName: "knob"
            readonly property real inset: DS.space.xxs
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            y: inset
            x: control.checked ? parent.width - width - inset : inset
            color: DS.color.onAccent
            border.width: DS.size.hairline
            border.color: DS.color.border
            Behavior on x {
                NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
            }
        }

        // The focus ring, clear of the track (filled with the accent while on).
        DSFocusRing {
            cornerRadius: parent.height / 2
            shown: control.visualFocus
        }
    }

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: "label"
        visible: control.text.length > 0
        text: control.text
        font: DS.font.body
        color: DS.color.text
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
