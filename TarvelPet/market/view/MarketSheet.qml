// The frame every market sheet shares: the app's sheet (DSSheet) of a fixed size, on the window
// background, with the sheet header over a scrolling body. Sheets name themselves by `identity`;
// an inner sheet opened over this one sets `innerOpen`, which hands the keys to it. A sign-in
// prompt raised from the sheet shows in the window's sign-in dialog, a sheet that stands above
// every other and keeps the keys while it shows.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
DSSheet {
    id: sheet

    property string identity
    property string closeTitle: qsTr("Close")
    property bool innerOpen: false
    // The scrolling body's content.
    default property alias body: column.data
    // Under the scroll area (a problem line): the band at the sheet's bottom edge.
    property alias footer: footerHolder.data
    property real bodyPadding: DS.space.xl2

    width: 760
    height: 600
    escapeCloses: !sheet.innerOpen

    contentItem: Item {
        objectName: sheet.identity
        clip: true

        // Its fill rounded as the frame's top corners are.
        SheetHeader {
            id: header
            width: parent.width
            topRadius: sheet.innerRadius
            cancelKey: false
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

    }
}
