// The pages of one paper side by side: two cells `spacing` apart, each 1.2 times as wide as it
// is high, the pair as wide as it is given. Cell i shows page i; a paper without pictures shows
// its sample sheet in the first cell. A missing second page leaves its cell clear, so one page
// is as large as either of two. Only the first two pages are shown.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
Row {
    id: pages
    objectName: "paperPages"

    // The paper (a `submission`).
    property var paper
    property real cornerRadius: DS.radius.lg

    readonly property real cellWidth: Math.max(0, (pages.width - pages.spacing) / 2)

    height: pages.cellWidth / 1.2
    spacing: DS.space.lg

    PaperPagesModel {
        id: look
        paper: pages.paper
    }

    Repeater {
        model: look.cells
        delegate: Item {
            id: cell
            required property int index
            required property int modelData
            objectName: "pageCell_" + cell.index
            width: pages.cellWidth
            height: pages.height
            PaperPage {
                anchors.fill: parent
                visible: cell.modelData >= 0
                paper: pages.paper
                index: cell.modelData
                cornerRadius: pages.cornerRadius
            }
        }
    }
}
