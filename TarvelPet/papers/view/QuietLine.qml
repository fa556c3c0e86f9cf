// A quiet note under papers: the text as given, in the secondary colour at 13 px, or compact in
// the tertiary colour at 12 px. It takes the width it is given and wraps onto as many lines as
// the text needs.
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
Text {
    id: line
    textFormat: Text.PlainText
    objectName: "quietLine"

    property bool compact: false

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    wrapMode: Text.Wrap
    font: line.compact ? DS.font.caption : DS.font.body
    color: line.compact ? DS.color.textTertiary : DS.color.textSecondary
}
