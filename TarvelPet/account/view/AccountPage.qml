import QtQuick
import TarvelPet.Account.View
import TarvelPet.Backup
import TarvelPet.Cloud
import TarvelPet.Ui
import TarvelPet.World
import QtQuick.Controls
// The Account page: everything the user's cloud account holds, in one scrolling column that
// follows the account store's state. Signed out, the sign-in panel; pending, the preparing
// sentence with "Try Again"; active, the profile and the purse; suspended, why. Below, the
// Verification Desk entry for official accounts and, while signed in, Sign Out and Delete
// Account…. Active, a switcher between the saved pets, the gifts and the wallet history follows
// the purse. Each time it appears it refreshes the account, then the saved copies
// (AccountPageModel); so it does for another user while it shows, joining the refresh of a
// sign-in under way.
// Failures show where they happen, never in a bar of the page's own.
Rectangle {
    id: page
    objectName: "accountPage"
    color: DS.color.background

    property AccountPageModel model: AccountPageModel { account: CloudAccount; backup: CloudBackup; shelf: Shelf }
    readonly property CloudAccount account: page.model.account
    readonly property string accountState: page.model.accountState
    readonly property bool admin: page.account !== null && page.account.me !== undefined
                                  && page.account.me.admin === true
    // Handed in by the main window (unused: the page reports nothing itself).
    property var say
    // The chosen section: "pets", "gifts" or "history"; "pets" again each time the page shows.
    property string section: "pets"

    // Create Account has just made the account: once its profile shows, the name form opens with
    // the keys in the name, so that what is typed next names the person (and no Space presses
    // Edit Profile). Asked once; a page left before that forgets it.
    property bool nameNext: false
    onNameNextChanged: page.askName()
    // The sign-in panel's code is for a new account: the account it signs in is new.
    property bool creating: false
    onAccountStateChanged: {
        if (page.accountState === "signedOut") {
            // Signed out before the new account's profile showed: the next account signed in
            // here is not asked for a name.
            page.creating = false
            page.nameNext = false
        } else if (page.creating) {
            page.creating = false
            page.nameNext = page.PageLife.showing
        }
    }
    function askName() {
        if (!page.nameNext || !profilePanel.visible)
            return
        page.nameNext = false
        profilePanel.editName()
    }

    // The main window keeps a page it showed once: each showing starts on the saved pets with no
    // confirmation open and refreshes the account (the sold pets leave then too); so does
    // another user.
    PageLife.onAppeared: {
        page.section = "pets"
        page.model.appeared()
    }
    PageLife.onUserChanged: {
        page.section = "pets"
        if (page.PageLife.showing)
            page.model.userChanged()
    }
    PageLife.onDisappeared: {
        deleteDialog.close()
        page.nameNext = false
    }

    DSFocusScroller { flickable: flick }

    Flickable {
        id: flick
        objectName: "accountScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the page") }

        Column {
            id: content
            width: flick.width

            PageHeader {
                width: parent.width
                title: qsTr("Account")
            }

            Column {
                id: column
                objectName: "accountColumn"
                // The page grid: the column starts under the page title, at the page margin.
                x: DS.space.xl2
                width: Math.min(DS.size.contentWidth, content.width - 2 * DS.space.xl2)
                topPadding: DS.space.sm
                bottomPadding: DS.space.xl2
                spacing: DS.space.xl2

                // Made anew each time the account is signed out, so it starts at the address
                // step rather than where the last sign-in left it.
                Loader {
                    active: page.accountState === "signedOut"
                    visible: active
                    width: column.width
                    sourceComponent: SignInPanel {
                        account: page.account
                        onCreatingChanged: page.creating = creating
                    }
                }

                InvitePanel {
                    visible: page.accountState === "pending"
                    width: column.width
                    pageModel: page.model
                }

                ProfilePanel {
                    id: profilePanel
                    visible: page.accountState === "active"
                    onVisibleChanged: page.askName()
                    width: column.width
                    model.account: page.account
                }
                PursePanel {
                    visible: page.accountState === "active"
                    width: column.width
                    account: page.account
                    pageModel: page.model
                    onBuyRequested: (sku, cents) => page.model.buyPack(sku, cents)
                }

                // The section block: the chosen section's panel, made anew each time it is
                // chosen, so its view state starts over.
                Column {
                    objectName: "accountSections"
                    visible: page.accountState === "active"
                    width: column.width
                    spacing: DS.space.lg
                    Segmented {
                        objectName: "accountSectionPicker"
                        tabs: ["pets", "gifts", "history"]
                        selection: page.section
                        title: tab => tab === "pets" ? qsTr("Pets") : tab === "gifts" ? qsTr("Gifts") : qsTr("History")
                        onActivated: tab => page.section = tab
                    }
                    Loader {
                        objectName: "accountSectionLoader"
                        width: parent.width
                        active: page.accountState === "active"
                        sourceComponent: page.section === "gifts" ? giftsSection
                                         : page.section === "history" ? historySection : petsSection
                    }
                }

                AccountPanel {
                    objectName: "pausedPanel"
                    visible: page.accountState === "suspended"
                    width: column.width
                    Text {
                        textFormat: Text.PlainText
                        objectName: "pausedText"
                        width: parent.width
                        text: page.account ? page.account.blocker : ""
                        wrapMode: Text.Wrap
                        font: DS.font.body
                        color: DS.color.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                AccountDeskEntry {
                    visible: page.admin
                    width: column.width
                    count: page.model.deskCount
                    onOpenRequested: page.model.openDesk()
                }

                Row {
                    objectName: "accountActions"
                    visible: page.accountState !== "signedOut"
                    anchors.right: parent.right
                    spacing: DS.space.sm
                    DSButton {
                        objectName: "signOut"
                        text: qsTr("Sign Out")
                        kind: DSButton.Ghost
                        weighty: true
                        onClicked: page.model.signOut()
                    }
                    DSButton {
                        objectName: "deleteAccount"
                        text: qsTr("Delete Account…")
                        kind: DSButton.Destructive
                        onClicked: deleteDialog.open()
                    }
                }
            }
        }
    }

    Component {
        id: petsSection
        SavedPetsPanel {
            model.backup: page.model.backup
            model.shelf: page.model.shelf
        }
    }
    Component {
        id: giftsSection
        GiftsPanel { model.account: page.account }
    }
    Component {
        id: historySection
        HistoryPanel { model.account: page.account }
    }

    // Enter answers Cancel unless another button has the focus: it never deletes.
    DSDialog {
        id: deleteDialog
        objectName: "deleteAccountDialog"
        confirmName: "confirmDelete"
        cancelName: "cancelDelete"
        title: qsTr("Delete your account?")
        message: qsTr("Your sign-in, your pets saved in the account and your friends go. Unused paw coins are lost. Pets on this computer stay here. This can't be undone.")
        confirmText: qsTr("Delete Account, Keep What I Shared")
        confirmKind: DSButton.Destructive
        onConfirmed: page.model.deleteAccount()
    }
}
