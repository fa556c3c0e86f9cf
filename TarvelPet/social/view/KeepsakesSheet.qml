pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Social
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
// Postcards and the guestbook in one sheet of 720 × 664: two tabs, the postcards as a grid of
// two columns of tiles, the guestbook as one card of lines. Opening it asks the social store to
// load both lists; the lists show what the store holds and change as it publishes.
DSSheet {
    id: sheet
    objectName: "keepsakesSheet"

    property CloudSocial social: CloudSocial
    property KeepsakesModel model: KeepsakesModel { social: sheet.social }

    title: qsTr("Postcards & Guestbook")
    width: 720
    height: 664
    color: DS.color.surface
    panelName: "keepsakesBackground"

    onOpened: {
        sheet.model.tab = "postcards"
        sheet.model.open()
    }

    contentItem: Item {
        clip: true

        SheetHeader {
            id: header
            width: parent.width
            topRadius: sheet.innerRadius
            cancelKey: false
            title: sheet.title
            closeTitle: qsTr("Close")
            onCloseRequested: sheet.close()
        }

        Segmented {
            id: tabs
            objectName: "keepsakesTabs"
            x: 24
            y: header.height + 24
            tabs: ["postcards", "guestbook"]
            selection: sheet.model.tab
            title: tab => tab === "guestbook" ? qsTr("Guestbook") : qsTr("Postcards")
            onActivated: tab => sheet.model.tab = tab
        }

        Flickable {
            id: scroller
            objectName: "keepsakesScroller"
            x: 24
            y: tabs.y + tabs.height + 16
            width: parent.width - 48
            height: parent.height - y - 24
            contentWidth: width
            contentHeight: sheet.model.tab === "postcards" ? postcards.height : guestbook.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; Accessible.name: qsTr("Scroll the keepsakes") }

            // Postcards.
            Item {
                id: postcards
                visible: sheet.model.tab === "postcards"
                width: scroller.width
                height: sheet.model.postcards.length === 0 ? noPostcards.implicitHeight : grid.height
                Nothing {
                    id: noPostcards
                    objectName: "noPostcards"
                    visible: sheet.model.postcards.length === 0
                    width: parent.width
                    symbol: "stamp"
                    title: qsTr("No postcards yet")
                    detail: qsTr("When a friend's pet visits, a postcard of the two pets together is kept as it leaves, for both of you.")
                }
                Grid {
                    id: grid
                    objectName: "postcardGrid"
                    visible: sheet.model.postcards.length > 0
                    width: parent.width
                    columns: 2
                    columnSpacing: 16
                    rowSpacing: 20
                    Repeater {
                        model: sheet.model.postcards
                        delegate: PostcardTile {
                            required property var modelData
                            required property int index
                            width: (grid.width - grid.columnSpacing) / 2
                            card: modelData
                            share: at => sheet.model.share(index, at)
                        }
                    }
                }
            }

            // The guestbook.
            Item {
                id: guestbook
                visible: sheet.model.tab === "guestbook"
                width: scroller.width
                height: sheet.model.guests.length === 0 ? noGuests.implicitHeight : card.height
                Nothing {
                    id: noGuests
                    objectName: "noGuests"
                    visible: sheet.model.guests.length === 0
                    width: parent.width
                    symbol: "book-open"
                    title: qsTr("Nobody has visited yet")
                    detail: qsTr("Every pet that stays on your Tarvel signs the guestbook.")
                }
                Rectangle {
                    id: card
                    objectName: "guestbookCard"
                    visible: sheet.model.guests.length > 0
                    width: parent.width
                    height: lines.height
                    radius: 12
                    color: DS.color.surface
                    border.width: DS.size.hairline
                    border.color: DS.color.border
                    Column {
                        id: lines
                        x: 16
                        width: parent.width - 32
                        Repeater {
                            model: sheet.model.guests
                            delegate: Column {
                                id: line
                                objectName: "guestLine"
                                required property var modelData
                                width: lines.width
                                Rectangle {
                                    objectName: "guestSeparator"
                                    visible: line.modelData.separated
                                    width: parent.width
                                    height: 1
                                    color: DS.color.separator
                                }
                                Item {
                                    width: parent.width
                                    height: 40 + 24
                                    Rectangle {
                                        id: portrait
                                        y: 12
                                        width: 40
                                        height: 40
                                        radius: 8
                                        color: DS.color.well
                                        RemoteImage {
                                            anchors.fill: parent
                                            url: line.modelData.portrait
                                            visible: phase === RemoteImage.Success
                                        }
                                        Rectangle {
                                            anchors.fill: parent
                                            anchors.margins: -4
                                            radius: 8 + 4
                                            color: "transparent"
                                            border.width: 4
                                            border.color: DS.color.surface
                                        }
                                    }
                                    Column {
                                        anchors.left: portrait.right
                                        anchors.leftMargin: 12
                                        anchors.right: visits.left
                                        anchors.rightMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 2
                                        Text {
                                            width: parent.width
                                            text: line.modelData.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font: DS.font.bodyMedium
                                            color: DS.color.text
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: text
                                        }
                                        Text {
                                            width: parent.width
                                            text: line.modelData.line
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font: DS.font.caption
                                            color: DS.color.textSecondary
                                            Accessible.role: Accessible.StaticText
                                            Accessible.name: text
                                        }
                                    }
                                    Text {
                                        id: visits
                                        textFormat: Text.PlainText
                                        anchors.right: parent.right
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: line.modelData.visits
                                        font: DS.font.captionMedium
                                        color: DS.color.textSecondary
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
