// An empty list: an icon over a sentence, centred, in the tertiary colour, 32 above and below.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Item {
    id: block
    property string iconName
    property string text
    height: visible ? column.implicitHeight + 64 : 0
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 12
        MarketIcon { anchors.horizontalCenter: parent.horizontalCenter; name: block.iconName; size: 32; color: DS.color.textTertiary }
        Text { textFormat: Text.PlainText; text: block.text; font: DS.font.caption; color: DS.color.textTertiary }
    }
}
