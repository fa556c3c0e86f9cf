// The sheet of a starter piece: live, its kind, the official badge and its first pack, where it
// came from, and putting it on the Tarvel or taking it off.
import QtQuick
import TarvelPet.Base
import TarvelPet.Life
import TarvelPet.Market.View
import TarvelPet.Ui
MarketSheet {
    id: sheet

    property alias packageId: sheetModel.packageId
    property NoteQueue notes: null
    property alias model: sheetModel

    identity: "starter-" + sheetModel.packageId
    title: sheetModel.name
    innerOpen: sheetModel.activeSheet !== ""

    StarterDetailModel {
        id: sheetModel
        notes: sheet.notes
    }

    Row {
        width: parent.width
        spacing: DS.space.lg
        Rectangle {
            width: 96; height: 80; radius: 16; color: DS.color.card; clip: true
            LiveThumb { anchors.fill: parent; folder: sheetModel.folder; grounded: false }
        }
        Column {
            spacing: DS.space.sm
            Rectangle {
                objectName: "officialBadge"
                width: badgeRow.implicitWidth + 16
                height: badgeRow.implicitHeight + 6
                radius: 6
                color: DS.color.surface
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 4
                    MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: "badge-check"; size: 14; color: DS.color.accent }
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: qsTr("Official"); font: DS.font.bodyMedium; color: DS.color.text; Accessible.role: Accessible.StaticText; Accessible.name: text }
                    MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron-right"; size: 14; color: DS.color.textTertiary }
                }
                MouseArea { anchors.fill: parent; onClicked: sheetModel.openOfficialProfile() }
            }
            SeriesChip {
                visible: sheetModel.firstSeries !== undefined
                seriesName: sheetModel.firstSeries !== undefined ? sheetModel.firstSeries.name : ""
                onClicked: sheetModel.openFirstSeries()
            }
            Text { textFormat: Text.PlainText; text: sheetModel.blurb; font: DS.font.caption; color: DS.color.textTertiary; wrapMode: Text.Wrap; width: sheet.width - 200; Accessible.role: Accessible.StaticText; Accessible.name: text }
            HereLabel { visible: sheetModel.placed; text: qsTr("It's on the Tarvel") }
            IconButton {
                visible: !sheetModel.placed
                kind: DSButton.Primary
                iconName: "plus"
                text: qsTr("Put it on the Tarvel")
                onClicked: sheetModel.putOnLedge()
            }
        }
    }

    Disclosure {
        width: parent.width
        title: qsTr("Where it came from")
        detail: qsTr("It ships with TarvelPet, so it is already on this computer and needs no download.")
    }

    Rectangle { visible: sheetModel.placed; width: parent.width; height: DS.size.hairline; color: DS.color.separator }
    IconButton {
        visible: sheetModel.placed
        kind: DSButton.Secondary
        iconName: "arrow-up"
        text: qsTr("Take it off the Tarvel")
        onClicked: sheetModel.takeOffLedge()
    }

    Loader {
        visible: false
        active: sheetModel.activeSheet === "official-profile"
        sourceComponent: CreatorProfileSheet {
            authorName: qsTr("Official")
            isOfficial: true
            notes: sheet.notes
            Component.onCompleted: open()
            onClosed: sheetModel.closeInner()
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
        }
    }
}
