// "Change the words": the name and description of one of the author's shared works. "Save" sends
// both (the other languages are written again) and closes once the backend took them; a refusal
// keeps the typed texts and shows the market's sentence. "Cancel" and Escape close without
// sending; neither works while a save runs.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Controls
DSSheet {
    id: editor
    objectName: "workTextEditor"
    title: editorTitle.text
    panelName: "editorBackground"
    defaultButton: saveButton

    property alias work: editorModel.work
    readonly property WorkTextEditorModel model: editorModel

    width: 480
    escapeCloses: !editorModel.saving
    WorkTextEditorModel {
        id: editorModel
        onFinished: editor.close()
    }
    onAboutToShow: editorModel.opened()

    contentItem: Item {
        implicitWidth: 480
        implicitHeight: editorColumn.implicitHeight + 2 * DS.space.xl2

        Column {
            id: editorColumn
            x: DS.space.xl2
            y: DS.space.xl2
            width: parent.width - 2 * DS.space.xl2
            spacing: DS.space.lg

            Text { textFormat: Text.PlainText; id: editorTitle; text: qsTr("Change the words"); font: DS.font.headline; color: DS.color.text; Accessible.role: Accessible.Heading; Accessible.name: text }

            Column {
                width: parent.width
                spacing: DS.space.sm
                // The field below is named so.
                Text { textFormat: Text.PlainText; text: qsTr("Name"); font: DS.font.captionMedium; color: DS.color.textSecondary; Accessible.ignored: true }
                DSFormField {
                    id: nameField
                    objectName: "editorNameField"
                    width: parent.width
                    Accessible.name: qsTr("Name")
                    text: editorModel.name
                    onTextEdited: editorModel.name = text
                }
            }
            Column {
                width: parent.width
                spacing: DS.space.sm
                // The field below is named so.
                Text { textFormat: Text.PlainText; text: qsTr("Description"); font: DS.font.captionMedium; color: DS.color.textSecondary; Accessible.ignored: true }
                FormTextArea {
                    id: detailsField
                    objectName: "editorDetailsField"
                    width: parent.width
                    Accessible.name: qsTr("Description")
                    text: editorModel.details
                    onTextChanged: if (text !== editorModel.details) editorModel.details = text
                }
            }
            Connections {
                target: editorModel
                function onWorkChanged() {
                    nameField.text = editorModel.name
                    detailsField.text = editorModel.details
                }
            }
            Text {
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: qsTr("The other languages are written again.")
                font: DS.font.caption
                color: DS.color.textTertiary
                wrapMode: Text.Wrap
            }
            Row {
                objectName: "editorProblem"
                visible: editorModel.problem !== ""
                width: parent.width
                spacing: DS.space.xs
                MarketIcon { name: "triangle-alert"; size: DS.size.iconXS; color: DS.color.danger }
                Text {
                    textFormat: Text.PlainText
                    objectName: "editorProblemText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width - DS.size.iconXS - DS.space.xs
                    text: editorModel.problem
                    font: DS.font.caption
                    color: DS.color.danger
                    wrapMode: Text.Wrap
                }
            }
            Item {
                width: parent.width
                height: saveButton.implicitHeight
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: editorModel.saving
                    implicitWidth: 16
                    implicitHeight: 16
                    running: visible && !DS.motion.reduced
                }
                Row {
                    anchors.right: parent.right
                    spacing: DS.space.sm
                    DSButton {
                        objectName: "editorCancelButton"
                        kind: DSButton.Secondary
                        text: qsTr("Cancel")
                        enabled: !editorModel.saving
                        onClicked: editor.close()
                    }
                    DSButton {
                        id: saveButton
                        objectName: "editorSaveButton"
                        kind: DSButton.Primary
                        text: qsTr("Save")
                        enabled: editorModel.canSave
                        onClicked: editorModel.save()
                    }
                }
            }
        }
    }
}
