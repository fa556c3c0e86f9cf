// A menu entry whose label is always drawn as plain text. The style's own entry guesses the format
// from the text, so a name that looks like markup would turn bold, grow links or fetch pictures:
// every menu entry that shows a name or a title from outside is a DSMenuItem.
import QtQuick
import QtQuick.Controls
import TarvelPet

MenuItem {
    id: entry

    contentItem: Text {
        objectName: "menuItemText"
        // Room for the check mark of a checkable entry, on the side the style draws it.
        readonly property real indicatorPadding: entry.checkable && entry.indicator
            ? entry.indicator.width + entry.spacing : 0
        textFormat: Text.PlainText
        leftPadding: entry.mirrored ? 0 : indicatorPadding
        rightPadding: entry.mirrored ? indicatorPadding : 0
        text: entry.text
        font: entry.font
        color: entry.palette.windowText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
