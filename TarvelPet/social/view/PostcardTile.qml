import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
import QtQuick.Controls
// One postcard: its picture (three wide to two high, the well colour while it loads or when it
// cannot), rounded with a hairline border, and below it the caption, the date and the share
// button. `card` is a map of KeepsakesModel.postcards; `share` is called with the screen point
// under the share button.
Column {
    id: tile
    objectName: "postcardTile"

    property var card: ({})
    property var share: null
    spacing: 8

    Item {
        objectName: "postcardPicture"
        width: tile.width
        height: Math.round(tile.width / 1.5)
        Rectangle {
            anchors.fill: parent
            color: DS.color.well
        }
        RemoteImage {
            id: picture
            anchors.fill: parent
            url: tile.card.picture ?? ""
            visible: phase === RemoteImage.Success
        }
        // Rounds the corners: a frame in the sheet's colour with the rounded outline as its inner edge.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -6
            radius: 12 + 6
            color: "transparent"
            border.width: 6
            border.color: DS.color.surface
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: DS.size.hairline
            border.color: DS.color.separator
        }
    }

    Row {
        width: tile.width
        spacing: 8
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: tile.width - shareButton.width - 8
            spacing: 2
            Text {
                objectName: "postcardCaption"
                width: parent.width
                text: tile.card.caption ?? ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font: DS.font.bodyMedium
                color: DS.color.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                text: tile.card.date ?? ""
                font: DS.font.caption
                color: DS.color.textTertiary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        DSButton {
            id: shareButton
            objectName: "postcardShare"
            anchors.verticalCenter: parent.verticalCenter
            kind: DSButton.Ghost
            Accessible.name: qsTr("Share")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Share")
            contentItem: Image {
                sourceSize: Qt.size(14, 14)
                fillMode: Image.Pad
                source: "image://icon/share?size=14&color=" + encodeURIComponent(DS.color.text.toString())
            }
            onClicked: {
                if (typeof tile.share === "function")
                    tile.share(shareButton.mapToGlobal(0, shareButton.height))
            }
        }
    }
}
