// A header button of the market: an icon and a title, in the secondary style.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Controls
DSButton {
    id: menuButton
    property string symbol
    property string tip
    kind: DSButton.Secondary
    DSToolTip {
        visible: menuButton.tip.length > 0 && menuButton.hovered
        text: menuButton.tip
        delay: 600
    }
    contentItem: Row {
        spacing: 4
        MarketIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: menuButton.symbol
            size: 14
            color: menuButton.labelColor
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: menuButton.text
            font: DS.font.bodyMedium
            color: menuButton.labelColor
        }
    }
}
