import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// A failure under a teach-screen section: a warning sign and the sentence in the danger colour.
// Nothing while the sentence is empty.
Row {
    id: line
    property string text
    visible: line.text !== ""
    spacing: 6
    Image {
        source: "image://icon/triangle-alert?size=14&color=" + encodeURIComponent(DS.color.danger)
        sourceSize.width: 14
        sourceSize.height: 14
    }
    Text {
        textFormat: Text.PlainText
        objectName: "problemText"
        width: line.width - 20
        text: line.text
        font.pixelSize: 12
        color: DS.color.danger
        wrapMode: Text.Wrap
    }
}
