pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Life
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import TarvelPet.World
import QtQuick.Controls
// The Studio's landing page: the header (with a search field once the user has pieces of their
// own), three doors that start something new (a pet from photos, which also takes a dropped file;
// a tool; a picture brought in through the upload sheet), then, each only while it has something
// to show, the unfinished pet creation, the pets learning moves, the unfinished and the discarded
// tool drafts, and last the user's own pieces, which the search filters. StudioHomeModel decides
// and acts on the stores; the page lays out and reports through the `say` the Studio page hands
// it. It keeps only its view state: the search text, a pending question and the chosen file.
Item {
    id: page
    objectName: "studioHome"

    // Handed in by the Studio page.
    property var say
    onSayChanged: page.store.sayStartNote(page.say)
    property StudioHomeModel store: StudioHomeModel { search: searchField.text }
    PageLife.onAppeared: {
        page.store.appeared()
        // The undo offer's time runs only while it can be seen.
        if (undoToast.target)
            undoTimer.restart()
    }
    PageLife.onDisappeared: undoTimer.stop()
    // The search text of the header's field.
    property alias search: searchField.text
    // The file chosen for the upload door; while set, the upload sheet shows.
    property url uploading
    // The tool draft whose discarding waits for the question's answer ("" when none).
    property string discarding
    // A file is being dragged over the pet door.
    readonly property bool dropping: petDrop.containsDrag
    // The question before the unfinished pet creation is discarded is shown.
    property bool discardingPet: false

    DSFocusScroller { flickable: scroller }

    Flickable {
        id: scroller
        objectName: "studioHomeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the page") }

        Column {
            id: content
            width: scroller.width

            PageHeader {
                width: parent.width
                // The string table knows this title by its key "TarvelStudio".
                title: qsTr("Studio", "TarvelStudio")
                SearchField {
                    id: searchField
                    objectName: "studioSearch"
                    visible: page.store.showsSearch
                    prompt: qsTr("Search your pieces")
                }
            }

            Column {
                objectName: "studioSections"
                x: DS.space.xl2
                width: parent.width - 2 * DS.space.xl2
                topPadding: DS.space.sm
                bottomPadding: DS.space.xl2
                spacing: DS.space.xl3

                Row {
                    id: doors
                    objectName: "studioDoors"
                    spacing: DS.space.lg
                    readonly property real doorWidth: (width - 2 * spacing) / 3
                    // The doors stand as high as the tallest of them.
                    readonly property real doorHeight: Math.max(petDoor.implicitHeight, toolDoor.implicitHeight,
                                                                uploadDoor.implicitHeight)
                    width: parent.width

                    Door {
                        id: petDoor
                        objectName: "petDoor"
                        width: doors.doorWidth
                        height: doors.doorHeight
                        artwork: "pet"
                        text: qsTr("Turn a photo into something alive")
                        detail: qsTr("Your cat or dog, as a plush version that naps, wakes and wanders your Dock.")
                        onClicked: page.store.openPetFlow()

                        DropArea {
                            id: petDrop
                            objectName: "petDrop"
                            anchors.fill: parent
                            keys: ["text/uri-list"]
                            onDropped: drop => {
                                if (page.store.acceptDrop(drop.urls, page.say))
                                    drop.accept(Qt.CopyAction)
                            }
                        }
                        // The outline that shows where a file will land.
                        StudioDashedOutline {
                            objectName: "dropOutline"
                            anchors.fill: parent
                            radius: 24
                            lineWidth: 2
                            dash: 7
                            gap: 5
                            color: DS.color.accentFill
                            opacity: page.dropping ? 1 : 0
                        }
                    }
                    Door {
                        id: toolDoor
                        objectName: "toolDoor"
                        width: doors.doorWidth
                        height: doors.doorHeight
                        artwork: "price"
                        text: qsTr("Make something useful")
                        detail: qsTr("A clock, a price, a reminder. Say what you want and it gets built.")
                        badge: qsTr("Preview")
                        onClicked: page.store.openTools()
                    }
                    Door {
                        id: uploadDoor
                        objectName: "uploadDoor"
                        width: doors.doorWidth
                        height: doors.doorHeight
                        artwork: "upload"
                        text: qsTr("Bring a picture")
                        detail: qsTr("A cup, a drawing, a sticker. It is cut out for you and stands on your Tarvel.")
                        onClicked: page.chooseUpload()
                    }
                }

                Rectangle {
                    objectName: "creationCard"
                    visible: page.store.showsCreation
                    width: parent.width
                    height: creationRow.implicitHeight + 2 * DS.space.lg
                    radius: DS.radius.lg
                    color: DS.color.surface
                    border.width: DS.size.hairline
                    border.color: DS.color.border

                    Row {
                        id: creationRow
                        x: DS.space.lg
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 2 * DS.space.lg
                        spacing: DS.space.md
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: creationRow.width - continueButton.width - discardButton.width - 2 * creationRow.spacing
                            spacing: DS.space.xs
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: qsTr("Your pet creation is saved")
                                font: DS.font.bodyMedium
                                color: DS.color.text
                                elide: Text.ElideRight
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: qsTr("Photos and details are kept on this computer. Continue when ready.")
                                font: DS.font.caption
                                color: DS.color.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                        DSButton {
                            id: continueButton
                            objectName: "continueCreation"
                            anchors.verticalCenter: parent.verticalCenter
                            kind: DSButton.Secondary
                            text: qsTr("Continue")
                            onClicked: page.store.openPetFlow()
                        }
                        DSButton {
                            id: discardButton
                            objectName: "discardCreation"
                            anchors.verticalCenter: parent.verticalCenter
                            kind: DSButton.Ghost
                            text: qsTr("Discard")
                            onClicked: page.discardingPet = true
                        }
                    }
                }

                Column {
                    objectName: "learningSection"
                    visible: page.store.jobs.length > 0
                    width: parent.width
                    spacing: DS.space.md
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Learning")
                        font: DS.font.headline
                        color: DS.color.text
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Rectangle {
                        objectName: "jobList"
                        width: parent.width
                        height: jobColumn.height
                        radius: 18
                        color: DS.color.surface
                        border.width: DS.size.hairline
                        border.color: DS.color.border
                        Column {
                            id: jobColumn
                            width: parent.width
                            Repeater {
                                id: jobRepeater
                                model: page.store.jobs
                                delegate: Column {
                                    id: jobEntry
                                    required property var modelData
                                    required property int index
                                    width: jobColumn.width
                                    JobRow {
                                        width: parent.width
                                        job: jobEntry.modelData
                                        onOpen: page.store.openWorkbench(jobEntry.modelData.id)
                                        onRecover: page.store.recoverJob(jobEntry.modelData.id)
                                        onStop: page.store.stopJob(jobEntry.modelData.id)
                                    }
                                    Rectangle {
                                        objectName: "jobDivider"
                                        visible: jobEntry.index < jobRepeater.count - 1
                                        x: 62
                                        width: parent.width - 62
                                        height: DS.size.hairline
                                        color: DS.color.separator
                                    }
                                }
                            }
                        }
                    }
                }

                Column {
                    objectName: "draftsSection"
                    visible: page.store.showsDrafts
                    width: parent.width
                    spacing: DS.space.md
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Unfinished creations")
                        font: DS.font.headline
                        color: DS.color.text
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Repeater {
                        model: page.store.drafts
                        delegate: Rectangle {
                            id: draftCard
                            objectName: "draftRow_" + modelData.id
                            required property var modelData
                            width: parent.width
                            height: draftRow.implicitHeight
                            radius: DS.radius.lg
                            color: DS.color.surface
                            border.width: DS.size.hairline
                            border.color: DS.color.border
                            Row {
                                id: draftRow
                                width: parent.width
                                spacing: DS.space.sm
                                AbstractButton {
                                    id: openDraft
                                    objectName: "openDraft"
                                    width: draftRow.width - discardDraft.width - DS.space.md - draftRow.spacing
                                    height: draftLabel.implicitHeight + 2 * DS.space.md
                                    anchors.verticalCenter: parent.verticalCenter
                                    Accessible.role: Accessible.Button
                                    Accessible.name: draftCard.modelData.name
                                    Accessible.onPressAction: page.store.openDraft(draftCard.modelData.id)
                                    onClicked: page.store.openDraft(draftCard.modelData.id)
                                    background: Item {}
                                    Row {
                                        id: draftLabel
                                        x: DS.space.md
                                        width: parent.width - 2 * DS.space.md
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: DS.space.md
                                        Item {
                                            objectName: "draftIcon"
                                            width: 48
                                            height: 48
                                            anchors.verticalCenter: parent.verticalCenter
                                            // Keyed by the tool's version: a new version draws a fresh thumbnail.
                                            Repeater {
                                                model: draftCard.modelData.thumbnailFolder !== "" ? [draftCard.modelData.thumbnailVersion] : []
                                                delegate: PieceThumbnail {
                                                    width: 48
                                                    height: 48
                                                    folder: draftCard.modelData.thumbnailFolder
                                                }
                                            }
                                            Image {
                                                objectName: "draftStatusIcon"
                                                anchors.centerIn: parent
                                                visible: draftCard.modelData.thumbnailFolder === ""
                                                source: "image://icon/" + draftCard.modelData.icon + "?size=23&color="
                                                        + encodeURIComponent(DS.color.textSecondary)
                                                sourceSize.width: 23
                                                sourceSize.height: 23
                                            }
                                        }
                                        Column {
                                            width: draftLabel.width - 48 - chevron.width - (working.visible ? working.width + draftLabel.spacing : 0)
                                                   - 2 * draftLabel.spacing
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: DS.space.xs
                                            Text {
                                                textFormat: Text.PlainText
                                                width: parent.width
                                                text: draftCard.modelData.name
                                                font: DS.font.bodyMedium
                                                color: DS.color.text
                                                wrapMode: Text.Wrap
                                            }
                                            Text {
                                                textFormat: Text.PlainText
                                                width: parent.width
                                                text: draftCard.modelData.message
                                                font: DS.font.caption
                                                color: DS.color.textSecondary
                                                maximumLineCount: 1
                                                elide: Text.ElideRight
                                            }
                                            Text {
                                                textFormat: Text.PlainText
                                                width: parent.width
                                                text: draftCard.modelData.words
                                                font: DS.font.caption
                                                color: DS.color.textSecondary
                                                maximumLineCount: 1
                                                elide: Text.ElideRight
                                            }
                                        }
                                        BusyIndicator {
                                            id: working
                                            objectName: "draftWorking"
                                            visible: draftCard.modelData.working
                                            running: visible
                                            width: DS.size.controlXS
                                            height: DS.size.controlXS
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        Image {
                                            id: chevron
                                            anchors.verticalCenter: parent.verticalCenter
                                            source: "image://icon/chevron-right?size=12&color=" + encodeURIComponent(DS.color.textSecondary)
                                            sourceSize.width: 12
                                            sourceSize.height: 12
                                        }
                                    }
                                }
                                DSButton {
                                    id: discardDraft
                                    objectName: "discardDraft"
                                    anchors.verticalCenter: parent.verticalCenter
                                    kind: DSButton.Ghost
                                    text: qsTr("Discard")
                                    onClicked: page.discarding = draftCard.modelData.id
                                }
                            }
                        }
                    }
                }

                Column {
                    objectName: "discardedSection"
                    visible: page.store.showsDiscarded
                    width: parent.width
                    // Collapsed whenever the page is built.
                    property bool expanded: false
                    AbstractButton {
                        id: discardedToggle
                        objectName: "discardedToggle"
                        width: discardedLabel.implicitWidth
                        height: discardedLabel.implicitHeight
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Discarded creations")
                        Accessible.onPressAction: parent.expanded = !parent.expanded
                        onClicked: parent.expanded = !parent.expanded
                        background: Item {}
                        Row {
                            id: discardedLabel
                            spacing: DS.space.xs
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                source: "image://icon/" + (discardedToggle.parent.expanded ? "chevron-down" : "chevron-right")
                                        + "?size=12&color=" + encodeURIComponent(DS.color.textSecondary)
                                sourceSize.width: 12
                                sourceSize.height: 12
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: qsTr("Discarded creations")
                                font: DS.font.body
                                color: DS.color.text
                            }
                        }
                    }
                    Column {
                        objectName: "discardedRows"
                        visible: parent.expanded
                        width: parent.width
                        topPadding: DS.space.md
                        spacing: DS.space.md
                        Repeater {
                            model: page.store.discarded
                            delegate: Item {
                                id: discardedRow
                                objectName: "discardedRow_" + modelData.id
                                required property var modelData
                                width: parent.width
                                height: restoreButton.implicitHeight
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - restoreButton.width - DS.space.md
                                    text: discardedRow.modelData.name
                                    font: DS.font.bodyMedium
                                    color: DS.color.text
                                    elide: Text.ElideRight
                                }
                                DSButton {
                                    id: restoreButton
                                    objectName: "restoreDraft"
                                    anchors.right: parent.right
                                    kind: DSButton.Secondary
                                    text: qsTr("Restore")
                                    onClicked: page.store.setDraftDeleted(discardedRow.modelData.id, false, page.say)
                                }
                            }
                        }
                    }
                }

                Item {
                    objectName: "piecesSection"
                    width: parent.width
                    height: page.store.pieces.length > 0 ? listed.height
                            : page.search !== "" ? noResults.implicitHeight : nothingYet.implicitHeight

                    Nothing {
                        id: noResults
                        objectName: "piecesNoResults"
                        visible: page.store.pieces.length === 0 && page.search !== ""
                        width: parent.width
                        symbol: "search"
                        title: qsTr("No Results for \u201C%1\u201D").arg(Formats.isolated(page.search))
                        detail: qsTr("Check the spelling or try a new search.")
                    }
                    Column {
                        id: nothingYet
                        objectName: "piecesNothingYet"
                        visible: page.store.pieces.length === 0 && page.search === ""
                        width: parent.width
                        spacing: DS.space.sm
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("Your pieces")
                            font: DS.font.headline
                            color: DS.color.text
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: qsTr("Nothing of your own yet. Anything you make shows up here, ready to put out or send on.")
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font: DS.font.body
                            color: DS.color.textSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                    Column {
                        id: listed
                        objectName: "piecesListed"
                        visible: page.store.pieces.length > 0
                        width: parent.width
                        spacing: DS.space.md
                        Row {
                            spacing: DS.space.sm
                            Text {
                                id: piecesTitle
                                textFormat: Text.PlainText
                                text: qsTr("Your pieces")
                                font: DS.font.headline
                                color: DS.color.text
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "piecesCount"
                                anchors.baseline: piecesTitle.baseline
                                text: String(page.store.pieces.length)
                                font: DS.font.body
                                color: DS.color.textSecondary
                            }
                        }
                        CardGrid {
                            id: piecesGrid
                            objectName: "piecesGrid"
                            width: parent.width
                            height: page.store.gridHeightFor(width, page.store.pieces.length)
                            interactive: false
                            items: page.store.pieces
                            card: MyPieceCard {
                                id: pieceCard
                                required property var modelData
                                pieceId: modelData ?? ""
                                onEdit: page.store.openWorkbench(pieceId)
                                onPlacementToggled: sentence => undoToast.offer(sentence, pieceCard.model)
                            }
                        }
                    }
                }
            }
        }
    }

    DSDialog {
        objectName: "discardDraftDialog"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        shown: page.discarding !== ""
        title: qsTr("Discard this creation?")
        message: qsTr("Making stops and this draft moves to discarded creations. Its conversation and attachments can be restored.")
        confirmText: qsTr("Discard")
        // The draft is taken before the question closes and clears it.
        property string draft: page.discarding
        onConfirmed: page.store.setDraftDeleted(draft, true, page.say)
        onDismissed: page.discarding = ""
    }

    // The sheet is loaded from its file with its request, fresh for every file chosen.
    Loader {
        id: sheetLoader
        objectName: "uploadSheetLoader"
        active: page.uploading.toString() !== ""
        onActiveChanged: {
            if (sheetLoader.active)
                sheetLoader.setSource("UploadSheet.qml", { url: page.uploading, say: page.say, finish: page.finishUpload })
            else
                sheetLoader.source = ""
        }
    }
    // Let go on the next turn: the sheet is done from inside its own buttons.
    function finishUpload() { Qt.callLater(page.clearUpload) }
    function clearUpload() { page.uploading = "" }

    function chooseUpload() {
        const chosen = page.store.chooseUpload()
        if (chosen.toString() !== "")
            page.uploading = chosen
    }

    // Says what a card's badge just did, with a way to take it back, for a few seconds.
    Rectangle {
        id: undoToast
        objectName: "placementUndoToast"
        property MyPieceModel target: null
        property string sentence
        function offer(text, model) {
            undoToast.sentence = text
            undoToast.target = model
            undoTimer.restart()
        }
        function close() {
            undoTimer.stop()
            undoToast.target = null
        }
        visible: undoToast.target !== null
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: DS.space.lg
        width: Math.min(parent.width - 2 * DS.space.lg, undoRow.implicitWidth + 2 * DS.space.md)
        height: undoRow.implicitHeight + 2 * DS.space.sm
        radius: DS.radius.lg
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border
        Row {
            id: undoRow
            anchors.centerIn: parent
            spacing: DS.space.md
            Text {
                objectName: "placementUndoText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, undoToast.parent.width - 2 * DS.space.lg - 2 * DS.space.md - undoButton.width - undoRow.spacing)
                text: undoToast.sentence
                textFormat: Text.PlainText
                font: DS.font.body
                color: DS.color.text
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            DSButton {
                id: undoButton
                objectName: "placementUndo"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Ghost
                text: qsTr("Undo")
                onClicked: {
                    if (undoToast.target)
                        undoToast.target.undoPlacement()
                    undoToast.close()
                }
            }
        }
        Timer {
            id: undoTimer
            objectName: "placementUndoTimer"
            interval: 6000
            onTriggered: undoToast.close()
        }
    }

    DSDialog {
        objectName: "discardPetDialog"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        shown: page.discardingPet
        title: qsTr("Discard this pet creation?")
        message: qsTr("This removes the saved photos and unfinished creation from this computer. A submitted fal request may still finish in your fal account.")
        confirmText: qsTr("Discard")
        onConfirmed: page.store.discardCreation(page.say)
        onDismissed: page.discardingPet = false
    }
}
