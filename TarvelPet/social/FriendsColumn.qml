pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import TarvelPet

// The Friends page's left column: the user's friend code with "Copy", adding a friend by code
// (the field empties once the request went through, and keeps the text otherwise), the requests
// waiting for an answer, the friends (rows loaded by name), the requests sent, and the
// "Postcards & Guestbook" button. The one place the social store's problem shows.
ScrollView {
    id: column
    objectName: "friendsColumn"

    property FriendsPageModel model
    property CloudSocial social
    signal keepsakesRequested()

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    // Screen readers name the scroll bar by what it scrolls.
    Binding {
        target: column.ScrollBar.vertical
        property: "Accessible.name"
        value: qsTr("Scroll the friends")
    }

    Column {
        width: column.availableWidth
        padding: 16
        spacing: 16

        // The friend code card.
        Rectangle {
            width: parent.width - 32
            height: codeStack.implicitHeight + 24
            radius: 12
            color: DS.color.surface
            border.color: DS.color.border
            Column {
                id: codeStack
                x: 12; y: 12
                width: parent.width - 24
                spacing: 8
                Label { textFormat: Text.PlainText; text: qsTr("Your friend code"); font: DS.font.caption; color: DS.color.textSecondary }
                Row {
                    spacing: 8
                    Label {
                        textFormat: Text.PlainText
                        objectName: "friendCode"
                        text: column.social.friendCode
                        font: DS.font.mono
                        color: DS.color.text
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    DSButton {
                        objectName: "copyCode"
                        text: qsTr("Copy")
                        kind: DSButton.Ghost
                        enabled: column.social.friendCode.length > 0
                        onClicked: column.model.copy(column.social.friendCode)
                    }
                }
                DSFormField {
                    id: codeField
                    objectName: "addCode"
                    width: parent.width
                    placeholderText: qsTr("Friend's code")
                    Accessible.name: qsTr("Friend's code")
                    enabled: !column.model.adding
                    onAccepted: column.model.addByCode(text)
                    Connections {
                        target: column.model
                        function onAdded(ok) { if (ok) codeField.clear() }
                    }
                }
                DSButton {
                    objectName: "addFriend"
                    text: qsTr("Add Friend")
                    kind: DSButton.Secondary
                    enabled: !column.model.adding && codeField.text.trim().length > 0
                    onClicked: column.model.addByCode(codeField.text)
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "friendsProblem"
                    visible: text.length > 0
                    width: parent.width
                    text: column.social.problem
                    wrapMode: Text.Wrap
                    font: DS.font.caption
                    color: DS.color.danger
                }
            }
        }

        // Requests waiting for the user's answer.
        Repeater {
            model: column.social.incoming
            delegate: Row {
                required property var modelData
                spacing: 8
                Label { textFormat: Text.PlainText; text: modelData.name; font: DS.font.body; color: DS.color.text; anchors.verticalCenter: parent.verticalCenter }
                DSButton { text: qsTr("Accept"); kind: DSButton.Primary; onClicked: column.model.answer(modelData.userId, true) }
                DSButton { text: qsTr("Decline"); kind: DSButton.Ghost; onClicked: column.model.answer(modelData.userId, false) }
            }
        }

        // The friends, each row loaded by name.
        Repeater {
            model: column.social.friends
            delegate: Loader {
                required property var modelData
                width: parent ? parent.width - 32 : 0
                source: column.model.view("FriendRow.qml")
                onLoaded: {
                    const friendId = modelData.userId
                    if (item.friend !== undefined) item.friend = modelData
                    if (item.selected !== undefined) item.selected = Qt.binding(() => friendId === column.model.selectedId)
                    if (item.clicked !== undefined) item.clicked.connect(() => column.model.select(friendId))
                }
                MouseArea { anchors.fill: parent; onClicked: column.model.select(parent.modelData.userId) }
            }
        }

        Label {
            textFormat: Text.PlainText
            visible: column.social.outgoing.length > 0
            text: qsTr("Waiting for %n friends to answer", "", column.social.outgoing.length)
            font: DS.font.caption
            color: DS.color.textTertiary
        }

        DSButton {
            objectName: "keepsakesButton"
            text: qsTr("Postcards & Guestbook")
            kind: DSButton.Secondary
            onClicked: column.keepsakesRequested()
        }
    }
}
