// The picture of a market work, framed by the caller: its published preview fitted inside the
// frame 12 in from every side, or the kind's icon ("wrench" for a tool, else its category's sign) when it
// has none or it cannot be loaded.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Item {
    id: art
    property var work

    WorkArtModel {
        id: model
        source: art.work
    }

    readonly property rect place: model.fitted(picture.imageSize, Qt.size(art.width, art.height))
    readonly property bool showsPicture: picture.phase === RemoteImage.Success && art.place.width > 0

    RemoteImage {
        id: picture
        objectName: "workArtPicture"
        url: model.url
        x: art.place.x
        y: art.place.y
        width: art.place.width
        height: art.place.height
        visible: art.showsPicture
    }

    MarketIcon {
        objectName: "workArtIcon"
        anchors.centerIn: parent
        name: model.fallbackIcon
        size: Math.min(32, Math.max(12, Math.min(art.width, art.height) - 8))
        color: DS.color.textTertiary
        visible: !art.showsPicture
        opacity: model.url.toString() !== "" && picture.phase === RemoteImage.Empty ? 0.4 : 1
    }
}
