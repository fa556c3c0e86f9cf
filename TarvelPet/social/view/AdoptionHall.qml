// The Adoption Hall, shown by the market page as its adoption scope in the width it gives: a
// banner (with the spendable paw coins while signed in), the official pets, and the pets users
// listed for paw coins, with a choice of everyone, kittens or the user's own listings over a grid
// of cards. A card opens its pet's page in place of the hall until the page goes back.
// The components here stay unbound: Qt 6.4's Loader builds its item in a context of its own, which
// a bound component refuses, and the pet's page would never open.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
Item {
    id: hall
    objectName: "adoptionHall"
    property AdoptionHallModel model: AdoptionHallModel {}
    readonly property bool opened: hall.model.listingPage !== null

    implicitHeight: hall.opened ? listingPage.implicitHeight : sections.implicitHeight
    height: implicitHeight

    PageLife.onRefresh: hall.model.appeared()

    Loader {
        id: listingPage
        objectName: "hallListingPage"
        active: hall.opened
        width: hall.width
        sourceComponent: ListingPage {
            width: hall.width
            model: hall.model.listingPage
            onBack: hall.model.back()
        }
    }

    Column {
        id: sections
        visible: !hall.opened
        width: hall.width
        spacing: 24

        Rectangle {
            objectName: "hallBanner"
            width: sections.width
            height: bannerRow.implicitHeight + 40
            radius: 16
            color: DS.color.accentSoft
            Row {
                id: bannerRow
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    sourceSize: Qt.size(32, 32)
                    source: "image://icon/heart?size=32&color=" + encodeURIComponent(DS.color.accent.toString())
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: bannerRow.width - 48 - (coins.visible ? coins.width + 28 : 12)
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("No cat yet? Adopt one now!")
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        font: DS.font.headline
                        color: DS.color.text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: qsTr("Every pet here is one of a kind. Adopted, it leaves its old Tarvel and becomes yours alone.")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.body
                        color: DS.color.textSecondary
                    }
                }
                PawAmount {
                    id: coins
                    objectName: "hallCoins"
                    visible: hall.model.bannerCoins >= 0
                    anchors.verticalCenter: parent.verticalCenter
                    amount: Math.max(0, hall.model.bannerCoins)
                    font: DS.font.headline
                    coin: 20
                }
            }
        }

        OfficialAdoptions {
            width: sections.width
            model: hall.model
        }

        SectionHeader {
            objectName: "hallListingsHeader"
            width: sections.width
            title: qsTr("From Other Tarvels")
            symbol: "house"
            count: hall.model.listingCount
        }

        Segmented {
            objectName: "hallShowing"
            tabs: ["everyone", "kittens", "mine"]
            selection: hall.model.showing
            title: tab => tab === "kittens" ? qsTr("Kittens") : tab === "mine" ? qsTr("Listed by Me") : qsTr("Everyone")
            onActivated: tab => hall.model.showing = tab
        }

        BusyIndicator {
            objectName: "hallLoading"
            visible: !hall.model.loaded
            running: visible
            width: 24
            height: visible ? 24 : 0
        }

        Nothing {
            objectName: "hallEmpty"
            visible: hall.model.loaded && hall.model.shown.length === 0
            width: sections.width
            height: visible ? implicitHeight : 0
            symbol: hall.model.emptySymbol
            title: hall.model.emptyTitle
            detail: hall.model.emptyDetail
        }

        CardGrid {
            objectName: "hallGrid"
            visible: hall.model.loaded && hall.model.shown.length > 0
            width: sections.width
            height: visible ? contentHeight : 0
            interactive: false
            items: hall.model.shown
            card: ListingCard {
                onClicked: hall.model.open(modelData.id)
            }
        }
    }
}
