import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// What a pet does on the Tarvel untaught, in three lines under "Everyday & interaction": when
// clicked, at rest, on its own (the workbench works them out from the manifest). No controls. The
// spare height is shared out evenly around the rows.
Rectangle {
    id: card
    objectName: "petBehaviorSummary"

    property string clickText
    property string restText
    property string ownText

    implicitHeight: 328
    radius: 22
    color: DS.color.card
    border.width: 1
    border.color: DS.color.separator

    component BehaviorRow: Row {
        id: row
        property string icon
        property string title
        property string line
        property string lineName
        spacing: 12
        Item {
            width: 28
            height: 28
            Image {
                anchors.centerIn: parent
                source: "image://icon/" + row.icon + "?size=15&color=" + encodeURIComponent(DS.color.accent)
                sourceSize.width: 15
                sourceSize.height: 15
            }
        }
        Column {
            spacing: 2
            Text { textFormat: Text.PlainText; text: row.title; font.pixelSize: 12; color: DS.color.textSecondary }
            Text { textFormat: Text.PlainText; objectName: row.lineName; text: row.line; font.pixelSize: 13; font.weight: Font.Medium; color: DS.color.text }
        }
    }
    component Divider: Item {
        width: parent.width
        height: 17
        Rectangle { y: 8; width: parent.width; height: 1; color: DS.color.separator }
    }

    Column {
        id: head
        x: 16
        y: 16
        width: card.width - 32
        Text { textFormat: Text.PlainText; text: qsTr("Everyday & interaction"); font.pixelSize: 15; font.weight: Font.DemiBold; color: DS.color.text }
        Item { width: 1; height: 4 }
        Text { textFormat: Text.PlainText; text: qsTr("What your pet does on the Tarvel"); font.pixelSize: 12; color: DS.color.textSecondary }
        Item { width: 1; height: 12 }
    }
    Column {
        id: rows
        x: 16
        width: card.width - 32
        // The flexible spaces: four equal gaps around the three rows.
        readonly property real gap: Math.max(0, (card.height - 16 - head.y - head.height - 3 * clickRow.height - 2 * 17) / 4)
        y: head.y + head.height
        Item { width: 1; height: rows.gap }
        BehaviorRow { id: clickRow; icon: "mouse-pointer-click"; title: qsTr("When clicked"); line: card.clickText; lineName: "behaviorClick" }
        Divider {}
        Item { width: 1; height: rows.gap }
        BehaviorRow { icon: "activity"; title: qsTr("At rest"); line: card.restText; lineName: "behaviorRest" }
        Divider {}
        Item { width: 1; height: rows.gap }
        BehaviorRow { icon: "footprints"; title: qsTr("On its own"); line: card.ownText; lineName: "behaviorOwn" }
        Item { width: 1; height: rows.gap }
    }
}
