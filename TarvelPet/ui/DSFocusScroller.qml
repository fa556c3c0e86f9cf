// Keeps the keyboard focus in view in a scrolled page: when the focus moves onto an item inside
// `flickable`'s content (Tab, or a screen reader's SetFocus), the content scrolls the least that
// shows the item whole (with a small margin). Place it inside the page beside its Flickable.
import QtQuick
import TarvelPet.Ui
Item {
    id: scroller

    property Flickable flickable
    // Room kept between the item and the edge it is scrolled to.
    property real margin: DS.space.md

    function reveal(item: Item) {
        const f = scroller.flickable
        if (!f || !item)
            return
        for (let p = item.parent; p; p = p.parent) {
            if (p !== f.contentItem)
                continue
            const top = item.mapToItem(f.contentItem, 0, 0).y - scroller.margin
            const bottom = top + item.height + 2 * scroller.margin
            const maxY = Math.max(0, f.contentHeight - f.height)
            if (top < f.contentY)
                f.contentY = Math.max(0, top)
            else if (bottom > f.contentY + f.height)
                f.contentY = Math.min(maxY, bottom - f.height)
            return
        }
    }

    Connections {
        target: scroller.Window.window
        function onActiveFocusItemChanged() {
            scroller.reveal(scroller.Window.window.activeFocusItem)
        }
    }
}
