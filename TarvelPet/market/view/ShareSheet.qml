// Publishes one package to the community market: the refusal when it may not be shared, the
// display-name step, the form (credit line, the earlier work's link and switch, the texts, the
// category, the licence) with the publishing footer, and the result with the work's link. The main
// window shows it while a share request is pending; any way of closing it clears the request.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Controls
MarketSheet {
    id: sheet

    readonly property ShareSheetModel model: sheetModel

    identity: "share-sheet"
    title: qsTr("Publish")
    closeTitle: qsTr("Cancel")
    width: 480
    height: 600

    ShareSheetModel {
        id: sheetModel
        onFinished: sheet.close()
    }
    onOpened: sheetModel.prepare()
    onClosed: sheetModel.cancel()
    // The steps come after the sheet opened: the one with a field (the display name, the work's
    // name) takes the keys as it shows.
    property string keysView: ""
    Connections {
        target: sheetModel
        function onChanged() {
            if (sheetModel.view === sheet.keysView)
                return
            sheet.keysView = sheetModel.view
            Qt.callLater(sheet.keysToField)
        }
    }

    // ---- the result ----
    Column {
        objectName: "shareResult"
        visible: sheetModel.view === "result"
        width: parent.width
        spacing: DS.space.md

        Row {
            spacing: DS.space.sm
            MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: "circle-check"; size: DS.size.iconMD; color: DS.color.success }
            Text { textFormat: Text.PlainText; objectName: "publishedTitle"; text: qsTr("Published"); font: DS.font.headline; color: DS.color.success; Accessible.role: Accessible.StaticText; Accessible.name: text }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "publishedSentence"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: qsTr("“%1” is in the market. It is being translated into other languages, which takes a minute.").arg(Formats.isolated(sheetModel.sharedName))
            font: DS.font.body
            color: DS.color.text
            wrapMode: Text.Wrap
        }
        Rectangle {
            objectName: "publishedLinkCard"
            visible: sheetModel.sharedLink !== ""
            width: parent.width
            height: resultLink.implicitHeight + 2 * DS.space.md
            radius: DS.radius.lg
            color: DS.color.card
            ShareLinkRow {
                id: resultLink
                x: DS.space.md
                y: DS.space.md
                width: parent.width - 2 * DS.space.md
                link: sheetModel.sharedLink
                copied: sheetModel.copied
                onCopyRequested: sheetModel.copyLink(sheetModel.sharedLink)
            }
        }
        Text {
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: qsTr("Anyone with the link can see it and take it home.")
            font: DS.font.caption
            color: DS.color.textTertiary
            wrapMode: Text.Wrap
        }
        Item {
            width: parent.width
            height: doneButton.implicitHeight
            DSButton {
                id: doneButton
                objectName: "shareDoneButton"
                anchors.right: parent.right
                kind: DSButton.Primary
                text: qsTr("Done")
                onClicked: sheet.close()
            }
        }
    }

    // ---- the refusal ----
    Nothing {
        objectName: "shareRefusal"
        visible: sheetModel.view === "refusal"
        width: parent.width
        height: 420
        symbol: "shield-check"
        title: qsTr("Publish")
        detail: sheetModel.refusal
        action: sheetModel.offersSignIn ? qsTr("Sign In") : ""
        perform: function() { sheetModel.askToSignIn() }
    }

    // ---- the display-name step ----
    Column {
        objectName: "shareNameStep"
        visible: sheetModel.view === "name"
        width: parent.width
        spacing: DS.space.md

        Text { textFormat: Text.PlainText; text: qsTr("What should people call you?"); font: DS.font.bodyMedium; color: DS.color.text; Accessible.role: Accessible.StaticText; Accessible.name: text }
        Text {
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: qsTr("This is the name shown beside what you share and the comments you write.")
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
        Row {
            width: parent.width
            spacing: DS.space.sm
            DSFormField {
                id: displayNameField
                objectName: "displayNameField"
                width: parent.width - saveNameButton.width - parent.spacing
                placeholderText: qsTr("Your name")
                Accessible.name: qsTr("Your name")
                text: sheetModel.displayName
                onTextEdited: sheetModel.displayName = text
                onAccepted: sheetModel.saveDisplayName()
            }
            DSButton {
                id: saveNameButton
                objectName: "saveNameButton"
                kind: DSButton.Primary
                text: qsTr("Save")
                enabled: sheetModel.canSaveName
                onClicked: sheetModel.saveDisplayName()
            }
        }
    }

    // ---- the form ----
    Column {
        objectName: "shareForm"
        visible: sheetModel.view === "form"
        width: parent.width
        spacing: DS.space.xl

        Row {
            objectName: "adaptationCredit"
            visible: sheetModel.adaptationCredit !== ""
            width: parent.width
            spacing: DS.space.xs
            MarketIcon { name: "git-fork"; size: DS.size.iconXS; color: DS.color.textSecondary }
            Text {
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width - DS.size.iconXS - DS.space.xs
                text: sheetModel.adaptationCredit
                font: DS.font.caption
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
            }
        }

        Column {
            visible: sheetModel.hasExistingWork
            width: parent.width
            spacing: DS.space.md
            Rectangle {
                objectName: "existingWorkCard"
                visible: sheetModel.existingListed
                width: parent.width
                height: existingColumn.implicitHeight + 2 * DS.space.md
                radius: DS.radius.lg
                color: DS.color.card
                Column {
                    id: existingColumn
                    x: DS.space.md
                    y: DS.space.md
                    width: parent.width - 2 * DS.space.md
                    spacing: DS.space.sm
                    ShareLinkRow {
                        width: parent.width
                        link: sheetModel.existingLink
                        copied: sheetModel.copied
                        offersUnpublish: true
                        busy: sheetModel.unpublishing
                        onCopyRequested: sheetModel.copyLink(sheetModel.existingLink)
                        onUnpublishRequested: sheetModel.unpublish()
                    }
                }
            }
            Row {
                spacing: DS.space.sm
                DSSwitch {
                    id: versionSwitch
                    objectName: "asNewVersionSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: sheetModel.asNewVersion
                    onToggled: sheetModel.asNewVersion = checked
                    Accessible.name: qsTr("Update the one you already shared")
                }
                Text {
                    textFormat: Text.PlainText
                    // The switch is named so.
                    Accessible.ignored: true
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Update the one you already shared")
                    font: DS.font.body
                    color: DS.color.text
                }
            }
        }

        Row {
            objectName: "writingRow"
            visible: sheetModel.writing
            spacing: DS.space.sm
            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 16
                implicitHeight: 16
                running: visible && !DS.motion.reduced
            }
            Text {
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Writing a name and description from what it is…")
                font: DS.font.caption
                color: DS.color.textSecondary
            }
        }

        Column {
            width: parent.width
            spacing: DS.space.xs
            // The fields' labels: each field is named so.
            Text { textFormat: Text.PlainText; text: qsTr("Name"); font: DS.font.captionMedium; color: DS.color.text; Accessible.ignored: true }
            DSFormField {
                id: nameField
                objectName: "shareNameField"
                width: parent.width
                Accessible.name: qsTr("Name")
                text: sheetModel.name
                onTextEdited: sheetModel.name = text
            }
            Item { width: 1; height: DS.space.xs }
            Text { textFormat: Text.PlainText; text: qsTr("Description"); font: DS.font.captionMedium; color: DS.color.text; Accessible.ignored: true }
            FormTextArea {
                id: detailsField
                objectName: "shareDetailsField"
                width: parent.width
                Accessible.name: qsTr("Description")
                text: sheetModel.details
                onTextChanged: if (text !== sheetModel.details) sheetModel.details = text
            }
            Item { width: 1; height: DS.space.xs }
            Text { textFormat: Text.PlainText; text: qsTr("Tags, separated by commas"); font: DS.font.captionMedium; color: DS.color.text; Accessible.ignored: true }
            DSFormField {
                id: tagsField
                objectName: "shareTagsField"
                width: parent.width
                Accessible.name: qsTr("Tags, separated by commas")
                text: sheetModel.tags
                onTextEdited: sheetModel.tags = text
            }
            Text {
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: qsTr("Name and description are translated for people who read other languages.")
                font: DS.font.caption
                color: DS.color.textTertiary
                wrapMode: Text.Wrap
            }
            Connections {
                target: sheetModel
                function onChanged() {
                    if (nameField.text !== sheetModel.name)
                        nameField.text = sheetModel.name
                    if (detailsField.text !== sheetModel.details)
                        detailsField.text = sheetModel.details
                    if (tagsField.text !== sheetModel.tags)
                        tagsField.text = sheetModel.tags
                }
            }
        }

        Column {
            width: parent.width
            spacing: DS.space.sm
            Text { textFormat: Text.PlainText; text: qsTr("Category"); font: DS.font.captionMedium; color: DS.color.text; Accessible.role: Accessible.StaticText; Accessible.name: text }
            Rectangle {
                objectName: "categoryRow"
                width: parent.width
                height: categoryContent.implicitHeight + 2 * DS.space.md
                radius: DS.radius.md
                color: DS.color.surfaceSunken
                border.width: DS.size.hairline
                border.color: DS.color.border
                Row {
                    id: categoryContent
                    x: DS.space.md
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: DS.space.sm
                    MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: sheetModel.categoryIcon; size: DS.size.iconSM; color: DS.color.accent }
                    Text { textFormat: Text.PlainText; objectName: "categoryTitle"; anchors.verticalCenter: parent.verticalCenter; text: sheetModel.categoryTitle; font: DS.font.bodyMedium; color: DS.color.text; Accessible.role: Accessible.StaticText; Accessible.name: text }
                }
                DSButton {
                    objectName: "changeCategoryButton"
                    anchors.right: parent.right
                    anchors.rightMargin: DS.space.sm
                    anchors.verticalCenter: parent.verticalCenter
                    kind: DSButton.Ghost
                    text: qsTr("Change it")
                    onClicked: sheetModel.changeCategory()
                }
            }
        }

        Column {
            width: parent.width
            spacing: DS.space.sm
            Text { textFormat: Text.PlainText; text: qsTr("Who may reuse it?"); font: DS.font.captionMedium; color: DS.color.text; Accessible.role: Accessible.StaticText; Accessible.name: text }
            Repeater {
                model: sheetModel.licenses
                delegate: Rectangle {
                    id: licenceRow
                    required property var modelData
                    objectName: "licence_" + modelData.code
                    width: parent.width
                    height: licenceColumn.implicitHeight + 2 * DS.space.md
                    radius: DS.radius.md
                    color: modelData.chosen ? DS.color.accentSoft : DS.color.surfaceSunken
                    border.width: DS.size.hairline
                    border.color: modelData.chosen ? DS.color.accentBorder : DS.color.border
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.title
                    Accessible.description: modelData.summary
                    Accessible.checkable: true
                    Accessible.checked: modelData.chosen
                    Accessible.onPressAction: sheetModel.license = modelData.code
                    MarketIcon {
                        x: DS.space.md
                        y: DS.space.md
                        name: licenceRow.modelData.chosen ? "circle-check" : "circle"
                        size: DS.size.iconSM
                        color: licenceRow.modelData.chosen ? DS.color.accent : DS.color.textTertiary
                    }
                    Column {
                        id: licenceColumn
                        x: DS.space.md + DS.size.iconSM + DS.space.sm
                        y: DS.space.md
                        width: parent.width - x - DS.space.md
                        spacing: 2
                        Text { textFormat: Text.PlainText; width: parent.width; text: licenceRow.modelData.title; font: DS.font.bodyMedium; color: DS.color.text }
                        Text { textFormat: Text.PlainText; width: parent.width; text: licenceRow.modelData.summary; font: DS.font.caption; color: DS.color.textSecondary; wrapMode: Text.Wrap }
                    }
                    MouseArea { anchors.fill: parent; onClicked: sheetModel.license = licenceRow.modelData.code }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            text: qsTr("Before it is listed, TarvelPet checks the package and leaves out anything private. Your chats and keys never leave this computer.")
            font: DS.font.caption
            color: DS.color.textTertiary
            wrapMode: Text.Wrap
        }
    }

    footer: Column {
        objectName: "shareFooter"
        visible: sheetModel.showsFooter
        width: parent ? parent.width : 0
        Rectangle {
            width: parent.width
            height: DS.size.hairline
            color: DS.color.separator
        }
        Item {
            objectName: "shareFooterBand"
            width: parent.width
            height: Math.max(publishButton.implicitHeight, problemRow.implicitHeight) + 2 * DS.space.lg
            // The band fills the sheet's rounded bottom inside its outline.
            DSSheetStrip {
                objectName: "shareFooterFill"
                anchors.fill: parent
                bottomRadius: sheet.innerRadius
                color: DS.color.surfaceSunken
            }
            Row {
                x: DS.space.lg
                anchors.verticalCenter: parent.verticalCenter
                spacing: DS.space.md
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: sheetModel.sharing
                    implicitWidth: 16
                    implicitHeight: 16
                    running: visible && !DS.motion.reduced
                }
                Row {
                    id: problemRow
                    objectName: "shareProblem"
                    visible: sheetModel.problem !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: DS.space.xs
                    MarketIcon { name: "triangle-alert"; size: DS.size.iconXS; color: DS.color.danger }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "shareProblemText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: sheet.width - publishButton.width - 3 * DS.space.lg - DS.size.iconXS - 40
                        text: sheetModel.problem
                        font: DS.font.caption
                        color: DS.color.danger
                        wrapMode: Text.Wrap
                    }
                }
            }
            DSButton {
                id: publishButton
                objectName: "publishButton"
                anchors.right: parent.right
                anchors.rightMargin: DS.space.lg
                anchors.verticalCenter: parent.verticalCenter
                ControlSize.size: ControlSize.Large
                kind: DSButton.Primary
                text: sheetModel.sharing ? qsTr("Publishing…") : qsTr("Publish")
                enabled: sheetModel.canPublish
                onClicked: sheetModel.publish()
            }
        }
    }
}
