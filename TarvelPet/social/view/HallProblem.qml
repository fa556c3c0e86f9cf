// A sentence in the danger colour beside the warning triangle, wrapping over as many lines as
// it needs; hidden while `text` is empty.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
Row {
    id: line
    property string text
    property color tint: DS.color.danger
    property string symbol: "triangle-alert"
    visible: line.text !== ""
    spacing: 6
    // A screen reader reads the sentence, not the picture beside it.
    Accessible.role: Accessible.StaticText
    Accessible.name: line.text
    Image {
        width: 16
        height: 16
        sourceSize: Qt.size(16, 16)
        source: "image://icon/" + line.symbol + "?size=16&color=" + encodeURIComponent(line.tint.toString())
    }
    Text {
        width: line.width - 22
        text: line.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: DS.font.caption
        color: line.tint
    }
}
