// The Verification Desk: a queue of handed-in papers on the left ("Waiting" and "Decided"),
// the review detail of the shown paper on the right. Everything shown comes from `desk`
// (ReviewDeskModel); the page keeps no list of its own. While the desk does not allow the
// signed-in account (no administrator), the page shows the header and nothing else.
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
import QtQuick.Controls
Rectangle {
    id: page
    objectName: "reviewDesk"

    // The desk's model; the main window's page hands in one over the shared store.
    property ReviewDeskModel desk
    // The id of the paper the detail shows; a new id makes a fresh detail.
    readonly property string shownId: page.desk ? page.desk.currentId : ""

    color: DS.color.background
    // Leaving the page forgets the tab and the pick: it opens again on "Waiting".
    PageLife.onDisappeared: if (page.desk) page.desk.reset()

    component Icon: Image {
        property string symbol
        property color ink: DS.color.text
        property int size: 16
        width: size
        height: size
        sourceSize.width: size
        sourceSize.height: size
        source: symbol === "" ? "" : "image://icon/" + symbol + "?color=" + encodeURIComponent(ink.toString()) + "&size=" + size
        Accessible.ignored: true
    }

    PageHeader {
        id: header
        width: parent.width
        title: qsTr("Verification Desk")
        SampleTag {}
    }

    Row {
        objectName: "reviewBody"
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: page.desk !== null && page.desk.allowed

        Flickable {
            id: queue
            objectName: "reviewQueue"
            width: 280
            height: parent.height
            contentWidth: width
            contentHeight: queueColumn.height + DS.space.sm + DS.space.xl2
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; Accessible.name: qsTr("Scroll the queue") }

            Column {
                id: queueColumn
                x: DS.space.lg
                y: DS.space.sm
                width: queue.width - 2 * DS.space.lg
                spacing: DS.space.md

                Segmented {
                    objectName: "reviewTabs"
                    width: parent.width
                    // The tabs by the desk's Showing values: 0 waiting, 1 decided.
                    tabs: [0, 1]
                    selection: page.desk ? page.desk.showing : 0
                    // Re-read when the lists change, so the counts follow.
                    title: tab => page.desk ? (page.desk.papers, page.desk.tabLabel(tab)) : ""
                    onActivated: tab => page.desk.showing = tab
                }

                Column {
                    width: parent.width
                    spacing: DS.space.xxs
                    Repeater {
                        model: page.desk ? page.desk.papers : []
                        delegate: ReviewQueueRow {
                            required property var modelData
                            width: parent.width
                            paper: modelData
                            kindTitle: page.desk.kindTitle(modelData.kind)
                            clashes: page.desk.clashes(modelData.id)
                            selected: modelData.id === page.shownId
                            onClicked: page.desk.pick(modelData.id)
                        }
                    }
                }
            }
        }

        Rectangle {
            width: DS.size.hairline
            height: parent.height
            color: DS.color.border
        }

        Item {
            id: detailArea
            width: Math.max(0, parent.width - queue.width - DS.size.hairline)
            height: parent.height

            Loader {
                id: detailLoader
                objectName: "reviewDetailLoader"
                anchors.fill: parent
                active: page.shownId !== ""
                sourceComponent: ReviewDetail {
                    detail: page.desk.detailFor(page.shownId)
                }
            }

            Column {
                objectName: "reviewEmpty"
                anchors.centerIn: parent
                spacing: DS.space.md
                visible: page.shownId === ""
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    symbol: "circle-check"
                    size: 32
                    ink: DS.color.textTertiary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "reviewEmptyText"
                    text: page.desk && page.desk.showing === 1 ? qsTr("Nothing has been decided yet.")
                                                                                   : qsTr("Nothing is waiting.")
                    font: DS.font.body
                    color: DS.color.textSecondary
                }
            }
        }
    }

    // A new paper shown: a fresh detail, so no ticks carry over.
    onShownIdChanged: {
        if (detailLoader.active) {
            detailLoader.active = false
            detailLoader.active = Qt.binding(() => page.shownId !== "")
        }
    }
}
