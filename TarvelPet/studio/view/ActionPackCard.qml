import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// One of a pet's action packs on its workbench: the pack's icon, whether it is learned (or being
// learned), its title and detail, and the actions that fit: play the sample or the learned move,
// teach it, or learn it again from the "More" menu. The card decides nothing: the workbench sets
// its flags and handles `play`, `teach` and `relearn`.
Rectangle {
    id: card
    objectName: "actionPackCard_" + card.packId

    property string packId
    // The card's text: the pack's title and detail resolved for the user's languages, its icon.
    property string title
    property string detail
    property string symbol
    property bool selected: false
    property bool learned: false
    property bool training: false
    property bool busy: false
    property bool canPreview: false
    // Teach and Learn Again are offered (never for a pet that may not learn here).
    property bool canLearn: true

    signal play()
    signal teach()
    signal relearn()

    implicitHeight: Math.max(174, body.fixedHeight + 14 + 32)
    radius: 16
    color: card.selected ? DS.color.accentSoft : card.learned ? DS.color.card : DS.color.well
    border.width: 1
    border.color: card.selected ? DS.color.accentBorder : DS.color.separator

    Column {
        id: body
        x: 16
        y: 16
        width: card.width - 32

        Item {
            width: parent.width
            height: 40 + 12
            Rectangle {
                objectName: "packIconTile"
                width: 40
                height: 40
                radius: 12
                color: card.learned ? DS.color.accentSoft : DS.color.well
                Image {
                    anchors.centerIn: parent
                    source: "image://icon/" + (card.symbol || "sparkles") + "?size=18&color="
                            + encodeURIComponent(card.learned ? DS.color.accent : DS.color.textSecondary)
                    sourceSize.width: 18
                    sourceSize.height: 18
                }
            }
            BusyIndicator {
                objectName: "packTraining"
                anchors.right: parent.right
                visible: card.training
                running: visible && !DS.motion.reduced
                width: 16
                height: 16
            }
            Row {
                objectName: "packStatus"
                anchors.right: parent.right
                visible: !card.training
                spacing: 4
                Image {
                    source: "image://icon/" + (card.learned ? "circle-check" : "lock") + "?size=16&color="
                            + encodeURIComponent(card.learned ? DS.color.success : DS.color.textSecondary)
                    sourceSize.width: 16
                    sourceSize.height: 16
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "packStatusText"
                    text: card.learned ? qsTr("Learned") : qsTr("Not learned yet")
                    font.pixelSize: 12
                    color: card.learned ? DS.color.success : DS.color.textSecondary
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: card.title
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: DS.color.text
            elide: Text.ElideRight
        }
        Item { width: 1; height: card.detail !== "" ? 4 : 0 }
        Text {
            textFormat: Text.PlainText
            objectName: "packDetail"
            visible: card.detail !== ""
            width: parent.width
            text: card.detail
            font.pixelSize: 12
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { width: 1; height: Math.max(14, card.height - 32 - body.fixedHeight) }
        Item {
            width: parent.width
            height: Math.max(playButton.implicitHeight, 24)
            DSButton {
                id: playButton
                objectName: "packPlay_" + card.packId
                visible: card.canPreview
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Secondary
                text: card.learned ? qsTr("Play move") : qsTr("Play sample")
                onClicked: card.play()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "packNoSample"
                visible: !card.canPreview
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Sample not ready")
                font.pixelSize: 12
                color: DS.color.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                objectName: "packLearning"
                Accessible.name: text
                visible: card.training
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Learning")
                font.pixelSize: 12
                color: DS.color.textSecondary
            }
            AbstractButton {
                id: more
                objectName: "packMore_" + card.packId
                visible: !card.training && card.learned && card.canLearn
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: qsTr("More")
                Accessible.onPressAction: menu.openUnder(more)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("More")
                onClicked: menu.openUnder(more)
                contentItem: Image {
                    source: "image://icon/ellipsis?size=16&color=" + encodeURIComponent(DS.color.textSecondary)
                    sourceSize.width: 16
                    sourceSize.height: 16
                    fillMode: Image.Pad
                }
                DSMenu {
                    id: menu
                    DSMenuItem {
                        objectName: "packLearnAgain_" + card.packId
                        text: qsTr("Learn Again")
                        enabled: !card.busy
                        onTriggered: card.relearn()
                    }
                }
            }
            DSButton {
                objectName: "packTeach_" + card.packId
                weighty: true // its press spends
                visible: !card.training && !card.learned && card.canLearn
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Teach")
                enabled: !card.busy
                onClicked: card.teach()
            }
        }
        // Everything but the flexible space, which takes what is left of the card's height.
        readonly property real fixedHeight: 52 + 20 + (card.detail !== "" ? 4 + 34 : 0) + 28
    }
}
