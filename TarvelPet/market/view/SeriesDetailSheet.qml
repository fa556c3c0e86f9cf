// The sheet of a series pack: its header card (badge, author, "Manage Pack" for its author, the
// description), the pack download, and a card per resolved piece. A market work's card closes the
// sheet and hands the work on; a starter's card puts it out or takes it off.
import QtQuick
import TarvelPet.Base
import TarvelPet.Market.View
import TarvelPet.Ui
MarketSheet {
    id: sheet

    property alias series: sheetModel.series
    property NoteQueue notes: null
    property alias model: sheetModel
    signal workPicked(var work)

    identity: "series-" + sheetModel.series.id
    title: sheetModel.series.name
    width: 840
    height: 640

    SeriesDetailModel {
        id: sheetModel
        notes: sheet.notes
        onCloseRequested: sheet.close()
        onWorkPicked: work => sheet.workPicked(work)
    }

    Rectangle {
        objectName: "seriesHeaderCard"
        width: parent.width
        height: headerColumn.implicitHeight + 32
        radius: 12
        color: DS.color.card
        Column {
            id: headerColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: DS.space.sm
            Item {
                width: parent.width
                height: Math.max(badgeRow.implicitHeight, manageButton.visible ? manageButton.height : 0)
                Row {
                    id: badgeRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: DS.space.sm
                    Rectangle {
                        id: seriesBadge
                        width: badgeText.implicitWidth + 16
                        height: badgeText.implicitHeight + 4
                        radius: height / 2
                        color: DS.color.accentSoft
                        Text { textFormat: Text.PlainText; id: badgeText; anchors.centerIn: parent; text: qsTr("Series Pack"); font: DS.font.footnote; color: DS.color.accent; Accessible.role: Accessible.StaticText; Accessible.name: text }
                    }
                    // Up to the button, a long name ending in "…".
                    Text {
                        objectName: "seriesAuthorLine"
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, headerColumn.width - seriesBadge.width - badgeRow.spacing
                                        - (manageButton.visible ? manageButton.width + DS.space.sm : 0))
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        text: qsTr("by %1").arg(Formats.isolated(sheetModel.series.authorName))
                        font: DS.font.caption
                        color: DS.color.textSecondary
                    }
                }
                IconButton {
                    id: manageButton
                    objectName: "managePackButton"
                    anchors.right: parent.right
                    visible: sheetModel.series.mine
                    kind: DSButton.Ghost
                    iconName: "sliders"
                    text: qsTr("Manage Pack")
                    onClicked: manageLoader.active = true
                }
            }
            Text {
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: sheetModel.series.description
                font: DS.font.body
                color: DS.color.text
                wrapMode: Text.Wrap
            }
        }
    }

    Row {
        spacing: DS.space.md
        IconButton {
            objectName: "packButton"
            kind: DSButton.Primary
            iconName: sheetModel.downloadCompleted ? "check" : "arrow-down"
            text: sheetModel.packButtonTitle
            enabled: !sheetModel.downloadingAll && !sheetModel.downloadCompleted
            onClicked: sheetModel.installPack()
        }
    }

    Row {
        objectName: "packProblem"
        visible: sheetModel.packProblem !== ""
        width: parent.width
        spacing: DS.space.sm
        MarketIcon { name: "triangle-alert"; size: 14; color: DS.color.danger }
        Text {
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width - 14 - DS.space.sm
            text: sheetModel.packProblem
            font: DS.font.caption
            color: DS.color.danger
            wrapMode: Text.Wrap
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "piecesHeading"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: qsTr("Included Pieces (%1)").arg(sheetModel.pieceCount)
        font: DS.font.headline
        color: DS.color.text
    }

    Flow {
        width: parent.width
        spacing: 12
        Repeater {
            model: sheetModel.pieces
            delegate: PieceCard {
                required property var modelData
                width: 150
                piece: modelData
                onClicked: {
                    if (modelData.kind === "cloud")
                        sheetModel.pick(modelData.work)
                    else
                        sheetModel.togglePlacement(modelData.id)
                }
            }
        }
    }

    Loader {
        id: manageLoader
        visible: false
        active: false
        sourceComponent: ManageSeriesWorksSheet {
            seriesId: sheetModel.series.id
            Component.onCompleted: open()
            onClosed: manageLoader.active = false
        }
    }
    innerOpen: manageLoader.active
}
