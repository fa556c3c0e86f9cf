pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import TarvelPet

// The Account page: everything the user's cloud account holds, in one scrolling column that
// follows the account store's state. Signed out, the sign-in panel; pending, the preparing
// sentence with "Try Again"; active, the profile and the purse; suspended, why. Below, the
// Verification Desk entry for official accounts and, while signed in, Sign Out and Delete
// Account…. On appearing it refreshes the account, then the saved copies (AccountPageModel).
// Failures show where they happen, never in a bar of the page's own.
Rectangle {
    id: page
    objectName: "accountPage"
    color: DS.color.background

    property AccountPageModel model: AccountPageModel { account: CloudAccount; backup: CloudBackup }
    readonly property CloudAccount account: page.model.account
    readonly property string accountState: page.model.accountState
    readonly property bool admin: page.account !== null && page.account.me !== undefined
                                  && page.account.me.admin === true
    // Handed in by the main window (unused: the page reports nothing itself).
    property var say

    Component.onCompleted: page.model.appeared()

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

                SignInPanel {
                    visible: page.accountState === "signedOut"
                    width: column.width
                    account: page.account
                }

                AccountPanel {
                    objectName: "preparingPanel"
                    visible: page.accountState === "pending"
                    width: column.width
                    Text {
                        text: qsTr("Preparing your account…")
                        font: DS.font.headline
                        color: DS.color.text
                    }
                    DSButton {
                        objectName: "preparingTryAgain"
                        text: qsTr("Try Again")
                        kind: DSButton.Secondary
                        onClicked: page.model.appeared()
                    }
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

                AccountPanel {
                    objectName: "pausedPanel"
                    visible: page.accountState === "suspended"
                    width: column.width
                    Text {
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

    Dialog {
        id: deleteDialog
        objectName: "deleteAccountDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete your account?")
        width: Math.min(440, page.width - 2 * DS.space.xl2)
        Label {
            width: deleteDialog.availableWidth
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
                DSButton {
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
