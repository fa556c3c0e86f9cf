// The market page's "For Your Pets" section: a header card on what pet props are, then a card per
// prop that ships with the app, each with a button that puts one on the ledge. The shop does not
// stack or scroll its two parts: the market page's column gives them their spacing and scrolling.
//
//   PetShop { width: content.width }
import QtQuick
import TarvelPet.Life
import TarvelPet.Pets.View
import TarvelPet.Ui
import QtQuick.Layouts
Column {
    id: shop
    objectName: "petShop"

    readonly property PetShopModel shopModel: shopData

    spacing: DS.space.lg

    PetShopModel { id: shopData }

    Rectangle {
        objectName: "petShopHeader"
        width: shop.width
        height: headerRow.implicitHeight + 40
        radius: 16
        color: DS.color.accentSoft

        RowLayout {
            id: headerRow
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 16
            Image {
                Layout.alignment: Qt.AlignVCenter
                sourceSize.width: 32
                sourceSize.height: 32
                source: "image://icon/shopping-bag?size=32&color=" + encodeURIComponent(DS.color.accent.toString())
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("For Your Pets")
                    font: DS.font.headline
                    color: DS.color.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: qsTr("Put one on your Tarvel and your pets use it by themselves: they come to eat, curl up to sleep, bat at the toy.")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: DS.font.body
                    color: DS.color.textSecondary
                    wrapMode: Text.Wrap
                }
            }
            Item { Layout.minimumWidth: 12; Layout.preferredWidth: 12 }
        }
    }

    CardGrid {
        objectName: "petShopGrid"
        width: shop.width
        height: contentHeight
        items: shopData.things
        card: Column {
            id: card
            objectName: "petShopCard"
            required property var modelData
            property real cardWidth: 96
            width: cardWidth
            spacing: 8

            Rectangle {
                objectName: "petShopThumbnail"
                width: card.cardWidth
                height: shopData.thumbnailHeight(card.cardWidth)
                radius: 16
                color: DS.color.surfaceSunken
                border.width: 1
                border.color: DS.color.separator
                PieceThumbnail {
                    anchors.fill: parent
                    anchors.margins: 12
                    folder: card.modelData.folder
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "petShopName"
                x: 2
                width: card.cardWidth - 4
                text: card.modelData.name
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.bodyMedium
                color: DS.color.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            DSButton {
                objectName: "petShopPlace"
                ControlSize.size: ControlSize.Small
                kind: DSButton.Secondary
                text: card.modelData.label
                enabled: card.modelData.enabled
                onClicked: shopData.place(card.modelData.id)
            }
        }
    }
}
