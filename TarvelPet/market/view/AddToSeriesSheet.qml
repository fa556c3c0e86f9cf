// Files a work into the user's own series packs, or starts a new pack with it. Only the work's
// author (for an official work, an administrator or official account) gets past the notice.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
MarketSheet {
    id: sheet

    property alias work: sheetModel.work
    property alias model: sheetModel

    identity: "add-to-series"
    title: qsTr("Add to Series")

    AddToSeriesModel { id: sheetModel }

    Column {
        objectName: "authorOnlyNotice"
        visible: !sheetModel.canModify
        width: parent.width
        topPadding: 120
        spacing: DS.space.lg
        MarketIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "shield-alert"; size: 32; color: DS.color.danger }
        Text {
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Only the author of this work can modify its series memberships.")
            font: DS.font.bodyMedium
            color: DS.color.text
        }
        DSButton { anchors.horizontalCenter: parent.horizontalCenter; kind: DSButton.Secondary; text: qsTr("Close"); onClicked: sheet.close() }
    }

    Column {
        objectName: "seriesEditor"
        visible: sheetModel.canModify
        width: parent.width
        spacing: DS.space.md

        Rectangle {
            width: parent.width
            height: 64
            radius: 8
            color: DS.color.surface
            Row {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: DS.space.md
                Rectangle {
                    width: 48; height: 48; radius: 8; color: DS.color.card; clip: true
                    WorkArt { anchors.fill: parent; work: sheetModel.work }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text { textFormat: Text.PlainText; text: sheetModel.work.name; font: DS.font.bodyMedium; color: DS.color.text; Accessible.role: Accessible.Heading; Accessible.name: text }
                    Text { textFormat: Text.PlainText; text: qsTr("Choose which series packs include this piece."); font: DS.font.caption; color: DS.color.textSecondary; Accessible.role: Accessible.StaticText; Accessible.name: text }
                }
            }
        }

        Text { textFormat: Text.PlainText; text: qsTr("Your Series Packs"); font: DS.font.captionMedium; color: DS.color.textSecondary; Accessible.role: Accessible.Heading; Accessible.name: text }
        Text {
            textFormat: Text.PlainText
            objectName: "noPacks"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: sheetModel.rows.length === 0
            text: qsTr("You have not created any series packs yet.")
            font: DS.font.caption
            color: DS.color.textTertiary
        }
        Repeater {
            model: sheetModel.rows
            delegate: Rectangle {
                required property var modelData
                objectName: "packRow_" + modelData.id
                width: parent.width
                height: packColumn.implicitHeight + 16
                radius: 8
                color: modelData.includes ? DS.color.accentSoft : DS.color.surface
                border.width: 1
                border.color: modelData.includes ? DS.color.accentBorder : DS.color.separator
                Accessible.role: Accessible.CheckBox
                Accessible.name: modelData.name
                Accessible.checked: modelData.includes
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: DS.space.md
                    MarketIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: modelData.includes ? "circle-check" : "circle"
                        color: modelData.includes ? DS.color.accent : DS.color.textTertiary
                    }
                    Column {
                        id: packColumn
                        anchors.verticalCenter: parent.verticalCenter
                        Row {
                            spacing: DS.space.sm
                            Text { textFormat: Text.PlainText; text: modelData.name; font: DS.font.bodyMedium; color: DS.color.text }
                            Text { textFormat: Text.PlainText; text: qsTr("%n pieces", "", modelData.count); font: DS.font.footnote; color: DS.color.textTertiary }
                        }
                        Text { textFormat: Text.PlainText; visible: modelData.description !== ""; text: modelData.description; font: DS.font.caption; color: DS.color.textSecondary; elide: Text.ElideRight; width: sheet.width - 160 }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.includes ? qsTr("Included") : qsTr("Add")
                    font: DS.font.captionMedium
                    color: modelData.includes ? DS.color.accent : DS.color.textSecondary
                }
                MouseArea { anchors.fill: parent; onClicked: sheetModel.toggle(modelData.id) }
            }
        }

        Rectangle { width: parent.width; height: DS.size.hairline; color: DS.color.separator }

        IconButton {
            objectName: "createPackButton"
            visible: !sheetModel.showingCreate
            kind: DSButton.Secondary
            iconName: "plus"
            text: qsTr("Create New Series Pack…")
            onClicked: sheetModel.showingCreate = true
        }

        Rectangle {
            objectName: "createForm"
            visible: sheetModel.showingCreate
            width: parent.width
            height: formColumn.implicitHeight + 24
            radius: 8
            color: DS.color.surfaceSunken
            Column {
                id: formColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: DS.space.sm
                Text { textFormat: Text.PlainText; text: qsTr("Create New Series Pack"); font: DS.font.captionMedium; color: DS.color.text; Accessible.role: Accessible.Heading; Accessible.name: text }
                DSFormField {
                    id: nameField
                    objectName: "seriesNameField"
                    width: parent.width
                    placeholderText: qsTr("Series Name")
                    Accessible.name: placeholderText
                    text: sheetModel.newSeriesName
                    onTextEdited: sheetModel.newSeriesName = text
                }
                DSFormField {
                    id: descriptionField
                    width: parent.width
                    placeholderText: qsTr("Description (optional)")
                    Accessible.name: placeholderText
                    text: sheetModel.newSeriesDescription
                    onTextEdited: sheetModel.newSeriesDescription = text
                }
                Connections {
                    target: sheetModel
                    function onFormChanged() {
                        if (nameField.text !== sheetModel.newSeriesName)
                            nameField.text = sheetModel.newSeriesName
                        if (descriptionField.text !== sheetModel.newSeriesDescription)
                            descriptionField.text = sheetModel.newSeriesDescription
                    }
                }
                Row {
                    spacing: DS.space.sm
                    DSButton { kind: DSButton.Secondary; text: qsTr("Cancel"); onClicked: sheetModel.cancelCreate() }
                    DSButton { objectName: "createAndAddButton"; kind: DSButton.Primary; text: qsTr("Create & Add"); enabled: sheetModel.canCreate; onClicked: sheetModel.createAndAdd() }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "createProblem"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: sheetModel.createProblem !== ""
                    width: parent.width
                    text: sheetModel.createProblem
                    font: DS.font.caption
                    color: DS.color.danger
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
