// A pet's photos side by side: two cells `spacing` apart, each 1.2 times as wide as it is high.
// Cell i shows photo i filling a rounded well with a hairline border (cut to fit); a photo that
// cannot be read leaves the bare well. A cell with no photo stays clear. Only the first two
// photos are shown.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
Row {
    id: pair
    objectName: "photoPair"

    // Local paths of the photos.
    property var photos: []
    property real cornerRadius: DS.radius.lg

    readonly property real cellWidth: Math.max(0, (pair.width - pair.spacing) / 2)

    height: pair.cellWidth / 1.2
    spacing: DS.space.lg

    PaperPagesModel { id: look }

    Repeater {
        // Photo i in cell i, or -1 for a clear cell.
        model: [pair.photos.length > 0 ? 0 : -1, pair.photos.length > 1 ? 1 : -1]
        delegate: Item {
            id: cell
            required property int index
            required property int modelData
            readonly property string path: cell.modelData >= 0 ? pair.photos[cell.modelData] : ""
            objectName: "photoCell_" + cell.index
            width: pair.cellWidth
            height: pair.height
            Rectangle {
                objectName: "photoBox"
                anchors.fill: parent
                visible: cell.modelData >= 0
                radius: pair.cornerRadius
                color: DS.color.surfaceSunken
                clip: true
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Original photo")
                Image {
                    anchors.fill: parent
                    source: cell.path !== "" && look.decodes(cell.path) ? "image://picture/" + encodeURIComponent(cell.path) : ""
                    visible: source.toString() !== "" && status !== Image.Error
                    // Loaded small and off the main thread, whatever the photo's size.
                    sourceSize: Qt.size(1024, 1024) // decoded at most this large, whatever the file holds
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    Accessible.ignored: true
                }
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "transparent"
                    border.width: DS.size.hairline
                    border.color: DS.color.border
                }
            }
        }
    }
}
