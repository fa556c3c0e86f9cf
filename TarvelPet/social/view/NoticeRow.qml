import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
// One notice of the Messages page: the person's picture or the kind's icon, the sentence, when it
// came, and Accept and Decline while the friend request it carries is still open.
Item {
    id: noticeRow
    objectName: "noticeRow"

    // A row of InboxPageModel.rows.
    property var row: ({})
    signal accepted()
    signal declined()

    implicitHeight: Math.max(64, content.implicitHeight + 32)
    height: implicitHeight
    Accessible.role: Accessible.ListItem
    Accessible.name: noticeRow.row.text ?? ""

    Row {
        id: content
        y: 16
        width: parent.width
        spacing: 12

        Item {
            width: 32
            height: 32
            Avatar {
                objectName: "noticeAvatar"
                visible: noticeRow.row.showsAvatar === true
                size: 32
                name: noticeRow.row.avatarName ?? ""
                url: noticeRow.row.avatar ?? ""
            }
            Rectangle {
                objectName: "noticeIcon"
                visible: noticeRow.row.showsAvatar !== true
                anchors.fill: parent
                radius: 16
                color: DS.color.well
                Image {
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    sourceSize: Qt.size(16, 16)
                    source: "image://icon/" + (noticeRow.row.symbol ?? "bell") + "?size=16&color="
                            + encodeURIComponent(DS.color.textSecondary.toString())
                }
            }
        }

        Column {
            width: content.width - 44
            spacing: 2
            Text {
                objectName: "noticeText"
                width: parent.width
                text: noticeRow.row.text ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DS.font.body
                color: DS.color.text
            }
            Text {
                objectName: "noticeWhen"
                width: parent.width
                text: noticeRow.row.when ?? ""
                textFormat: Text.PlainText
                font: DS.font.caption
                color: DS.color.textTertiary
            }
            Item {
                visible: noticeRow.row.pending === true
                width: parent.width
                height: visible ? buttons.implicitHeight + 8 : 0
                RequestAnswers {
                    id: buttons
                    y: 8
                    asker: noticeRow.row.avatarName ?? ""
                    onAcceptRequested: noticeRow.accepted()
                    onDeclineRequested: noticeRow.declined()
                }
            }
        }
    }
}
