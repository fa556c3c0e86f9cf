import QtQuick
import TarvelPet.Market.View
import TarvelPet.Pets
import TarvelPet.Pets.View
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// One of the user's own pets inside the Studio: a bar with Back, its name, the piece actions and
// a More menu; its live preview with its temperament beside its identity card and the card's
// actions; its family; its moves (what it can do, what it is learning, what it could learn); its
// story. The page holds no data: PetHomeModel works everything out from the stores. When the pet
// is gone (just deleted), the page is empty.
Item {
    id: page
    objectName: "petHome"

    // Handed in by the Studio page: the route's pet, and the window's `say` (the sheets report
    // through it).
    property string pieceId
    property var say
    property PetHomeModel store: PetHomeModel {
        pieceId: page.pieceId
        // Hidden (another page of the window, or another Studio screen), its export poll rests.
        shown: page.PageLife.showing
    }
    readonly property var widths: page.store.widths(page.width)
    readonly property real side: page.widths.side
    readonly property real cardWidth: page.widths.card
    property bool viewingCard: false
    property bool showingYear: false
    property bool publishing: false
    property bool rehoming: false
    readonly property bool cardAway: page.store.cardAway

    // The story's and the sheets' files, when their areas provide them.
    readonly property string storyUrl: page.store.storySection

    Rectangle {
        objectName: "petHomeBackground"
        anchors.fill: parent
        color: DS.color.background
    }

    Item {
        id: body
        objectName: "petHomeBody"
        anchors.fill: parent
        visible: page.store.exists

        Row {
            id: topBar
            objectName: "petHomeBar"
            x: 24
            y: 24
            width: page.width - 48
            height: 28
            spacing: 12

            Item {
                id: backButton
                objectName: "petHomeBack"
                width: 28
                height: 28
                activeFocusOnTab: true
                // Keys that come to the page go to its first control after Back, whose Space would leave it.
                Component.onCompleted: FocusReturn.passOver(backButton)
                Keys.onReturnPressed: page.store.back()
                Keys.onEnterPressed: page.store.back()
                Keys.onSpacePressed: page.store.back()
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Back")
                Accessible.focusable: true
                Accessible.onPressAction: page.store.back()
                ToolTip.text: qsTr("Back")
                ToolTip.visible: backHover.hovered
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: DS.color.well
                    DSFocusRing { cornerRadius: 14; shown: backButton.activeFocus }
                }
                Image {
                    anchors.centerIn: parent
                    sourceSize.width: 13
                    sourceSize.height: 13
                    source: "image://icon/chevron-left?size=13&color=" + encodeURIComponent(DS.color.text.toString())
                }
                HoverHandler { id: backHover }
                TapHandler { onTapped: page.store.back() }
            }
            Text {
                id: nameText
                textFormat: Text.PlainText
                objectName: "petHomeName"
                width: topBar.width - 28 - 28 - pieceActions.width - 4 * 12
                anchors.verticalCenter: parent.verticalCenter
                text: page.store.name
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: DS.color.text
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PieceActions {
                id: pieceActions
                anchors.verticalCenter: parent.verticalCenter
                pieceId: page.pieceId
            }
            Item {
                id: moreButton
                objectName: "petHomeMore"
                width: 28
                height: 28
                activeFocusOnTab: true
                Keys.onReturnPressed: moreMenu.openUnder(moreButton)
                Keys.onEnterPressed: moreMenu.openUnder(moreButton)
                Keys.onSpacePressed: moreMenu.openUnder(moreButton)
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("More")
                Accessible.focusable: true
                Accessible.onPressAction: moreMenu.openUnder(moreButton)
                ToolTip.text: qsTr("More")
                ToolTip.visible: moreHover.hovered
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: DS.color.well
                    DSFocusRing { cornerRadius: 14; shown: moreButton.activeFocus }
                }
                Image {
                    anchors.centerIn: parent
                    sourceSize.width: 13
                    sourceSize.height: 13
                    source: "image://icon/ellipsis?size=13&color=" + encodeURIComponent(DS.color.text.toString())
                }
                HoverHandler { id: moreHover }
                TapHandler { onTapped: moreMenu.openUnder(moreButton) }

                DSMenu {
                    id: moreMenu
                    objectName: "petHomeMenu"
                    DSMenuItem {
                        objectName: "menuRedraw"
                        text: qsTr("Draw Its Look Again…")
                        enabled: page.store.menu.redraw
                        onTriggered: page.store.requestRedraw()
                    }
                    DSMenu {
                        objectName: "menuSize"
                        title: qsTr("Size")
                        enabled: page.store.menu.size
                        Repeater {
                            model: [{ title: qsTr("Small"), factor: 0.75 }, { title: qsTr("Standard"), factor: 1.0 },
                                    { title: qsTr("Large"), factor: 1.35 }]
                            delegate: DSMenuItem {
                                required property var modelData
                                objectName: "size_" + modelData.title
                                text: modelData.title
                                checkable: true
                                checked: page.store.currentSize >= 0 && page.store.sizeIsChecked(modelData.factor)
                                onTriggered: page.store.chooseSize(modelData.factor)
                            }
                        }
                    }
                    DSMenu {
                        objectName: "menuExportVideo"
                        title: qsTr("Export Video")
                        enabled: page.store.menu.exportVideo
                        DSMenuItem {
                            objectName: "menuExportReveal"
                            text: qsTr("Photo to Pet \u00B7 8 Seconds")
                            enabled: page.store.menu.exportReveal
                            onTriggered: page.store.exportVideo(0)
                        }
                        DSMenuItem {
                            objectName: "menuExportLife"
                            text: qsTr("Life on the Dock \u00B7 10 Seconds")
                            enabled: page.store.menu.exportLife
                            onTriggered: page.store.exportVideo(1)
                        }
                    }
                    DSMenuSeparator {}
                    DSMenuItem {
                        objectName: "menuPublicPage"
                        text: qsTr("Public Page…")
                        enabled: page.store.menu.publicPage
                        onTriggered: page.publishing = true
                    }
                    DSMenuItem {
                        objectName: "menuRehome"
                        text: qsTr("Find It a New Home…")
                        // While it is listed in the Adoption Hall, at what price.
                        trailingText: page.store.rehomeDetail
                        enabled: page.store.menu.rehome
                        onTriggered: page.store.findNewHome()
                    }
                    DSMenuItem {
                        objectName: "menuDelete"
                        text: qsTr("Delete…")
                        // Never for another account's pet: out of the menu, also for the keyboard
                        // (a hidden item still takes the focus as the arrows walk the menu).
                        visible: page.store.menu.remove
                        enabled: page.store.menu.remove
                        height: page.store.menu.remove ? implicitHeight : 0
                        onTriggered: page.store.requestDelete()
                    }
                }
            }
        }

        // The running video export, under the bar's right end.
        Rectangle {
            objectName: "petHomeExporting"
            visible: page.store.exporting
            z: 5
            anchors.right: topBar.right
            y: topBar.y + topBar.height + 6
            width: exportRow.implicitWidth + 24
            height: 30
            radius: 15
            color: DS.color.surfaceRaised
            border.color: DS.color.border
            Accessible.role: Accessible.ProgressBar
            Accessible.name: exportText.text
            Row {
                id: exportRow
                anchors.centerIn: parent
                spacing: 8
                Text {
                    id: exportText
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Exporting Video\u2026 %1%").arg(Math.round(page.store.exportProgress * 100))
                    font.pixelSize: 12
                    color: DS.color.textSecondary
                }
                ProgressBar {
                    objectName: "petHomeExportProgress"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 96
                    from: 0
                    to: 1
                    value: page.store.exportProgress
                }
            }
        }

        // Tab and a screen reader's focus scroll the page to what they reach.
        DSFocusScroller { flickable: scroller }

        Flickable {
            id: scroller
            objectName: "petHomeScroll"
            anchors.fill: parent
            anchors.topMargin: topBar.y + topBar.height + 12
            contentWidth: width
            contentHeight: column.height + 8 + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                objectName: "petHomeColumn"
                x: (page.width - page.widths.content) / 2
                y: 8
                width: page.widths.content
                spacing: 32

                Row {
                    id: header
                    objectName: "petHomeHeader"
                    spacing: 16
                    Column {
                        width: page.side
                        spacing: 12
                        Loader {
                            id: preview
                            objectName: "petHomePreview"
                            width: page.side
                            height: page.side
                            // A new key, a new preview and a new life.
                            property string key: page.store.previewKey
                            onKeyChanged: { active = false; active = page.store.exists }
                            active: page.store.exists
                            sourceComponent: BenchPreview {
                                folder: page.store.folder
                                selectedClip: page.store.playing
                            }
                        }
                        Item {
                            objectName: "temperamentCapsule"
                            width: page.side
                            height: 50
                            DSToolTip {
                                text: page.store.temperamentSummary
                                visible: capsuleHover.hovered
                            }
                            HoverHandler { id: capsuleHover }
                            DSShadow {
                                anchors.fill: capsule
                                anchors.margins: -extent
                                cornerRadius: capsule.radius
                                layers: DS.shadow.sm
                            }
                            Rectangle {
                                id: capsule
                                anchors.fill: parent
                                radius: 16
                                color: DS.color.surfaceRaised
                                border.width: 0.5
                                border.color: DS.color.border
                            }
                            Column {
                                anchors.centerIn: parent
                                width: parent.width - 24
                                spacing: 2
                                // The words round the slider are read as its description.
                                Row {
                                    width: parent.width
                                    spacing: 6
                                    Text { textFormat: Text.PlainText; id: quiet; text: qsTr("Quiet"); Accessible.ignored: true; font: DS.font.footnote; color: DS.color.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                                    DSSlider {
                                        id: slider
                                        objectName: "temperamentSlider"
                                        width: parent.width - quiet.width - lively.width - 12
                                        from: 0
                                        to: 1
                                        value: page.store.shownTemperament
                                        enabled: page.store.mayChange
                                        Accessible.name: qsTr("Personality")
                                        Accessible.description: qsTr("%1, from Quiet to Lively").arg(page.store.temperamentWord)
                                        onMoved: page.store.setTemperament(slider.value)
                                    }
                                    Text { textFormat: Text.PlainText; id: lively; text: qsTr("Lively"); Accessible.ignored: true; font: DS.font.footnote; color: DS.color.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "temperamentWord"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: page.store.temperamentWord
                                    Accessible.ignored: true
                                    font: DS.font.footnote
                                    color: DS.color.textSecondary
                                }
                            }
                        }
                    }
                    Column {
                        width: page.cardWidth
                        spacing: 12
                        Item {
                            id: cardBox
                            width: page.cardWidth
                            height: page.side
                            Item {
                                id: cardHolder
                                objectName: "petHomeCardHolder"
                                width: 428
                                height: 270
                                transformOrigin: Item.TopLeft
                                scale: page.cardWidth / 428
                                // Away: turned 28° back about its top edge, shrunk to 0.55 about
                                // its centre, 18 up and clear; it leaves easing in over 0.32 s and
                                // comes back on the design spring. Reduce Motion: it only goes
                                // clear and back, at once.
                                readonly property bool turned: page.cardAway && page.store.animateCard
                                readonly property int moveDuration: page.cardAway ? 320 : 380
                                readonly property int moveEasing: page.cardAway ? Easing.InQuad : Easing.OutCubic
                                opacity: page.cardAway ? 0 : 1
                                Behavior on opacity { enabled: page.store.animateCard; NumberAnimation { duration: cardHolder.moveDuration; easing.type: cardHolder.moveEasing } }
                                transform: [
                                    Rotation {
                                        objectName: "cardAwayTurn"
                                        origin.x: 214
                                        origin.y: 0
                                        axis { x: 1; y: 0; z: 0 }
                                        angle: cardHolder.turned ? 28 : 0
                                        Behavior on angle { enabled: page.store.animateCard; NumberAnimation { duration: cardHolder.moveDuration; easing.type: cardHolder.moveEasing } }
                                    },
                                    Scale {
                                        objectName: "cardAwayScale"
                                        origin.x: 214
                                        origin.y: 135
                                        xScale: cardHolder.turned ? 0.55 : 1
                                        yScale: xScale
                                        Behavior on xScale { enabled: page.store.animateCard; NumberAnimation { duration: cardHolder.moveDuration; easing.type: cardHolder.moveEasing } }
                                    },
                                    Translate {
                                        objectName: "cardAwayLift"
                                        y: cardHolder.turned ? -18 : 0
                                        Behavior on y { enabled: page.store.animateCard; NumberAnimation { duration: cardHolder.moveDuration; easing.type: cardHolder.moveEasing } }
                                    }
                                ]
                                DSShadow {
                                    anchors.fill: idCard
                                    anchors.margins: -extent
                                    cornerRadius: 16
                                    layers: page.store.cardShadow()
                                }
                                PetIDCardItem {
                                    id: idCard
                                    objectName: "petHomeCard"
                                    width: 428
                                    height: 270
                                    Accessible.role: Accessible.Graphic
                                    Accessible.name: accessibleName
                                    Accessible.description: accessibleValue
                                    Component.onCompleted: page.store.fillCard(idCard)
                                    Connections {
                                        target: page.store
                                        function onChanged() { page.store.fillCard(idCard) }
                                    }
                                }
                            }
                        }
                        CardActions {
                            objectName: "petHomeCardActions"
                            width: page.cardWidth
                            // Another account's pet keeps its card: no "Edit" for it.
                            actions: [{ title: qsTr("Profile"), symbol: "contact" }]
                                .concat(page.store.menu.edit ? [{ title: qsTr("Edit"), symbol: "pencil" }] : [])
                                .concat([{ title: qsTr("Save Image"), symbol: "download" },
                                         { title: qsTr("Share"), symbol: "share" },
                                         { title: qsTr("Its Year"), symbol: "calendar" }])
                            onTriggered: index => {
                                const symbol = actions[index].symbol
                                if (symbol === "contact") page.viewingCard = true
                                else if (symbol === "pencil") page.store.startEdit()
                                else if (symbol === "download") page.store.saveCardImage()
                                else if (symbol === "share") page.store.shareCard()
                                else if (symbol === "calendar") page.showingYear = true
                            }
                        }
                    }
                }

                Column {
                    objectName: "petHomeFamily"
                    width: column.width
                    spacing: 12
                    Item {
                        width: parent.width
                        height: mateButton.height
                        MovesHeader { title: qsTr("Family"); anchors.verticalCenter: parent.verticalCenter }
                        DSButton {
                            id: mateButton
                            objectName: "findMate"
                            anchors.right: parent.right
                            kind: DSButton.Secondary
                            text: qsTr("Find a Mate")
                            enabled: page.store.mayChange
                            contentItem: Row {
                                spacing: 4
                                Image {
                                    objectName: "findMateHeart"
                                    source: "image://icon/heart?size=14&color=" + encodeURIComponent(mateButton.labelColor)
                                    sourceSize.width: 14
                                    sourceSize.height: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    Accessible.ignored: true
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: mateButton.text
                                    font: DS.font.bodyMedium
                                    color: mateButton.labelColor
                                }
                            }
                            onClicked: page.store.findMate()
                        }
                    }
                    Row {
                        id: facts
                        width: parent.width
                        spacing: 16
                        Repeater {
                            model: [[qsTr("Parents"), qsTr("Made from a photo")], [qsTr("Litters"), qsTr("None yet")],
                                    [qsTr("Babies"), "0"]]
                            delegate: Rectangle {
                                required property var modelData
                                objectName: "familyFact"
                                // Read as one: "Parents: Made from a photo".
                                Accessible.role: Accessible.StaticText
                                Accessible.name: qsTr("%1: %2").arg(modelData[0]).arg(modelData[1])
                                width: (facts.width - 32) / 3
                                height: factColumn.height + 24
                                radius: 16
                                color: DS.color.surfaceRaised
                                border.width: 0.5
                                border.color: DS.color.border
                                Column {
                                    id: factColumn
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    spacing: 2
                                    Text { textFormat: Text.PlainText; text: modelData[0]; font: DS.font.caption; color: DS.color.textSecondary; elide: Text.ElideRight; width: parent.width }
                                    Text { textFormat: Text.PlainText; text: modelData[1]; font: DS.font.bodyMedium; color: DS.color.text; elide: Text.ElideRight; width: parent.width }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "petHomeRedrawing"
                    visible: page.store.redrawing
                    width: column.width
                    height: 44
                    radius: 14
                    color: DS.color.surfaceRaised
                    border.width: 1
                    border.color: DS.color.border
                    Row {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        BusyIndicator { width: 18; height: 18; running: parent.parent.visible }
                        Text { textFormat: Text.PlainText; text: qsTr("Drawing its new look…"); Accessible.role: Accessible.StaticText; Accessible.name: text; font: DS.font.bodyMedium; color: DS.color.text }
                    }
                }

                // A teach asked while the pet is recut or drawn again starts once it is ready.
                Text {
                    objectName: "petHomeReadyWait"
                    textFormat: Text.PlainText
                    visible: page.store.readyWait !== ""
                    width: column.width
                    text: page.store.readyWait
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: DS.font.bodyMedium
                    color: DS.color.text
                    wrapMode: Text.Wrap
                }

                Column {
                    objectName: "whatItCanDo"
                    visible: page.store.showsMoves
                    width: column.width
                    spacing: 12
                    MovesHeader {
                        title: qsTr("What It Can Do")
                        side: page.store.learned.length > 0 ? qsTr("Click one and it does it.") : ""
                    }
                    MoveGrid {
                        width: parent.width
                        visible: page.store.learned.length > 0
                        tiles: page.store.learned
                        remakeEnabled: true
                        onTapped: packId => page.store.perform(packId)
                        onRemakeRequested: packId => page.store.requestRemake(packId)
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: page.store.learned.length === 0
                        text: qsTr("Nothing yet — teach it something below.")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.body
                        color: DS.color.textSecondary
                    }
                }

                Column {
                    objectName: "learningBlock"
                    visible: page.store.showsMoves && page.store.showsTraining
                    width: column.width
                    spacing: 12
                    Item {
                        width: parent.width
                        height: Math.max(learningHeader.height, restartButton.visible ? restartButton.height : 0)
                        MovesHeader { id: learningHeader; title: qsTr("Learning"); side: page.store.learningSide }
                        DSButton {
                            id: restartButton
                            objectName: "restartTraining"
                            weighty: true // its press spends
                            anchors.right: parent.right
                            visible: page.store.restartTitle !== ""
                            enabled: page.store.purchaseWait === ""
                            kind: DSButton.Secondary
                            text: page.store.restartTitle
                            onClicked: page.store.restart()
                        }
                    }
                    // Why it cannot start again now.
                    Text {
                        objectName: "restartWait"
                        textFormat: Text.PlainText
                        visible: page.store.restartTitle !== "" && page.store.purchaseWait !== ""
                        width: parent.width
                        text: page.store.purchaseWait
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: page.store.trainingFailure !== ""
                        width: parent.width
                        text: page.store.trainingFailure
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        wrapMode: Text.Wrap
                    }
                    Loader {
                        objectName: "petHomeCamp"
                        active: page.store.campStatus !== undefined
                        visible: active
                        width: parent.width
                        sourceComponent: TrainingCampCard {
                            width: parent ? parent.width : 0
                            status: page.store.campStatus
                        }
                    }
                    MoveGrid {
                        objectName: "learningGrid"
                        width: parent.width
                        tiles: page.store.training
                        // Only a stopped job's tiles take clicks: one starts the job again.
                        tapsSpend: true
                        onTapped: page.store.restart()
                    }
                }

                Column {
                    objectName: "moreItCouldLearn"
                    visible: page.store.moreForm !== ""
                    width: column.width
                    spacing: 12
                    MovesHeader { title: qsTr("More It Could Learn") }
                    Text {
                        textFormat: Text.PlainText
                        visible: page.store.moreForm === "explain"
                        width: parent.width
                        text: qsTr("Only cats can learn moves for now. We study every kind of pet's moves one by one, so they come out right, and open each as soon as it's ready.")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.body
                        color: DS.color.textSecondary
                        wrapMode: Text.Wrap
                    }
                    // No plan lets it learn here: what would, instead of moves to choose.
                    Text {
                        objectName: "learnRefusal"
                        textFormat: Text.PlainText
                        visible: page.store.moreForm === "refused"
                        width: parent.width
                        text: page.store.learnRefusal
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: DS.font.body
                        color: DS.color.textSecondary
                        wrapMode: Text.Wrap
                    }
                    MoveGrid {
                        visible: page.store.moreForm === "select"
                        width: parent.width
                        tiered: true
                        tiles: page.store.available
                        onTapped: packId => page.store.toggle(packId)
                    }
                    Item {
                        objectName: "teachBar"
                        visible: page.store.moreForm === "select" && page.store.chosenCount > 0
                        width: parent.width
                        height: Math.max(teachNote.implicitHeight, teachButton.height) + 4
                        Text {
                            id: teachNote
                            textFormat: Text.PlainText
                            objectName: "teachNote"
                            y: 4
                            width: parent.width - clearButton.width - teachButton.width - 36
                            text: page.store.teachNote
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font: DS.font.caption
                            color: DS.color.textSecondary
                            wrapMode: Text.Wrap
                        }
                        DSButton {
                            id: clearButton
                            objectName: "clearSelection"
                            y: 4
                            anchors.right: teachButton.left
                            anchors.rightMargin: 12
                            kind: DSButton.Ghost
                            text: qsTr("Clear Selection")
                            onClicked: page.store.clearSelection()
                        }
                        DSButton {
                            id: teachButton
                            objectName: "teachButton"
                            weighty: true // its press spends
                            y: 4
                            anchors.right: parent.right
                            text: page.store.teachTitle
                            enabled: page.store.teachEnabled
                            onClicked: page.store.teach()
                        }
                    }
                }

                Loader {
                    objectName: "petHomeStory"
                    width: column.width
                    active: page.storyUrl !== "" && page.store.exists
                    source: page.storyUrl
                    onLoaded: {
                        if (item.hasOwnProperty("petId"))
                            item.petId = page.pieceId
                        else if (item.hasOwnProperty("pieceId"))
                            item.pieceId = page.pieceId
                        if (item.perform)
                            item.perform.connect(pack => page.store.perform(pack))
                    }
                }
            }
        }
    }

    // The sheets answer Escape through what they show (the profile keeps it while a paper is
    // handed in; the report's header closes it), so their frames leave the key to them.
    DSSheet {
        id: profileSheet
        objectName: "petHomeProfileSheet"
        title: profileView.current.name
        escapeCloses: false
        visible: page.viewingCard && page.store.exists
        onClosed: page.viewingCard = false
        // The pet as it stands when the sheet opens: the page's pet is set after the sheet is
        // made, and a file bound once at creation would stay the empty one.
        onAboutToShow: profileView.file = page.store.petFile()
        // Whose the pet is can change while the sheet is open (the person's list of pets came):
        // the sheet takes the pet again, so that it offers what the rule says now.
        readonly property int petOwner: page.store.petOwner
        onPetOwnerChanged: if (visible) profileView.file = page.store.petFile()
        contentItem: PetProfile {
            id: profileView
            radius: profileSheet.innerRadius
            onClosed: page.viewingCard = false
        }
    }

    Loader {
        objectName: "petHomePublicPage"
        active: page.publishing && page.store.publicPageSheet !== ""
        source: page.store.publicPageSheet
        onLoaded: {
            if (item.hasOwnProperty("packageId"))
                item.packageId = page.pieceId
            else if (item.hasOwnProperty("pieceId"))
                item.pieceId = page.pieceId
            if (item.closed) item.closed.connect(() => page.publishing = false)
            // A sheet that is a pop-up of its own opens once it knows its pet.
            if (typeof item.open === "function") item.open()
        }
    }
    // The sign-in gate lets "Find It a New Home…" through.
    Connections {
        target: page.store
        function onRehomeRequested() { page.rehoming = true }
    }
    Loader {
        objectName: "petHomeRehome"
        active: page.rehoming && page.store.rehomeSheet !== ""
        source: page.store.rehomeSheet
        onLoaded: {
            if (item.hasOwnProperty("pieceId")) item.pieceId = page.pieceId
            if (item.hasOwnProperty("say")) item.say = Qt.binding(() => page.say)
            if (item.closed) item.closed.connect(() => page.rehoming = false)
        }
    }

    DSSheet {
        id: yearSheet
        objectName: "petHomeYearSheet"
        title: yearView.item ? yearView.item.report.title : ""
        color: DS.color.surface
        escapeCloses: false
        visible: page.showingYear && page.store.exists
        onClosed: page.showingYear = false
        contentItem: Loader {
            id: yearView
            active: page.showingYear && page.store.exists
            sourceComponent: ReportSheet {
                petId: page.pieceId
                radius: yearSheet.innerRadius
                onClosed: page.showingYear = false
            }
        }
    }

    DSDialog {
        id: editSheet
        objectName: "editIdSheet"
        confirmName: "editSave"
        cancelName: "editCancel"
        // Wide enough for the labelled fields and the card's form.
        width: 420 + leftPadding + rightPadding
        title: qsTr("Edit ID Card")
        confirmText: qsTr("Save")
        closesOnConfirm: false
        shown: page.store.editingCard && page.store.exists
        onConfirmed: page.store.saveEdit()
        onDismissed: if (page.store.editingCard && !page.store.confirmReissue) page.store.cancelEdit()
        Repeater {
            model: [{ title: qsTr("Name"), prompt: "", key: "nameDraft" },
                    { title: qsTr("Breed"), prompt: qsTr("Mixed or not sure"), key: "breedText" },
                    { title: qsTr("Looks"), prompt: qsTr("Colours, markings, eyes — separated by commas"), key: "looksText" }]
            delegate: Row {
                id: fieldRow
                required property var modelData
                spacing: 12
                // As wide as the card form's labels below, so fields and segments start at one x.
                Text {
                    textFormat: Text.PlainText
                    width: 96
                    anchors.verticalCenter: parent.verticalCenter
                    text: fieldRow.modelData.title
                    // The field beside it is named so.
                    Accessible.ignored: true
                    font: DS.font.body
                    color: DS.color.text
                }
                DSFormField {
                    objectName: "editField_" + fieldRow.modelData.key
                    width: 420 - 96 - fieldRow.spacing
                    placeholderText: fieldRow.modelData.prompt
                    text: page.store[fieldRow.modelData.key]
                    Accessible.name: fieldRow.modelData.title
                    onTextEdited: page.store[fieldRow.modelData.key] = text
                }
            }
        }
        CardForm {
            objectName: "editIdCardForm"
            width: 420
            topPadding: 4
            store: page.store.cardForm
        }
    }
    // Nothing is thrown away (the story keeps the change): Return makes the new card.
    DSDialog {
        objectName: "reissueConfirm"
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        title: qsTr("Make a new ID card?")
        message: page.store.reissueMessage
        confirmText: qsTr("Make New Card")
        shown: page.store.confirmReissue
        onConfirmed: page.store.makeNewCard()
        onDismissed: if (page.store.confirmReissue) page.store.cancelReissue()
    }

    DSDialog {
        objectName: "deleteConfirm"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        title: page.store.deleteTitle
        message: qsTr("It leaves your Tarvel, with its card and its story.")
        confirmText: qsTr("Delete")
        shown: page.store.deleteRequested && page.store.exists
        onConfirmed: page.store.confirmDelete()
        onDismissed: if (page.store.deleteRequested) page.store.cancelDelete()
    }
    DSDialog {
        objectName: "redrawConfirm"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        title: qsTr("Draw its look again?")
        message: page.store.redrawMessage
        confirmText: qsTr("Draw Again")
        shown: page.store.redrawRequested && page.store.exists
        onConfirmed: page.store.confirmRedraw()
        onDismissed: if (page.store.redrawRequested) page.store.cancelRedraw()
    }
    DSDialog {
        objectName: "remakeConfirm"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        title: page.store.remakeTitle
        message: page.store.remakeMessage
        // Only "Cancel" where the remake cannot run now (the message says why).
        confirmText: page.store.remakeOffered ? qsTr("Make It Again") : ""
        shown: page.store.remaking !== "" && page.store.exists
        onConfirmed: page.store.confirmRemake()
        onDismissed: if (page.store.remaking !== "") page.store.cancelRemake()
    }
    DSDialog {
        objectName: "problemAlert"
        alert: true
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        title: qsTr("That didn't work this time")
        message: page.store.problem
        confirmText: qsTr("OK")
        shown: page.store.problem !== ""
        onDismissed: page.store.clearProblem()
    }
}
