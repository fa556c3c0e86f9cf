// One icon of the app's set by short name, drawn at `size` in `color`.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Image {
    id: icon
    property string name
    property real size: DS.size.iconXS
    property color color: DS.color.text

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: name === "" ? "" : "image://icon/" + name + "?color=" + encodeURIComponent(icon.color.toString()) + "&size=" + size
}
