// The invitation to make one's own pet, under a scope's list.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Rectangle {
    id: invitation
    objectName: "makeInvitation"
    property var make: null

    implicitHeight: inviteRow.implicitHeight + 40
    radius: 16
    color: DS.color.surface
    border.width: 1
    border.color: DS.color.border

    Row {
        id: inviteRow
        x: 20
        y: 20
        width: invitation.width - 40
        spacing: 16
        MarketIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "wand-sparkles"
            size: 32
            color: DS.color.accent
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: inviteRow.width - 32 - 32 - openStudio.width - 12
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: qsTr("Your own pet could be here")
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: DS.color.text
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: qsTr("A photo of your cat is enough. It takes about a minute.")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 13
                color: DS.color.textSecondary
                wrapMode: Text.WordWrap
            }
        }
        DSButton {
            id: openStudio
            objectName: "openStudio"
            anchors.verticalCenter: parent.verticalCenter
            kind: DSButton.Secondary
            text: qsTr("Open Studio")
            onClicked: if (typeof invitation.make === "function") invitation.make()
        }
    }
}
