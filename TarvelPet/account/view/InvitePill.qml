import QtQuick
import TarvelPet.Account.View
import TarvelPet.Cloud
import TarvelPet.Ui
import QtQuick.Controls
// The My Tarvel page's invite capsule: how far the next reward is ("Invite friends · 1/3 to
// Lite"); a click opens the Invite page. Nothing at all while the account is not active, its
// invites have not come, or every reward is reached.
AbstractButton {
    id: pill
    objectName: "invitePillButton"

    property InvitePageModel model: InvitePageModel { account: CloudAccount }

    visible: pill.model.pill.length > 0
    implicitHeight: 28
    implicitWidth: label.implicitWidth + 2 * DS.space.md
    hoverEnabled: true
    text: pill.model.pill
    Accessible.name: pill.text
    ToolTip.visible: pill.hovered
    ToolTip.text: qsTr("Invite Friends")
    onClicked: pill.model.openInvitePage()

    background: Rectangle {
        radius: height / 2
        color: DS.color.accentSoft
        border.width: DS.size.hairline
        border.color: DS.color.accent
        DSFocusRing { cornerRadius: parent.radius; shown: pill.visualFocus }
    }
    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: DS.space.sm
            Image {
                anchors.verticalCenter: parent.verticalCenter
                sourceSize.width: 14
                sourceSize.height: 14
                source: "image://icon/gift?size=14&color=" + encodeURIComponent(DS.color.accent)
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                font: DS.font.captionMedium
                color: DS.color.accent
            }
        }
    }
}
