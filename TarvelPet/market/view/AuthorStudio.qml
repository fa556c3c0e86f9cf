// "Your Shared Things": the author's totals, coins and installs by day, and one row per shared
// work with "Edit" (the words editor) and "Hide" / "List Again". Opened from the Market page and
// the account page's "What I Shared"; it loads each time it opens.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Controls
MarketSheet {
    id: studio

    readonly property AuthorStudioModel model: studioModel

    identity: "author-studio"
    title: qsTr("Your Shared Things")
    closeTitle: qsTr("Done")
    width: 760
    height: 600
    innerOpen: editorLoader.active

    AuthorStudioModel { id: studioModel }
    onOpened: studioModel.load()

    // The work whose words are being edited; null for none.
    property var editing: null

    // ---- the numbers ----
    Column {
        objectName: "studioNumbers"
        visible: studioModel.hasDashboard
        width: parent.width
        spacing: DS.space.xl

        Row {
            id: tileRow
            width: parent.width
            spacing: DS.space.xl2
            Repeater {
                model: studioModel.tiles
                delegate: Column {
                    required property var modelData
                    required property int index
                    objectName: "tile_" + index
                    // Read as one: "Installs: 1234".
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("%1: %2").arg(modelData.label).arg(modelData.value)
                    width: (tileRow.width - 3 * tileRow.spacing) / 4
                    spacing: DS.space.sm
                    Text {
                        textFormat: Text.PlainText
                        objectName: "tileValue"
                        text: modelData.value
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: DS.color.text
                    }
                    Text { textFormat: Text.PlainText; text: modelData.label; font: DS.font.caption; color: DS.color.textSecondary }
                }
            }
        }

        Row {
            spacing: DS.space.sm
            PawCoin { anchors.verticalCenter: parent.verticalCenter; size: 16 }
            Text { textFormat: Text.PlainText; objectName: "earnedText"; anchors.verticalCenter: parent.verticalCenter; text: studioModel.earned; font: DS.font.caption; color: DS.color.textSecondary; Accessible.role: Accessible.StaticText; Accessible.name: text }
        }

        Column {
            objectName: "installsChart"
            visible: studioModel.bars.length > 0
            width: parent.width
            spacing: DS.space.md
            Text { textFormat: Text.PlainText; text: qsTr("Installs by day"); font: DS.font.caption; color: DS.color.textSecondary; Accessible.role: Accessible.StaticText; Accessible.name: text }
            Row {
                id: strip
                width: parent.width
                height: 40
                spacing: 2
                Repeater {
                    model: studioModel.bars
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "studioBar"
                        anchors.bottom: parent ? parent.bottom : undefined
                        width: Math.max(1, (strip.width - (studioModel.bars.length - 1) * strip.spacing) / studioModel.bars.length)
                        height: modelData.height
                        radius: Math.min(4, width / 2)
                        color: DS.color.accent
                        DSToolTip {
                            visible: barHover.hovered
                            text: modelData.tooltip
                        }
                        HoverHandler { id: barHover }
                    }
                }
            }
        }
    }

    // ---- the works ----
    Column {
        objectName: "studioWorks"
        visible: studioModel.rows.length > 0
        width: parent.width
        Repeater {
            model: studioModel.rows
            delegate: Item {
                id: row
                required property var modelData
                objectName: "studioRow_" + modelData.id
                width: parent.width
                height: rowContent.implicitHeight + 2 * DS.space.lg
                Rectangle {
                    visible: !row.modelData.first
                    width: parent.width
                    height: DS.size.hairline
                    color: DS.color.separator
                }
                Row {
                    id: rowContent
                    y: DS.space.lg
                    spacing: DS.space.md
                    Rectangle {
                        width: 40; height: 40; radius: DS.radius.md; color: DS.color.surfaceSunken; clip: true
                        anchors.verticalCenter: parent.verticalCenter
                        WorkArt { anchors.fill: parent; work: row.modelData.work }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.width - 40 - buttons.width - 3 * DS.space.md
                        spacing: 2
                        Row {
                            spacing: DS.space.sm
                            Text { textFormat: Text.PlainText; objectName: "workName"; text: row.modelData.name; font: DS.font.bodyMedium; color: DS.color.text; elide: Text.ElideRight; Accessible.role: Accessible.StaticText; Accessible.name: text }
                            StatusTag {
                                objectName: "workStatusTag"
                                visible: row.modelData.tag !== ""
                                text: row.modelData.tag
                                tone: StatusTag.Warn
                            }
                        }
                        Text { textFormat: Text.PlainText; text: row.modelData.counts; font: DS.font.caption; color: DS.color.textSecondary; Accessible.role: Accessible.StaticText; Accessible.name: text }
                    }
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    y: DS.space.lg + (rowContent.implicitHeight - height) / 2
                    spacing: DS.space.sm
                    DSButton {
                        objectName: "editButton"
                        kind: DSButton.Secondary
                        text: qsTr("Edit")
                        onClicked: studio.editing = row.modelData.work
                    }
                    DSButton {
                        objectName: "listingButton"
                        visible: row.modelData.listing !== ""
                        kind: DSButton.Secondary
                        text: row.modelData.listing
                        onClicked: studioModel.toggleListing(row.modelData.id)
                    }
                }
            }
        }
    }
    Nothing {
        objectName: "studioEmpty"
        visible: studioModel.rows.length === 0
        width: parent.width
        height: 260
        symbol: "store"
        title: qsTr("Nothing shared yet.")
        detail: qsTr("Be the first: share something you made, from its menu in the Studio.")
    }

    Row {
        objectName: "studioProblem"
        visible: studioModel.problem !== ""
        width: parent.width
        spacing: DS.space.xs
        MarketIcon { name: "triangle-alert"; size: DS.size.iconXS; color: DS.color.danger }
        Text {
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width - DS.size.iconXS - DS.space.xs
            text: studioModel.problem
            font: DS.font.caption
            color: DS.color.danger
            wrapMode: Text.Wrap
        }
    }

    Loader {
        id: editorLoader
        active: studio.editing !== null
        sourceComponent: WorkTextEditor {
            work: studio.editing
            Component.onCompleted: open()
            onClosed: studio.editing = null
        }
    }
}
