pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
// Cards of one width in fixed columns: as many columns as DS.card.columns(width) says, each cell
// the width left after the 16 px gaps divided evenly (whole pixels), rows 20 px apart, leading
// aligned. The grid is a list of rows and builds lazily: only the rows in view (and the one
// about to come in) exist, so a live thumbnail inside a card only runs while its row is shown.
// Every card gets the cell width through its `cardWidth` property, and the item it shows as
// `modelData` (a required property of the card; its position goes to `index` when it has one):
//
//   CardGrid {
//       items: pieces   // a JS array or a list of objects
//       card: ShelfCard { required property var modelData; title: modelData.name }
//   }
//
// The grid scrolls by itself; a page that stacks several grids gives each a `rows` limit and
// lets it be as high as its content (height: contentHeight). Such a page names its own scroll
// area as the grids' `viewport`: every cell then exists from the start, one card high, but a cell
// makes its card only once it is inside that view (or within `viewMargin` of it) after the layout
// of a frame, so a page's first frame makes only what it shows. The other cells make theirs after
// that frame, one row a frame from the top, or at once when scrolled near or reached by Tab; a
// screen reader finds every card once the grid is `complete`.
ListView {
    id: grid
    objectName: "cardGrid"

    // The items, one card each (a JS array).
    property var items: []
    // At most this many rows are shown; 0 or less shows all.
    property int rows: 0
    // Draws one item; the card has `modelData`, `index` and `cardWidth` properties.
    property Component card
    // The scroll area the grid stands in at its full height; none: every cell makes its card.
    property Item viewport: null
    // Beyond the viewport's edges, cells this close to them make their cards too.
    property real viewMargin: DS.space.xl

    readonly property int columns: DS.card.columns(grid.width)
    readonly property real cellWidth: Math.floor((grid.width - (grid.columns - 1) * DS.card.gap) / grid.columns)
    readonly property int itemCount: {
        const total = grid.items ? grid.items.length : 0
        return grid.rows > 0 ? Math.min(total, grid.rows * grid.columns) : total
    }
    readonly property int rowCount: Math.ceil(grid.itemCount / grid.columns)
    // The height of a card not made yet: that of the first card, the card a grid always makes
    // first; the picture's height until it exists.
    readonly property real cardHeight: grid.firstCard ? grid.firstCard.height : DS.card.artHeightFor(grid.cellWidth)
    // Every row shown has made its cards (always so without a viewport).
    readonly property bool complete: grid.viewport === null || grid.madeRows >= grid.rowCount

    // Rows from the top whose cards are made whatever the view shows; grows one a frame.
    property int madeRows: 0
    // The first and last rows inside the viewport (and its margin) at the last look; none while
    // the last is before the first.
    property var viewRows: [0, -1]
    property Item firstCard: null
    property bool framed: false

    // Which rows the viewport shows now, from the grid's place in it after layout.
    function lookAtView() {
        const view = grid.viewport
        if (!view || !grid.visible || grid.rowCount === 0)
            return
        const top = grid.contentItem.mapFromItem(view, 0, 0).y - grid.viewMargin
        const bottom = top + view.height + 2 * grid.viewMargin
        const pitch = Math.max(1, grid.cardHeight + grid.spacing)
        const first = Math.max(0, Math.floor(top / pitch))
        const last = bottom <= 0 ? -1 : Math.min(grid.rowCount - 1, Math.floor(bottom / pitch))
        // Both ends at once: a row between the old and the new range is never wanted on the way.
        if (first !== grid.viewRows[0] || last !== grid.viewRows[1])
            grid.viewRows = [first, last]
    }

    // Scrolling shows other rows. Before the grid's first frame the layout is still settling: only
    // the frame's own look counts then.
    Connections {
        target: grid.complete || !grid.framed ? null : grid.viewport
        ignoreUnknownSignals: true
        function onContentYChanged() { grid.lookAtView() }
        function onHeightChanged() { grid.lookAtView() }
    }
    Connections {
        target: grid.complete ? null : grid.Window.window
        // After the frame's layout, before it is drawn: the view's rows first; from the next
        // frame on, one more row of the rest.
        function onAfterAnimating() {
            if (!grid.visible)
                return
            grid.lookAtView()
            if (grid.framed)
                grid.madeRows = Math.min(grid.rowCount, grid.madeRows + 1)
            grid.framed = true
            if (!grid.complete)
                grid.Window.window.update()
        }
    }

    implicitHeight: grid.contentHeight
    spacing: DS.space.xl
    // Beyond the rows in view, rows are made only below them and within less than one row's
    // pitch of the bottom edge: the one row about to scroll in, never two, and none above.
    cacheBuffer: 0
    displayMarginBeginning: 0
    displayMarginEnd: Math.max(0, DS.card.artHeightFor(grid.cellWidth) + grid.spacing)
    boundsBehavior: Flickable.StopAtBounds
    // A grid that scrolls itself clips its rows; one the page scrolls does not, so the focus ring
    // of a card in the first row or column is drawn whole.
    clip: grid.interactive
    model: grid.rowCount

    delegate: Row {
        id: row
        required property int index
        spacing: DS.card.gap

        Repeater {
            model: Math.max(0, Math.min(grid.columns, grid.itemCount - row.index * grid.columns))
            delegate: Item {
                id: cell
                required property int index
                readonly property int itemIndex: row.index * grid.columns + cell.index
                width: grid.cellWidth
                height: made ? made.height : grid.cardHeight
                property Item made: null
                // The cell's item while it is in `items`. When `items` shrinks, this cell may hear
                // of it before the grid drops the cell: its card then keeps the item it had
                // instead of reading one past the end.
                readonly property var item: grid.items && cell.itemIndex < grid.items.length
                                            ? grid.items[cell.itemIndex] : undefined
                onItemChanged: {
                    if (made && cell.item !== undefined)
                        made.modelData = cell.item
                }
                // Whether the card is wanted now; once made it stays.
                // The first card is made as soon as the grid has its width (before that, it has
                // one column, and the cells go when the columns come).
                readonly property bool wanted: grid.viewport === null || (cell.itemIndex === 0 && grid.width > 0)
                                               || row.index < grid.madeRows
                                               || (row.index >= grid.viewRows[0] && row.index <= grid.viewRows[1])
                onWantedChanged: if (wanted) cell.make()

                // Tab reaches a cell whose card is not made yet: it makes it and hands it the focus
                // (the cell leaves the focus chain only once it has let go of the focus).
                property bool tabStop: true
                activeFocusOnTab: cell.tabStop && grid.viewport !== null && grid.card !== null
                onActiveFocusChanged: {
                    if (activeFocus) {
                        cell.make()
                        if (made)
                            made.forceActiveFocus(Qt.TabFocusReason)
                    } else if (made) {
                        cell.tabStop = false
                    }
                }

                // The card is made with its item set before anything reads it.
                function make() {
                    if (made || !grid.card)
                        return
                    // The item follows changes of `items` while the card lives (onItemChanged).
                    made = grid.card.createObject(cell, { modelData: cell.item })
                    if (!made)
                        return
                    if ("index" in made)
                        made.index = cell.itemIndex
                    if ("cardWidth" in made)
                        made.cardWidth = Qt.binding(() => grid.cellWidth)
                    if (cell.itemIndex === 0)
                        grid.firstCard = made
                    if (!cell.activeFocus)
                        cell.tabStop = false
                }
                Component.onCompleted: if (wanted) cell.make()
                // The card is the cell's own (made with the cell as its parent) and goes with it:
                // destroying it here as well would delete it a second time, after the cell's
                // context was cleared, while the cell still holds it.
                Component.onDestruction: {
                    if (made && grid.firstCard === made)
                        grid.firstCard = null
                }
            }
        }
    }
}
