import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// One line of a rules list: an accent icon and its sentence, wrapping, never cut off. The invite
// page's rules and the Adoption Hall's rehoming sheet use it. A screen reader reads the sentence,
// not the picture beside it.
Row {
    id: line

    property string symbol
    property string text

    spacing: DS.space.md
    Accessible.role: Accessible.StaticText
    Accessible.name: line.text
    Image {
        width: 16
        height: 16
        sourceSize.width: 16
        sourceSize.height: 16
        source: "image://icon/" + line.symbol + "?size=16&color=" + encodeURIComponent(DS.color.accent)
        Accessible.ignored: true
    }
    Text {
        textFormat: Text.PlainText
        width: line.width - 16 - line.spacing
        text: line.text
        wrapMode: Text.Wrap
        font: DS.font.body
        color: DS.color.textSecondary
    }
}
