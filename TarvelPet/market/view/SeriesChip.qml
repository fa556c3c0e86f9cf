// "Part of “<pack>”" between the layers and chevron icons, in the accent colour on a subtle capsule;
// a click opens the pack.
import QtQuick
import TarvelPet.Market.View
import TarvelPet.Ui
Rectangle {
    id: chip
    property string seriesName
    signal clicked()

    width: chipRow.implicitWidth + 16
    height: chipRow.implicitHeight + 4
    radius: height / 2
    color: DS.color.accentSoft
    Accessible.role: Accessible.Button
    Accessible.name: chipText.text
    Accessible.onPressAction: chip.clicked()

    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 4
        MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: "layers"; size: 14; color: DS.color.accent }
        Text {
            id: chipText
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Part of “%1”").arg(Formats.isolated(chip.seriesName))
            font: DS.font.footnote
            color: DS.color.accent
        }
        MarketIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron-right"; size: 14; color: DS.color.accent }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
