pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
// The frame of every sheet of the main window, whoever opens it: a modal panel centred over the
// window with the app dialog's look (radius 16, hairline border, the large shadow) on the scrim,
// and one key handling. Escape closes the sheet (never while `escapeCloses` is false: something in
// the sheet that answers Escape itself, or a step that must finish); Return presses `defaultButton` while the focus is on nothing of the sheet that
// takes Return itself (a field does its own job, a focused button is pressed); Tab stays inside
// the sheet. The window's own shortcuts (Quit, the pages') go through, as they do without a sheet.
// Opened, it puts the keys in its first text field, if it has one. Closed, it gives the keyboard
// focus back to what opened it, else to the first control of the page that shows (FocusReturn).
//
// The caller gives the sheet its size (or lets the content's implicit size decide) and its
// content, as a pop-up's `contentItem`. The content lies inside the border: a band across the
// sheet's top or bottom takes `innerRadius` at its outer corners (SheetHeader's `topRadius`,
// DSSheetStrip's `bottomRadius`), so that no square corner sticks out of the rounded frame.
//
//   DSSheet { id: sheet; title: qsTr("Bring a picture"); width: DS.size.sheetWidth
//             defaultButton: put; onClosed: store.done()
//             contentItem: Column { SheetHeader { topRadius: sheet.innerRadius; … } … } }
T.Popup {
    id: sheet

    // The sheet's title: its name for screen readers (the header shows it).
    property string title
    // The panel's fill: the page background for a form, the surface for a list or a card.
    property color color: DS.color.background
    // The frame's corner radius, the app dialog's; bands inside it round their corners by
    // `innerRadius`, the radius just inside the border.
    readonly property real radius: DS.radius.xl
    readonly property real innerRadius: sheet.radius - sheet.padding
    // What Return presses when the focus leaves the key to the sheet.
    property Item defaultButton: null
    // Escape closes the sheet while true.
    property bool escapeCloses: true
    // The panel's and the scrim's object names, for the sheet's tests and tools.
    property string panelName: "sheetBackground"
    property string scrimName: "sheetScrim"

    // What opened the sheet (FocusReturn.opener): the keyboard focus goes back to it on closing.
    property Item opener: null

    // The keys now (read by tests): whether Escape would close the sheet and Return press its button.
    readonly property bool escapeArmed: escapeKey.enabled
    readonly property bool returnArmed: returnKey.armed

    objectName: "dsSheet"
    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    modal: true
    focus: true
    // The content lies inside the hairline border.
    padding: DS.size.hairline
    // Escape is the sheet's own (below), so that one key handling serves every sheet.
    closePolicy: T.Popup.NoAutoClose

    onAboutToShow: sheet.opener = FocusReturn.opener(sheet.parent)
    onOpened: sheet.keysToField()
    onClosed: FocusReturn.giveBack(sheet.opener, sheet.parent)

    // A sheet with a text field opens with the keys in its first one, so that what is typed at
    // once lands there; a sheet whose step changes under the keys calls it again.
    function keysToField() {
        if (!sheet.opened)
            return
        const field = FocusReturn.firstField(sheet.contentItem)
        if (field)
            field.forceActiveFocus(Qt.TabFocusReason)
    }

    // The scrim behind the sheet dims the whole window, as behind the app's dialog.
    T.Overlay.modal: Rectangle {
        objectName: sheet.scrimName
        color: DS.color.scrim
    }

    background: Rectangle {
        objectName: sheet.panelName
        radius: sheet.radius
        color: sheet.color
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

        PopupName { popup: sheet; name: sheet.title }

        // Shortcuts of the sheet's own items count only while no pop-up lies over the sheet.
        Shortcut {
            id: escapeKey
            sequence: "Escape" // the Cancel key on Linux desktops
            context: Qt.WindowShortcut
            enabled: sheet.opened && sheet.escapeCloses
            onActivated: sheet.close()
        }
        DSReturnKey {
            id: returnKey
            keyScreen: sheet.contentItem
            enabled: sheet.opened && sheet.defaultButton !== null && sheet.defaultButton.visible
                     && sheet.defaultButton.enabled
            onActivated: sheet.defaultButton.clicked()
        }
    }
}
