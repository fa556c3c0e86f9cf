pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.LedgePage
import TarvelPet.Life
import TarvelPet.Ui
import QtQuick.Controls
import QtQuick.Templates as T
import QtQml.Models
// One card of "My things" on the My Tarvel page: the piece's picture on a rounded well (tinted and
// ringed while the piece is on the Tarvel), its name and whether it is on the Tarvel. A click puts
// the piece on the ledge at its remembered size or takes every copy off; the round "More" button
// in the well's corner (or a right-click) opens the menu: Size, "Change it", "Publish" (never for a
// pet) and "Delete…" (only for an installed piece) with its confirmation. OwnedPieceModel does
// the work; the card grid hands the piece id as `modelData` and the width as `cardWidth`.
T.AbstractButton {
    id: card
    objectName: "ownedCard"

    required property var modelData
    property real cardWidth: DS.card.minWidth
    // The delete confirmation is showing.
    property bool deleteRequested: false
    readonly property OwnedPieceModel piece: owned
    readonly property real wellHeight: Math.round(card.cardWidth * 80 / 96)

    // The menu and the confirmation are made when first needed: a page holds many cards.
    property DSMenu menu: null
    property DSDialog confirmation: null
    function openMenu(x: real, y: real) {
        if (!card.menu)
            card.menu = menuComponent.createObject(card)
        card.menu.popup(card, x, y)
    }
    // The same menu under its ⋯ button.
    function openMenuUnder(button) {
        if (!card.menu)
            card.menu = menuComponent.createObject(card)
        card.menu.openUnder(button)
    }
    onDeleteRequestedChanged: {
        if (card.deleteRequested && !card.confirmation)
            card.confirmation = confirmationComponent.createObject(card)
    }

    OwnedPieceModel {
        id: owned
        pieceId: card.modelData ?? ""
    }

    width: card.cardWidth
    implicitWidth: card.cardWidth
    implicitHeight: column.implicitHeight
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    DSToolTip {
        text: owned.toolTip
        visible: card.hovered && !(card.menu && card.menu.visible)
        delay: 700
    }
    Accessible.role: Accessible.Button
    Accessible.name: owned.name
    Accessible.description: owned.statusText
    Accessible.onPressAction: if (card.enabled) card.clicked()
    onClicked: owned.toggle()

    Column {
        id: column
        width: card.cardWidth
        spacing: DS.space.sm

        Rectangle {
            id: well
            objectName: "ownedWell"
            width: card.cardWidth
            height: card.wellHeight
            radius: DS.radius.xl
            color: owned.placed ? DS.color.wellPlaced : DS.color.well
            border.width: DS.size.hairline
            border.color: owned.placed ? DS.color.accentBorder
                        : card.hovered ? DS.color.borderStrong : DS.color.separator
            DSFocusRing {
                cornerRadius: well.radius
                shown: card.visualFocus
            }

            // A new version makes a new thumbnail.
            Repeater {
                model: [owned.version]
                delegate: PieceThumbnail {
                    anchors.fill: parent
                    anchors.margins: DS.space.md
                    folder: owned.folder
                }
            }

            T.AbstractButton {
                id: more
                objectName: "ownedMoreButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: DS.space.sm
                width: DS.size.controlMD
                height: DS.size.controlMD
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                ToolTip.text: qsTr("More")
                ToolTip.visible: more.hovered
                ToolTip.delay: 700
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: qsTr("More")
                Accessible.onPressAction: more.clicked()
                background: Rectangle {
                    radius: width / 2
                    color: DS.color.surfaceRaised
                    border.width: DS.size.hairline
                    border.color: DS.color.border
                    DSFocusRing {
                        cornerRadius: parent.radius
                        shown: more.visualFocus
                    }
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        source: "image://icon/ellipsis?size=" + DS.size.iconXS + "&color="
                                + encodeURIComponent(DS.color.textSecondary)
                        sourceSize.width: DS.size.iconXS
                        sourceSize.height: DS.size.iconXS
                    }
                }
                onClicked: card.openMenuUnder(more)
            }
        }

        Column {
            width: card.cardWidth
            leftPadding: DS.space.xxs
            rightPadding: DS.space.xxs
            spacing: DS.space.xxs
            Text {
                textFormat: Text.PlainText
                objectName: "ownedName"
                width: parent.width - 2 * DS.space.xxs
                text: owned.name
                font: DS.font.bodyMedium
                color: DS.color.text
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                objectName: "ownedStatus"
                width: parent.width - 2 * DS.space.xxs
                text: owned.statusText
                font: DS.font.caption
                color: DS.color.textSecondary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => card.openMenu(eventPoint.position.x, eventPoint.position.y)
    }

    Component {
        id: menuComponent
        DSMenu {
            objectName: "ownedMenu"

            // One size of three: radio items, one group.
            DSMenu {
                id: sizes
                objectName: "sizeMenu"
                title: qsTr("Size")
                property ButtonGroup choices: ButtonGroup { exclusive: true }
                Instantiator {
                    model: owned.sizeChoices
                    delegate: DSMenuItem {
                        id: sizeItem
                        required property var modelData
                        objectName: "size_" + modelData.factor
                        text: modelData.title
                        checkable: true
                        checked: modelData.checked
                        ButtonGroup.group: sizes.choices
                        onTriggered: owned.setSize(modelData.factor)
                        indicator: Rectangle {
                            objectName: "radio"
                            x: sizeItem.mirrored ? sizeItem.width - width - DS.space.sm : DS.space.sm
                            y: sizeItem.topPadding + (sizeItem.availableHeight - height) / 2
                            implicitWidth: DS.size.iconXS
                            implicitHeight: DS.size.iconXS
                            radius: width / 2
                            color: DS.color.surface
                            border.width: DS.size.hairline
                            border.color: sizeItem.checked ? DS.color.accentFill : DS.color.fieldBorder
                            Rectangle {
                                objectName: "radioDot"
                                anchors.centerIn: parent
                                width: parent.width / 2
                                height: width
                                radius: width / 2
                                color: DS.color.accentFill
                                visible: sizeItem.checked
                            }
                        }
                    }
                    onObjectAdded: (index, object) => sizes.insertItem(index, object)
                    onObjectRemoved: (index, object) => sizes.removeItem(object)
                }
            }
            DSMenuSeparator {}
            DSMenuItem {
                objectName: "changeItem"
                text: qsTr("Change it")
                enabled: owned.canChange
                onTriggered: owned.change()
            }
            DSMenuItem {
                objectName: "publishItem"
                text: qsTr("Publish")
                visible: owned.showsPublish
                height: visible ? implicitHeight : 0
                enabled: owned.canPublish
                onTriggered: owned.publish()
            }
            DSMenuItem {
                objectName: "deleteItem"
                text: qsTr("Delete…")
                // Out of the menu when refused: not shown, and never reached by the keyboard
                // either (a hidden item still takes the focus as the arrows walk the menu).
                visible: owned.canDelete
                enabled: owned.canDelete
                height: owned.canDelete ? implicitHeight : 0
                destructive: true
                onTriggered: card.deleteRequested = true
            }
        }
    }

    Component {
        id: confirmationComponent
        DSDialog {
            objectName: "deleteDialog"
            titleName: "deleteTitle"
            confirmName: "moveToTrashButton"
            cancelName: "cancelDeleteButton"
            confirmKind: DSButton.Destructive
            confirmText: qsTr("Move to Trash")
            title: qsTr("Delete %1?").arg(Formats.isolated(owned.name))
            message: qsTr("It leaves the Tarvel and this computer. Its package can be recovered from the Trash.")
            shown: card.deleteRequested
            onConfirmed: owned.moveToTrash()
            onDismissed: card.deleteRequested = false
        }
    }
}
