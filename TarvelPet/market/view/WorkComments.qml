// The conversation about a work under its sheet: a header that opens and closes the list (the
// count is of the loaded comments), the translate button, the comments with one level of reply
// indentation, and the composer, or a sign-in button while the account is not active.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Column {
    id: section
    property WorkDetailModel model

    spacing: DS.space.md

    Item {
        objectName: "commentsHeader"
        width: section.width
        height: headerRow.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: headerText.text
        Accessible.selected: section.model.showingComments
        Accessible.onPressAction: section.model.toggleComments()
        Row {
            id: headerRow
            spacing: DS.space.sm
            MarketIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: section.model.showingComments ? "chevron-down" : "chevron-right"
                size: 14
            }
            Text {
                id: headerText
                textFormat: Text.PlainText
                objectName: "commentsTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: section.model.commentsTitle
                font: DS.font.subheadline
                color: DS.color.text
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: section.model.toggleComments()
        }
    }

    Column {
        objectName: "commentsBody"
        width: section.width
        spacing: DS.space.md
        visible: section.model.showingComments

        DSButton {
            objectName: "translateButton"
            visible: section.model.canTranslate
            kind: DSButton.Ghost
            text: qsTr("Translate the others")
            onClicked: section.model.translateOthers()
        }

        Text {
            textFormat: Text.PlainText
            objectName: "noComments"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: section.model.comments.length === 0
            topPadding: DS.space.md
            bottomPadding: DS.space.md
            text: qsTr("No comments yet")
            font: DS.font.body
            color: DS.color.textTertiary
        }

        Repeater {
            model: section.model.comments
            delegate: Column {
                required property var modelData
                x: modelData.reply ? 20 : 0
                width: section.width - x
                spacing: 2
                topPadding: DS.space.sm
                bottomPadding: DS.space.sm
                Item {
                    width: parent.width
                    height: Math.max(authorLine.implicitHeight, replyButton.height)
                    Row {
                        id: authorLine
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: DS.space.sm
                        Text { textFormat: Text.PlainText; text: modelData.author; font: DS.font.captionMedium; color: DS.color.text; Accessible.role: Accessible.StaticText; Accessible.name: text }
                        Text { textFormat: Text.PlainText; text: modelData.date; font: DS.font.caption; color: DS.color.textTertiary; Accessible.role: Accessible.StaticText; Accessible.name: text }
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: DS.space.xs
                        DSButton {
                            id: replyButton
                            kind: DSButton.Ghost
                            text: qsTr("Reply")
                            onClicked: section.model.answer(modelData.id)
                        }
                        DSButton {
                            visible: modelData.mine
                            kind: DSButton.Destructive
                            text: qsTr("Delete")
                            onClicked: section.model.deleteComment(modelData.id)
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: modelData.text
                    font: DS.font.body
                    color: DS.color.text
                    wrapMode: Text.Wrap
                }
            }
        }

        Row {
            objectName: "replyBar"
            visible: section.model.signedIn && section.model.replying
            spacing: DS.space.sm
            Text {
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Replying to %1").arg(Formats.isolated(section.model.replyName))
                font: DS.font.caption
                color: DS.color.textSecondary
            }
            DSButton { kind: DSButton.Ghost; text: qsTr("Cancel"); onClicked: section.model.cancelReply() }
        }

        Row {
            objectName: "composer"
            visible: section.model.signedIn
            width: section.width
            spacing: DS.space.sm
            DSFormField {
                id: field
                objectName: "commentField"
                width: parent.width - sendButton.width - DS.space.sm
                placeholderText: qsTr("Say something kind")
                Accessible.name: qsTr("Say something kind")
                text: section.model.draft
                onTextEdited: section.model.draft = text
                Connections {
                    target: section.model
                    function onDraftChanged() {
                        if (field.text !== section.model.draft)
                            field.text = section.model.draft
                    }
                }
                onAccepted: section.model.send()
            }
            DSButton {
                id: sendButton
                objectName: "sendButton"
                kind: DSButton.Secondary
                text: qsTr("Send")
                enabled: section.model.canSend
                onClicked: section.model.send()
            }
        }

        Item {
            objectName: "commentSignIn"
            visible: !section.model.signedIn
            width: signInRow.implicitWidth
            height: signInRow.implicitHeight + 2 * DS.space.sm
            Accessible.role: Accessible.Button
            Accessible.name: signInText.text
            Accessible.onPressAction: section.model.promptToComment()
            Row {
                id: signInRow
                y: DS.space.sm
                spacing: DS.space.sm
                MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: "message-circle"; size: 14; color: DS.color.accent }
                Text {
                    id: signInText
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Sign in to join the conversation")
                    font: DS.font.captionMedium
                    color: DS.color.accent
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: section.model.promptToComment()
            }
        }
    }
}
