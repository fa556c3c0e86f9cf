pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Social
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
// The Friends page's left column, top to bottom: the user's friend code (whole, selectable, with
// Copy) and adding a friend by their code or a pet's ID-card number; the friends' litter requests
// and friend requests waiting for the user; the friends (rows loaded by name); who has not
// answered the user's own requests yet; the "Postcards & Guestbook" button. The one place the
// social store's problem shows. Names from the backend are plain text.
ScrollView {
    id: column
    objectName: "friendsColumn"

    property FriendsPageModel model
    property CloudSocial social
    signal keepsakesRequested()
    // The friend code went to the clipboard.
    signal codeCopied()

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    // Screen readers name the scroll bar by what it scrolls.
    Binding {
        target: column.ScrollBar.vertical
        property: "Accessible.name"
        value: qsTr("Scroll the friends")
    }

    // A small icon beside a line of text, the way the column's hints and headings draw them.
    component IconLine: Row {
        id: iconLine
        property string symbol
        property string text
        property color color: DS.color.textSecondary
        property font font: DS.font.caption
        property real lineWidth: 200
        property int lines: 0 // 0: as many as it needs
        spacing: 6
        Image {
            width: 14; height: 14
            sourceSize: Qt.size(14, 14)
            y: 1
            source: "image://icon/" + iconLine.symbol + "?size=14&color=" + encodeURIComponent(iconLine.color.toString())
        }
        Text {
            width: iconLine.lineWidth - 20
            text: iconLine.text
            textFormat: Text.PlainText
            wrapMode: iconLine.lines === 1 ? Text.NoWrap : Text.Wrap
            elide: iconLine.lines === 1 ? Text.ElideRight : Text.ElideNone
            font: iconLine.font
            color: iconLine.color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Column {
        id: sections
        width: column.availableWidth
        leftPadding: 16
        rightPadding: 16
        topPadding: 8
        bottomPadding: 24
        spacing: 20
        readonly property real inner: width - 32

        // The friend code card.
        Rectangle {
            objectName: "friendCodeCard"
            width: sections.inner
            height: codeStack.implicitHeight + 24
            radius: 12
            color: DS.color.surface
            border.color: DS.color.border
            Column {
                id: codeStack
                x: 12; y: 12
                width: parent.width - 24
                spacing: 12

                Column {
                    width: parent.width
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Your friend code")
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        // The code below says it with the code.
                        Accessible.ignored: true
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        // The whole code, wrapped where it must, selectable for copying.
                        TextEdit {
                            id: code
                            objectName: "friendCode"
                            width: parent.width - copy.width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: column.social.friendCode
                            textFormat: TextEdit.PlainText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            font.family: DS.font.mono.family
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: DS.color.text
                            selectionColor: DS.color.selection
                            selectedTextColor: DS.color.text
                            // Selected with the pointer; from the keyboard, Copy beside it gives it.
                            activeFocusOnTab: false
                            Accessible.role: Accessible.StaticText
                            Accessible.name: qsTr("Your friend code")
                            Accessible.description: text
                        }
                        DSButton {
                            id: copy
                            objectName: "copyCode"
                            anchors.verticalCenter: parent.verticalCenter
                            ControlSize.size: ControlSize.Small
                            kind: DSButton.Ghost
                            text: qsTr("Copy")
                            ToolTip.text: qsTr("Copy")
                            ToolTip.visible: hovered
                            ToolTip.delay: 500
                            contentItem: Image {
                                width: 14; height: 14
                                fillMode: Image.Pad
                                sourceSize: Qt.size(14, 14)
                                source: "image://icon/copy?size=14&color=" + encodeURIComponent(copy.labelColor.toString())
                            }
                            onClicked: {
                                column.model.copy(column.social.friendCode)
                                column.codeCopied()
                            }
                        }
                    }
                }

                Rectangle { width: parent.width; height: 1; color: DS.color.separator }

                Row {
                    width: parent.width
                    spacing: 8
                    DSFormField {
                        id: codeField
                        objectName: "addCode"
                        width: parent.width - addButton.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        placeholderText: qsTr("A friend's code")
                        Accessible.name: qsTr("A friend's code")
                        onAccepted: column.model.addByCode(text)
                        Connections {
                            target: column.model
                            function onAdded(ok) { if (ok) codeField.clear() }
                        }
                    }
                    DSButton {
                        id: addButton
                        objectName: "addFriend"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Add")
                        kind: DSButton.Secondary
                        enabled: !column.model.adding && column.model.canAdd(codeField.text)
                        onClicked: column.model.addByCode(codeField.text)
                    }
                }

                IconLine {
                    objectName: "idCardHint"
                    symbol: "qr-code"
                    lineWidth: codeStack.width
                    text: qsTr("A pet's number on its ID card works too.")
                }

                IconLine {
                    objectName: "friendsProblem"
                    visible: column.social.problem.length > 0
                    symbol: "triangle-alert"
                    lineWidth: codeStack.width
                    color: DS.color.danger
                    text: column.social.problem
                }
            }
        }

        // Friends' litter requests waiting for the user's answer; a click shows that friend, whose
        // detail holds the card that answers it.
        Column {
            objectName: "litterRequests"
            visible: column.model.litterRequests.length > 0
            width: sections.inner
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: qsTr("Asking for a litter")
                font: DS.font.captionMedium
                color: DS.color.textSecondary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: column.model.litterRequests
                delegate: AbstractButton {
                    id: litterRequest
                    required property var modelData
                    objectName: "litterRequest"
                    width: sections.inner
                    implicitHeight: contentItem ? contentItem.implicitHeight : 0
                    text: modelData.text
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: column.model.selectLitterRequest(modelData.id)
                    contentItem: IconLine {
                        symbol: "baby"
                        lineWidth: sections.inner
                        lines: 1
                        color: DS.color.accent
                        font: DS.font.bodyMedium
                        text: litterRequest.text
                    }
                    background: Item {
                        DSFocusRing {
                            cornerRadius: DS.radius.sm
                            shown: litterRequest.visualFocus
                        }
                    }
                }
            }
        }

        // Friend requests waiting for the user's answer.
        Column {
            objectName: "friendRequests"
            visible: column.social.incoming.length > 0
            width: sections.inner
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: qsTr("Asking to be friends")
                font: DS.font.captionMedium
                color: DS.color.textSecondary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: column.social.incoming
                delegate: Column {
                    id: request
                    required property var modelData
                    readonly property string displayName: column.model.displayName(modelData.name)
                    objectName: "friendRequest"
                    width: sections.inner
                    topPadding: 8
                    bottomPadding: 8
                    spacing: 8
                    Row {
                        spacing: 8
                        Avatar {
                            objectName: "requestAvatar"
                            name: request.displayName
                            url: request.modelData.avatar ?? ""
                            size: 24
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            objectName: "requestName"
                            width: sections.inner - 32
                            anchors.verticalCenter: parent.verticalCenter
                            text: request.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: DS.font.bodyMedium
                            color: DS.color.text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    RequestAnswers {
                        asker: request.displayName
                        onAcceptRequested: column.model.answer(request.modelData.userId, true)
                        onDeclineRequested: column.model.answer(request.modelData.userId, false)
                    }
                }
            }
        }

        // The friends, each row loaded by name.
        Column {
            width: sections.inner
            spacing: 2
            Repeater {
                model: column.social.friends
                delegate: Loader {
                    required property var modelData
                    width: sections.inner
                    source: column.model.view("FriendRow.qml")
                    onLoaded: {
                        const friendId = modelData.userId
                        if (item.friend !== undefined) item.friend = modelData
                        if (item.selected !== undefined) item.selected = Qt.binding(() => friendId === column.model.selectedId)
                        if (item.clicked !== undefined) item.clicked.connect(() => column.model.select(friendId))
                    }
                }
            }
        }

        Text {
            objectName: "waitingLine"
            visible: text.length > 0
            width: sections.inner
            text: column.model.waitingLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: DS.font.caption
            color: DS.color.textTertiary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        DSButton {
            id: keepsakes
            objectName: "keepsakesButton"
            text: qsTr("Postcards & Guestbook")
            kind: DSButton.Secondary
            contentItem: Row {
                spacing: 6
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16; height: 16
                    sourceSize: Qt.size(16, 16)
                    source: "image://icon/stamp?size=16&color=" + encodeURIComponent(keepsakes.labelColor.toString())
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: keepsakes.text
                    font: DS.font.bodyMedium
                    color: keepsakes.labelColor
                }
            }
            onClicked: column.keepsakesRequested()
        }
    }
}
