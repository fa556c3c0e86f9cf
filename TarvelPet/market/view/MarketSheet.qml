// The frame every market sheet shares: a modal popup of a fixed size centred over the window, on
// the window background, with the sheet header (closes on Escape) over a scrolling body, and the
// sign-in dialog laid over it while the gate holds a prompt and no inner sheet is open. Sheets
// name themselves by `identity`; an inner sheet opened over this one sets `innerOpen`, which hands
// Escape and the sign-in dialog to it.
import QtQuick
import TarvelPet.Cloud.View
import TarvelPet.Market
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Templates as T
T.Popup {
    id: sheet

    property string identity
    property string title
    property string closeTitle: qsTr("Close")
    property bool innerOpen: false
    // The scrolling body's content.
    default property alias body: column.data
    // Under the scroll area (a problem line).
    property alias footer: footerHolder.data
    property real bodyPadding: DS.space.xl2

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 760
    height: 600
    modal: true
    focus: true
    padding: 0
    closePolicy: T.Popup.NoAutoClose

    T.Overlay.modal: Rectangle { color: DS.color.scrim }

    PopupName { popup: sheet; name: sheet.title }

    MarketSheetContext { id: context }

    background: Rectangle {
        objectName: "sheetBackground"
        color: DS.color.background
        radius: DS.radius.lg
        border.width: DS.size.hairline
        border.color: DS.color.border
        clip: true
    }

    contentItem: Item {
        objectName: sheet.identity
        clip: true

        // Inside the frame's border, its fill rounded as the frame's top corners are.
        SheetHeader {
            id: header
            x: DS.size.hairline
            y: DS.size.hairline
            width: parent.width - 2 * DS.size.hairline
            topRadius: DS.radius.lg - DS.size.hairline
            title: sheet.title
            closeTitle: sheet.closeTitle
            enabled: !sheet.innerOpen
            onCloseRequested: sheet.close()
        }

        Flickable {
            id: scroller
            objectName: "sheetScroller"
            anchors.top: header.bottom
            anchors.bottom: footerHolder.top
            width: parent.width
            contentWidth: width
            contentHeight: column.implicitHeight + 2 * sheet.bodyPadding
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                x: sheet.bodyPadding
                y: sheet.bodyPadding
                width: scroller.width - 2 * sheet.bodyPadding
                spacing: DS.space.xl
            }
        }

        Column {
            id: footerHolder
            anchors.bottom: parent.bottom
            width: parent.width
        }

        Loader {
            anchors.fill: parent
            z: 10
            active: !sheet.innerOpen && sheet.visible
            sourceComponent: AuthDialog { gate: context.gate; account: context.account }
        }
    }
}
