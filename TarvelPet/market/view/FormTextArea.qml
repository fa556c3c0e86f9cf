// A text field of several lines in the form-field look: it grows with its text from `minLines`
// to `maxLines` and scrolls beyond. While it has the keyboard focus its outline takes the focus
// colour and the 2 px focus ring of every control stands around it, however the focus came (a click
// in a field is where typing goes). The lines are clipped to the well, the ring is not: the well and
// the ring stand around the text area. Callers read `text` and handle `textChanged`; the name they
// give (Accessible.name) is the text area's. Tab and Shift+Tab leave it like any field; Ctrl+Tab
// types a tab. Reached by Tab or Shift+Tab, it puts the caret after its text, where typing goes on.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Templates as T
FocusScope {
    id: control

    property alias text: area.text
    property int minLines: 3
    property int maxLines: 5
    readonly property real lineHeight: fontMetrics.lineSpacing
    // The text area itself (read by tests).
    readonly property alias area: area

    FontMetrics { id: fontMetrics; font: area.font }

    implicitWidth: DS.size.columnWidth
    implicitHeight: Math.min(Math.max(area.contentHeight, minLines * lineHeight), maxLines * lineHeight)
                    + area.topPadding + area.bottomPadding
    opacity: enabled ? 1 : DS.opacity.disabled
    // The text area below is the one a screen reader reads, by the name given here.
    Accessible.ignored: true

    Rectangle {
        id: well
        objectName: "textAreaWell"
        anchors.fill: parent
        radius: DS.radius.md
        color: DS.color.surfaceSunken
        border.width: DS.size.hairline
        border.color: area.activeFocus ? DS.color.focus : DS.color.fieldBorder
        DSFocusRing {
            cornerRadius: parent.radius
            shown: area.activeFocus
        }
    }

    T.TextArea {
        id: area
        anchors.fill: parent
        focus: true
        textFormat: TextEdit.PlainText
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
        clip: true
        Accessible.name: control.Accessible.name
        // Come to by the keys, the caret goes after the text (a click puts it where it lands).
        onActiveFocusChanged: {
            if (area.activeFocus && (area.focusReason === Qt.TabFocusReason || area.focusReason === Qt.BacktabFocusReason))
                area.cursorPosition = area.length
        }
        // Tab and Shift+Tab move on to the next and previous control, as from every field; a tab
        // is typed with Ctrl+Tab.
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
                return
            event.accepted = true
            if (event.key === Qt.Key_Tab && (event.modifiers & Qt.ControlModifier)) {
                if (area.readOnly)
                    return
                if (area.selectedText.length > 0)
                    area.remove(area.selectionStart, area.selectionEnd)
                area.insert(area.cursorPosition, "\t")
                return
            }
            const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)
            const next = area.nextItemInFocusChain(forward)
            if (next && next !== area)
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        }
    }
}
