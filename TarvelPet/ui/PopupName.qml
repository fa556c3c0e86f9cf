import QtQuick
import QtQuick.Templates as T

// Names a pop-up for screen readers: `PopupName { popup: sheet; name: sheet.title }` inside (or
// beside) any Popup, Dialog or Drawer. A pop-up stands in the accessibility tree as its own pop-up
// item (a dialog), which Qt Quick leaves unnamed even when the pop-up has a title; the name goes on
// that item, the parent of the pop-up's content item, and follows `name` while the pop-up lives.
Binding {
    id: naming

    required property T.Popup popup
    required property string name

    target: naming.popup && naming.popup.contentItem ? naming.popup.contentItem.parent : null
    property: "Accessible.name"
    value: naming.name
}
