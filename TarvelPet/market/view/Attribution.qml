// The credits of the art the market shows.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Column {
    objectName: "attribution"
    spacing: 4
    topPadding: 4
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: qsTr("Plants, animals and things: drawn for TarvelPet. Materials: ambientCG and Poly Haven (CC0).")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 12
        color: DS.color.textTertiary
        wrapMode: Text.WordWrap
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: qsTr("Starter pieces and sample photos: TarvelPet's own artwork, under the app's licence.")
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 12
        color: DS.color.textTertiary
        wrapMode: Text.WordWrap
    }
}
