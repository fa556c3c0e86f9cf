pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
// The app's one pop-up menu in the main window: a raised panel of radius 8 with the medium shadow,
// rows of DSMenuItem (DSMenuSeparator between groups), submenus made of DSMenu too. It never
// leaves the window. A menu that belongs to a button opens under it with openUnder(button)
// (placed by DSPlacement: under the button, flipped above or moved left where the window ends,
// the same from the pointer and from the keyboard); a context menu opens at the pointer with
// popup(). Escape closes it; the arrow keys move between its items and open a submenu.
//
//   DSMenu { id: more; DSMenuItem { text: qsTr("Rename…"); onTriggered: … } }
//   DSButton { id: moreButton; onClicked: more.openUnder(moreButton) }
T.Menu {
    id: menu

    // The button the open menu belongs to (none for a context menu at the pointer).
    property Item anchorItem: null

    // Opens the menu under `anchor` (an item of the same window), inside the window. From the
    // keyboard (the button has the focus) the first item is current, so the arrows and Return
    // work at once.
    function openUnder(anchor) {
        // Read before the menu takes the focus.
        const fromKeyboard = anchor ? anchor.activeFocus : false
        menu.anchorItem = anchor
        menu.place()
        menu.open()
        if (fromKeyboard)
            menu.currentIndex = 0
    }

    // Puts the menu under its button for the size it has now; again whenever the size changes
    // while it is open (its rows are laid out when it opens).
    function place() {
        if (!menu.anchorItem)
            return
        const at = DSPlacement.under(menu.anchorItem, menu.width > 0 ? menu.width : menu.implicitWidth,
                                     menu.height > 0 ? menu.height : menu.implicitHeight)
        const local = menu.parent ? menu.parent.mapFromItem(null, at.x, at.y) : at
        menu.x = local.x
        menu.y = local.y
    }
    onWidthChanged: if (menu.visible) menu.place()
    onHeightChanged: if (menu.visible) menu.place()
    // What opened the menu (its button, else FocusReturn.opener): the keyboard focus goes back to it
    // as the menu closes, however it closes, while it still shows (a row may have changed the page)
    // and unless a question or sheet a row opened holds the focus; a question chosen from the menu
    // gives it back there too.
    property Item opener: null
    onAboutToShow: menu.opener = menu.anchorItem ? menu.anchorItem : FocusReturn.opener(menu.parent)
    onClosed: {
        menu.anchorItem = null
        if (menu.opener && menu.opener.visible && menu.opener.enabled)
            FocusReturn.giveBack(menu.opener, menu.parent)
    }
    // Whether Escape closes the menu now (read by EscapeKeys and tests): a submenu over it closes first.
    readonly property bool escapeArmed: menu.opened && (menu.closePolicy & T.Popup.CloseOnEscape) !== 0

    objectName: "dsMenu"
    // As wide as its widest shown row, so that no row's text is cut.
    readonly property real widestRow: {
        let widest = 0
        for (let i = 0; i < menu.count; ++i) {
            const row = menu.itemAt(i)
            if (row && row.visible)
                widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            widestRow + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    // Kept inside the window, clear of its edges.
    margins: DS.space.sm
    padding: DS.space.xs
    overlap: DS.space.xs
    focus: true

    delegate: DSMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > menu.height : false
        clip: true
        currentIndex: menu.currentIndex
        Accessible.ignored: true
    }

    background: Rectangle {
        objectName: "menuPanel"
        implicitWidth: 200
        implicitHeight: DS.size.controlMD
        radius: DS.radius.md
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border
        // Beneath the panel (a child at a negative z is drawn below its parent).
        DSShadow {
            z: -1
            anchors.fill: parent
            anchors.margins: -extent
            cornerRadius: parent.radius
            layers: DS.shadow.md
        }
    }

    T.Overlay.modal: Item {}
    T.Overlay.modeless: Item {}
}
