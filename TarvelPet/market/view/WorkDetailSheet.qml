// The sheet of one market work: art, author, series and origin, where it is on this computer with
// its download or ledge buttons, the actions (favourite, "Make Your Own", the menu), the licence
// and origin explanations and the comments. State and actions live in WorkDetailModel; inner
// sheets (a series pack, the creator's profile, adding to packs) open over this one.
import QtQuick
import TarvelPet.Base
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Templates as T
MarketSheet {
    id: sheet

    property alias work: sheetModel.work
    property NoteQueue notes: null
    property alias model: sheetModel

    identity: "work-" + sheetModel.work.id
    title: sheetModel.work.name
    innerOpen: sheetModel.activeSheet !== "" || reportDialog.visible

    WorkDetailModel {
        id: sheetModel
        notes: sheet.notes
        onCloseRequested: sheet.close()
    }
    onOpened: sheetModel.appeared()

    // The top row: art, then the title column.
    Row {
        width: parent.width
        spacing: DS.space.lg

        Rectangle {
            width: 96
            height: 80
            radius: 16
            color: DS.color.card
            clip: true
            WorkArt {
                objectName: "sheetWorkArt"
                anchors.fill: parent
                work: sheetModel.work
                folder: sheetModel.installedFolder
            }
        }

        Column {
            width: parent.width - 96 - DS.space.lg
            spacing: DS.space.sm

            // The author chip: opens the creator's profile.
            // The chip is as wide as its line, never wider than the column: a long name ends in "…".
            Rectangle {
                id: authorChip
                objectName: "authorChip"
                width: Math.min(authorRow.implicitWidth + 16, parent.width)
                height: authorRow.implicitHeight + 6
                radius: 6
                color: DS.color.surface
                Accessible.role: Accessible.Button
                Accessible.name: authorText.text
                Accessible.onPressAction: sheetModel.openCreator()
                Row {
                    id: authorRow
                    anchors.centerIn: parent
                    spacing: DS.space.sm
                    Avatar {
                        id: authorAvatar
                        anchors.verticalCenter: parent.verticalCenter
                        name: sheetModel.work.authorName
                        url: sheetModel.work.author.avatar !== undefined ? sheetModel.work.author.avatar : ""
                        size: 28
                    }
                    Text {
                        id: authorText
                        objectName: "authorLine"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, authorChip.parent.width - 16 - authorAvatar.width
                                        - authorChevron.width - 2 * authorRow.spacing)
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        text: qsTr("by %1").arg(Formats.isolated(sheetModel.work.authorName))
                        font: DS.font.bodyMedium
                        color: DS.color.text
                    }
                    MarketIcon {
                        id: authorChevron
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron-right"
                        size: 14
                        color: DS.color.textTertiary
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sheetModel.openCreator()
                }
            }

            SeriesChip {
                objectName: "seriesChip"
                visible: sheetModel.firstSeries !== undefined
                seriesName: sheetModel.firstSeries !== undefined ? sheetModel.firstSeries.name : ""
                onClicked: sheetModel.openFirstSeries()
            }

            Text {
                textFormat: Text.PlainText
                objectName: "originLine"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: sheetModel.work.adaptedFrom !== undefined
                text: sheetModel.work.adaptedFrom !== undefined
                      ? qsTr("Made from “%1” by %2").arg(Formats.isolated(sheetModel.work.adaptedFrom.name)).arg(Formats.isolated(sheetModel.work.adaptedFrom.authorName)) : ""
                font: DS.font.caption
                color: DS.color.textTertiary
            }

            Row {
                spacing: 4
                topPadding: 2
                MarketIcon { name: "arrow-down"; size: 14; color: DS.color.textTertiary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    objectName: "reachLine"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("%n people have it", "", sheetModel.work.stats.installs)
                    font: DS.font.caption
                    color: DS.color.textTertiary
                }
            }

            // Where the work is on this computer.
            Row {
                objectName: "downloadRow"
                visible: sheetModel.availability === WorkDetailModel.NotHere
                spacing: DS.space.sm
                IconButton {
                    objectName: "downloadButton"
                    kind: DSButton.Secondary
                    iconName: "arrow-down"
                    text: qsTr("Download")
                    enabled: !sheetModel.installing && !sheetModel.adapting
                    onClicked: sheetModel.download(false)
                }
                IconButton {
                    objectName: "downloadAndPlaceButton"
                    kind: DSButton.Primary
                    iconName: "arrow-down"
                    text: qsTr("Download and put it out")
                    enabled: !sheetModel.installing && !sheetModel.adapting
                    onClicked: sheetModel.download(true)
                }
            }
            Row {
                objectName: "inMyTarvelRow"
                visible: sheetModel.availability === WorkDetailModel.InMyTarvel
                spacing: DS.space.md
                HereLabel { text: qsTr("It's in My Tarvel"); anchors.verticalCenter: parent.verticalCenter }
                IconButton {
                    kind: DSButton.Primary
                    iconName: "plus"
                    text: qsTr("Put it on the Tarvel")
                    onClicked: sheetModel.putOnLedge()
                }
            }
            Row {
                objectName: "onLedgeRow"
                visible: sheetModel.availability === WorkDetailModel.OnLedge
                spacing: DS.space.md
                HereLabel { text: qsTr("It's on the Tarvel"); anchors.verticalCenter: parent.verticalCenter }
                IconButton {
                    kind: DSButton.Secondary
                    iconName: "arrow-up"
                    text: qsTr("Take it off the Tarvel")
                    onClicked: sheetModel.takeOffLedge()
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "workDescription"
        width: parent.width
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: sheetModel.work.description !== ""
        text: sheetModel.work.description
        font: DS.font.body
        color: DS.color.text
        wrapMode: Text.Wrap
    }

    // The actions.
    Item {
        width: parent.width
        height: actions.implicitHeight
        Row {
            id: actions
            spacing: DS.space.sm
            IconButton {
                objectName: "favouriteButton"
                kind: DSButton.Secondary
                iconName: sheetModel.work.mine.favorited ? "check" : "star"
                text: qsTr("Favourite")
                Accessible.selected: sheetModel.work.mine.favorited
                onClicked: sheetModel.toggleFavourite()
            }
            IconButton {
                objectName: "makeYourOwnButton"
                visible: sheetModel.canAdapt
                kind: DSButton.Secondary
                iconName: "git-fork"
                text: qsTr("Make Your Own")
                enabled: !sheetModel.installing && !sheetModel.adapting
                onClicked: sheetModel.adapt()
            }
        }
        DSButton {
            id: moreButton
            objectName: "moreButton"
            anchors.right: parent.right
            width: 28
            height: 28
            kind: DSButton.Ghost
            Accessible.name: qsTr("More")
            contentItem: Item {
                MarketIcon { anchors.centerIn: parent; name: "ellipsis"; size: 16; color: DS.color.text }
            }
            onClicked: menu.openUnder(moreButton)
        }
        DSMenu {
            id: menu
            objectName: "workMenu"
            // Named as the button that opens it.
            PopupName { popup: menu; name: qsTr("More") }
            DSMenuItem { text: qsTr("Add to Series…"); onTriggered: sheetModel.openAddToSeries() }
            DSMenuItem { text: qsTr("Copy Link"); visible: sheetModel.hasLink; height: visible ? implicitHeight : 0; onTriggered: sheetModel.copyLink() }
            DSMenuItem { text: qsTr("Report…"); onTriggered: sheetModel.askToReport() }
            DSMenuSeparator {}
            DSMenuItem { text: qsTr("Close"); onTriggered: sheet.close() }
        }
    }

    Disclosure {
        objectName: "licenceDisclosure"
        width: parent.width
        visible: sheetModel.licenceLine !== ""
        title: qsTr("What others can do with it")
        detail: sheetModel.licenceLine
    }

    Disclosure {
        objectName: "originDisclosure"
        width: parent.width
        visible: sheetModel.originLine !== ""
        title: qsTr("Made from something")
        detail: sheetModel.originLine
    }

    Rectangle { width: parent.width; height: DS.size.hairline; color: DS.color.separator }

    WorkComments {
        width: parent.width
        model: sheetModel
    }

    // The problem line at the sheet's bottom edge, its fill rounded as the sheet's corners are.
    footer: [
        Rectangle {
            width: parent ? parent.width : 0
            height: DS.size.hairline
            color: DS.color.separator
            visible: sheetModel.problem !== ""
        },
        DSSheetStrip {
            objectName: "problemBar"
            width: parent ? parent.width : 0
            height: visible ? problemRow.implicitHeight + 2 * DS.space.lg : 0
            visible: sheetModel.problem !== ""
            color: DS.color.surface
            bottomRadius: sheet.innerRadius
            Row {
                id: problemRow
                x: DS.space.lg
                y: DS.space.lg
                spacing: DS.space.sm
                MarketIcon { name: "triangle-alert"; size: 14; color: DS.color.danger }
                Text {
                    textFormat: Text.PlainText
                    objectName: "problemText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: sheet.availableWidth - 2 * DS.space.lg - 14 - DS.space.sm
                    text: sheetModel.problem
                    font: DS.font.caption
                    color: DS.color.danger
                    wrapMode: Text.Wrap
                }
            }
        }
    ]

    Connections {
        target: sheetModel
        function onReportingChanged() {
            if (sheetModel.reporting)
                reportDialog.open()
        }
    }
    ReportDialog {
        id: reportDialog
        onChosen: reason => sheetModel.report(reason)
        onCancelled: sheetModel.reporting = false
    }

    // The sheets over this one, one at a time, told apart by identity.
    Loader {
        visible: false
        active: sheetModel.activeSheet === "creator-profile"
        sourceComponent: CreatorProfileSheet {
            authorId: sheetModel.work.author.id
            authorName: sheetModel.work.authorName
            isOfficial: sheetModel.work.author.official === true
            notes: sheet.notes
            Component.onCompleted: open()
            onClosed: sheetModel.closeInner()
            onWorkPicked: work => sheetModel.showWork(work)
        }
    }
    Loader {
        visible: false
        active: sheetModel.activeSheet.startsWith("series-")
        sourceComponent: SeriesDetailSheet {
            series: sheetModel.activeSeries
            notes: sheet.notes
            Component.onCompleted: open()
            onClosed: sheetModel.closeInner()
            onWorkPicked: work => sheetModel.showWork(work)
        }
    }
    Loader {
        visible: false
        active: sheetModel.activeSheet === "add-to-series"
        sourceComponent: AddToSeriesSheet {
            work: sheetModel.work
            Component.onCompleted: open()
            onClosed: sheetModel.closeInner()
        }
    }
}
