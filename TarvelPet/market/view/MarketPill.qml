// A scope pill: icon, title and an optional count on a capsule; selected, it takes the accent.
// Reached by Tab, it shows the focus ring round its capsule.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Templates as T
T.AbstractButton {
    id: pill
    property string symbol
    property int count: -1
    property bool selected: false

    readonly property color tint: pill.selected ? DS.color.accent : pill.hovered ? DS.color.text : DS.color.textSecondary
    implicitHeight: 32
    implicitWidth: pillRow.implicitWidth + 24
    hoverEnabled: true
    checkable: false
    focusPolicy: Qt.TabFocus
    // Whether the focus ring shows (read by tests).
    readonly property bool focusRingShown: pill.visualFocus
    Accessible.role: Accessible.Button
    Accessible.name: pill.count >= 0 ? pill.text + " " + pill.count : pill.text
    Accessible.selected: pill.selected
    Accessible.onPressAction: pill.clicked()

    background: Rectangle {
        radius: height / 2
        color: pill.selected ? DS.color.accentSoft : pill.hovered ? DS.color.hover : "transparent"
        DSFocusRing {
            cornerRadius: parent.radius
            shown: pill.focusRingShown
        }
    }
    contentItem: Item {
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 4
            MarketIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: pill.symbol
                size: 16
                color: pill.tint
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                font.pixelSize: 13
                font.weight: Font.Medium
                color: pill.tint
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.count >= 0
                text: String(pill.count)
                font.pixelSize: 12
                color: pill.selected ? DS.color.accent : DS.color.textTertiary
            }
        }
    }
}
