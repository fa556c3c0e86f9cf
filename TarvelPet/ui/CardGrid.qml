pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet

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
// lets it be as high as its content (height: contentHeight).
ListView {
    id: grid
    objectName: "cardGrid"

    // The items, one card each (a JS array).
    property var items: []
    // At most this many rows are shown; 0 or less shows all.
    property int rows: 0
    // Draws one item; the card has `modelData`, `index` and `cardWidth` properties.
    property Component card

    readonly property int columns: DS.card.columns(grid.width)
    readonly property real cellWidth: Math.floor((grid.width - (grid.columns - 1) * DS.card.gap) / grid.columns)
    readonly property int itemCount: {
        const total = grid.items ? grid.items.length : 0
        return grid.rows > 0 ? Math.min(total, grid.rows * grid.columns) : total
    }
    readonly property int rowCount: Math.ceil(grid.itemCount / grid.columns)

    implicitHeight: grid.contentHeight
    spacing: DS.space.xl
    // Beyond the rows in view, rows are made only below them and within less than one row's
    // pitch of the bottom edge: the one row about to scroll in, never two, and none above.
    cacheBuffer: 0
    displayMarginBeginning: 0
    displayMarginEnd: Math.max(0, DS.card.artHeightFor(grid.cellWidth) + grid.spacing)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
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
                height: made ? made.height : 0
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

                // The card is made with its item set before anything reads it.
                Component.onCompleted: {
                    if (!grid.card)
                        return
                    // The item follows changes of `items` while the card lives (onItemChanged).
                    made = grid.card.createObject(cell, { modelData: cell.item })
                    if (!made)
                        return
                    if ("index" in made)
                        made.index = cell.itemIndex
                    if ("cardWidth" in made)
                        made.cardWidth = Qt.binding(() => grid.cellWidth)
                }
                Component.onDestruction: {
                    if (made)
                        made.destroy()
                }
            }
        }
    }
}
