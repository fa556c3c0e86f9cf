pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Pets.View
import TarvelPet.Ui
// A rounded bar of equal-width buttons under a card, each a small icon above a short title. The
// page hands it the entries ({ title, symbol } maps; titles differ) and runs them on `triggered`.
// A button's whole share of the bar is clickable; the pointer resting on one tints its label and
// lays a faint highlight behind it. Dividers stand between the buttons, short of the edges.
Item {
    id: row
    objectName: "cardActions"

    property var actions: []

    signal triggered(int index, string title)

    readonly property real dividerWidth: 0.5
    readonly property real cellWidth: row.actions.length > 0
        ? (row.width - row.dividerWidth * (row.actions.length - 1)) / row.actions.length : 0

    implicitHeight: 50
    height: 50

    DSShadow {
        anchors.fill: bar
        anchors.margins: -extent
        cornerRadius: bar.radius
        layers: DS.shadow.sm
    }
    Rectangle {
        id: bar
        objectName: "cardActionsBar"
        anchors.fill: parent
        radius: 16
        color: DS.color.surfaceRaised
        border.width: 0.5
        border.color: DS.color.border
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: row.actions
            delegate: Row {
                id: entry
                required property var modelData
                required property int index
                height: row.height
                Rectangle {
                    objectName: "cardActionDivider"
                    visible: entry.index > 0
                    width: visible ? row.dividerWidth : 0
                    y: 8
                    height: row.height - 16
                    color: DS.color.separator
                }
                Item {
                    id: cell
                    objectName: "cardAction_" + entry.modelData.title
                    width: row.cellWidth
                    height: row.height
                    readonly property bool hovering: hover.hovered
                    readonly property color labelColor: cell.hovering ? DS.color.accent
                                                                      : Qt.rgba(DS.color.text.r, DS.color.text.g, DS.color.text.b, 0.8)
                    activeFocusOnTab: true
                    Keys.onReturnPressed: row.triggered(entry.index, entry.modelData.title)
                    Keys.onEnterPressed: row.triggered(entry.index, entry.modelData.title)
                    Keys.onSpacePressed: row.triggered(entry.index, entry.modelData.title)
                    Accessible.role: Accessible.Button
                    Accessible.name: entry.modelData.title
                    Accessible.focusable: true
                    Accessible.onPressAction: row.triggered(entry.index, entry.modelData.title)

                    Rectangle {
                        objectName: "cardActionHighlight"
                        anchors.fill: parent
                        anchors.margins: 4
                        radius: 12
                        DSFocusRing { cornerRadius: 12; shown: cell.activeFocus }
                        color: cell.hovering ? Qt.rgba(DS.color.text.r, DS.color.text.g, DS.color.text.b, 0.05) : "transparent"
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 14
                            height: 16
                            fillMode: Image.PreserveAspectFit
                            sourceSize.width: 14
                            sourceSize.height: 14
                            source: "image://icon/" + entry.modelData.symbol + "?size=14&color="
                                    + encodeURIComponent(cell.labelColor.toString())
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: entry.modelData.title
                            font: DS.font.captionMedium
                            color: cell.labelColor
                        }
                    }
                    HoverHandler { id: hover }
                    TapHandler { onTapped: row.triggered(entry.index, entry.modelData.title) }
                }
            }
        }
    }
}
