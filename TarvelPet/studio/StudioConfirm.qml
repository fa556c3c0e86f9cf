pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import TarvelPet

// A question before the Studio throws something away: the caller's title and message, "Cancel"
// and a destructive button named by the caller. Shown while `shown` is true; every way of closing
// it (either button, Escape) emits `dismissed`, and the destructive button emits `confirmed` first.
Dialog {
    id: confirm
    objectName: "studioConfirm"

    property string confirmText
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
        objectName: "confirmTitle"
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
            objectName: "confirmMessage"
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
            DSDialogKeys { dialog: confirm; defaultButton: cancelConfirm }
            DSButton {
                id: cancelConfirm
                objectName: "cancelConfirm"
                kind: DSButton.Secondary
                text: qsTr("Cancel")
                onClicked: confirm.dismissed()
            }
            DSButton {
                objectName: "confirmButton"
                kind: DSButton.Destructive
                text: confirm.confirmText
                onClicked: {
                    confirm.confirmed()
                    confirm.dismissed()
                }
            }
        }
    }
}
