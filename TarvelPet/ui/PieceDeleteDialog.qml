pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import TarvelPet

// The confirmation before a piece's package goes to the Trash: "Delete <name>?", the caller's
// message, "Cancel" and "Move to Trash". Shown while `shown` is true; every way of closing it
// (either button, Escape) emits `dismissed`, and "Move to Trash" emits `confirmed` first. The
// Studio's and the My Tarvel page's piece cards both use it.
//
//   PieceDeleteDialog { pieceName: piece.name; message: qsTr("…"); shown: card.deleteRequested
//                       onConfirmed: piece.moveToTrash(); onDismissed: card.deleteRequested = false }
Dialog {
    id: confirm
    objectName: "deleteDialog"

    property string pieceName
    property string message
    property bool shown: false

    signal confirmed()
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: DS.size.popoverWidth
    modal: true
    visible: confirm.shown
    closePolicy: Popup.CloseOnEscape
    title: qsTr("Delete %1?").arg(Formats.isolated(confirm.pieceName))
    padding: DS.space.lg
    contentHeight: contentItem.implicitHeight
    onClosed: confirm.dismissed()
    PopupName { popup: confirm; name: confirm.title }

    background: Rectangle {
        radius: DS.radius.xl
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border
    }
    header: Text {
        textFormat: Text.PlainText
        objectName: "deleteTitle"
        text: confirm.title
        font: DS.font.headline
        color: DS.color.text
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
        topPadding: DS.space.lg
        leftPadding: DS.space.lg
        rightPadding: DS.space.lg
    }
    // The message wraps at the dialog's width (held in an item, so the width never follows it).
    contentItem: Item {
        implicitHeight: childrenRect.height
        Text {
            textFormat: Text.PlainText
            objectName: "deleteMessage"
            width: parent.width
            text: confirm.message
            font: DS.font.body
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    footer: Item {
        implicitHeight: buttons.implicitHeight + DS.space.lg
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: DS.space.lg
            spacing: DS.space.sm
            DSDialogKeys { dialog: confirm; defaultButton: cancelDelete }
            DSButton {
                id: cancelDelete
                objectName: "cancelDeleteButton"
                kind: DSButton.Secondary
                text: qsTr("Cancel")
                onClicked: confirm.dismissed()
            }
            DSButton {
                objectName: "moveToTrashButton"
                kind: DSButton.Destructive
                text: qsTr("Move to Trash")
                onClicked: {
                    confirm.confirmed()
                    confirm.dismissed()
                }
            }
        }
    }
}
