pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// The four-step indicator of the make-a-pet flow, placed in a StudioBar by the flow's pages: a
// marker and a title per step, joined by connectors that light up to the current step. Done steps
// hold a check, the current one its number on the accent tint, later ones their number on the
// quiet fill. FlowStepsModel decides; a screen reader reads the row as one sentence.
Row {
    id: steps
    objectName: "flowSteps"

    property alias current: marks.current
    property alias titles: marks.titles

    Accessible.role: Accessible.StaticText
    Accessible.name: marks.label

    FlowStepsModel { id: marks }

    Repeater {
        model: marks.titles.length
        delegate: Row {
            id: step
            required property int index
            readonly property string marker: marks.markers[step.index]
            Accessible.ignored: true

            Item {
                visible: step.index >= 1
                width: visible ? 44 + 2 * DS.space.sm : 0
                height: 20
                Rectangle {
                    objectName: "connector_" + step.index
                    x: DS.space.sm
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    height: 2
                    radius: 1
                    // Unlit: the line colour (the pressed token holds the same black / white).
                    color: marks.lit[step.index] ? DS.color.accentFill : DS.color.pressed
                    Behavior on color { ColorAnimation { duration: DS.motion.reduced ? 0 : 250; easing.type: Easing.OutQuad } }
                }
            }
            Row {
                spacing: DS.space.sm
                Rectangle {
                    objectName: "marker_" + step.index
                    width: 20
                    height: 20
                    radius: 10
                    color: step.marker === "done" ? DS.color.accentFill
                         : step.marker === "current" ? DS.color.accentSoft : DS.color.surfaceSunken
                    Image {
                        objectName: "check_" + step.index
                        visible: step.marker === "done"
                        anchors.centerIn: parent
                        source: "image://icon/check?size=14&color=white"
                        sourceSize.width: 14
                        sourceSize.height: 14
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "number_" + step.index
                        visible: step.marker !== "done"
                        anchors.centerIn: parent
                        text: String(step.index + 1)
                        font.pixelSize: 11
                        color: step.marker === "current" ? DS.color.accent : DS.color.textSecondary
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: marks.titles[step.index]
                    font.pixelSize: 12
                    font.weight: step.marker === "current" ? Font.Medium : Font.Normal
                    color: step.marker === "current" ? DS.color.text : DS.color.textSecondary
                }
            }
        }
    }
}
