pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Account.View
import TarvelPet.Backup
import TarvelPet.Ui
import QtQuick.Controls
// The pets section: every pet saved in the account, each with what it is on this computer (a
// spinner while its copy uploads or while it is being brought back or removed, "On this
// computer" once installed, else "Bring Back"), and a trash button that removes the saved copy
// after asking. The store's failure sentence sits at the foot.
AccountPanel {
    id: saved
    objectName: "savedPetsPanel"

    property SavedPetsPanelModel model: SavedPetsPanelModel {}
    readonly property CloudBackup backup: saved.model.backup
    // The pet whose removal waits for the confirmation: { id, name }, or null.
    property var removing: null

    Text {
        textFormat: Text.PlainText
        text: qsTr("Pets saved in your account")
        font: DS.font.subheadline
        color: DS.color.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Nothing {
        objectName: "savedPetsEmpty"
        visible: saved.model.rows.length === 0
        width: parent.width
        symbol: "paw-print"
        title: qsTr("No pets yet")
        detail: qsTr("Pets you make are saved here, so you can bring them back on another computer.")
    }
    Repeater {
        model: saved.model.rows
        delegate: Row {
            id: row
            required property var modelData
            objectName: "savedPet_" + row.modelData.id
            width: saved.width - 2 * DS.space.xl
            spacing: DS.space.md

            Rectangle {
                width: 40
                height: 40
                radius: DS.radius.sm
                color: DS.color.surfaceSunken
                Image {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    sourceSize.width: 20
                    sourceSize.height: 20
                    source: "image://icon/paw-print?size=20&color=" + encodeURIComponent(DS.color.textTertiary)
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 40 - stateSlot.width - trash.width - 3 * row.spacing
                spacing: DS.space.xxs
                Text {
                    objectName: "savedPetName"
                    width: parent.width
                    text: row.modelData.name
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: DS.font.bodyMedium
                    color: DS.color.text
                }
                TextEdit {
                    width: parent.width
                    text: row.modelData.code
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font: DS.font.mono
                    color: DS.color.textTertiary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item {
                id: stateSlot
                anchors.verticalCenter: parent.verticalCenter
                width: row.modelData.state === "away" ? bringBack.implicitWidth
                       : row.modelData.state === "here" ? hereText.implicitWidth : 20
                height: Math.max(20, bringBack.implicitHeight)
                BusyIndicator {
                    objectName: "savedPetSpinner"
                    anchors.centerIn: parent
                    visible: row.modelData.state === "uploading" || row.modelData.state === "busy"
                    implicitWidth: 16
                    implicitHeight: 16
                    running: visible && !DS.motion.reduced
                }
                Text {
                    id: hereText
                    textFormat: Text.PlainText
                    objectName: "savedPetHere"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.state === "here"
                    text: qsTr("On this computer")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
                DSButton {
                    id: bringBack
                    objectName: "bringBack"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.state === "away"
                    text: qsTr("Bring Back")
                    kind: DSButton.Secondary
                    onClicked: saved.model.bringBack(row.modelData.id)
                }
            }
            DSButton {
                id: trash
                objectName: "removeSavedPet"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Destructive
                enabled: !row.modelData.busy
                Accessible.name: qsTr("Remove the saved copy")
                ToolTip.visible: trash.hovered
                ToolTip.text: qsTr("Remove the saved copy")
                contentItem: Image {
                    fillMode: Image.Pad
                    sourceSize.width: 16
                    sourceSize.height: 16
                    source: "image://icon/trash-2?size=16&color=" + encodeURIComponent(trash.labelColor)
                }
                onClicked: {
                    saved.removing = { id: row.modelData.id, name: row.modelData.name }
                    removeDialog.open()
                }
            }
        }
    }
    Row {
        objectName: "savedPetsProblem"
        visible: saved.backup !== null && saved.backup.problem.length > 0
        width: parent.width
        spacing: 6
        Image {
            width: 14
            height: 14
            sourceSize.width: 14
            sourceSize.height: 14
            source: "image://icon/triangle-alert?size=14&color=" + encodeURIComponent(DS.color.danger)
        }
        Text {
            textFormat: Text.PlainText
            objectName: "savedPetsProblemText"
            width: parent.width - 20
            text: saved.backup ? saved.backup.problem : ""
            wrapMode: Text.Wrap
            font: DS.font.caption
            color: DS.color.danger
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    DSDialog {
        id: removeDialog
        objectName: "removeSavedPetDialog"
        confirmName: "confirmRemoveSavedPet"
        cancelName: "cancelRemoveSavedPet"
        title: saved.removing ? qsTr("Remove the saved copy of %1?").arg(Formats.isolated(saved.removing.name)) : ""
        message: qsTr("The copy in your account is deleted. If the pet is on this computer, it stays.")
        confirmText: qsTr("Remove Saved Copy")
        confirmKind: DSButton.Destructive
        onConfirmed: if (saved.removing) saved.model.remove(saved.removing.id)
        onDismissed: saved.removing = null
    }
}
