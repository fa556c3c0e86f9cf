// The banner at the head of a scope's list: its icon, title and one line about it, and how many
// things the list below holds.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Rectangle {
    id: banner
    property string title
    property string symbol
    property string blurb
    property int count: 0

    implicitHeight: bannerRow.implicitHeight + 40
    radius: 16
    color: DS.color.accentSoft

    Row {
        id: bannerRow
        x: 20
        y: 20
        width: banner.width - 40
        spacing: 16
        MarketIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: banner.symbol
            size: 32
            color: DS.color.accent
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: bannerRow.width - 32 - 16 - 16 - countText.width - 12
            spacing: 2
            Text {
                textFormat: Text.PlainText
                objectName: "kindBannerTitle"
                width: parent.width
                text: banner.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: DS.color.text
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: banner.blurb
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 13
                color: DS.color.textSecondary
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Item { width: 12; height: 1 }
        Text {
            id: countText
            textFormat: Text.PlainText
            objectName: "kindBannerCount"
            anchors.verticalCenter: parent.verticalCenter
            text: String(banner.count)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: DS.color.accent
        }
    }
}
