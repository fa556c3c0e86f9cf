import QtQuick
import TarvelPet.Account.View
import TarvelPet.Cloud
import TarvelPet.Market.View
import TarvelPet.Ui
// The first panel of the active account: picture, display name and address, "Edit Profile" with
// the picture control and the name form (its save rules and state in ProfilePanelModel), the
// store's failure sentence under the form, and "What I Shared", which opens the author's view of
// their shared works.
Column {
    id: profile
    objectName: "profilePanel"

    property ProfilePanelModel model: ProfilePanelModel {}
    readonly property CloudAccount account: profile.model.account

    // Shown with the preview route "author", the panel opens the author's studio.
    function openAuthoringWhenAsked() {
        if (profile.visible && profile.model.opensAuthorStudio())
            authorStudioLoader.active = true
    }
    Component.onCompleted: profile.openAuthoringWhenAsked()

    // Opens the name form (as Edit Profile does) with the keys in the name; an open form only
    // takes the keys.
    function editName() {
        if (profile.model.editing)
            profileForm.keysToName()
        else
            profile.model.toggleEditing()
    }
    onVisibleChanged: profile.openAuthoringWhenAsked()

    spacing: DS.space.lg

    Row {
        width: parent.width
        spacing: DS.space.lg

        Avatar {
            objectName: "profileAvatar"
            anchors.verticalCenter: parent.verticalCenter
            name: profile.model.avatarName
            url: profile.model.avatarUrl
            size: 64
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 64 - editButton.width - 2 * DS.space.lg - DS.space.sm
            spacing: DS.space.xs
            Text {
                objectName: "profileName"
                width: parent.width
                text: profile.model.shownName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // Without a name of its own the line reads as a prompt, not as a name.
                font: profile.model.hasName ? DS.font.headline : DS.font.body
                color: profile.model.hasName ? DS.color.text : DS.color.textTertiary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TextEdit {
                objectName: "profileEmail"
                width: parent.width
                text: profile.account ? profile.account.email : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                font: DS.font.body
                color: DS.color.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        DSButton {
            id: editButton
            objectName: "editProfile"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Edit Profile")
            kind: DSButton.Secondary
            onClicked: profile.model.toggleEditing()
        }
    }

    Loader {
        id: profileForm
        objectName: "profileForm"
        width: parent.width
        active: profile.model.editing
        visible: active
        // Edit Profile opens the form with the keys in the name: a name typed at once lands there.
        // (Once the press that opened it is over: the button takes the keys as it is pressed.)
        onLoaded: Qt.callLater(profileForm.keysToName)
        function keysToName() {
            const field = profileForm.item ? FocusReturn.firstField(profileForm.item) : null
            if (field)
                field.forceActiveFocus(Qt.TabFocusReason)
        }
        sourceComponent: Column {
            spacing: DS.space.lg

            Column {
                width: parent.width
                spacing: DS.space.sm
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Your picture")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: DS.font.captionMedium
                    color: DS.color.textSecondary
                }
                AvatarPicker {
                    hasPicture: profile.model.avatarUrl.length > 0
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("Shown beside your name on everything you share. Without one, your first letter stands in.")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.Wrap
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
            }

            Column {
                width: parent.width
                spacing: DS.space.sm
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Your name")
                    // The field below is named so.
                    Accessible.ignored: true
                    font: DS.font.captionMedium
                    color: DS.color.textSecondary
                }
                Row {
                    width: parent.width
                    spacing: DS.space.sm
                    DSFormField {
                        objectName: "nameField"
                        width: parent.width - cancelButton.width - saveButton.width - 2 * DS.space.sm
                        text: profile.model.name
                        placeholderText: qsTr("What people call you")
                        Accessible.name: qsTr("Your name")
                        onTextEdited: profile.model.name = text
                        onAccepted: profile.model.save()
                    }
                    DSButton {
                        id: cancelButton
                        objectName: "cancelName"
                        text: qsTr("Cancel")
                        kind: DSButton.Ghost
                        onClicked: profile.model.cancel()
                    }
                    DSButton {
                        id: saveButton
                        objectName: "saveName"
                        text: qsTr("Save")
                        kind: DSButton.Secondary
                        enabled: profile.model.canSave
                        onClicked: profile.model.save()
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("It is shown beside what you share, your comments and in friends' lists.")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.Wrap
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
            }

            Row {
                objectName: "profileProblem"
                visible: profile.account !== null && profile.account.problem.length > 0
                width: parent.width
                spacing: DS.space.xs
                Image {
                    width: DS.size.iconSM
                    height: DS.size.iconSM
                    sourceSize.width: DS.size.iconSM
                    sourceSize.height: DS.size.iconSM
                    source: "image://icon/triangle-alert?size=16&color=" + encodeURIComponent(DS.color.danger)
                }
                Text {
                    objectName: "profileProblemText"
                    width: parent.width - DS.size.iconSM - DS.space.xs
                    text: profile.account ? profile.account.problem : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: DS.font.caption
                    color: DS.color.danger
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    DSButton {
        objectName: "whatIShared"
        text: qsTr("What I Shared")
        // A button that looks like one: a quiet ghost read as a line of text.
        kind: DSButton.Secondary
        onClicked: authorStudioLoader.active = true
    }

    // The author's own view of what they shared, made while it shows.
    Loader {
        id: authorStudioLoader
        objectName: "authorStudioLoader"
        active: false
        sourceComponent: AuthorStudio {
            Component.onCompleted: open()
            onClosed: authorStudioLoader.active = false
        }
    }
}
