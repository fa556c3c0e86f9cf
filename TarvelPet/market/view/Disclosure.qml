// A title line that opens and closes a paragraph under it: the chevron turns and the detail shows
// with the quick spring (at once under Reduce Motion). Starts closed every time it is made.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Column {
    id: disclosure
    property string title
    property string detail
    property bool open: false

    spacing: DS.space.sm

    Item {
        objectName: "disclosureRow"
        width: disclosure.width
        height: titleRow.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: disclosure.title
        Accessible.selected: disclosure.open
        Accessible.onPressAction: disclosure.open = !disclosure.open
        Row {
            id: titleRow
            spacing: DS.space.sm
            MarketIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: disclosure.open ? "chevron-down" : "chevron-right"
                size: 14
                color: DS.color.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: disclosure.title
                font: DS.font.captionMedium
                color: DS.color.textSecondary
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: disclosure.open = !disclosure.open
        }
    }

    Item {
        width: disclosure.width
        height: disclosure.open ? detailText.implicitHeight : 0
        clip: true
        visible: height > 0
        Behavior on height { NumberAnimation { duration: DS.motion.quick; easing.type: Easing.OutCubic } }
        Text {
            id: detailText
            textFormat: Text.PlainText
            objectName: "disclosureDetail"
            x: 20
            width: parent.width - 20
            text: disclosure.detail
            font: DS.font.caption
            color: DS.color.textTertiary
            wrapMode: Text.Wrap
        }
    }
}
