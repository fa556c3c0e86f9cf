import QtQuick
import TarvelPet.Base
import TarvelPet.Ui
// What a disabled button is waiting for, said beside it in the caption font: shown only while
// `button` is disabled and names something missing (DSButton's `missing`). Put it next to the
// button in the same row or column; it takes no room while hidden.
//
//   DSButtonNote { button: send }   DSButton { id: send; missing: qsTr("Type your email address first.") }
Text {
    id: note

    property DSButton button

    objectName: "buttonNote"
    visible: note.button !== null && !note.button.enabled && note.button.missing !== ""
    text: note.button ? note.button.missing : ""
    textFormat: Text.PlainText
    font: DS.font.caption
    color: DS.color.textSecondary
    wrapMode: Text.Wrap
    // The button already carries it as its description: read once.
    Accessible.ignored: true
}
