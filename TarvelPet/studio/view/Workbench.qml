import QtQuick
import TarvelPet.Market.View
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// The Studio page of one installed piece: a bar with Back, its name, the piece actions and a More
// menu (Rename…, Delete); the piece alive in its preview with a chip and a caption; for a pet the
// behaviour summary beside or under it, else the breathing switch; the piece's category and size;
// for a pet, its moves as a grid of action pack cards. The page holds no data: WorkbenchModel works
// everything out from the stores. A piece that is not installed shows the bar alone.
Item {
    id: page
    objectName: "workbench"

    // Handed in by the Studio page.
    property string pieceId
    property var say
    property WorkbenchModel store: WorkbenchModel { pieceId: page.pieceId }
    readonly property var layoutNow: {
        page.store.hasProfile
        return page.store.layout(page.width)
    }
    readonly property real side: page.layoutNow.side
    readonly property real bodyWidth: page.width - 48

    Rectangle {
        anchors.fill: parent
        color: DS.color.background
    }

    StudioBar {
        id: bar
        width: page.width
        title: page.store.title
        onBack: page.store.back()

        Row {
            spacing: 8
            visible: page.store.exists
            PieceActions {
                anchors.verticalCenter: parent.verticalCenter
                pieceId: page.store.exists ? page.pieceId : ""
            }
            AbstractButton {
                id: moreButton
                objectName: "workbenchMore"
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("More")
                Accessible.onPressAction: moreMenu.openUnder(moreButton)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("More")
                onClicked: moreMenu.openUnder(moreButton)
                background: Rectangle {
                    radius: 14
                    color: moreButton.down ? DS.color.pressed : DS.color.well
                    DSFocusRing { cornerRadius: parent.radius; shown: moreButton.visualFocus }
                }
                contentItem: Image {
                    source: "image://icon/ellipsis?size=13&color=" + encodeURIComponent(DS.color.text)
                    sourceSize.width: 13
                    sourceSize.height: 13
                    fillMode: Image.Pad
                }
                DSMenu {
                    id: moreMenu
                    objectName: "workbenchMenu"
                    DSMenuItem {
                        objectName: "workbenchRename"
                        text: qsTr("Rename…")
                        // Another account's pet is read-only here.
                        enabled: page.store.canChange
                        onTriggered: page.store.startRename()
                    }
                    // Sized by the rule, not by `visible`, which is false while the menu is closed
                    // and would lay the rows out short.
                    DSMenuSeparator {
                        visible: page.store.canDelete
                        height: page.store.canDelete ? implicitHeight : 0
                    }
                    DSMenuItem {
                        objectName: "workbenchDelete"
                        text: qsTr("Delete")
                        // Out of the menu when refused, also for the keyboard.
                        visible: page.store.canDelete
                        enabled: page.store.canDelete
                        height: page.store.canDelete ? implicitHeight : 0
                        onTriggered: page.store.requestDelete()
                    }
                }
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "workbenchScroll"
        visible: page.store.exists
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: body.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: scroller.contentHeight > scroller.height }

        Column {
            id: body
            objectName: "workbenchBody"
            x: 24
            width: page.bodyWidth
            spacing: 24

            // The preview with its caption, and beside it (wide pages) or under it the summary.
            Grid {
                objectName: "workbenchTop"
                columns: page.layoutNow.sideBySide ? 2 : 1
                columnSpacing: 16
                rowSpacing: 24

                Column {
                    id: previewColumn
                    objectName: "workbenchPreviewColumn"
                    width: page.side
                    spacing: 8

                    Item {
                        width: page.side
                        height: page.side
                        Loader {
                            id: preview
                            objectName: "workbenchPreview"
                            anchors.fill: parent
                            // A new key, a new preview and a new life: it starts from the beginning.
                            property string key: page.store.previewKey
                            onKeyChanged: { active = false; active = page.store.exists }
                            active: page.store.exists
                            sourceComponent: BenchPreview {
                                folder: page.store.previewFolder
                                selectedClip: page.store.previewClip
                            }
                        }
                        Rectangle {
                            objectName: "workbenchChip"
                            x: 12
                            y: 12
                            width: chipText.implicitWidth + 16
                            height: chipText.implicitHeight + 16
                            radius: height / 2
                            color: DS.color.surfaceRaised
                            border.width: 1
                            border.color: DS.color.separator
                            Text {
                                id: chipText
                                textFormat: Text.PlainText
                                objectName: "workbenchChipText"
                                anchors.centerIn: parent
                                text: page.store.chip
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: DS.color.text
                            }
                        }
                    }
                    Item {
                        width: page.side
                        height: Math.max(caption.height, replayButton.visible ? replayButton.height : 0)
                        Column {
                            id: caption
                            width: page.side - (replayButton.visible ? replayButton.width + 8 : 0)
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text {
                                textFormat: Text.PlainText
                                objectName: "workbenchHeading"
                                width: parent.width
                                text: page.store.heading
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: DS.color.text
                                elide: Text.ElideRight
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "workbenchSampleNote"
                                visible: page.store.sample
                                width: parent.width
                                text: qsTr("Sample preview — your pet will learn its own version.")
                                font.pixelSize: 12
                                color: DS.color.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                        AbstractButton {
                            id: replayButton
                            objectName: "workbenchReplay"
                            visible: page.store.showsReplay
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            height: 24
                            Accessible.role: Accessible.Button
                            Accessible.name: qsTr("Replay")
                            Accessible.onPressAction: page.store.replay()
                            ToolTip.visible: hovered
                            ToolTip.text: qsTr("Replay")
                            onClicked: page.store.replay()
                            contentItem: Image {
                                source: "image://icon/rotate-cw?size=16&color=" + encodeURIComponent(DS.color.accent)
                                sourceSize.width: 16
                                sourceSize.height: 16
                                fillMode: Image.Pad
                            }
                        }
                    }
                }

                PetBehaviorSummary {
                    visible: page.store.hasProfile
                    width: page.layoutNow.sideBySide ? page.bodyWidth - page.side - 16 : page.bodyWidth
                    height: page.layoutNow.sideBySide ? Math.max(implicitHeight, previewColumn.height) : implicitHeight
                    clickText: page.store.clickText
                    restText: page.store.restText
                    ownText: page.store.ownText
                }
            }

            Item {
                objectName: "workbenchBreathingRow"
                visible: !page.store.hasProfile
                width: page.side
                height: breathing.implicitHeight
                DSSwitch {
                    id: breathing
                    objectName: "workbenchBreathing"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Breathes gently")
                    font.pixelSize: 13
                    // A starter piece is made the user's own first: the switch waits for that.
                    enabled: page.store.canChange && !page.store.takingIn
                    checked: page.store.breathes
                    onToggled: {
                        const asked = breathing.checked
                        // The switch shows the stored state, which follows once the change is written
                        // (a refused change leaves it as it was).
                        breathing.checked = Qt.binding(() => page.store.breathes)
                        page.store.setBreathing(asked)
                    }
                }
                BusyIndicator {
                    objectName: "workbenchTakingIn"
                    anchors.left: breathing.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: breathing.verticalCenter
                    width: 16
                    height: 16
                    visible: page.store.takingIn
                    running: visible
                }
            }

            Column {
                objectName: "workbenchSettings"
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("This piece")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: DS.color.text
                }
                Item {
                    width: 360
                    height: Math.max(kindLabel.implicitHeight, kindPicker.implicitHeight)
                    Text {
                        id: kindLabel
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Category")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 13
                        color: DS.color.text
                    }
                    // A menu of the kinds, showing the piece's kind (none for a widget).
                    AbstractButton {
                        id: kindPicker
                        objectName: "workbenchCategory"
                        readonly property string shown: {
                            const choice = page.store.kindChoices.find(c => c.kind === page.store.kind)
                            return choice ? choice.title : ""
                        }
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(120, kindShownText.implicitWidth + 44)
                        height: 28
                        // Another account's piece is read-only here; a starter piece being made the
                        // user's own waits.
                        enabled: page.store.canChange && !page.store.takingIn
                        opacity: enabled ? 1 : DS.opacity.disabled
                        Accessible.role: Accessible.ComboBox
                        Accessible.name: qsTr("Category")
                        Accessible.description: kindPicker.shown
                        Accessible.onPressAction: if (kindPicker.enabled) kindMenu.openUnder(kindPicker)
                        onClicked: kindMenu.openUnder(kindPicker)
                        background: Rectangle {
                            radius: DS.radius.md
                            color: kindPicker.down ? DS.color.pressed : DS.color.surface
                            border.width: DS.size.hairline
                            border.color: DS.color.border
                            DSFocusRing { cornerRadius: parent.radius; shown: kindPicker.visualFocus }
                        }
                        contentItem: Item {
                            Text {
                                id: kindShownText
                                textFormat: Text.PlainText
                                objectName: "workbenchCategoryText"
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: kindPicker.shown
                                font: DS.font.body
                                color: DS.color.text
                            }
                            Image {
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                source: "image://icon/chevron-down?size=12&color=" + encodeURIComponent(DS.color.textSecondary)
                                sourceSize.width: 12
                                sourceSize.height: 12
                            }
                        }
                        DSMenu {
                            id: kindMenu
                            objectName: "workbenchCategoryMenu"
                            Repeater {
                                model: page.store.kindChoices
                                delegate: DSMenuItem {
                                    required property var modelData
                                    objectName: "workbenchKind_" + modelData.kind
                                    text: modelData.title
                                    checkable: true
                                    checked: modelData.kind === page.store.kind
                                    onTriggered: page.store.chooseKind(modelData.kind)
                                }
                            }
                        }
                    }
                    BusyIndicator {
                        objectName: "workbenchCategoryTakingIn"
                        anchors.right: kindPicker.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: kindPicker.verticalCenter
                        width: 16
                        height: 16
                        visible: page.store.takingIn
                        running: visible
                    }
                }
                Item {
                    width: 360
                    height: Math.max(sizeLabel.implicitHeight, sizePicker.height)
                    Text {
                        id: sizeLabel
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Size")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: 13
                        color: DS.color.text
                    }
                    Segmented {
                        id: sizePicker
                        objectName: "workbenchSize"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: page.store.placed
                        opacity: enabled ? 1 : DS.opacity.disabled
                        Accessible.name: qsTr("Size")
                        Accessible.description: page.store.sizeHelp
                        tabs: page.store.sizeChoices.map(choice => choice.factor)
                        title: factor => page.store.sizeChoices.find(choice => choice.factor === factor).title
                        selection: page.store.shownSize
                        onActivated: factor => page.store.chooseSize(factor)
                        HoverHandler { id: sizeHover }
                        DSToolTip {
                            visible: sizeHover.hovered && page.store.sizeHelp !== ""
                            text: page.store.sizeHelp
                        }
                    }
                }
            }

            Item {
                objectName: "workbenchMovesHeading"
                visible: page.store.hasProfile
                width: page.bodyWidth
                height: movesTitle.implicitHeight
                Text {
                    id: movesTitle
                    textFormat: Text.PlainText
                    text: qsTr("Moves & training")
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: DS.color.text
                }
                Row {
                    anchors.right: parent.right
                    anchors.baseline: movesTitle.baseline
                    baselineOffset: learnedLabel.baselineOffset
                    spacing: 4
                    Text { textFormat: Text.PlainText; id: learnedLabel; text: qsTr("Learned"); font.pixelSize: 13; color: DS.color.textSecondary }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "workbenchLearnedCount"
                        text: page.store.learnedCount
                        font.pixelSize: 13
                        color: DS.color.textSecondary
                    }
                }
            }

            GridView {
                id: moves
                objectName: "workbenchMoves"
                visible: page.store.hasProfile
                width: page.bodyWidth + 16
                // Adaptive columns: as many of at least 250 as fit, 16 apart.
                readonly property int columns: Math.max(1, Math.floor((page.bodyWidth + 16) / (250 + 16)))
                cellWidth: width / columns
                cellHeight: 206
                height: Math.ceil(count / columns) * cellHeight
                interactive: false
                model: page.store.hasProfile ? page.store.cards : []
                delegate: Item {
                    id: cell
                    required property var modelData
                    width: moves.cellWidth
                    height: moves.cellHeight
                    ActionPackCard {
                        width: cell.width - 16
                        height: cell.height - 16
                        packId: cell.modelData.id
                        title: cell.modelData.title
                        detail: cell.modelData.detail
                        symbol: cell.modelData.symbol
                        selected: cell.modelData.selected
                        learned: cell.modelData.learned
                        training: cell.modelData.training
                        busy: cell.modelData.busy
                        canPreview: cell.modelData.canPreview
                        canLearn: page.store.canLearn
                        onPlay: page.store.play(cell.modelData.id)
                        onTeach: page.store.teach(cell.modelData.id)
                        onRelearn: page.store.requestRelearn(cell.modelData.id)
                    }
                }
            }
        }
    }

    // Rename: the field starts from the name; Cancel puts it back, Save hands it to the forge,
    // which closes the question once the name is taken.
    DSDialog {
        id: renameDialog
        objectName: "workbenchRenameDialog"
        confirmName: "workbenchRenameSave"
        cancelName: "workbenchRenameCancel"
        shown: page.store.renaming
        title: qsTr("Rename…")
        confirmText: qsTr("Save")
        closesOnConfirm: false
        onConfirmed: page.store.saveRename()
        onDismissed: if (page.store.renaming) page.store.cancelRename()
        onOpened: nameField.forceActiveFocus()
        DSFormField {
            id: nameField
            objectName: "workbenchNameField"
            width: parent ? parent.width : 0
            Accessible.name: qsTr("Name")
            placeholderText: qsTr("Name")
            text: page.store.name
            onTextEdited: page.store.name = nameField.text
        }
    }

    DSDialog {
        objectName: "workbenchDeleteConfirm"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        title: page.store.deleteTitle
        confirmText: qsTr("Delete")
        shown: page.store.confirmingDelete
        onConfirmed: page.store.confirmDelete()
        onDismissed: if (page.store.confirmingDelete) page.store.dismissDelete()
    }

    DSDialog {
        objectName: "workbenchRelearnConfirm"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        title: page.store.relearnTitle
        message: qsTr("Its videos for this are made again from scratch.")
        confirmText: qsTr("Learn Again")
        shown: page.store.relearning
        onConfirmed: page.store.confirmRelearn()
        onDismissed: if (page.store.relearning) page.store.dismissRelearn()
    }

    // Each time it shows (again after another page of the window, or the window coming back).
    PageLife.onAppeared: page.store.appear()
}
