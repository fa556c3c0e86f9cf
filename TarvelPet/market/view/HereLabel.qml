// "It's on the Tarvel" / "It's in My Tarvel" with the circle-check icon, in the secondary colour.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Row {
    id: label
    property string text
    spacing: DS.space.xs
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text
    MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: "circle-check"; color: DS.color.textSecondary }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        font: DS.font.caption
        color: DS.color.textSecondary
    }
}
