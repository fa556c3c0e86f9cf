import QtQuick
import TarvelPet.Account.View
import TarvelPet.Ui
// The Verification Desk entry of official accounts: the shield, "Verification Desk" with its
// "Official account" tag, how many papers wait for a reviewer, and "Open the Desk".
Rectangle {
    id: entry
    objectName: "deskEntry"

    // Papers in review.
    property int count: 0
    signal openRequested()

    implicitHeight: Math.max(40, texts.implicitHeight, openButton.implicitHeight) + 2 * DS.space.xl
    color: DS.color.surface
    radius: DS.radius.xl
    border.width: DS.size.hairline
    border.color: DS.color.border

    Rectangle {
        id: badge
        x: DS.space.xl
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 20
        color: DS.color.surfaceSunken
        Image {
            anchors.centerIn: parent
            sourceSize.width: 20
            sourceSize.height: 20
            source: "image://icon/shield-check?size=20&color=" + encodeURIComponent(DS.color.textSecondary)
        }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: DS.space.lg
        anchors.right: openButton.left
        anchors.rightMargin: DS.space.md
        anchors.verticalCenter: parent.verticalCenter
        spacing: DS.space.xxs
        Row {
            spacing: DS.space.sm
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Verification Desk")
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font: DS.font.subheadline
                color: DS.color.text
            }
            StatusTag {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Official account")
                tone: StatusTag.Good
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "deskSentence"
            width: parent.width
            text: qsTr("Papers waiting for a reviewer: %1. Only official accounts see this.").arg(entry.count)
            wrapMode: Text.Wrap
            font: DS.font.caption
            color: DS.color.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    DSButton {
        id: openButton
        objectName: "openDesk"
        anchors.right: parent.right
        anchors.rightMargin: DS.space.xl
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Open the Desk")
        kind: DSButton.Secondary
        onClicked: entry.openRequested()
    }
}
