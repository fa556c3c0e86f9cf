import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// The teach screen's page for a pet whose species cannot learn moves yet: the pet alive in a
// preview, what it does on the ledge until then, and "I Want It to Move", which reports the wish
// once per showing. "Done", Return and the back button go to the pet's workbench.
FlowPage {
    id: page
    objectName: "movesComingSoon"

    required property TeachModel store
    // (w − 16) × 270 / 698, halves away from zero.
    readonly property real side: Math.round((page.columnWidth - 16) * 270 / 698)

    step: 3
    title: page.store.title
    lead: page.store.lead
    onBack: page.store.later()

    content: Row {
        width: page.columnWidth
        spacing: 16
        BenchPreview {
            objectName: "comingSoonPreview"
            width: page.side
            height: page.side
            folder: page.store.packageFolder
        }
        Column {
            width: page.columnWidth - page.side - 16
            spacing: 12
            Row {
                spacing: 8
                width: parent.width
                Image {
                    source: "image://icon/moon-star?size=16&color=" + encodeURIComponent(DS.color.accent)
                    sourceSize.width: 16
                    sourceSize.height: 16
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 24
                    text: qsTr("Until then it lives on your Tarvel: it sleeps, breathes, and answers when you stroke it.")
                    font.pixelSize: 13
                    color: DS.color.text
                    wrapMode: Text.Wrap
                }
            }
            Row {
                objectName: "comingSoonNoted"
                visible: page.store.asked
                spacing: 8
                width: parent.width
                Image {
                    source: "image://icon/circle-check?size=16&color=" + encodeURIComponent(DS.color.success)
                    sourceSize.width: 16
                    sourceSize.height: 16
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 24
                    text: qsTr("Noted. You'll be among the first to know when its moves open.")
                    font.pixelSize: 13
                    color: DS.color.success
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    actions: [
        DSButton {
            objectName: "comingSoonWish"
            kind: DSButton.Secondary
            text: qsTr("I Want It to Move")
            enabled: !page.store.asked
            onClicked: page.store.askForMoves()
        },
        DSButton {
            objectName: "comingSoonDone"
            text: qsTr("Done")
            onClicked: page.store.later()
        }
    ]

    DSReturnKey {
        objectName: "comingSoonReturn"
        onActivated: page.store.later()
    }
}
