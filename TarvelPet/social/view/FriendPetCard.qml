// One of a friend's shared pets: its portrait in a well (round(width × 80 / 96) high), its name,
// species and public code. The round "baby" button (the focus ring round it when Tab reaches it)
// and the "Have a Litter…" entry of its context menu both emit `litter`.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
Item {
    id: card
    objectName: "friendPetCard"
    property var pet: null
    property real cardWidth: 96
    readonly property int wellHeight: LitterFigures.petWellHeight(card.cardWidth)
    signal litter()

    width: card.cardWidth
    implicitWidth: card.cardWidth
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: card.pet ? card.pet.name : ""

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => menu.popup(point.position.x, point.position.y)
    }

    Column {
        id: column
        width: card.cardWidth
        spacing: 8
        DSSpriteTile {
            objectName: "petWell"
            width: card.cardWidth
            height: card.wellHeight
            radius: 16
            border.width: 1
            border.color: hover.hovered ? DS.color.borderStrong : DS.color.separator
            PetPortrait {
                anchors.fill: parent
                anchors.margins: 8
                card: card.pet
                placeholderColor: DS.color.onImage
            }
        }
        Column {
            x: 2
            width: card.cardWidth - 4
            spacing: 2
            Text {
                objectName: "petName"
                width: parent.width
                text: card.pet ? card.pet.name : ""
                textFormat: Text.PlainText
                font: DS.font.bodyMedium
                color: DS.color.text
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "petSpecies"
                width: parent.width
                text: card.pet ? LitterFigures.speciesLine(card.pet.species) : ""
                textFormat: Text.PlainText
                font: DS.font.caption
                color: DS.color.textSecondary
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "petCode"
                width: parent.width
                text: card.pet ? card.pet.code : ""
                textFormat: Text.PlainText
                font: DS.font.mono
                color: DS.color.textTertiary
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    AbstractButton {
        id: litterButton
        objectName: "litterButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 4
        implicitWidth: disc.implicitWidth
        implicitHeight: disc.implicitHeight
        hoverEnabled: true
        contentItem: RoundIcon { id: disc; icon: "baby"; filled: hover.hovered }
        // Tab reaches it and draws the focus ring round the disc.
        background: Item {
            DSFocusRing {
                cornerRadius: height / 2
                shown: litterButton.visualFocus
            }
        }
        ToolTip.visible: litterButton.hovered
        ToolTip.text: qsTr("Have a Litter")
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Have a Litter")
        Accessible.onPressAction: card.litter()
        onClicked: card.litter()
    }

    DSMenu {
        id: menu
        objectName: "petCardMenu"
        DSMenuItem {
            objectName: "haveALitter"
            text: qsTr("Have a Litter…")
            onTriggered: card.litter()
        }
    }
}
