// The picture of a paper's front beside the Details form and the summary: the well colour and,
// when the file decodes, the picture fitted inside it 12 in from the edges, in a rounded frame
// with a hairline border. A file that cannot be read leaves the bare well.
import QtQuick
import TarvelPet

Rectangle {
    id: picture
    objectName: "pagePicture"

    required property PaperFlowModel flow
    // The local path of the page's picture; empty for none.
    property string path

    readonly property bool showsPicture: picture.path !== "" && picture.flow.decodes(picture.path)

    radius: DS.radius.xl2
    color: DS.color.surfaceSunken
    border.width: DS.size.hairline
    border.color: DS.color.separator
    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Front")

    Image {
        anchors.fill: parent
        anchors.margins: DS.space.md
        visible: picture.showsPicture
        source: picture.showsPicture ? "file://" + picture.path : ""
        fillMode: Image.PreserveAspectFit
        Accessible.ignored: true
    }
}
