// The card of a starter piece that ships with the app: its live thumbnail, name, "Official" (or
// its kind marked as a demo) and whether it stands on the ledge.
import QtQuick
import TarvelPet.Life
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Controls
ShelfCard {
    id: starter
    required property var modelData
    // Empty while the grid cell has no item (the list shrank under it).
    readonly property var entry: starter.modelData ?? ({ id: "", name: "", subtitle: "", cardState: 4, owned: false, folder: "", thumbnail: "", materialId: "" })
    objectName: "card_" + starter.entry.id
    title: starter.entry.name
    subtitle: starter.entry.subtitle
    cardState: starter.entry.cardState
    owned: true
    DSToolTip {
        visible: starter.hovered
        text: starter.entry.name
        delay: 600
    }

    LiveThumb {
        anchors.fill: parent
        anchors.margins: 12
        folder: starter.entry.folder
        grounded: false
    }
}
