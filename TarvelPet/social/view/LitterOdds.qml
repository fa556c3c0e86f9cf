// The odds of each litter size as bars scaled to the likeliest size (solid for it, translucent for
// the rest), the average size with one digit, and a sentence on chance.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
Rectangle {
    id: odds
    objectName: "litterOdds"
    property var rules: null
    readonly property var columns: odds.rules ? LitterFigures.oddsColumns(odds.rules) : []

    implicitHeight: stack.implicitHeight + 32
    radius: 12
    color: DS.color.surface
    border.width: 1
    border.color: DS.color.border

    Column {
        id: stack
        x: 16; y: 16
        width: odds.width - 32
        spacing: 12
        Item {
            width: parent.width
            height: heading.implicitHeight
            Text {
                id: heading
                textFormat: Text.PlainText
                text: qsTr("How many kittens?")
                font: DS.font.headline
                color: DS.color.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "oddsAverage"
                anchors.right: parent.right
                anchors.baseline: heading.baseline
                text: qsTr("About %1 on average").arg(odds.rules ? LitterFigures.averageText(odds.rules) : "")
                font: DS.font.caption
                color: DS.color.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Row {
            id: bars
            width: parent.width
            spacing: 8
            height: 64 + 40
            Repeater {
                model: odds.columns
                delegate: Item {
                    required property var modelData
                    objectName: "oddsColumn"
                    width: (bars.width - bars.spacing * Math.max(0, odds.columns.length - 1)) / Math.max(1, odds.columns.length)
                    height: bars.height
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.accessibleName
                    Column {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.percent
                            font: DS.font.footnote
                            color: DS.color.textTertiary
                            Accessible.ignored: true
                        }
                        Rectangle {
                            objectName: "oddsBar"
                            width: parent.width
                            height: modelData.barHeight
                            radius: 4
                            color: modelData.solid ? DS.color.accent : DS.color.accentBorder
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.size
                            font: DS.font.captionMedium
                            color: DS.color.text
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: qsTr("The size of each litter is left to chance, with the odds real cats have. Nothing can be paid to change it.")
            wrapMode: Text.Wrap
            font: DS.font.caption
            color: DS.color.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
