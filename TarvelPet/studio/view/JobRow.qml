import QtQuick
import TarvelPet.Life
import TarvelPet.Pets
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// One learning pet on the Studio's landing page: its portrait, its name and how far its job has
// come (the training-camp line and a bar while it runs; the failure, or "Not finished last time",
// once it stopped), then the step count or Continue / Try Again, and Stop. The row only emits; the
// landing page acts on the forge.
Item {
    id: row
    objectName: "jobRow"

    // A StudioJobRow.
    property studioJobRow job

    signal open()
    signal recover()
    signal stop()

    implicitHeight: line.implicitHeight + 2 * DS.space.md

    Row {
        id: line
        x: DS.space.md
        y: DS.space.md
        width: row.width - 2 * DS.space.md
        spacing: DS.space.md

        AbstractButton {
            id: openButton
            objectName: "openJob"
            width: line.width - trailing.width - stopButton.width - 2 * line.spacing
            height: Math.max(portrait.height, texts.implicitHeight)
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: row.job.name
            Accessible.onPressAction: row.open()
            onClicked: row.open()
            background: Item {}

            Item {
                id: portrait
                objectName: "jobPortrait"
                width: 34
                height: 34
                anchors.verticalCenter: parent.verticalCenter
                PieceThumbnail {
                    anchors.fill: parent
                    visible: row.job.hasPortrait
                    folder: row.job.portraitFolder
                }
            }
            Column {
                id: texts
                x: portrait.width + DS.space.md
                width: openButton.width - x - DS.space.sm
                anchors.verticalCenter: parent.verticalCenter
                spacing: DS.space.xs
                Text {
                    textFormat: Text.PlainText
                    objectName: "jobName"
                    width: parent.width
                    text: row.job.name
                    font: DS.font.bodyMedium
                    color: DS.color.text
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "jobFailure"
                    visible: row.job.failure !== ""
                    width: parent.width
                    text: row.job.failure
                    font: DS.font.caption
                    color: DS.color.danger
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "jobInterrupted"
                    visible: row.job.failure === "" && row.job.interrupted
                    text: qsTr("Not finished last time")
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
                TrainingCampLine {
                    visible: row.job.running && row.job.hasCamp
                    width: Math.min(parent.width, implicitWidth)
                    status: row.job.camp
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "jobGettingReady"
                    visible: row.job.running && !row.job.hasCamp
                    text: qsTr("Getting ready")
                    font: DS.font.caption
                    color: DS.color.textSecondary
                }
                ProgressBar {
                    objectName: "jobBar"
                    visible: row.job.running
                    width: Math.min(parent.width, 260)
                    from: 0
                    to: row.job.barTotal
                    value: row.job.done
                    background: Rectangle {
                        implicitHeight: 4
                        radius: 2
                        color: DS.color.surfaceSunken
                    }
                    contentItem: Item {
                        implicitHeight: 4
                        Rectangle {
                            objectName: "jobBarFill"
                            width: parent.width * (row.job.barTotal > 0 ? row.job.done / row.job.barTotal : 0)
                            height: parent.height
                            radius: 2
                            color: DS.color.accentFill
                        }
                    }
                }
            }
        }

        Item {
            id: trailing
            width: row.job.running ? counter.implicitWidth : recoverButton.implicitWidth
            height: Math.max(counter.implicitHeight, recoverButton.implicitHeight)
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: counter
                textFormat: Text.PlainText
                objectName: "jobCounter"
                visible: row.job.running
                anchors.verticalCenter: parent.verticalCenter
                text: row.job.counter
                font: DS.font.body
                color: DS.color.textSecondary
            }
            DSButton {
                id: recoverButton
                objectName: "recoverJob"
                weighty: true // its press spends
                visible: !row.job.running
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Secondary
                text: row.job.recoverTitle
                onClicked: row.recover()
            }
        }

        AbstractButton {
            id: stopButton
            objectName: "stopJob"
            width: DS.size.controlMD
            height: DS.size.controlMD
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Stop")
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Stop")
            Accessible.onPressAction: row.stop()
            onClicked: row.stop()
            background: Rectangle {
                radius: DS.radius.md
                color: stopButton.hovered ? DS.color.hover : "transparent"
            }
            contentItem: Image {
                source: "image://icon/x?size=16&color=" + encodeURIComponent(DS.color.textSecondary)
                sourceSize.width: 16
                sourceSize.height: 16
                fillMode: Image.Pad
            }
        }
    }
}
