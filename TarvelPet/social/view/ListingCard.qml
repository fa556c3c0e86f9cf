// A listed pet's card in the Adoption Hall's grid: its picture in a well (a "Kitten" badge for a
// kitten, the price in a capsule), its name and who listed it. The whole card is one button.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Templates as T
T.AbstractButton {
    id: card
    objectName: "listingCard"
    required property var modelData
    property real cardWidth: 96
    readonly property var listing: card.modelData
    readonly property int wellHeight: HallFigures.cardWellHeight(card.cardWidth)

    width: card.cardWidth
    implicitHeight: column.implicitHeight
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: HallFigures.cardName(card.listing.pet.name, card.listing.priceCoins)
    Accessible.onPressAction: card.clicked()

    contentItem: Column {
        id: column
        spacing: 8
        DSSpriteTile {
            objectName: "listingWell"
            width: card.cardWidth
            height: card.wellHeight
            border.width: 1
            border.color: card.hovered ? DS.color.borderStrong : DS.color.separator
            DSFocusRing {
                cornerRadius: parent.radius
                shown: card.visualFocus
            }
            ListingPortrait {
                anchors.fill: parent
                anchors.margins: 12
                listing: card.listing
            }
            Rectangle {
                objectName: "kittenBadge"
                visible: card.listing.pet.isKitten
                x: 8
                y: 8
                height: 20
                width: kitten.implicitWidth + 16
                radius: 10
                color: DS.color.accentSoft
                Text {
                    id: kitten
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: qsTr("Kitten")
                    font: DS.font.footnote
                    color: DS.color.accent
                }
            }
            Rectangle {
                objectName: "priceCapsule"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                height: 24
                width: price.implicitWidth + 16
                radius: 12
                color: DS.color.surface
                border.width: 1
                border.color: DS.color.border
                PawAmount {
                    id: price
                    anchors.centerIn: parent
                    amount: card.listing.priceCoins
                    font: DS.font.captionMedium
                    coin: 14
                }
            }
        }
        Column {
            x: 2
            width: card.cardWidth - 4
            spacing: 2
            Text {
                objectName: "listingName"
                width: parent.width
                text: card.listing.pet.name
                textFormat: Text.PlainText
                font: DS.font.bodyMedium
                color: DS.color.text
                elide: Text.ElideRight
            }
            Text {
                objectName: "listingSeller"
                width: parent.width
                text: card.listing.mine ? qsTr("Yours") : card.listing.seller
                textFormat: Text.PlainText
                font: DS.font.caption
                color: DS.color.textSecondary
                elide: Text.ElideRight
            }
        }
    }
}
