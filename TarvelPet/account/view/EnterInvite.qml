pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The card for a friend's invite code: once one was entered, whose invite the account joined
// with; else the field (filled in with a code a link left), Enter ("Checking…" while the service
// looks), the hint, and the service's refusal under them. Only Enter or Return spends the code.
Rectangle {
    id: card
    objectName: "enterInvite"

    property EnterInviteModel model
    // "You joined with …'s invite." when the account already joined with a friend's code.
    property string joinedWith

    implicitHeight: stack.implicitHeight + 2 * DS.space.lg
    radius: DS.radius.lg
    color: DS.color.surface
    border.width: DS.size.hairline
    border.color: DS.color.border

    Column {
        id: stack
        x: DS.space.lg
        y: DS.space.lg
        width: card.width - 2 * DS.space.lg
        spacing: DS.space.md

        Row {
            objectName: "joinedWith"
            visible: card.joinedWith.length > 0
            spacing: DS.space.sm
            Image {
                anchors.verticalCenter: parent.verticalCenter
                sourceSize.width: 14
                sourceSize.height: 14
                source: "image://icon/heart?size=14&color=" + encodeURIComponent(DS.color.textSecondary)
            }
            Text {
                text: card.joinedWith
                textFormat: Text.PlainText
                font: DS.font.body
                color: DS.color.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: card.joinedWith.length === 0
            text: qsTr("Did a friend invite you?")
            font: DS.font.subheadline
            color: DS.color.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            visible: card.joinedWith.length === 0
            width: parent.width
            spacing: DS.space.sm
            DSFormField {
                id: field
                objectName: "inviteCodeField"
                width: parent.width - enterButton.width - parent.spacing
                placeholderText: qsTr("Their invite code")
                text: card.model.code
                onTextEdited: card.model.code = text
                onAccepted: card.model.redeem()
                Accessible.name: qsTr("Their invite code")
            }
            DSButton {
                id: enterButton
                objectName: "enterInviteCode"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Primary
                text: card.model.working ? qsTr("Checking…") : qsTr("Enter")
                enabled: card.model.canEnter
                onClicked: card.model.redeem()
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: card.joinedWith.length === 0
            width: parent.width
            text: qsTr("You can enter it until you draw your first pet. It helps your friend; it costs you nothing.")
            wrapMode: Text.Wrap
            font: DS.font.caption
            color: DS.color.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            objectName: "enterInviteProblem"
            visible: card.joinedWith.length === 0 && card.model.problem.length > 0
            width: parent.width
            spacing: 6
            Image {
                sourceSize.width: 14
                sourceSize.height: 14
                source: "image://icon/triangle-alert?size=14&color=" + encodeURIComponent(DS.color.danger)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "enterInviteProblemText"
                width: parent.width - 20
                text: card.model.problem
                wrapMode: Text.Wrap
                font: DS.font.caption
                color: DS.color.danger
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
