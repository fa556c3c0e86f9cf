// The Market page until its listing arrives: an empty state, and the sheet of a work a "work" link
// asked for, over the main window.
import QtQuick
import TarvelPet

Item {
    id: page
    objectName: "marketHostPage"

    property var say
    property NoteQueue notes: null

    MarketHostModel {
        id: host
        notes: page.notes
        Component.onCompleted: {
            loadSeries()
            followLink()
        }
    }

    Nothing {
        anchors.fill: parent
        symbol: "store"
        title: qsTr("Market")
        detail: qsTr("Open a link to a work to see it here.")
    }

    Loader {
        id: sheetLoader
        active: host.hasWork
        sourceComponent: WorkDetailSheet {
            work: host.work
            notes: page.notes
            Component.onCompleted: open()
            onClosed: host.dismiss()
        }
    }
    Connections {
        target: host
        function onWorkChanged() {
            if (host.hasWork && sheetLoader.item && sheetLoader.item.work.id !== host.work.id)
                sheetLoader.item.work = host.work
        }
    }
}
