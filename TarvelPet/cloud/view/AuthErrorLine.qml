// A line of the sign-in panel with a leading icon: the error line (triangle-alert in the danger
// colour, by default) and the first-look note (paw-print in the secondary text colour).
import QtQuick
import TarvelPet.Cloud.View
import TarvelPet.Ui
import QtQuick.Layouts
RowLayout {
    id: line

    property string text: ""
    property string icon: "triangle-alert"
    property color tint: DS.color.danger

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: line.text
    Image {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        source: "image://icon/" + line.icon + "?size=16&color=" + encodeURIComponent(line.tint)
        sourceSize: Qt.size(16, 16)
    }
    Text {
        textFormat: Text.PlainText
        objectName: line.objectName + "Text"
        Layout.fillWidth: true
        text: line.text
        font.pixelSize: 12
        color: line.tint
        wrapMode: Text.Wrap
    }
}
