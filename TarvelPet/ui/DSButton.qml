// The app's one button, in four kinds: Primary for the one main action of a view, Secondary for the
// actions beside it, Ghost for quiet actions (a sheet's close button), Destructive for deleting or
// giving something up. Height and label padding follow the ControlSize of the nearest container
// that sets one; `pill` rounds the ends fully (radius half the height) instead of DS.radius.md.
// Hover fades in over DS.motion.hover; pressing and keyboard focus change the look at once. The
// button holds no state beyond hover and focus; callers handle `clicked`. A button whose press
// removes, adopts or spends is `weighty`.
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
T.AbstractButton {
    id: control

    enum Kind { Primary, Secondary, Ghost, Destructive }

    property int kind: DSButton.Primary
    property bool pill: false
    // While the button is disabled: what the user must do first ("Add a photo first."). Screen
    // readers hear it as the button's description; DSButtonNote shows it beside the button.
    property string missing
    // Its press removes, adopts or spends (a destructive button's always does): the keys are never
    // put on it for the person (a page shown, a control gone), only Tab, the pointer or a closed
    // question it opened bring them there (FocusReturn).
    property bool weighty: kind === DSButton.Destructive

    // What the button draws in its current state (read by tests and by nothing else).
    readonly property color labelColor: control.kind === DSButton.Primary ? DS.color.onAccent
        : control.kind === DSButton.Destructive ? DS.color.danger : DS.color.text
    readonly property color fillColor: control.down ? look.pressedFill : look.mix(look.restFill, look.hoverFill, look.hoverAmount)
    readonly property color borderColor: control.kind !== DSButton.Secondary ? "transparent"
        : control.down ? DS.color.borderStrong : look.mix(DS.color.border, DS.color.borderStrong, look.hoverAmount)
    readonly property real cornerRadius: control.pill ? ControlSize.pillRadius : DS.radius.md
    readonly property bool focusRingShown: control.visualFocus

    // Named by its label unless the caller names it (an icon-only button must); a screen
    // reader's Press does what a click does.
    Accessible.name: control.text
    Accessible.description: control.enabled ? "" : control.missing
    Accessible.onPressAction: if (control.enabled) control.clicked()

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    implicitHeight: Math.max(ControlSize.buttonHeight, implicitContentHeight)
    implicitWidth: Math.max(implicitHeight, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: ControlSize.buttonPadding
    rightPadding: ControlSize.buttonPadding
    topPadding: 0
    bottomPadding: 0
    // Disabled: the button at the disabled opacity. No layer: with the software renderer a layered
    // button inside a sheet's clipped content was not drawn at all (a disabled Save vanished).
    opacity: enabled ? 1 : DS.opacity.disabled
    containmentMask: QtObject {
        // The rounded rectangle takes the clicks, not its corners.
        function contains(point: point): bool {
            const r = Math.min(control.cornerRadius, control.width / 2, control.height / 2)
            if (point.x < 0 || point.y < 0 || point.x > control.width || point.y > control.height)
                return false
            const cx = Math.max(r, Math.min(control.width - r, point.x))
            const cy = Math.max(r, Math.min(control.height - r, point.y))
            return (point.x - cx) * (point.x - cx) + (point.y - cy) * (point.y - cy) <= r * r
        }
    }

    QtObject {
        id: look
        readonly property color restFill: control.kind === DSButton.Primary ? DS.color.accentFill
            : control.kind === DSButton.Secondary ? DS.color.surface : "transparent"
        readonly property color hoverFill: control.kind === DSButton.Primary ? DS.color.accentFillHover
            : control.kind === DSButton.Secondary ? DS.color.surface
            : control.kind === DSButton.Ghost ? DS.color.hover : DS.color.dangerSoft
        readonly property color pressedFill: control.kind === DSButton.Primary ? DS.color.accentFillPressed
            : control.kind === DSButton.Secondary ? DS.color.surface
            : control.kind === DSButton.Ghost ? DS.color.pressed : DS.color.dangerSoft
        // 0 at rest, 1 while hovered; animated (the only animated part of the look).
        property real hoverAmount: control.hovered ? 1 : 0
        Behavior on hoverAmount {
            NumberAnimation { duration: DS.motion.hover; easing: DS.motion.easing }
        }
        // Blends two colours with premultiplied alpha, so a clear colour fades in without a tint.
        function mix(a: color, b: color, t: real): color {
            const alpha = a.a + (b.a - a.a) * t
            if (alpha <= 0)
                return "transparent"
            const channel = (x, y) => (x * a.a + (y * b.a - x * a.a) * t) / alpha
            return Qt.rgba(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), alpha)
        }
    }

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: "label"
        text: control.text
        font: DS.font.bodyMedium
        color: control.labelColor
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        implicitHeight: ControlSize.buttonHeight
        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: control.cornerRadius
            color: control.fillColor
            border.width: control.kind === DSButton.Secondary ? DS.size.hairline : 0
            border.color: control.borderColor
        }
        // The focus ring: 2 px wide, 2 px clear of the button's edge, so that it stands apart from
        // a filled button (the primary's accent fill is close to the focus colour).
        DSFocusRing {
            cornerRadius: control.cornerRadius
            shown: control.focusRingShown
        }
    }
}
