pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Pets
import TarvelPet.Ui
// A set of move packs as tiles: a looping preview of each pack's move (or its icon), its title and
// a badge for its state in teaching. The page that shows the grid builds the tiles
// (MoveGridLayout::tile: which packs, in which order, each state and sample), says whether they
// are grouped under tier headings (Essentials, Everyday, Lively, Tricks, in that order; a tier
// without tiles shows nothing) and handles the clicks; the grid decides nothing about teaching.
//
// The grid is no scroll view: the page puts it in its one Flickable. Tiles are built for every
// pack (lists are short); their loops play only while on screen. A tile stays the same item while
// the page hands in new tile values in place, so its loop and hover survive a redraw.
//
//   MoveGrid { width: page.width; tiles: model.tiles; tiered: true; remakeEnabled: true
//              onTapped: packId => model.tap(packId); onRemakeRequested: packId => model.remake(packId) }
Column {
    id: grid
    objectName: "moveGrid"

    // MoveGridTile values in display order; pack ids differ.
    property var tiles: []
    // Group the tiles under tier headings; false: one flat grid.
    property bool tiered: false
    // Every tile carries the "More" menu with "Make This Move Again…".
    property bool remakeEnabled: false
    // A tap on a tile spends (MoveTile.weighty).
    property bool tapsSpend: false

    // A tile was clicked (never while its pack is learning).
    signal tapped(string packId)
    // "Make This Move Again…" was chosen on a tile.
    signal remakeRequested(string packId)

    readonly property var sections: grid.tiered ? MoveGridLayout.tierSections(grid.tiles)
                                                : [{ tier: -1, heading: "", tiles: grid.tiles }]
    readonly property int columns: MoveGridLayout.columns(grid.width)
    readonly property real cellWidth: MoveGridLayout.cellWidth(grid.width)

    spacing: DS.space.lg

    Repeater {
        // By count, so that new values for the same sections keep their items.
        model: grid.tiered || grid.tiles.length > 0 ? grid.sections.length : 0
        delegate: Column {
            id: section
            required property int index
            readonly property var info: grid.sections[section.index] ?? { heading: "", tiles: [] }

            spacing: DS.space.sm
            width: grid.width

            Text {
                textFormat: Text.PlainText
                objectName: "tierHeading"
                Accessible.role: Accessible.Heading
                Accessible.name: text
                visible: grid.tiered
                text: section.info.heading
                font: DS.font.captionMedium
                color: DS.color.textSecondary
            }

            Grid {
                columns: grid.columns
                columnSpacing: 12 // as MoveGridLayout::spacing
                rowSpacing: 12

                Repeater {
                    model: section.info.tiles.length
                    delegate: MoveTile {
                        id: tile
                        required property int index
                        pack: section.info.tiles[tile.index]
                        width: grid.cellWidth
                        remakeEnabled: grid.remakeEnabled
                        weighty: grid.tapsSpend
                        onClicked: grid.tapped(tile.pack.packId)
                        onRemakeRequested: grid.remakeRequested(tile.pack.packId)
                    }
                }
            }
        }
    }
}
