pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Life
import TarvelPet.Ui
import TarvelPet.World
import QtQuick.Controls
import QtQuick.Templates as T
// The Studio's card for one of the user's own pieces. Clicking it, the pencil and "Change it" run
// the caller's `edit`; the badge (and the menu's placement item) puts the piece on the Tarvel or
// takes every instance of it off, and tells the caller through `placementToggled` so that it can
// offer to undo it (`model.undoPlacement()`); the context menu also publishes the piece (never a
// pet) and deletes it (only an installed piece, never a starter one) after a confirmation, moving
// its package to the Trash.
//
//   MyPieceCard { pieceId: "me/teapot"; onEdit: studio.openWorkbench(pieceId) }
Item {
    id: root
    objectName: "myPieceCard"

    property alias pieceId: piece.pieceId
    // Set by a CardGrid for its cards.
    property real cardWidth: DS.card.minWidth
    // The delete confirmation is showing.
    property bool deleteRequested: false
    readonly property MyPieceModel model: piece

    // The caller's edit action for the piece.
    signal edit()
    // The badge or the menu put the piece out or away; `sentence` says which.
    signal placementToggled(string sentence)

    function togglePlacement() {
        const sentence = piece.togglePlacement()
        if (sentence !== "")
            root.placementToggled(sentence)
    }

    // The menu and the confirmation are made when first needed: a shelf holds many cards.
    property DSMenu menu: null
    property DSDialog confirmation: null

    // Opens the context menu at a point of the card (the right button does it).
    function openMenu(x, y) {
        if (!root.menu)
            root.menu = menuComponent.createObject(root)
        root.menu.popup(root, x, y)
    }
    onDeleteRequestedChanged: {
        if (root.deleteRequested && !root.confirmation)
            root.confirmation = confirmationComponent.createObject(root)
    }

    width: root.cardWidth
    implicitWidth: root.cardWidth
    implicitHeight: card.implicitHeight

    MyPieceModel {
        id: piece
    }

    ShelfCard {
        id: card
        cardWidth: root.cardWidth
        title: piece.name
        subtitle: piece.subtitle
        cardState: piece.placed ? ShelfCard.Added : ShelfCard.Add
        owned: false
        counts: []
        onClicked: root.edit()

        // A new version makes a new thumbnail.
        Repeater {
            model: [piece.version]
            delegate: PieceThumbnail {
                anchors.fill: parent
                anchors.margins: DS.space.md
                folder: piece.folder
            }
        }
    }

    // The badge in the well's bottom-trailing corner (drawn by the card) puts it out or away.
    T.AbstractButton {
        id: placement
        objectName: "placementButton"
        readonly property string label: piece.placed ? qsTr("Take it off the Tarvel") : qsTr("Put it on the Tarvel")
        x: root.cardWidth - width - DS.space.sm
        y: card.artHeight - height - DS.space.sm
        width: DS.size.controlMD
        height: DS.size.controlMD
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        DSToolTip {
            visible: placement.hovered
            text: placement.label
            delay: 700
        }
        Accessible.role: Accessible.Button
        Accessible.name: placement.label
        Accessible.onPressAction: placement.clicked()
        background: DSFocusRing {
            cornerRadius: width / 2
            shown: placement.visualFocus
        }
        onClicked: root.togglePlacement()
    }

    // The pencil in the well's top-trailing corner.
    T.AbstractButton {
        id: pencil
        objectName: "editButton"
        anchors.top: parent.top
        anchors.right: parent.right
        padding: DS.space.sm
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        ToolTip.text: qsTr("Change it")
        ToolTip.visible: pencil.hovered
        ToolTip.delay: 700
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Change it")
        Accessible.onPressAction: pencil.clicked()
        contentItem: RoundIcon {
            icon: "pencil"
            filled: false
            DSFocusRing {
                cornerRadius: width / 2
                shown: pencil.visualFocus
            }
        }
        onClicked: root.edit()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => root.openMenu(eventPoint.position.x, eventPoint.position.y)
    }

    Component {
        id: menuComponent
        DSMenu {
            objectName: "pieceMenu"

            DSMenuItem {
                objectName: "changeItem"
                text: qsTr("Change it")
                icon.source: "image://icon/sliders-horizontal?size=" + DS.size.iconSM
                             + "&color=" + encodeURIComponent(DS.color.text)
                icon.width: DS.size.iconSM
                icon.height: DS.size.iconSM
                onTriggered: root.edit()
            }
            DSMenuSeparator {}
            DSMenuItem {
                objectName: "placementItem"
                text: piece.placed ? qsTr("Take it off the Tarvel") : qsTr("Put it on the Tarvel")
                onTriggered: root.togglePlacement()
            }
            DSMenuSeparator {}
            DSMenuItem {
                objectName: "publishItem"
                text: qsTr("Publish")
                visible: piece.showsPublish
                height: visible ? implicitHeight : 0
                enabled: piece.canPublish
                onTriggered: piece.publish()
            }
            DSMenuItem {
                objectName: "deleteItem"
                text: qsTr("Delete…")
                // Out of the menu when refused: not shown, and never reached by the keyboard
                // either (a hidden item still takes the focus as the arrows walk the menu).
                visible: piece.canDelete
                enabled: piece.canDelete
                height: piece.canDelete ? implicitHeight : 0
                destructive: true
                onTriggered: root.deleteRequested = true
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
            title: qsTr("Delete %1?").arg(Formats.isolated(piece.name))
            message: qsTr("The piece leaves your Tarvel. Its package can be recovered from the Trash.")
            shown: root.deleteRequested
            onConfirmed: piece.moveToTrash()
            onDismissed: root.deleteRequested = false
        }
    }
}
