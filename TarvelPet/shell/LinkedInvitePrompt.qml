// Asks before an invitation code that came in by a link is used: shown over the Invite page while
// a code waits. "Use Code" has the account redeem it (both buttons rest while it does); "Not Now"
// forgets it. What became of the code is said in the window's note banner through `say`.
import QtQuick
import TarvelPet

Rectangle {
    id: prompt
    objectName: "linkedInvitePrompt"
    color: DS.color.scrim

    // The window's note banner.
    property var say

    Connections {
        target: LinkedInvite
        function onSaid(message) {
            if (prompt.say)
                prompt.say(message)
        }
    }

    // Swallows clicks meant for the page below.
    MouseArea { anchors.fill: parent; hoverEnabled: true }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * DS.space.xl, 420)
        height: content.implicitHeight + 2 * DS.space.xl
        radius: DS.radius.xl
        color: DS.color.surfaceRaised
        border.color: DS.color.border
        border.width: DS.size.hairline

        Column {
            id: content
            anchors.fill: parent
            anchors.margins: DS.space.xl
            spacing: DS.space.md

            Text {
                width: parent.width
                text: qsTr("Use this invitation?")
                font: DS.font.headline
                color: DS.color.text
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "linkedInviteMessage"
                width: parent.width
                text: qsTr("A link asked TarvelPet to use the invitation code %1 for your account. Use it only if a friend gave it to you: each account can use one code.").arg(LinkedInvite.code)
                font: DS.font.body
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: DS.space.sm
                DSButton {
                    objectName: "declineInvite"
                    text: qsTr("Not Now")
                    kind: DSButton.Secondary
                    enabled: !LinkedInvite.redeeming
                    onClicked: LinkedInvite.decline()
                }
                DSButton {
                    objectName: "acceptInvite"
                    text: qsTr("Use Code")
                    kind: DSButton.Primary
                    enabled: !LinkedInvite.redeeming
                    onClicked: LinkedInvite.accept()
                }
            }
        }
    }
}
