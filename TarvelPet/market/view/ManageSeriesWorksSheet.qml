// The author's editor of which market works a series pack holds: one row per work the user may
// offer, with Add or Remove. A pack that is not the user's shows the author-only notice.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
MarketSheet {
    id: sheet

    property alias seriesId: sheetModel.seriesId
    property alias model: sheetModel

    identity: "manage-series"
    title: qsTr("Manage Series Pieces")
    bodyPadding: 20

    ManageSeriesWorksModel { id: sheetModel }

    Column {
        visible: sheetModel.notYours
        width: parent.width
        topPadding: 100
        spacing: DS.space.lg
        MarketIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "shield-alert"; size: 32; color: DS.color.danger }
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("Only the author has permission to edit this series."); font: DS.font.bodyMedium; color: DS.color.text }
        Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("You cannot modify series created by other authors."); font: DS.font.caption; color: DS.color.textSecondary }
        DSButton { anchors.horizontalCenter: parent.horizontalCenter; kind: DSButton.Secondary; text: qsTr("Close"); onClicked: sheet.close() }
    }

    Column {
        visible: !sheetModel.notYours
        width: parent.width
        spacing: DS.space.lg
        Text { textFormat: Text.PlainText; text: qsTr("Check or uncheck pieces to include or remove them from this series:"); font: DS.font.caption; color: DS.color.textSecondary }
        Text {
            textFormat: Text.PlainText
            visible: sheetModel.rows.length === 0
            topPadding: 16
            bottomPadding: 16
            text: qsTr("No candidate works available to add.")
            font: DS.font.caption
            color: DS.color.textTertiary
        }
        Repeater {
            model: sheetModel.rows
            delegate: Rectangle {
                required property var modelData
                width: parent.width
                height: 56
                radius: 8
                color: DS.color.surface
                Row {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Rectangle {
                        width: 40; height: 40; radius: 6; color: DS.color.card; clip: true
                        WorkArt { anchors.fill: parent; work: modelData.work }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text { textFormat: Text.PlainText; text: modelData.name; font: DS.font.bodyMedium; color: DS.color.text }
                        Text { textFormat: Text.PlainText; text: modelData.author; font: DS.font.footnote; color: DS.color.textTertiary }
                    }
                }
                IconButton {
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    kind: DSButton.Secondary
                    iconName: modelData.included ? "trash" : "plus"
                    text: modelData.included ? qsTr("Remove") : qsTr("Add")
                    onClicked: sheetModel.toggle(modelData.id)
                }
            }
        }
    }
}
