pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Pets
import TarvelPet.Pets.View
import TarvelPet.Ui
import QtQuick.Layouts
// The training camp on the pet's home page: the camp's name and step, where the job stands in big
// type with a line of detail, the three stages (Queued, Learning, Done) and a bar of how far the
// line has moved or the step has come. The page computes `status` (CampStatus::make) from the pet
// forge's job at every redraw; the card keeps nothing. The expected start is told relative to the
// time the card is drawn.
Rectangle {
    id: card
    objectName: "trainingCampCard"

    property campStatus status

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: DS.color.surface
    border.width: 1
    border.color: DS.color.border

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 16

        Row {
            width: parent.width
            spacing: 8
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                sourceSize.width: 16
                sourceSize.height: 16
                source: "image://icon/paw-print?size=16&color=" + encodeURIComponent(DS.color.accent)
            }
            Text {
                id: campName
                textFormat: Text.PlainText
                objectName: "campName"
                anchors.verticalCenter: parent.verticalCenter
                text: card.status.camp
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font: DS.font.subheadline
                color: DS.color.text
                elide: Text.ElideRight
                width: Math.min(implicitWidth, column.width - 24 - stepText.width - 8)
            }
            Item {
                width: Math.max(8, column.width - 24 - campName.width - stepText.width - 16)
                height: 1
            }
            Text {
                id: stepText
                textFormat: Text.PlainText
                objectName: "stepText"
                anchors.verticalCenter: parent.verticalCenter
                text: card.status.stepText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: text.length > 0
                font: DS.font.caption
                color: DS.color.textSecondary
            }
        }

        Column {
            width: parent.width
            spacing: 4
            Text {
                textFormat: Text.PlainText
                objectName: "mainLine"
                text: card.status.mainLine
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.title
                color: DS.color.text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "detailLine"
                width: parent.width
                text: card.status.detailNow()
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.caption
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        // The stages, joined by lines that take the remaining width.
        RowLayout {
            id: track
            objectName: "campTrack"
            width: parent.width
            spacing: 8

            Repeater {
                model: 5 // stage, line, stage, line, stage
                delegate: Item {
                    id: part
                    required property int index
                    readonly property int at: Math.floor(part.index / 2) + (part.index % 2)
                    readonly property bool line: part.index % 2 === 1
                    readonly property bool current: !part.line && card.status.stage === part.at
                    readonly property bool passed: !part.line && card.status.stage > part.at
                    readonly property color tint: part.current ? DS.color.accent
                                                  : part.passed ? DS.color.textSecondary : DS.color.textTertiary
                    objectName: part.line ? "campLine" + part.at : "campStage" + part.at
                    Layout.fillWidth: part.line
                    Layout.preferredWidth: part.line ? 0 : stageRow.implicitWidth + 16
                    Layout.preferredHeight: 24

                    Rectangle {
                        visible: part.line
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: card.status.stage >= part.at ? DS.color.accent : DS.color.border
                    }
                    Rectangle {
                        visible: !part.line
                        anchors.fill: parent
                        // The stage where the job stands is told, as its colour shows it.
                        Accessible.role: Accessible.StaticText
                        Accessible.name: part.current ? qsTr("%1 (where it stands)").arg(stageText.text) : stageText.text
                        radius: height / 2
                        color: part.current ? DS.color.accentSoft : "transparent"
                        Row {
                            id: stageRow
                            anchors.centerIn: parent
                            spacing: 4
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 14
                                height: 14
                                sourceSize.width: 14
                                sourceSize.height: 14
                                source: "image://icon/" + (part.passed ? "circle-check" : ["clock", "activity", "circle-check"][part.at])
                                        + "?size=14&color=" + encodeURIComponent(part.tint)
                            }
                            Text {
                                id: stageText
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: [qsTr("Queued"), qsTr("Learning"), qsTr("Done")][part.at]
                                font: part.current ? DS.font.captionMedium : DS.font.caption
                                color: part.tint
                            }
                        }
                    }
                }
            }
        }

        // The bar: how far, or running while the progress is unknown.
        Item {
            id: bar
            objectName: "campBar"
            width: parent.width
            height: 8
            readonly property var fraction: card.status.bar
            readonly property bool indeterminate: fraction === undefined

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: DS.color.pressed
            }
            Rectangle {
                objectName: "campBarFill"
                visible: !bar.indeterminate
                width: bar.indeterminate ? 0 : bar.width * bar.fraction
                height: parent.height
                radius: height / 2
                color: DS.color.accentFill
            }
            Rectangle {
                id: sweep
                objectName: "campBarSweep"
                visible: bar.indeterminate
                width: bar.width * 0.3
                height: parent.height
                radius: height / 2
                color: DS.color.accentFill
                SequentialAnimation on x {
                    running: bar.indeterminate && card.visible && !DS.motion.reduced
                    loops: Animation.Infinite
                    NumberAnimation { from: 0; to: bar.width - sweep.width; duration: 900; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: bar.width - sweep.width; to: 0; duration: 900; easing.type: Easing.InOutQuad }
                }
            }
        }
    }
}
