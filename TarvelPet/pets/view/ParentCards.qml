// A pet's parents side by side as short profiles, equally tall: each card shows the parent's
// picture, whose it is and whether it is verified, its name and summary, its facts, then its
// original photos and papers when the viewer may see them (else the friends-only note), and at
// the bottom "Open Profile", which asks to show that parent in the sheet (`open` with its index).
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Papers
import TarvelPet.Papers.View
import TarvelPet.Pets.View
import TarvelPet.Ui
import QtQuick.Layouts
Row {
    id: cards
    objectName: "parentCards"

    // The parents (`petFile` values) in order.
    property var parents: []
    // Papers and verification marks.
    property PetProfileModel profile

    signal open(int index)

    // Every card is as tall as the one with the most content.
    property real tallest: 0
    function measure() {
        let h = 0
        for (let i = 0; i < cardRepeater.count; ++i) {
            const card = cardRepeater.itemAt(i)
            if (card)
                h = Math.max(h, card.implicitHeight)
        }
        cards.tallest = h
    }

    spacing: 16
    height: cards.tallest

    component Icon: Image {
        property string symbol
        property color ink: DS.color.text
        property int size: 14
        width: size
        height: size
        sourceSize.width: size
        sourceSize.height: size
        source: symbol === "" ? "" : "image://icon/" + symbol + "?color=" + encodeURIComponent(ink.toString()) + "&size=" + size
        Accessible.ignored: true
    }

    component Separator: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: DS.color.separator
    }

    Repeater {
        id: cardRepeater
        model: cards.parents
        onItemAdded: cards.measure()
        onItemRemoved: cards.measure()

        delegate: Rectangle {
            id: card
            objectName: "parentCard"
            required property var modelData
            required property int index
            readonly property var file: modelData
            readonly property var papers: cards.profile ? cards.profile.papersOf(card.file) : []

            width: cardRepeater.count > 0 ? (cards.width - cards.spacing * (cardRepeater.count - 1)) / cardRepeater.count : 0
            height: cards.tallest
            onImplicitHeightChanged: cards.measure()
            implicitHeight: body.implicitHeight + DS.space.md + openButton.height + 32
            radius: 16
            color: DS.color.surface
            border.width: 1
            border.color: DS.color.border
            Accessible.role: Accessible.Grouping
            Accessible.name: card.file.parentLine + ", " + card.file.name

            Column {
                id: body
                x: 16
                y: 16
                width: card.width - 32
                spacing: 12

                Row {
                    width: parent.width
                    spacing: 12
                    Rectangle {
                        width: 80
                        height: 80
                        radius: 12
                        color: DS.color.well
                        StandIn {
                            anchors.fill: parent
                            anchors.margins: 8
                            look: card.file.look
                            coat: card.file.coat
                        }
                    }
                    Column {
                        width: parent.width - 80 - parent.spacing
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        RowLayout {
                            width: parent.width
                            spacing: 8
                            Text {
                                textFormat: Text.PlainText
                                objectName: "parentLine"
                                Layout.fillWidth: true
                                text: card.file.parentLine
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                font: DS.font.captionMedium
                                color: DS.color.accent
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            VerifiedTag { verified: cards.profile ? cards.profile.isVerified(card.file) : false }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "parentName"
                            width: parent.width
                            text: card.file.name
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: DS.color.text
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: card.file.summary !== ""
                            width: parent.width
                            text: card.file.summary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font: DS.font.caption
                            color: DS.color.textSecondary
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                    }
                }
                Separator {}
                FactRows { width: parent.width; facts: card.file.facts; compact: true }
                Separator {}

                Column {
                    objectName: "parentOpenPart"
                    visible: card.file.open
                    width: parent.width
                    spacing: 12
                    Text { textFormat: Text.PlainText; text: qsTr("Original Photos"); Accessible.role: Accessible.Heading; Accessible.name: text; font: DS.font.captionMedium; color: DS.color.textSecondary }
                    QuietLine {
                        visible: card.file.photos.length === 0
                        width: parent.width
                        compact: true
                        text: qsTr("No photos on file.")
                    }
                    PhotoPair {
                        visible: card.file.photos.length > 0
                        width: parent.width
                        photos: card.file.photos
                        cornerRadius: 8
                        spacing: 8
                    }
                    Separator {}
                    Text { textFormat: Text.PlainText; text: qsTr("Papers"); Accessible.role: Accessible.Heading; Accessible.name: text; font: DS.font.captionMedium; color: DS.color.textSecondary }
                    QuietLine {
                        objectName: "parentNoPapers"
                        visible: card.papers.length === 0
                        width: parent.width
                        compact: true
                        text: qsTr("None handed in.")
                    }
                    Column {
                        visible: card.papers.length > 0
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: card.papers
                            delegate: RowLayout {
                                id: paperLine
                                objectName: "parentPaper"
                                required property var modelData
                                width: parent ? parent.width : 0
                                spacing: 8
                                Icon {
                                    symbol: cards.profile ? cards.profile.kindIcon(paperLine.modelData.kind) : ""
                                    ink: DS.color.textSecondary
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: cards.profile ? cards.profile.kindTitle(paperLine.modelData.kind) : ""
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    font: DS.font.caption
                                    color: DS.color.text
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                PaperStatusTag { status: paperLine.modelData.status }
                            }
                        }
                    }
                }
                FriendsOnly {
                    visible: !card.file.open
                    width: parent.width
                    compact: true
                }
            }

            DSButton {
                id: openButton
                objectName: "openParentProfile"
                x: 16
                y: card.height - 16 - height
                width: card.width - 32
                kind: DSButton.Secondary
                text: qsTr("Open Profile")
                contentItem: Item {
                    implicitWidth: openRow.implicitWidth
                    implicitHeight: openRow.implicitHeight
                    Row {
                        id: openRow
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: openButton.text
                            font: DS.font.bodyMedium
                            color: openButton.labelColor
                        }
                        Icon { anchors.verticalCenter: parent.verticalCenter; symbol: "chevron-right"; ink: openButton.labelColor }
                    }
                }
                onClicked: cards.open(card.index)
            }
        }
    }
}
