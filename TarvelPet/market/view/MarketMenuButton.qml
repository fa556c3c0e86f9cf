// A header button of the market: an icon and a title, in the secondary style.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
import QtQuick.Controls
DSButton {
    id: menuButton
    property string symbol
    property string tip
    // Every title the button may show; its label keeps the room of the widest, so that nothing
    // beside the button moves when its title changes.
    property var titles: []
    kind: DSButton.Secondary
    Item {
        id: titleRoom
        visible: false
        Repeater {
            model: menuButton.titles
            Text {
                required property string modelData
                textFormat: Text.PlainText
                text: modelData
                font: DS.font.bodyMedium
            }
        }
    }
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
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(title.implicitWidth, titleRoom.childrenRect.width)
            height: title.implicitHeight
            Text {
                id: title
                textFormat: Text.PlainText
                objectName: "menuButtonTitle"
                text: menuButton.text
                font: DS.font.bodyMedium
                color: menuButton.labelColor
            }
        }
    }
}
