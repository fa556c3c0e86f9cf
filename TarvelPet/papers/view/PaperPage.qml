// One page of a paper in a rounded well with a hairline border: the page's picture fitted inside
// it 8 in from the edges, or, for a paper handed in without pictures, the drawn sample sheet 12
// in from the edges. A page that is missing or cannot be read leaves the bare well. Read by
// assistive technology as the paper kind's title.
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
Rectangle {
    id: page
    objectName: "paperPage"

    // The paper (a `submission`).
    property var paper
    property int index: 0
    property real cornerRadius: DS.radius.lg

    readonly property string path: page.index >= 0 && page.index < look.pages.length ? look.pages[page.index] : ""
    // A picture file whose header reads; it loads off the main thread and small, and a picture
    // that then fails to decode shows nothing.
    readonly property bool showsPicture: page.path !== "" && look.decodes(page.path) && picture.status !== Image.Error

    PaperPagesModel {
        id: look
        paper: page.paper
    }

    radius: page.cornerRadius
    color: DS.color.surfaceSunken
    border.width: DS.size.hairline
    border.color: DS.color.border
    clip: true
    Accessible.role: Accessible.Graphic
    Accessible.name: look.kindTitle

    Image {
        id: picture
        objectName: "paperPagePicture"
        anchors.fill: parent
        anchors.margins: DS.space.sm
        visible: page.showsPicture
        source: page.path !== "" && look.decodes(page.path) ? "image://picture/" + encodeURIComponent(page.path) : ""
        sourceSize: Qt.size(1024, 1024) // decoded at most this large, whatever the file holds
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        Accessible.ignored: true
    }

    SamplePaper {
        anchors.fill: parent
        anchors.margins: DS.space.md
        visible: look.sample
        paper: page.paper
    }
}
