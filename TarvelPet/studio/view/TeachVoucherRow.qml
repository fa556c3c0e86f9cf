import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// The teach screen's voucher row: how many upgrade vouchers the user has from invited friends and
// "Use One: <plan> Free", with the last failure under it. Shows only when the screen offers a
// voucher (the model's `voucherPlan`).
Column {
    id: row
    objectName: "teachVoucherRow"

    required property TeachModel store

    visible: row.store.voucherPlan !== ""
    spacing: 8

    Item {
        width: row.width
        height: Math.max(voucherText.implicitHeight, useOne.implicitHeight)
        Image {
            id: giftIcon
            anchors.verticalCenter: parent.verticalCenter
            source: "image://icon/gift?size=16&color=" + encodeURIComponent(DS.color.accent)
            sourceSize.width: 16
            sourceSize.height: 16
        }
        Text {
            id: voucherText
            textFormat: Text.PlainText
            objectName: "teachVoucherText"
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - useOne.width - 20
            text: row.store.voucherText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 12
            font.weight: Font.Medium
            color: DS.color.text
            wrapMode: Text.Wrap
        }
        DSButton {
            id: useOne
            objectName: "teachUseVoucher"
            weighty: true // its press spends
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            kind: DSButton.Secondary
            text: row.store.voucherButtonTitle
            enabled: row.store.voucherEnabled
            onClicked: row.store.useVoucher()
        }
    }
    TeachProblemLine { objectName: "teachVoucherProblem"; width: row.width; text: row.store.voucherProblem }
}
