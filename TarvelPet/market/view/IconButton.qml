// A DSButton whose label starts with an icon of the app's set.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
DSButton {
    id: button
    property string iconName

    contentItem: Row {
        spacing: DS.space.xs
        MarketIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.iconName
            visible: button.iconName !== ""
            color: button.labelColor
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: DS.font.bodyMedium
            color: button.labelColor
        }
    }
}
