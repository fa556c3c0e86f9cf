// The picture of a market work, framed by the caller: its published preview fitted inside the
// frame 12 in from every side; when it has none or it cannot be loaded, the piece itself as it is
// installed on this computer (`folder`, its live figure 12 in from every side), else the kind's
// icon ("wrench" for a tool, else its category's sign).
import QtQuick
import TarvelPet.Life
import TarvelPet.Market.View
import TarvelPet.Ui
Item {
    id: art
    property var work
    // The work's package installed here, "" when it is not.
    property string folder: ""

    WorkArtModel {
        id: model
        source: art.work
    }

    readonly property rect place: model.fitted(picture.imageSize, Qt.size(art.width, art.height))
    readonly property bool showsPicture: picture.phase === RemoteImage.Success && art.place.width > 0
    readonly property bool showsInstalled: !art.showsPicture && art.folder !== ""
                                           && (model.url.toString() === "" || picture.phase === RemoteImage.Failure)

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

    Loader {
        objectName: "workArtInstalled"
        anchors.fill: parent
        anchors.margins: 12
        active: art.showsInstalled
        sourceComponent: LiveThumb {
            folder: art.folder
            grounded: false
        }
    }

    MarketIcon {
        objectName: "workArtIcon"
        anchors.centerIn: parent
        name: model.fallbackIcon
        size: Math.min(32, Math.max(12, Math.min(art.width, art.height) - 8))
        color: DS.color.textTertiary
        visible: !art.showsPicture && !art.showsInstalled
        opacity: model.url.toString() !== "" && picture.phase === RemoteImage.Empty ? 0.4 : 1
    }
}
