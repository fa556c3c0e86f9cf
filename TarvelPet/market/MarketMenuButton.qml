// A header button of the market: an icon and a title, in the secondary style.
import QtQuick
import QtQuick.Controls
import TarvelPet

DSButton {
    id: menuButton
    property string symbol
    property string tip
    kind: DSButton.Secondary
    ToolTip.visible: menuButton.tip.length > 0 && menuButton.hovered
    ToolTip.text: menuButton.tip
    ToolTip.delay: 600
    contentItem: Row {
        spacing: 4
        MarketIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: menuButton.symbol
            size: 14
            color: menuButton.labelColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: menuButton.text
            font: DS.font.bodyMedium
            color: menuButton.labelColor
        }
    }
}
