// The small "Sample data" tag beside invented people and pets: a capsule in the accent's soft
// colours, as the "Owned" tag of piece cards.
import QtQuick
import TarvelPet.Ui

Rectangle {
    id: tag
    objectName: "sampleTag"

    implicitWidth: sampleText.implicitWidth + 2 * DS.space.sm
    implicitHeight: DS.size.controlXS
    radius: height / 2
    color: DS.color.accentSoft
    border.width: DS.size.hairline
    border.color: DS.color.accentBorder
    Accessible.role: Accessible.StaticText
    Accessible.name: sampleText.text

    Text {
        id: sampleText
        textFormat: Text.PlainText
        objectName: "sampleTagText"
        anchors.centerIn: parent
        text: qsTr("Sample data")
        font: DS.font.footnote
        color: DS.color.accent
        Accessible.ignored: true
    }
}
