// One row of a small menu: its text on the raised surface, highlighted under the pointer.
import QtQuick
import TarvelPet

Rectangle {
    id: row
    property string text
    signal clicked()

    width: Math.max(180, rowText.implicitWidth + 2 * DS.space.md)
    height: rowText.implicitHeight + 2 * DS.space.sm
    radius: DS.radius.sm
    color: area.containsMouse ? DS.color.hover : "transparent"
    Accessible.role: Accessible.MenuItem
    Accessible.name: row.text
    Accessible.onPressAction: row.clicked()

    Text {
        id: rowText
        textFormat: Text.PlainText
        x: DS.space.md
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        font: DS.font.body
        color: DS.color.text
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: row.clicked()
    }
}
