pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Base
import TarvelPet.Cloud
import TarvelPet.Social
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Layouts
// The Friends page: signed out, a gate that asks to sign in; signed in, the Friends tab (the
// column with the friend code, adding by code, requests, friends and keepsakes; the selected
// friend's detail) or the Street tab. Fed by CloudSocial through FriendsPageModel, which runs the
// social refresh and the litter watch while the page shows, and again for another user. The
// friend rows, pet cards, the street and the litter views are loaded by name; one that is missing
// leaves its place empty.
Rectangle {
    id: page
    objectName: "friendsPage"
    color: DS.color.background

    property CloudAccount account: CloudAccount
    property CloudSocial social: CloudSocial
    property FriendsPageModel model: FriendsPageModel {}
    // Handed in by the main window: shows a passing note.
    property var say: null
    readonly property bool active: page.model.activeState(page.account.state)
    readonly property var chosen: page.model.selectedFriend

    PageLife.onAppeared: page.model.show()
    PageLife.onDisappeared: page.model.hide()
    PageLife.onUserChanged: page.model.userChanged()
    Component.onDestruction: page.model.hide()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTr("Friends")
            Segmented {
                objectName: "friendsTabs"
                visible: page.active
                tabs: ["friends", "street"]
                selection: page.model.tab
                title: tab => tab === "street" ? qsTr("Street") : qsTr("Friends")
                onActivated: tab => page.model.tab = tab
            }
        }

        // The sign-in gate.
        Item {
            visible: !page.active
            Layout.fillWidth: true
            Layout.fillHeight: true
            Nothing {
                objectName: "friendsGate"
                anchors.centerIn: parent
                width: parent.width
                symbol: "users"
                title: qsTr("Friends need an account")
                detail: qsTr("Sign in or create an account to meet friends and invite visitors.")
                action: qsTr("Sign In")
                perform: () => AuthGate.requireSignIn(AuthPrompts.friends())
            }
        }

        Loader {
            objectName: "friendsStreet"
            visible: page.active && page.model.tab === "street"
            active: visible
            Layout.fillWidth: true
            Layout.fillHeight: true
            source: page.model.view("StreetView.qml")
            onLoaded: if (item.open !== undefined) item.open = id => page.model.openHouse(id)
        }

        RowLayout {
            visible: page.active && page.model.tab === "friends"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            FriendsColumn {
                Layout.preferredWidth: 280
                Layout.fillHeight: true
                model: page.model
                social: page.social
                onKeepsakesRequested: keepsakes.open()
                onCodeCopied: if (typeof page.say === "function") page.say(Notes.make(qsTr("Your friend code is on the clipboard."), false))
            }
            Rectangle {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: DS.color.border
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Nothing {
                    objectName: "friendsNone"
                    visible: page.chosen === undefined
                    anchors.centerIn: parent
                    width: parent.width
                    symbol: "user-plus"
                    title: qsTr("No friends yet")
                    detail: qsTr("Give your code to a friend, or type theirs. A friend's pets can come to your Tarvel, and yours can visit them.")
                }
                FriendsDetail {
                    visible: page.chosen !== undefined
                    anchors.fill: parent
                    model: page.model
                    social: page.social
                    friend: page.chosen
                }
            }
        }
    }

    KeepsakesSheet {
        id: keepsakes
        social: page.social
    }

    // The litter sheet, while a friend's pet is being paired. Screen readers hear it as a dialog
    // named by the sheet's title.
    DSSheet {
        id: pairing
        objectName: "litterSheetPopup"
        color: DS.color.surface
        // The litter sheet's own size inside the frame's border.
        width: 720 + leftPadding + rightPadding
        height: 664 + topPadding + bottomPadding
        visible: page.model.pairing !== undefined
        onClosed: page.model.closePairing()
        title: pairing.contentItem && pairing.contentItem.item && pairing.contentItem.item.title !== undefined
               ? pairing.contentItem.item.title : ""
        contentItem: Loader {
            active: pairing.visible
            source: page.model.view("LitterSheet.qml")
            onLoaded: {
                item.friendValue = page.model.pairing.friend
                item.theirs = page.model.pairing.pet
                item.radius = pairing.innerRadius
                item.closeRequested.connect(() => page.model.closePairing())
                item.forceActiveFocus()
            }
        }
    }

    DSDialog {
        id: removal
        objectName: "friendsRemoval"
        confirmName: "removeFriend"
        alternativeName: "blockFriend"
        cancelName: "cancelRemoval"
        shown: page.model.removing !== undefined
        title: page.model.removing !== undefined ? page.model.removalTitle() : ""
        message: qsTr("Their pets stop visiting, and yours stop going to them. Blocking also stops them asking again.")
        confirmText: qsTr("Remove Friend")
        confirmKind: DSButton.Destructive
        alternativeText: qsTr("Block")
        alternativeKind: DSButton.Destructive
        onConfirmed: page.model.removeFriend()
        onAlternative: page.model.blockFriend()
        onDismissed: if (page.model.removing !== undefined) page.model.cancelRemoval()
    }
}
