// A creator's profile: header card with picture, name, badge, blurb and the friend button; four
// totals; the works and series packs tabs. A work's card closes the sheet and hands the work on; a
// pack shows its sheet in place of the profile, with "Back".
import QtQuick
import TarvelPet.Base
import TarvelPet.Market.View
import TarvelPet.Ui
MarketSheet {
    id: sheet

    property alias authorId: sheetModel.authorId
    property alias authorName: sheetModel.authorName
    property alias isOfficial: sheetModel.isOfficial
    property NoteQueue notes: null
    property string selectedTab: "works"
    property alias model: sheetModel
    signal workPicked(var work)

    identity: sheetModel.authorId === undefined && sheetModel.isOfficial ? "official-profile" : "creator-profile"
    title: sheetModel.authorName
    width: 840
    height: 660
    innerOpen: seriesLoader.active

    CreatorProfileModel {
        id: sheetModel
        onCloseRequested: sheet.close()
        onWorkPicked: work => sheet.workPicked(work)
    }
    onOpened: sheetModel.appeared()

    Rectangle {
        objectName: "creatorHeaderCard"
        width: parent.width
        height: headerRow.implicitHeight + 32
        radius: 12
        color: DS.color.card
        Row {
            id: headerRow
            x: 16
            y: 16
            spacing: DS.space.md
            Avatar {
                name: sheetModel.authorName
                url: sheetModel.avatar !== undefined ? sheetModel.avatar : ""
                size: 48
            }
            Column {
                width: sheet.width - 2 * sheet.bodyPadding - 32 - 48 - 2 * DS.space.md - friendHolder.width
                spacing: DS.space.xs
                Row {
                    spacing: DS.space.sm
                    Text { textFormat: Text.PlainText; text: sheetModel.authorName; font: DS.font.headline; color: DS.color.text; Accessible.role: Accessible.Heading; Accessible.name: text }
                    Rectangle {
                        objectName: "creatorBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        width: creatorBadge.implicitWidth + 16
                        height: creatorBadge.implicitHeight + 4
                        radius: height / 2
                        color: sheetModel.isOfficial ? DS.color.accentSoft : DS.color.surfaceSunken
                        Text {
                            id: creatorBadge
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            anchors.centerIn: parent
                            text: sheetModel.isOfficial ? qsTr("Official Creator") : qsTr("Creator")
                            font: DS.font.footnote
                            color: sheetModel.isOfficial ? DS.color.accent : DS.color.textSecondary
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    text: sheetModel.blurb
                    font: DS.font.caption
                    color: DS.color.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Item {
                id: friendHolder
                objectName: "friendButton"
                visible: sheetModel.friendButton !== ""
                width: visible ? Math.max(friendLabel.implicitWidth, sentButton.implicitWidth, acceptButton.implicitWidth,
                                          addButton.implicitWidth) : 0
                height: addButton.implicitHeight
                HereLabel { id: friendLabel; visible: sheetModel.friendButton === "friend"; text: qsTr("Friends") }
                DSButton { id: sentButton; visible: sheetModel.friendButton === "askedByMe"; enabled: false; kind: DSButton.Secondary; text: qsTr("Invitation Sent") }
                DSButton { id: acceptButton; visible: sheetModel.friendButton === "asksMe"; kind: DSButton.Primary; text: qsTr("Accept"); onClicked: sheetModel.accept() }
                IconButton { id: addButton; visible: sheetModel.friendButton === "none"; kind: DSButton.Secondary; iconName: "user-plus"; text: qsTr("Add Friend"); onClicked: sheetModel.addFriend() }
            }
        }
    }

    Row {
        width: parent.width
        spacing: 12
        Repeater {
            model: [
                { title: qsTr("Downloads"), icon: "arrow-down", value: sheetModel.totalDownloads, caption: qsTr("adopted pieces") },
                { title: qsTr("Favorites"), icon: "star", value: sheetModel.totalFavorites, caption: qsTr("times saved") },
                { title: qsTr("Works"), icon: "box", value: sheetModel.works.length, caption: qsTr("published") },
                { title: qsTr("Series"), icon: "folder", value: sheetModel.series.length, caption: qsTr("themed packs") }
            ]
            delegate: Rectangle {
                required property var modelData
                width: (sheet.width - 2 * sheet.bodyPadding - 36) / 4
                height: statColumn.implicitHeight + 24
                radius: 8
                color: DS.color.card
                // Read as one: "Downloads: 12 adopted pieces".
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("%1: %2 %3").arg(modelData.title).arg(modelData.value).arg(modelData.caption)
                Column {
                    id: statColumn
                    x: 12
                    y: 12
                    spacing: 2
                    Row {
                        spacing: 4
                        MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; size: 14; color: DS.color.textSecondary }
                        Text { textFormat: Text.PlainText; text: modelData.title; font: DS.font.caption; color: DS.color.textSecondary }
                    }
                    Text { textFormat: Text.PlainText; text: String(modelData.value); font: DS.font.subheadline; color: DS.color.text }
                    Text { textFormat: Text.PlainText; text: modelData.caption; font: DS.font.footnote; color: DS.color.textTertiary }
                }
            }
        }
    }

    Row {
        spacing: DS.space.sm
        Repeater {
            model: [ { key: "works", title: qsTr("Works"), count: sheetModel.works.length },
                     { key: "series", title: qsTr("Series Packs"), count: sheetModel.series.length } ]
            delegate: Rectangle {
                required property var modelData
                readonly property bool selected: sheet.selectedTab === modelData.key
                objectName: "tab_" + modelData.key
                width: tabRow.implicitWidth + 24
                height: tabRow.implicitHeight + 16
                radius: 8
                color: selected ? DS.color.accentSoft : "transparent"
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: selected
                Row {
                    id: tabRow
                    anchors.centerIn: parent
                    spacing: 4
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: modelData.title; font: DS.font.bodyMedium; color: selected ? DS.color.accent : DS.color.textSecondary }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: countText.implicitWidth + 16
                        height: countText.implicitHeight + 4
                        radius: height / 2
                        color: selected ? Qt.rgba(DS.color.accent.r, DS.color.accent.g, DS.color.accent.b, 0.18) : DS.color.card
                        Text { textFormat: Text.PlainText; id: countText; anchors.centerIn: parent; text: String(modelData.count); font: DS.font.footnote; color: DS.color.text }
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: sheet.selectedTab = modelData.key }
            }
        }
    }

    // The works tab.
    Column {
        width: parent.width
        visible: sheet.selectedTab === "works"
        EmptyBlock {
            objectName: "noWorks"
            width: parent.width
            visible: sheetModel.works.length === 0
            iconName: "box"
            text: qsTr("No individual works found.")
        }
        Flow {
            width: parent.width
            spacing: 12
            Repeater {
                model: sheetModel.works
                delegate: Rectangle {
                    required property var modelData
                    objectName: "creatorWork_" + modelData.id
                    width: 150
                    height: workColumn.implicitHeight + 16
                    radius: 12
                    color: DS.color.card
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    Accessible.onPressAction: sheetModel.pick(modelData)
                    Column {
                        id: workColumn
                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: DS.space.sm
                        Rectangle {
                            width: parent.width
                            height: 120
                            radius: 8
                            color: DS.color.surfaceSunken
                            WorkArt { anchors.fill: parent; work: modelData }
                        }
                        Text { textFormat: Text.PlainText; width: parent.width; text: modelData.name; font: DS.font.captionMedium; color: DS.color.text; elide: Text.ElideRight }
                        Row {
                            spacing: 4
                            MarketIcon { name: "arrow-down"; size: 12; color: DS.color.textTertiary }
                            Text { textFormat: Text.PlainText; text: String(modelData.stats.installs); font: DS.font.footnote; color: DS.color.textTertiary }
                            MarketIcon { visible: modelData.stats.favorites >= 1; name: "star"; size: 12; color: DS.color.textTertiary }
                            Text { textFormat: Text.PlainText; visible: modelData.stats.favorites >= 1; text: String(modelData.stats.favorites); font: DS.font.footnote; color: DS.color.textTertiary }
                        }
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: sheetModel.pick(modelData) }
                }
            }
        }
    }

    // The series tab.
    Column {
        width: parent.width
        spacing: 12
        visible: sheet.selectedTab === "series"
        EmptyBlock {
            objectName: "noSeries"
            width: parent.width
            visible: sheetModel.series.length === 0
            iconName: "folder"
            text: qsTr("No series packs created yet.")
        }
        Repeater {
            model: sheetModel.series
            delegate: Rectangle {
                required property var modelData
                width: parent.width
                height: 72
                radius: 12
                color: DS.color.card
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: DS.space.md
                    SeriesCover { series: modelData }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Row {
                            spacing: DS.space.sm
                            Text { textFormat: Text.PlainText; text: modelData.name; font: DS.font.bodyMedium; color: DS.color.text }
                            Text { textFormat: Text.PlainText; text: qsTr("%n Pieces", "", modelData.workIds.length); font: DS.font.footnote; color: DS.color.accent }
                        }
                        Text { textFormat: Text.PlainText; text: modelData.description; font: DS.font.caption; color: DS.color.textSecondary; maximumLineCount: 2; elide: Text.ElideRight }
                    }
                }
                MarketIcon { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; name: "chevron-right"; size: 14; color: DS.color.textTertiary }
                MouseArea { anchors.fill: parent; onClicked: { seriesLoader.chosen = modelData; seriesLoader.active = true } }
            }
        }
    }

    Loader {
        id: seriesLoader
        visible: false
        active: false
        property var chosen
        sourceComponent: SeriesDetailSheet {
            series: seriesLoader.chosen
            closeTitle: qsTr("Back")
            notes: sheet.notes
            Component.onCompleted: open()
            onClosed: seriesLoader.active = false
            onWorkPicked: work => sheetModel.pick(work)
        }
    }
}
