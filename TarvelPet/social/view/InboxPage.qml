import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
// The Messages page: signed out (or not yet active), a card that asks to sign in; with no notice,
// "Nothing new"; else one card of notices in the server's order. Loads the notices and the social
// lists each time it appears and marks everything read.
Rectangle {
    id: page
    objectName: "inboxPage"
    color: DS.color.background

    property InboxPageModel model: InboxPageModel {}
    // Handed in by the main window; unused here.
    property var say: null

    PageLife.onRefresh: page.model.appeared()

    PageHeader {
        id: header
        width: parent.width
        title: qsTr("Messages")
    }

    Nothing {
        objectName: "inboxSignedOut"
        visible: page.model.body === "signedOut"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        symbol: "bell"
        title: qsTr("Messages need an account")
        detail: qsTr("Sign in or create an account to receive notifications and updates.")
        action: qsTr("Sign In")
        perform: () => page.model.signIn()
    }

    Nothing {
        objectName: "inboxEmpty"
        visible: page.model.body === "empty"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        symbol: "bell"
        title: qsTr("Nothing new")
        detail: qsTr("When somebody favourites or adopts what you shared, a friend asks, or a pet comes to visit, it shows up here.")
    }

    DSFocusScroller { flickable: flick }

    Flickable {
        id: flick
        objectName: "inboxScroll"
        visible: page.model.body === "notices"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: card.height + DS.space.sm + DS.space.xl2
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the page") }

        Rectangle {
            id: card
            objectName: "inboxCard"
            y: DS.space.sm
            // The page grid: the column starts under the page title, at the page margin.
            x: DS.space.xl2
            width: Math.min(DS.size.contentWidth, flick.width - 2 * DS.space.xl2)
            height: rowsColumn.height
            radius: 12
            color: DS.color.surface
            border.width: 1
            border.color: DS.color.separator

            Column {
                id: rowsColumn
                x: DS.space.lg
                width: card.width - 2 * DS.space.lg

                Repeater {
                    model: page.model.rows
                    delegate: Column {
                        id: entry
                        required property var modelData
                        required property int index
                        width: rowsColumn.width
                        Rectangle {
                            visible: entry.modelData.separated
                            width: parent.width
                            height: 1
                            color: DS.color.separator
                        }
                        NoticeRow {
                            width: parent.width
                            row: entry.modelData
                            onAccepted: page.model.accept(entry.index)
                            onDeclined: page.model.decline(entry.index)
                        }
                    }
                }
            }
        }
    }
}
