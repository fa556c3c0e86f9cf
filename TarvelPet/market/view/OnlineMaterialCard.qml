// The card of a texture offered online: its picture, name and service; a click puts it on the
// ledge, downloading it first (after signing in) when it is not here yet.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
ShelfCard {
    id: onlineCard
    required property var modelData
    // Empty while the grid cell has no item (the list shrank under it).
    readonly property var entry: onlineCard.modelData ?? ({ id: "", name: "", subtitle: "", cardState: 4, owned: false, folder: "", thumbnail: "", materialId: "" })
    property MarketPageModel market: null
    objectName: "card_" + onlineCard.entry.id
    title: onlineCard.entry.name
    subtitle: onlineCard.entry.subtitle
    cardState: onlineCard.entry.cardState
    owned: onlineCard.entry.owned
    onClicked: onlineCard.market.chooseOnline(onlineCard.entry.materialId)

    Rectangle {
        anchors.fill: parent
        color: DS.dark ? "#0A0B0C" : "#EFEFEF"
        clip: true
        // Fetched with a cap on its bytes and decoded small off the main thread.
        RemoteImage {
            objectName: "onlineThumbnail"
            anchors.fill: parent
            url: onlineCard.entry.thumbnail
            scale: 1.9
            visible: phase === RemoteImage.Success
        }
    }
}
