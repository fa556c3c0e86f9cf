// The paw-coin symbol: a white paw print on an accent disc, `size` wide and high, the paw
// round(size × 0.62) wide. Prices put it before their amount (PawAmount); assistive technology
// skips it, as the amount beside it says what it is.
import QtQuick
import TarvelPet.Ui

Item {
    id: coin
    objectName: "pawCoin"

    // The disc's width and height.
    required property real size
    // The paw's size, in whole pixels.
    readonly property int pawSize: Math.round(coin.size * 0.62)

    implicitWidth: coin.size
    implicitHeight: coin.size
    Accessible.ignored: true

    Rectangle {
        objectName: "pawCoinDisc"
        anchors.centerIn: parent
        width: coin.size
        height: coin.size
        radius: width / 2
        color: DS.color.accentFill
    }

    Image {
        objectName: "pawCoinPaw"
        anchors.centerIn: parent
        width: coin.pawSize
        height: coin.pawSize
        sourceSize.width: coin.pawSize
        sourceSize.height: coin.pawSize
        source: coin.pawSize > 0 ? "image://icon/paw-print?color=" + encodeURIComponent(DS.color.onAccent.toString())
                                   + "&size=" + coin.pawSize : ""
    }
}
