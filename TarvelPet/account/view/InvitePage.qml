import QtQuick
import TarvelPet.Account.View
import TarvelPet.Base
import TarvelPet.Cloud
import TarvelPet.Services
import TarvelPet.Ui
import QtQuick.Controls
// The Invite page: signed out (or not yet active), a card that asks to sign in; while the
// account's invites load, a spinner; when they could not be loaded, a card with "Try Again";
// else the hero with the link, the rewards ladder, the friends who joined, the rules and the card
// for a friend's code. Refreshes the account each time it appears, and for another user; the copy
// button starts over at each showing, a code typed in the enter card stays. Confirmations go to
// `say`.
Rectangle {
    id: page
    objectName: "invitePage"
    color: DS.color.background

    property InvitePageModel model: InvitePageModel { account: CloudAccount }
    // The code a tarvelpet://invite link left, for the enter card's field.
    property string linkedCode: LinkedInvite.code
    // Handed in by the main window.
    property var say: null
    // Called once the enter card's code was taken; the app forgets the link's code.
    property var forgetLinkedCode: () => LinkedInvite.decline()

    // The enter card's state lives with the page: a code taken while the card goes away (the
    // account no longer offers it) still clears the link's code.
    readonly property EnterInviteModel enterModel: EnterInviteModel {
        account: page.model.account
        linkedCode: page.linkedCode
        onRedeemed: page.forgetLinkedCode()
    }

    function tell(text) {
        if (text.length > 0 && typeof page.say === "function")
            page.say(Notes.make(text, false))
    }

    PageLife.onRefresh: page.model.appeared()
    PageLife.onDisappeared: page.model.forgetCopied()

    PageHeader {
        id: header
        width: parent.width
        title: qsTr("Invite Friends")
    }

    Nothing {
        objectName: "inviteSignedOut"
        visible: page.model.body === "signedOut"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        symbol: "gift"
        title: qsTr("Invite three friends, get Lite free")
        detail: qsTr("Sign in to get your invite link. When three friends each draw their own pet, one of your pets learns its Lite moves for free.")
        action: qsTr("Sign In")
        perform: () => page.model.signIn()
    }

    BusyIndicator {
        objectName: "inviteLoading"
        visible: page.model.body === "loading"
        running: visible && !DS.motion.reduced
        anchors.centerIn: parent
        implicitWidth: 20
        implicitHeight: 20
    }

    Nothing {
        objectName: "inviteFailed"
        visible: page.model.body === "failed"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        symbol: "triangle-alert"
        title: qsTr("Your invitations could not be loaded.")
        action: qsTr("Try Again")
        perform: () => page.model.appeared()
    }

    DSFocusScroller { flickable: flick }

    Flickable {
        id: flick
        objectName: "inviteScroll"
        visible: page.model.body === "ready"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the page") }

        Column {
            id: column
            objectName: "inviteColumn"
            // The page grid: the column starts under the page title, at the page margin.
            x: DS.space.xl2
            width: Math.min(DS.size.contentWidth, flick.width - 2 * DS.space.xl2)
            topPadding: DS.space.sm
            bottomPadding: DS.space.xl3
            spacing: DS.space.xl2

            InviteHero {
                width: column.width
                model: page.model
                onSaid: text => page.tell(text)
            }
            InviteLadder {
                width: column.width
                model: page.model
                onSaid: text => page.tell(text)
            }
            InvitedFriends {
                width: column.width
                friends: page.model.friends
            }
            InviteRules {
                width: column.width
                lines: page.model.ruleLines
            }
            Loader {
                width: column.width
                active: page.model.showsEnter
                sourceComponent: EnterInvite {
                    joinedWith: page.model.joinedWith
                    model: page.enterModel
                }
            }
        }
    }
}
