import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
import QtQuick.Controls
// The buyer's agreement that the making starts at once, which ends the right to cancel for a
// refund. The screens that need it show it and pass `agreed` as the checkout's consent; the box
// starts as the caller's flag is.
//
//   StartNowConsent { agreed: screen.consent; onAgreedChanged: screen.consent = agreed }
CheckBox {
    id: consent
    objectName: "startNowConsent"

    property bool agreed: false

    checked: consent.agreed
    onToggled: consent.agreed = consent.checked
    padding: 0
    spacing: DS.space.sm
    text: qsTr("Start making it straight away. I understand that once it starts, I can't cancel for a refund within 14 days.")

    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: consent.indicator.width + consent.spacing
        text: consent.text
        font: DS.font.caption
        color: DS.color.text
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
