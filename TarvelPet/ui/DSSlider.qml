// A horizontal slider: a thin groove with the part before the handle in the accent fill, and a
// round white handle with a hairline border. Dragging or clicking the groove moves the value
// (`moved` fires for each value the user passes); arrow keys step by `stepSize` (a tenth of the
// range when it is 0). Disabled, the whole slider is drawn at the disabled opacity.
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
T.Slider {
    id: control

    // The range as a screen reader asks for it: Qt's accessibility bridge reads these names, not
    // the slider's own "from" and "to".
    readonly property real minimumValue: from
    readonly property real maximumValue: to
    readonly property real grooveHeight: DS.space.xs
    readonly property real handleSize: DS.size.iconSM + DS.space.xxs

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitHandleWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitHandleHeight + topPadding + bottomPadding)
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : DS.opacity.disabled
    // A screen reader's Increase and Decrease move the handle one step, as the arrow keys do.
    Accessible.onIncreaseAction: control.step(1)
    Accessible.onDecreaseAction: control.step(-1)

    function step(direction: int) {
        if (!control.enabled)
            return
        const before = control.value
        if (direction > 0)
            control.increase()
        else
            control.decrease()
        if (control.value !== before)
            control.moved()
    }

    background: Rectangle {
        objectName: "groove"
        x: control.leftPadding + control.handleSize / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: DS.size.columnWidth / 2
        implicitHeight: control.grooveHeight
        width: control.availableWidth - control.handleSize
        height: implicitHeight
        radius: height / 2
        color: DS.color.borderStrong

        Rectangle {
            objectName: "filled"
            width: control.visualPosition * parent.width
            height: parent.height
            radius: parent.radius
            color: DS.color.accentFill
        }
    }

    handle: Rectangle {
        objectName: "handle"
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: control.handleSize
        implicitHeight: control.handleSize
        radius: width / 2
        color: DS.color.onAccent
        border.width: DS.size.hairline
        border.color: control.pressed || control.hovered ? DS.color.fieldBorder : DS.color.borderStrong

        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -DS.space.xxs
            radius: width / 2
            color: "transparent"
            border.width: DS.space.xxs
            border.color: DS.color.focus
            visible: control.visualFocus
        }
    }
}
