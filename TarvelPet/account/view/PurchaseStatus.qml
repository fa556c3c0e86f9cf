pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
import QtQuick.Controls
// The status lines of a checkout, under the buy buttons of the view it sits in (`origin`: only a
// checkout started there shows here): when no browser opened the checkout page,
// that sentence with the page's address, "Copy Address", "Open Again" and "Cancel" (for a purchase
// begun before its person last signed out, which comes back with them: "Open Checkout Again" and
// "Stop It"); while the
// payment is awaited, a spinner,
// the minutes left (counted down each second) and "Stop Waiting", with the page's address to copy or
// open again; under either, when another purchase arrived meanwhile, why this one still waits; when a purchase begun in another view is open, why nothing can be bought here and
// "Stop It"; the store's success note (shown
// 5 s, then handed back so it shows once); and its failure sentence. Nothing, and no space, when
// none of these holds. Fed by PurchaseStatusModel over the account store.
Column {
    id: status
    objectName: "purchaseStatus"

    property PurchaseStatusModel model: PurchaseStatusModel {}
    // The view's name as its checkouts give it ("purse", "gifts", a pet's plan page).
    property string origin
    // The account's own success notes (a friend's invitation joined) show here too.
    property bool accountNotes: false
    // The view has its own button that opens its checkout again ("Open Checkout Again"): one
    // button for it, so the lines here offer none.
    property bool ownReopen: false

    spacing: 8
    // The lines of the purchase started by this view's own button: never set `visible` from
    // outside, or a line the store holds goes unseen.
    visible: status.model.shown

    Binding {
        target: status.model
        property: "origin"
        value: status.origin
    }
    Binding {
        target: status.model
        property: "accountNotes"
        value: status.accountNotes
    }
    // The count and the note's time rest while the lines are not on screen.
    Binding {
        target: status.model
        property: "showing"
        value: status.PageLife.showing
    }

    Column {
        objectName: "unopenedLine"
        visible: status.model.unopenedAddress.length > 0
        width: status.width
        spacing: 6
        Text {
            objectName: "unopenedText"
            textFormat: Text.PlainText
            width: parent.width
            text: status.model.resumed
                  ? qsTr("Your purchase from before is still open. To pay, open its page again, or stop it:")
                  : qsTr("The checkout page could not be opened: no web browser answered. To pay, open this address in a browser:")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.danger
            wrapMode: Text.Wrap
        }
        TextEdit {
            objectName: "unopenedAddress"
            textFormat: TextEdit.PlainText
            width: parent.width
            text: status.model.unopenedAddress
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font: DS.font.mono
            color: DS.color.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            spacing: 8
            DSButton {
                objectName: "copyCheckoutAddress"
                kind: DSButton.Secondary
                ControlSize.size: ControlSize.Small
                text: qsTr("Copy Address")
                onClicked: status.model.copyAddress()
            }
            DSButton {
                objectName: "openCheckoutAgain"
                visible: !status.ownReopen
                kind: DSButton.Secondary
                ControlSize.size: ControlSize.Small
                text: status.model.resumed ? qsTr("Open Checkout Again") : qsTr("Open Again")
                onClicked: status.model.openAgain()
            }
            DSButton {
                objectName: "cancelCheckout"
                visible: !status.model.waiting
                kind: DSButton.Ghost
                ControlSize.size: ControlSize.Small
                text: status.model.resumed ? qsTr("Stop It") : qsTr("Cancel")
                onClicked: status.model.stopWaiting()
            }
        }
    }

    Row {
        objectName: "waitLine"
        visible: status.model.waiting
        spacing: 12
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 16
            implicitHeight: 16
            running: parent.visible && !DS.motion.reduced
        }
        Text {
            textFormat: Text.PlainText
            objectName: "waitText"
            anchors.verticalCenter: parent.verticalCenter
            text: status.model.waitText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.textSecondary
        }
        DSButton {
            objectName: "stopWaiting"
            anchors.verticalCenter: parent.verticalCenter
            kind: DSButton.Ghost
            ControlSize.size: ControlSize.Small
            text: qsTr("Stop Waiting")
            onClicked: status.model.stopWaiting()
        }
    }

    // Another purchase arrived, not this one: why this one still waits.
    Text {
        objectName: "waitReason"
        visible: text.length > 0
        width: status.width
        textFormat: Text.PlainText
        text: status.model.waitReason
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font: DS.font.caption
        color: DS.color.textSecondary
        wrapMode: Text.Wrap
    }

    // A browser was asked and said yes, but that is no proof a page showed: the address stays at
    // hand while the payment is awaited.
    Column {
        objectName: "waitAddressLine"
        visible: status.model.waitAddress.length > 0
        width: status.width
        spacing: 6
        Text {
            objectName: "waitAddressText"
            textFormat: Text.PlainText
            width: parent.width
            text: qsTr("No checkout page showed up? Open this address in a browser to pay:")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
        TextEdit {
            objectName: "waitAddress"
            textFormat: TextEdit.PlainText
            width: parent.width
            text: status.model.waitAddress
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font: DS.font.mono
            color: DS.color.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            spacing: 8
            DSButton {
                objectName: "copyWaitAddress"
                kind: DSButton.Secondary
                ControlSize.size: ControlSize.Small
                text: qsTr("Copy Address")
                onClicked: status.model.copyAddress()
            }
            DSButton {
                objectName: "openWaitAgain"
                visible: !status.ownReopen
                kind: DSButton.Secondary
                ControlSize.size: ControlSize.Small
                text: qsTr("Open Again")
                onClicked: status.model.openAgain()
            }
        }
    }

    // A purchase begun in another view is open: why nothing can be bought here, and a way to stop it.
    Row {
        objectName: "elsewhereLine"
        visible: status.model.elsewhere.length > 0
        spacing: 12
        width: status.width
        Text {
            objectName: "elsewhereText"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, status.width - stopElsewhere.width - 12)
            text: status.model.elsewhere
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
        DSButton {
            id: stopElsewhere
            objectName: "stopElsewhere"
            anchors.verticalCenter: parent.verticalCenter
            kind: DSButton.Ghost
            ControlSize.size: ControlSize.Small
            text: qsTr("Stop It")
            onClicked: status.model.stopElsewhere()
        }
    }

    Row {
        objectName: "noteLine"
        visible: status.model.note.length > 0
        spacing: 6
        width: status.width
        Image {
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: "image://icon/circle-check?size=14&color=" + encodeURIComponent(DS.color.success)
        }
        Text {
            textFormat: Text.PlainText
            width: Math.max(0, status.width - 20)
            text: status.model.note
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.success
            wrapMode: Text.Wrap
        }
    }
    Row {
        objectName: "problemLine"
        visible: status.model.problem.length > 0
        spacing: 6
        width: status.width
        Image {
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: "image://icon/triangle-alert?size=14&color=" + encodeURIComponent(DS.color.danger)
        }
        Text {
            textFormat: Text.PlainText
            width: Math.max(0, status.width - 20)
            text: status.model.problem
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.caption
            color: DS.color.danger
            wrapMode: Text.Wrap
        }
    }
}
