pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The gifts section: a plan to give, chosen among the catalog's gift offers, bought at the web
// checkout (after the start-now consent where it is asked), and the gifts bought so far with
// their codes; a copy puts a ready message for the friend on the clipboard.
AccountPanel {
    id: gifts
    objectName: "giftsPanel"

    property GiftsPanelModel model: GiftsPanelModel {}

    Text {
        textFormat: Text.PlainText
        text: qsTr("Give a cat its moves")
        font: DS.font.subheadline
        color: DS.color.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: qsTr("Buy a plan as a gift. Your friend makes their pet's look for free, then enters the code on its plan page.")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        font: DS.font.caption
        color: DS.color.textSecondary
    }
    Row {
        id: chips
        objectName: "giftChips"
        width: parent.width
        spacing: DS.space.md
        Repeater {
            id: chipRepeater
            model: gifts.model.offers
            delegate: Rectangle {
                id: chip
                required property var modelData
                readonly property bool selected: chip.modelData.tier.length > 0 && chip.modelData.tier === gifts.model.tier
                objectName: "giftChip_" + chip.modelData.sku
                width: (chips.width - (chipRepeater.count - 1) * chips.spacing) / Math.max(1, chipRepeater.count)
                height: chipColumn.implicitHeight + 2 * DS.space.md
                radius: DS.radius.md
                color: chip.selected ? DS.color.accentSoft : DS.color.surfaceSunken
                border.width: DS.size.hairline
                border.color: chip.selected ? DS.color.accentBorder : DS.color.border
                Accessible.role: Accessible.RadioButton
                Accessible.name: chipTitle.text + ", " + chipPrice.text
                Accessible.checked: chip.selected
                Accessible.onPressAction: gifts.model.tier = chip.modelData.tier

                Column {
                    id: chipColumn
                    x: DS.space.md
                    y: DS.space.md
                    width: chip.width - 2 * DS.space.md - 16 - DS.space.sm
                    spacing: DS.space.xxs
                    Text {
                        id: chipTitle
                        textFormat: Text.PlainText
                        width: parent.width
                        text: chip.modelData.title
                        elide: Text.ElideRight
                        font: DS.font.bodyMedium
                        color: DS.color.text
                    }
                    Text {
                        id: chipPrice
                        textFormat: Text.PlainText
                        text: chip.modelData.price
                        font: DS.font.subheadline
                        color: DS.color.text
                    }
                }
                Image {
                    anchors.right: parent.right
                    anchors.rightMargin: DS.space.md
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: "image://icon/" + (chip.selected ? "circle-check" : "circle") + "?size=16&color="
                            + encodeURIComponent(chip.selected ? DS.color.accent : DS.color.textTertiary)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: gifts.model.tier = chip.modelData.tier
                }
            }
        }
    }
    StartNowConsent {
        objectName: "giftConsent"
        visible: gifts.model.askConsent
        width: parent.width
        agreed: gifts.model.consent
        onAgreedChanged: gifts.model.consent = agreed
    }
    Item {
        width: parent.width
        implicitHeight: Math.max(status.height, buyButton.implicitHeight)
        PurchaseStatus {
            id: status
            objectName: "giftsStatus"
            origin: "gifts"
            anchors.left: parent.left
            anchors.right: buyButton.left
            anchors.rightMargin: DS.space.md
            anchors.verticalCenter: parent.verticalCenter
        }
        DSButton {
            id: buyButton
            objectName: "buyGift"
            weighty: true // its press spends
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Buy as a Gift")
            kind: DSButton.Primary
            enabled: gifts.model.canBuy
            onClicked: gifts.model.buy()
        }
    }
    Rectangle {
        visible: gifts.model.gifts.length > 0
        width: parent.width
        height: DS.size.hairline
        color: DS.color.separator
    }
    Repeater {
        model: gifts.model.gifts
        delegate: Item {
            id: gift
            required property var modelData
            objectName: "gift_" + gift.modelData.id
            width: gifts.width - 2 * DS.space.xl
            implicitHeight: Math.max(giftTitle.implicitHeight, copyButton.visible ? copyButton.implicitHeight : 0)

            Text {
                id: giftTitle
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: gift.modelData.title
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.bodyMedium
                color: DS.color.text
            }
            TextEdit {
                objectName: "giftCode"
                anchors.left: giftTitle.right
                anchors.leftMargin: DS.space.sm
                anchors.verticalCenter: parent.verticalCenter
                visible: gift.modelData.kind === "open"
                text: gift.modelData.code
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font: DS.font.mono
                color: DS.color.text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "giftStatus"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: gift.modelData.status.length > 0
                text: gift.modelData.status
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.caption
                color: DS.color.textTertiary
            }
            DSButton {
                id: copyButton
                objectName: "copyGift"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: gift.modelData.kind === "open"
                kind: DSButton.Secondary
                text: gifts.model.copied === gift.modelData.code ? qsTr("Copied") : qsTr("Copy Gift")
                onClicked: gifts.model.copy(gift.modelData.code)
                contentItem: Row {
                    spacing: DS.space.xs
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        sourceSize.width: 14
                        sourceSize.height: 14
                        source: "image://icon/copy?size=14&color=" + encodeURIComponent(copyButton.labelColor)
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: copyButton.text
                        font: DS.font.bodyMedium
                        color: copyButton.labelColor
                    }
                }
            }
        }
    }
}
