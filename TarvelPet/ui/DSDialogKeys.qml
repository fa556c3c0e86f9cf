import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
// Return and Enter in an open dialog, as desktop dialogs take them: the button of the dialog that
// has the keyboard focus is pressed, else the dialog's default button. A dialog that throws
// something away makes its safe answer (Cancel) the default, so that Enter never deletes. Put it
// anywhere inside the dialog (beside its buttons, say); a disabled button is never pressed.
//
//   DSDialogKeys { dialog: confirm; defaultButton: cancelButton }
Item {
    id: keys
    visible: false // takes no place in the row or column it is put in

    property T.Popup dialog
    property Item defaultButton

    // Presses what Return would press now; false when nothing was pressed.
    function press(): bool {
        const focused = keys.Window.activeFocusItem
        const button = focused && typeof focused.clicked === "function" && keys.sameDialog(focused)
            ? focused : keys.defaultButton
        if (!button || !button.enabled || !button.visible)
            return false
        button.clicked()
        return true
    }

    // The popup's own item: the ancestor that lies right on the window's overlay.
    function popupItem(item: Item): Item {
        let p = item
        while (p && p.parent && p.parent !== keys.T.Overlay.overlay)
            p = p.parent
        return p
    }

    function sameDialog(item: Item): bool {
        return keys.popupItem(item) === keys.popupItem(keys)
    }

    Shortcut {
        enabled: keys.dialog !== null && keys.dialog.opened
        sequences: ["Return", "Enter"]
        onActivated: keys.press()
    }
}
