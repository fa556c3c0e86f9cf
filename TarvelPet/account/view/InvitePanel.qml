import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The account page's panel while the account is being prepared: what the account is for, and
// "Try Again" ("Checking…" and disabled while the re-check runs), which refreshes the account.
AccountPanel {
    id: panel
    objectName: "preparingPanel"

    property AccountPageModel pageModel

    Row {
        spacing: DS.space.sm
        Image {
            anchors.verticalCenter: parent.verticalCenter
            sourceSize.width: 16
            sourceSize.height: 16
            source: "image://icon/circle-user?size=16&color=" + encodeURIComponent(DS.color.text)
        }
        Text {
            textFormat: Text.PlainText
            text: qsTr("Preparing your account…")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font: DS.font.headline
            color: DS.color.text
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: qsTr("Your pets, your paw coins and your invitations live in your account. Making a new pet needs one.")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        font: DS.font.body
        color: DS.color.textSecondary
    }
    DSButton {
        objectName: "preparingTryAgain"
        kind: DSButton.Secondary
        text: panel.pageModel && panel.pageModel.checking ? qsTr("Checking…") : qsTr("Try Again")
        enabled: panel.pageModel !== null && !panel.pageModel.checking
        onClicked: panel.pageModel.recheck()
    }
}
