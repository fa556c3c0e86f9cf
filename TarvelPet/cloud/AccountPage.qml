// The Account page until its full page arrives: signed out, the sign-in form; signed in, the
// address, why cloud features are unavailable (when they are) and Sign Out.
import QtQuick
import TarvelPet

Rectangle {
    id: page
    objectName: "accountPage"
    color: DS.color.background

    // Handed in by the main window.
    property var say

    PageHeader {
        id: header
        width: parent.width
        title: qsTr("Account")
    }

    AuthPanel {
        objectName: "accountSignIn"
        visible: CloudAccount.signedOut
        anchors.top: header.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: DS.space.xl
        title: qsTr("Sign in to TarvelPet")
        message: qsTr("Your account keeps your pets safe in the cloud, lets you share them and visit friends.")
    }

    Column {
        objectName: "accountSignedIn"
        visible: !CloudAccount.signedOut
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: DS.space.xl2
        spacing: DS.space.md

        Text {
            objectName: "accountEmail"
            text: CloudAccount.email
            font: DS.font.headline
            color: DS.color.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "accountBlocker"
            visible: text !== ""
            width: parent.width
            text: CloudAccount.blocker
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: DS.font.body
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
        DSButton {
            objectName: "signOut"
            text: qsTr("Sign Out")
            kind: DSButton.Secondary
            onClicked: CloudAccount.signOutNow()
        }
    }
}
