import QtQuick
import QtQuick.Controls
import TarvelPet

// The Account page: everything the user's cloud account holds, in one scrolling column that
// follows the account store's state. Signed out, the sign-in panel; pending, the preparing
// sentence with "Try Again"; active, the profile and the purse; suspended, why. Below, the
// Verification Desk entry for official accounts and, while signed in, Sign Out and Delete
// Account…. Active, a switcher between the saved pets, the gifts and the wallet history follows
// the purse. Each time it appears it refreshes the account, then the saved copies
// (AccountPageModel).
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
    // The chosen section: "pets", "gifts" or "history"; "pets" each time the page is made.
    property string section: "pets"

    // The main window keeps a page it showed once: the page appears each time it is shown again,
    // and each appearance refreshes the account (the sold pets leave then too), once.
    property bool appearedNow: false
    function followShowing() {
        if (page.visible && !page.appearedNow) {
            page.appearedNow = true
            page.model.appeared()
        } else if (!page.visible) {
            page.appearedNow = false
        }
    }
    Component.onCompleted: page.followShowing()
    onVisibleChanged: page.followShowing()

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
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(720, content.width - 2 * DS.space.xl2)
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
                    }
                }

                InvitePanel {
                    visible: page.accountState === "pending"
                    width: column.width
                    pageModel: page.model
                }

                ProfilePanel {
                    visible: page.accountState === "active"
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

    Dialog {
        id: deleteDialog
        objectName: "deleteAccountDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete your account?")
        PopupName { popup: deleteDialog; name: deleteDialog.title }
        width: Math.min(440, page.width - 2 * DS.space.xl2)
        // The message's width comes from the dialog's own width, never from what it holds, so the
        // wrapped text cannot feed back into the dialog's size.
        contentWidth: deleteDialog.width - deleteDialog.leftPadding - deleteDialog.rightPadding
        contentHeight: deleteMessage.implicitHeight
        Label {
            id: deleteMessage
            textFormat: Text.PlainText
            width: deleteDialog.contentWidth
            text: qsTr("Your sign-in, your pets saved in the account and your friends go. Unused paw coins are lost. Pets on this computer stay here. This can't be undone.")
            wrapMode: Text.Wrap
        }
        footer: Item {
            implicitHeight: buttons.implicitHeight + 2 * DS.space.lg
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: DS.space.lg
                anchors.verticalCenter: parent.verticalCenter
                spacing: DS.space.sm
                // Enter answers Cancel unless another button has the focus: it never deletes.
                DSDialogKeys { dialog: deleteDialog; defaultButton: cancelDelete }
                DSButton {
                    id: cancelDelete
                    objectName: "cancelDelete"
                    text: qsTr("Cancel")
                    kind: DSButton.Secondary
                    onClicked: deleteDialog.close()
                }
                DSButton {
                    objectName: "confirmDelete"
                    text: qsTr("Delete Account, Keep What I Shared")
                    kind: DSButton.Destructive
                    onClicked: {
                        deleteDialog.close()
                        page.model.deleteAccount()
                    }
                }
            }
        }
    }
}
