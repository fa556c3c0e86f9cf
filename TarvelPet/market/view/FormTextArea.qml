// A text field of several lines in the form-field look: it grows with its text from `minLines`
// to `maxLines` and scrolls beyond. Callers read `text` and handle `textChanged`.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Templates as T
T.TextArea {
    id: control
    textFormat: TextEdit.PlainText

    property int minLines: 3
    property int maxLines: 5
    readonly property real lineHeight: fontMetrics.lineSpacing

    FontMetrics { id: fontMetrics; font: control.font }

    implicitWidth: DS.size.columnWidth
    implicitHeight: Math.min(Math.max(contentHeight, minLines * lineHeight), maxLines * lineHeight)
                    + topPadding + bottomPadding
    leftPadding: DS.space.md
    rightPadding: DS.space.md
    topPadding: DS.space.sm
    bottomPadding: DS.space.sm
    wrapMode: TextEdit.Wrap
    font: DS.font.body
    color: DS.color.text
    selectionColor: DS.color.accent
    selectedTextColor: DS.color.onAccent
    placeholderTextColor: DS.color.textTertiary
    opacity: enabled ? 1 : DS.opacity.disabled
    clip: true

    background: Rectangle {
        radius: DS.radius.md
        color: DS.color.surfaceSunken
        border.width: DS.size.hairline
        border.color: control.activeFocus ? DS.color.focus : DS.color.fieldBorder
    }
}
