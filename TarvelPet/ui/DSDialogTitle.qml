// A dialog's title drawn as plain text, for a Dialog's header. The style's own title label
// guesses the format from the text, so a title naming a friend or a pet would render markup:
// every Dialog whose title carries a name says `header: DSDialogTitle { text: <dialog>.title }`.
import QtQuick
import TarvelPet.Ui
import QtQuick.Controls
Label {
    objectName: "dialogTitle"
    textFormat: Text.PlainText
    visible: text !== ""
    elide: Label.ElideRight
    font: DS.font.headline
    color: DS.color.text
    topPadding: DS.space.lg
    leftPadding: DS.space.lg
    rightPadding: DS.space.lg
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
