import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// The teach screen's gift code section: "Have a gift code?", the field and "Redeem" ("Checking…"
// while it runs), and the last failure. Return in the field redeems as the button does; the model
// trims the code and refuses a second redemption while one runs.
Column {
    id: section
    objectName: "teachGiftCode"

    required property TeachModel store

    spacing: 8

    Text {
        textFormat: Text.PlainText
        text: qsTr("Have a gift code?")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 12
        font.weight: Font.Medium
        color: DS.color.text
    }
    Row {
        spacing: 8
        DSFormField {
            id: field
            objectName: "teachGiftField"
            width: Math.min(280, section.width - redeem.width - 8)
            placeholderText: qsTr("Gift code")
            Accessible.name: qsTr("Gift code")
            text: section.store.giftCode
            onTextEdited: section.store.giftCode = text
            onAccepted: section.store.redeemGiftCode()
        }
        DSButton {
            id: redeem
            objectName: "teachRedeem"
            weighty: true // its press spends
            anchors.verticalCenter: field.verticalCenter
            kind: DSButton.Secondary
            text: section.store.redeemTitle
            enabled: section.store.redeemEnabled
            onClicked: section.store.redeemGiftCode()
        }
    }
    TeachProblemLine { objectName: "teachGiftProblem"; width: section.width; text: section.store.giftProblem }
}
