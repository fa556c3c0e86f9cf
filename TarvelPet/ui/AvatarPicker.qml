// The account page's control for the signed-in user's own picture: "Choose a Picture…" opens a
// file dialog for one image, "Remove Picture" shows while the account has a picture; a spinner runs
// while an upload or removal does, and the model's sentence shows under the buttons. The work is
// the model's (AvatarPickerModel); the page hands in whether the account has a picture.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
ColumnLayout {
    id: picker
    objectName: "avatarPicker"

    // What runs the upload and the removal; a test or the account page hands in its own.
    property AvatarPickerModel model: AvatarPickerModel {}
    // Whether the signed-in user's record has a picture.
    property bool hasPicture: false

    spacing: DS.space.sm

    RowLayout {
        spacing: DS.space.sm
        Layout.fillWidth: true

        DSButton {
            objectName: "avatarChooseButton"
            kind: DSButton.Secondary
            text: qsTr("Choose a Picture…")
            enabled: picker.model.canUpload
            onClicked: dialog.open()
        }
        DSButton {
            objectName: "avatarRemoveButton"
            kind: DSButton.Ghost
            visible: picker.hasPicture
            text: qsTr("Remove Picture")
            enabled: picker.model.canRemove
            onClicked: picker.model.remove()
        }
        BusyIndicator {
            objectName: "avatarWorking"
            visible: picker.model.working
            running: visible
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        Item { Layout.fillWidth: true }
    }

    RowLayout {
        objectName: "avatarProblem"
        visible: picker.model.problem !== ""
        spacing: DS.space.xs
        Layout.fillWidth: true

        Image {
            Layout.alignment: Qt.AlignTop
            sourceSize.width: 12
            sourceSize.height: 12
            source: parent.visible ? "image://icon/triangle-alert?size=12&color="
                                     + encodeURIComponent(DS.color.danger.toString()) : ""
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: picker.model.problem
            font: DS.font.caption
            color: DS.color.danger
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    FileDialog {
        id: dialog
        title: qsTr("Choose a Picture")
        acceptLabel: qsTr("Use This Picture")
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.tif *.tiff)")]
        onAccepted: picker.model.choose(dialog.selectedFile)
    }
}
