pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import TarvelPet

// The Studio's landing page: the header (with a search field once the user has pieces of their
// own), three doors that start something new (a pet from photos, which also takes a dropped file;
// a tool; a picture) and, while the Studio keeps one, the unfinished pet creation with Continue and
// Discard. StudioHomeModel decides and acts on the Studio; the page lays out and reports through
// the `say` the Studio page hands it. It keeps only its view state: the search text and whether
// the discard question shows.
Item {
    id: page
    objectName: "studioHome"

    // Handed in by the Studio page.
    property var say
    property StudioHomeModel store: StudioHomeModel {}
    // The search text of the header's field.
    property alias search: searchField.text
    // A file is being dragged over the pet door.
    readonly property bool dropping: petDrop.containsDrag
    // The question before the unfinished pet creation is discarded is shown.
    property bool discardingPet: false

    DSFocusScroller { flickable: scroller }

    Flickable {
        id: scroller
        objectName: "studioHomeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the page") }

        Column {
            id: content
            width: scroller.width

            PageHeader {
                width: parent.width
                title: qsTr("Studio")
                SearchField {
                    id: searchField
                    objectName: "studioSearch"
                    visible: page.store.showsSearch
                    prompt: qsTr("Search your pieces")
                }
            }

            Column {
                objectName: "studioSections"
                x: DS.space.xl2
                width: parent.width - 2 * DS.space.xl2
                topPadding: DS.space.sm
                bottomPadding: DS.space.xl2
                spacing: DS.space.xl3

                Row {
                    id: doors
                    objectName: "studioDoors"
                    spacing: DS.space.lg
                    readonly property real doorWidth: (width - 2 * spacing) / 3
                    width: parent.width

                    Door {
                        id: petDoor
                        objectName: "petDoor"
                        width: doors.doorWidth
                        artwork: "pet"
                        text: qsTr("Turn a photo into something alive")
                        detail: qsTr("Your cat or dog, as a plush version that naps, wakes and wanders your Dock.")
                        onClicked: page.store.openPetFlow()

                        DropArea {
                            id: petDrop
                            objectName: "petDrop"
                            anchors.fill: parent
                            keys: ["text/uri-list"]
                            onDropped: drop => {
                                if (page.store.acceptDrop(drop.urls, page.say))
                                    drop.accept(Qt.CopyAction)
                            }
                        }
                        // The outline that shows where a file will land.
                        Rectangle {
                            objectName: "dropOutline"
                            anchors.fill: parent
                            radius: 24
                            color: "transparent"
                            border.width: 2
                            border.color: DS.color.accentFill
                            opacity: page.dropping ? 1 : 0
                        }
                    }
                    Door {
                        objectName: "toolDoor"
                        width: doors.doorWidth
                        artwork: "price"
                        text: qsTr("Make something useful")
                        detail: qsTr("A clock, a price, a reminder. Say what you want and it gets built.")
                        badge: qsTr("Preview")
                        onClicked: page.store.openTools()
                    }
                    Door {
                        objectName: "uploadDoor"
                        width: doors.doorWidth
                        artwork: "upload"
                        text: qsTr("Bring a picture")
                        detail: qsTr("A cup, a drawing, a sticker. It is cut out for you and stands on your Tarvel.")
                        // The file picker and the sheet that turns the picture into a piece come next.
                        enabled: false
                    }
                }

                Rectangle {
                    objectName: "creationCard"
                    visible: page.store.showsCreation
                    width: parent.width
                    height: creationRow.implicitHeight + 2 * DS.space.lg
                    radius: DS.radius.lg
                    color: DS.color.surface
                    border.width: DS.size.hairline
                    border.color: DS.color.border

                    Row {
                        id: creationRow
                        x: DS.space.lg
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 2 * DS.space.lg
                        spacing: DS.space.md
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: creationRow.width - continueButton.width - discardButton.width - 2 * creationRow.spacing
                            spacing: DS.space.xs
                            Text {
                                width: parent.width
                                text: qsTr("Your pet creation is saved")
                                font: DS.font.bodyMedium
                                color: DS.color.text
                                elide: Text.ElideRight
                            }
                            Text {
                                width: parent.width
                                text: qsTr("Photos and details are kept on this computer. Continue when ready.")
                                font: DS.font.caption
                                color: DS.color.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                        DSButton {
                            id: continueButton
                            objectName: "continueCreation"
                            anchors.verticalCenter: parent.verticalCenter
                            kind: DSButton.Secondary
                            text: qsTr("Continue")
                            onClicked: page.store.openPetFlow()
                        }
                        DSButton {
                            id: discardButton
                            objectName: "discardCreation"
                            anchors.verticalCenter: parent.verticalCenter
                            kind: DSButton.Ghost
                            text: qsTr("Discard")
                            onClicked: page.discardingPet = true
                        }
                    }
                }
            }
        }
    }

    StudioConfirm {
        objectName: "discardPetDialog"
        shown: page.discardingPet
        title: qsTr("Discard this pet creation?")
        message: qsTr("This removes the saved photos and unfinished creation from this computer. A submitted fal request may still finish in your fal account.")
        confirmText: qsTr("Discard")
        onConfirmed: page.store.discardCreation(page.say)
        onDismissed: page.discardingPet = false
    }
}
