pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Cloud
import TarvelPet.Ui
// The paw-coin panel of the active account: the coins the user can spend, what paw coins are,
// the catalog's coin packs for sale at the web checkout (disabled while a purchase is under way,
// and the status of a pack's purchase under them), and the upgrade vouchers when there are any. The
// page buys through its model; this panel only asks. Once the backend asks for the start-now
// consent, the box shows under the packs and they wait for it.
AccountPanel {
    id: purse
    objectName: "pursePanel"

    property CloudAccount account: CloudAccount
    // Writes the packs' prices; the page hands in its own.
    property AccountPageModel pageModel: null
    readonly property var packs: purse.account && purse.account.catalog ? purse.account.catalog.coinPacks : []
    // The backend wants the consent ticked before a pack is bought.
    readonly property bool consentMissing: purse.pageModel !== null && purse.pageModel.packConsentAsked
                                           && !purse.pageModel.packConsent

    signal buyRequested(string sku, int priceUsdCents)

    PawAmount {
        objectName: "purseAmount"
        amount: purse.account && purse.account.me ? purse.account.me.coins.available : 0
        font: DS.font.title
        coin: 24
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: qsTr("Paw coins come from pets you find a new home for in the Adoption Hall, or in packs. They buy plans for your pets and pets from other Tarvels. 100 paw coins are worth a dollar; they can't be cashed out.")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        font: DS.font.caption
        color: DS.color.textSecondary
    }
    Flow {
        objectName: "purseCoinPacks"
        visible: purse.packs.length > 0
        width: parent.width
        spacing: DS.space.sm
        Repeater {
            model: purse.packs
            delegate: DSButton {
                id: packButton
                required property var modelData
                readonly property string price: purse.pageModel ? purse.pageModel.packPrice(packButton.modelData.priceUsdCents) : ""
                objectName: "coinPack_" + packButton.modelData.sku
                weighty: true // its press spends
                kind: DSButton.Secondary
                // One purchase at a time: none while one starts, waits for its payment or its page.
                enabled: !purse.account.purchaseUnderWay && !purse.consentMissing
                text: Number(packButton.modelData.coins).toLocaleString(Qt.locale(), "f", 0) + "  " + packButton.price
                Accessible.name: qsTr("%n paw coins for %1", "", packButton.modelData.coins).arg(packButton.price)
                onClicked: purse.buyRequested(packButton.modelData.sku, packButton.modelData.priceUsdCents)
                // A pack reads as a small tile: the coin and the amount large, the price under it.
                leftPadding: DS.space.lg
                rightPadding: DS.space.lg
                topPadding: DS.space.sm
                bottomPadding: DS.space.sm
                // Two lines: tall enough for both inside the border.
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                contentItem: Column {
                    spacing: DS.space.xxs
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: DS.space.xs
                        PawCoin {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 18
                        }
                        Text {
                            objectName: "label"
                            anchors.verticalCenter: parent.verticalCenter
                            text: Number(packButton.modelData.coins).toLocaleString(Qt.locale(), "f", 0)
                            textFormat: Text.PlainText
                            font: DS.font.subheadline
                            color: packButton.labelColor
                        }
                    }
                    Text {
                        objectName: "packPrice"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: packButton.price
                        textFormat: Text.PlainText
                        font: DS.font.caption
                        color: packButton.enabled ? DS.color.textSecondary : packButton.labelColor
                    }
                }
            }
        }
    }
    // Shown once the backend asked for the start-now consent on a pack.
    StartNowConsent {
        objectName: "packConsent"
        visible: purse.pageModel !== null && purse.pageModel.packConsentAsked
        width: parent.width
        agreed: purse.pageModel !== null && purse.pageModel.packConsent
        onAgreedChanged: if (purse.pageModel) purse.pageModel.packConsent = agreed
    }
    // The purchase of a pack answers here, and only here, until it is paid, stopped or given up.
    PurchaseStatus {
        objectName: "purseStatus"
        origin: "purse"
        accountNotes: true
        width: parent.width
    }
    Rectangle {
        visible: purse.account !== null && purse.account.vouchersAvailable > 0
        width: parent.width
        height: DS.size.hairline
        color: DS.color.separator
    }
    Row {
        objectName: "purseVouchers"
        visible: purse.account !== null && purse.account.vouchersAvailable > 0
        width: parent.width
        spacing: DS.space.lg
        Column {
            width: parent.width - voucherCount.width - DS.space.lg
            spacing: DS.space.sm
            Text {
                textFormat: Text.PlainText
                text: qsTr("Upgrade vouchers")
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font: DS.font.subheadline
                color: DS.color.text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: qsTr("Each raises one of your pets one plan, free: use it on that pet's plan page.")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                font: DS.font.caption
                color: DS.color.textSecondary
            }
        }
        Text {
            id: voucherCount
            textFormat: Text.PlainText
            objectName: "voucherCount"
            text: purse.account ? String(purse.account.vouchersAvailable) : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.title
            color: DS.color.text
        }
    }
}
