// The text field of every form: no system bezel, body text on a sunken well with a 1 px outline
// that turns to the focus colour while the field has keyboard focus (at once, not animated), and
// the 2 px focus ring of every control around it then, however the focus came (a click in a field
// is where typing goes, so its ring shows as after Tab). At
// least 40 px high under ControlSize.ExtraLarge, else 32. Disabled, the whole field is drawn at the
// disabled opacity. Callers read `text` and handle `accepted` / `textEdited`.
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
T.TextField {
    id: control

    // The outline's colour now (read by tests).
    readonly property color outlineColor: control.activeFocus ? DS.color.focus : DS.color.fieldBorder

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(ControlSize.fieldHeight, contentHeight + topPadding + bottomPadding)
    leftPadding: DS.space.md
    rightPadding: DS.space.md
    topPadding: DS.space.sm
    bottomPadding: DS.space.sm
    verticalAlignment: TextInput.AlignVCenter
    font: DS.font.body
    color: DS.color.text
    selectionColor: DS.color.accent
    selectedTextColor: DS.color.onAccent
    placeholderTextColor: DS.color.textTertiary
    opacity: enabled ? 1 : DS.opacity.disabled

    Text {
        textFormat: Text.PlainText
        objectName: "placeholder"
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }

    background: Rectangle {
        objectName: "well"
        implicitWidth: DS.size.columnWidth
        implicitHeight: ControlSize.fieldHeight
        radius: DS.radius.md
        color: DS.color.surfaceSunken
        border.width: DS.size.hairline
        border.color: control.outlineColor
        DSFocusRing {
            cornerRadius: parent.radius
            shown: control.activeFocus
        }
    }
}
