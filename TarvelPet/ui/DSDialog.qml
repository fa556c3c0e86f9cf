pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
// The app's one dialog, for every question and alert of the main window: a raised panel of
// radius 16 and 24 px padding over a scrim, centred in the window, its title in the headline
// font, an optional plain-text message, whatever the caller puts inside (a name field, a form),
// and a row of buttons at the bottom right: Cancel, then the action. `alert` makes it a
// one-button dialog (the action alone, "OK" unless named) for a problem or a notice.
//
// Shown while `shown` is true, or by open(). Every way of closing it (a button, Escape, the
// caller clearing `shown`) emits `dismissed` once; the action button emits `confirmed` first,
// the optional middle button `alternative` first. Escape closes it like Cancel. Return and Enter
// press the focused button of the dialog, else the default one: Cancel when the action throws
// something away (a destructive action, so that Enter never deletes), else the action. A dialog
// that waits on its caller (a name that may be refused) sets `closesOnConfirm` false and closes
// when the caller clears `shown`. Opened, it puts the keys in its first text field, if it has one;
// closed, it gives the keyboard focus back to what opened it, else to the first control of the
// page that shows (FocusReturn).
//
//   DSDialog { title: qsTr("Delete %1?").arg(name); message: qsTr("…")
//              confirmText: qsTr("Move to Trash"); confirmKind: DSButton.Destructive
//              shown: card.deleteRequested; onConfirmed: piece.moveToTrash()
//              onDismissed: card.deleteRequested = false }
T.Dialog {
    id: dialog

    // The sentence under the title, shown as plain text (it may come from outside).
    property string message
    // A title that names something from outside may stay on one line, cut short at its end, and a
    // message at most this many lines (0: as many as it takes), so that neither pushes the rest
    // of the dialog out of the window.
    property bool titleOnOneLine: false
    property int messageLines: 0
    // Open while true; the caller clears it on `dismissed`.
    property bool shown: false
    // The action button; "OK" when not named, none when empty (the caller's content answers).
    property string confirmText: qsTr("OK")
    property int confirmKind: DSButton.Primary
    property bool confirmEnabled: true
    // An optional second action between Cancel and the main one (empty: none).
    property string alternativeText
    property int alternativeKind: DSButton.Secondary
    property string cancelText: qsTr("Cancel")
    // One button only: the action, no Cancel (an alert).
    property bool alert: false
    // Which button Return presses when none of the dialog's buttons has the focus.
    property bool cancelIsDefault: !dialog.alert && dialog.confirmKind === DSButton.Destructive
    property bool closesOnConfirm: true
    // The object names of the title and the buttons, for the page's tests and tools.
    property string titleName: "dialogTitle"
    property string confirmName: "dialogConfirm"
    property string cancelName: "dialogCancel"
    property string alternativeName: "dialogAlternative"
    // The caller's content below the message.
    default property alias content: extra.data

    // Whether Escape closes the dialog now (read by EscapeKeys and tests).
    readonly property bool escapeArmed: dialog.opened && (dialog.closePolicy & T.Popup.CloseOnEscape) !== 0
    // What opened the dialog (FocusReturn.opener): the keyboard focus goes back to it on closing.
    property Item opener: null

    // The buttons, for callers and tests.
    readonly property alias confirmButton: confirmButton
    readonly property alias cancelButton: cancelButton
    readonly property alias alternativeButton: alternativeButton
    readonly property Item defaultButton: dialog.cancelIsDefault || dialog.confirmText === "" ? cancelButton : confirmButton

    signal confirmed()
    signal alternative()
    signal dismissed()

    objectName: "dsDialog"
    parent: T.Overlay.overlay
    // Centred in the window, and never wider or higher than the window allows.
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(DS.space.xl2, Math.round((parent.height - height) / 2)) : 0
    width: Math.min(DS.size.dialogWidth, (parent ? parent.width : DS.size.dialogWidth) - 2 * DS.space.xl2)
    contentHeight: contentItem.implicitHeight
    implicitHeight: contentHeight + topPadding + bottomPadding
                    + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                    + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0)
    modal: true
    focus: true
    visible: dialog.shown
    closePolicy: T.Popup.CloseOnEscape
    // The title carries the top margin and the buttons' row the bottom one.
    leftPadding: DS.space.xl2
    rightPadding: DS.space.xl2
    topPadding: dialog.title !== "" ? 0 : DS.space.xl2
    bottomPadding: 0
    spacing: DS.space.md
    onAboutToShow: dialog.opener = FocusReturn.opener(dialog.parent)
    // A dialog with a field (a name, a form) opens with the keys in its first one, so that what is
    // typed at once lands there.
    onOpened: {
        const field = FocusReturn.firstField(dialog.contentItem)
        if (field && !field.activeFocus)
            field.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        FocusReturn.giveBack(dialog.opener, dialog.parent)
        dialog.dismissed()
    }

    // The scrim behind a modal dialog dims the whole window.
    T.Overlay.modal: Rectangle {
        objectName: "dialogScrim"
        color: DS.color.scrim
    }

    background: Rectangle {
        objectName: "dialogPanel"
        radius: DS.radius.xl
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border
        // Beneath the panel (a child at a negative z is drawn below its parent).
        DSShadow {
            z: -1
            anchors.fill: parent
            anchors.margins: -extent
            cornerRadius: parent.radius
            layers: DS.shadow.lg
        }
    }

    header: Text {
        objectName: dialog.titleName
        visible: text !== ""
        text: dialog.title
        textFormat: Text.PlainText
        font: DS.font.headline
        color: DS.color.text
        wrapMode: dialog.titleOnOneLine ? Text.NoWrap : Text.Wrap
        elide: dialog.titleOnOneLine ? Text.ElideRight : Text.ElideNone
        topPadding: DS.space.xl2
        leftPadding: DS.space.xl2
        rightPadding: DS.space.xl2
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // The message wraps at the dialog's width; the caller's content follows it.
    contentItem: Column {
        spacing: DS.space.md
        Text {
            objectName: "dialogMessage"
            width: parent.width
            visible: text !== ""
            text: dialog.message
            textFormat: Text.PlainText
            font: DS.font.body
            color: DS.color.textSecondary
            wrapMode: dialog.messageLines > 0 ? Text.WrapAnywhere : Text.Wrap
            maximumLineCount: dialog.messageLines > 0 ? dialog.messageLines : 1000000
            elide: dialog.messageLines > 0 ? Text.ElideRight : Text.ElideNone
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Column {
            id: extra
            width: parent.width
            spacing: DS.space.sm
            visible: children.length > 0
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + DS.space.md + DS.space.xl2
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: DS.space.xl2
            anchors.top: parent.top
            anchors.topMargin: DS.space.md
            spacing: DS.space.sm
            PopupName { popup: dialog; name: dialog.title }
            DSDialogKeys { dialog: dialog; defaultButton: dialog.defaultButton }
            DSButton {
                id: cancelButton
                objectName: dialog.cancelName
                visible: !dialog.alert
                kind: DSButton.Secondary
                text: dialog.cancelText
                onClicked: dialog.close()
            }
            DSButton {
                id: alternativeButton
                objectName: dialog.alternativeName
                visible: dialog.alternativeText !== ""
                kind: dialog.alternativeKind
                text: dialog.alternativeText
                onClicked: {
                    dialog.alternative()
                    dialog.close()
                }
            }
            DSButton {
                id: confirmButton
                objectName: dialog.confirmName
                visible: dialog.confirmText !== ""
                kind: dialog.confirmKind
                text: dialog.confirmText
                enabled: dialog.confirmEnabled
                onClicked: {
                    dialog.confirmed()
                    if (dialog.closesOnConfirm)
                        dialog.close()
                }
            }
        }
    }
}
