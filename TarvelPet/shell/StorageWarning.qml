// The strip at the top of the main window's page area while the world store reports a storage
// error: what went wrong, the store's sentence (selectable for copying) and the ways out — "Try
// Again" when the error concerns the world document, "Show in Folder", and "Start New Tarvel…"
// (which asks first) while the world is read-only, else "Dismiss". Fed by a StorageWarningModel
// over the Shelf; it keeps no state of its own and hides as soon as the error is gone.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import TarvelPet

Rectangle {
    id: warning
    objectName: "storageWarning"

    property StorageWarningModel model: StorageWarningModel {}

    visible: warning.model.shown
    implicitHeight: visible ? stack.implicitHeight + 2 * DS.space.lg : 0
    color: DS.color.warningSoft

    Column {
        id: stack
        x: DS.space.lg
        y: DS.space.lg
        width: warning.width - 2 * DS.space.lg
        spacing: DS.space.sm

        Row {
            spacing: DS.space.sm
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: DS.size.iconSM
                height: DS.size.iconSM
                sourceSize.width: DS.size.iconSM
                sourceSize.height: DS.size.iconSM
                source: "image://icon/triangle-alert?color=" + encodeURIComponent(DS.color.warning.toString())
                        + "&size=" + DS.size.iconSM
            }
            Text {
                textFormat: Text.PlainText
                objectName: "storageWarningTitle"
                text: warning.model.title
                font: DS.font.subheadline
                color: DS.color.warning
            }
        }

        TextEdit {
            textFormat: TextEdit.PlainText
            objectName: "storageWarningMessage"
            width: stack.width
            text: warning.model.message
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            selectionColor: DS.color.accentFill
            selectedTextColor: DS.color.onAccent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            objectName: "storageWarningButtons"
            spacing: DS.space.sm
            DSButton {
                objectName: "storageRetry"
                kind: DSButton.Secondary
                visible: warning.model.canRetry
                text: qsTr("Try Again")
                onClicked: warning.model.retry()
            }
            DSButton {
                objectName: "storageReveal"
                kind: DSButton.Secondary
                text: qsTr("Show in Folder")
                onClicked: warning.model.reveal()
            }
            DSButton {
                objectName: "storageStartNew"
                kind: DSButton.Secondary
                visible: warning.model.readOnly
                text: qsTr("Start New Tarvel…")
                onClicked: confirmation.open()
            }
            DSButton {
                objectName: "storageDismiss"
                kind: DSButton.Secondary
                visible: !warning.model.readOnly
                text: qsTr("Dismiss")
                onClicked: warning.model.dismiss()
            }
        }
    }

    // "Start a new Tarvel?": the unreadable layout is kept beside the new, empty one.
    DSDialog {
        id: confirmation
        objectName: "startNewConfirmation"
        titleName: "startNewTitle"
        confirmName: "startNewConfirm"
        cancelName: "startNewCancel"
        title: qsTr("Start a new Tarvel?")
        message: qsTr("Your unreadable layout is kept as a separate backup. The new Tarvel starts empty.")
        confirmText: qsTr("Start New Tarvel")
        confirmKind: DSButton.Destructive
        onConfirmed: warning.model.startNew()
    }
}
