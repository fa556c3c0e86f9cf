// The card of a material in the library: its swatch, name, licence and author; a click puts it on
// the ledge; its menu removes it.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import TarvelPet.World
import QtQuick.Controls
ShelfCard {
    id: materialCard
    required property var modelData
    // Empty while the grid cell has no item (the list shrank under it).
    readonly property var entry: materialCard.modelData ?? ({ id: "", name: "", subtitle: "", cardState: 4, owned: false, folder: "", thumbnail: "", materialId: "" })
    property MarketPageModel market: null
    objectName: "card_" + materialCard.entry.id
    title: materialCard.entry.name
    subtitle: materialCard.entry.subtitle
    cardState: materialCard.entry.cardState
    owned: true
    onClicked: materialCard.market.applyMaterial(materialCard.entry.materialId)

    MaterialSwatch {
        anchors.fill: parent
        // A card whose grid cell has lost its item, or has been handed an online texture's entry
        // before its holder swaps it for an online card, carries no material: it keeps the last.
        Binding on material {
            when: materialCard.entry.material !== undefined
            value: materialCard.entry.material
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: removeMenu.createObject(materialCard).popup()
    }
    // Made when asked for and gone once closed: the market shows many material cards.
    Component {
        id: removeMenu
        DSMenu {
            id: menu
            onClosed: menu.destroy()
            DSMenuItem {
                objectName: "removeMaterial"
                text: qsTr("Remove")
                onTriggered: materialCard.market.removeMaterial(materialCard.entry.materialId)
            }
        }
    }
}
