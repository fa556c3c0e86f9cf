// The picture of a paper's front beside the Details form and the summary: the well colour and,
// when the file decodes, the picture fitted inside it 12 in from the edges, in a rounded frame
// with a hairline border. A file that cannot be read leaves the bare well.
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
Rectangle {
    id: picture
    objectName: "pagePicture"

    required property PaperFlowModel flow
    // The local path of the page's picture; empty for none.
    property string path

    // A picture file whose header reads; it loads off the main thread and small, and a picture
    // that then fails to decode leaves the bare well.
    readonly property bool showsPicture: shown.source.toString() !== "" && shown.status !== Image.Error

    radius: DS.radius.xl2
    color: DS.color.surfaceSunken
    border.width: DS.size.hairline
    border.color: DS.color.separator
    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Front")

    Image {
        id: shown
        objectName: "pagePictureImage"
        anchors.fill: parent
        anchors.margins: DS.space.md
        visible: picture.showsPicture
        source: picture.path !== "" && picture.flow.decodes(picture.path) ? "image://picture/" + encodeURIComponent(picture.path) : ""
        sourceSize: Qt.size(1024, 1024) // decoded at most this large, whatever the file holds
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        Accessible.ignored: true
    }
}
