import QtQuick
import TarvelPet.Pets
import TarvelPet.Ui
// The training camp in one line, for the Studio's list of jobs: the phase's icon, the status word
// ("Queued · Up next", "Learning · 42%", "Done") and the title of the step it is about. The list
// computes `status` (CampStatus::make) when it draws.
Row {
    id: line
    objectName: "trainingCampLine"

    property campStatus status

    readonly property color tint: line.status.stage === 1 ? DS.color.accent : DS.color.textSecondary

    spacing: 4
    // Read as one line: "Learning · 42% · Hop".
    Accessible.role: Accessible.StaticText
    Accessible.name: line.status.title.length > 0 ? line.status.lineWord + " · " + line.status.title : line.status.lineWord

    Image {
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        sourceSize.width: 14
        sourceSize.height: 14
        source: "image://icon/" + ["clock", "activity", "circle-check"][line.status.stage] + "?size=14&color="
                + encodeURIComponent(line.tint)
    }
    Text {
        textFormat: Text.PlainText
        objectName: "lineWord"
        anchors.verticalCenter: parent.verticalCenter
        text: line.status.lineWord
        font: DS.font.captionMedium
        color: line.tint
    }
    Text {
        textFormat: Text.PlainText
        objectName: "lineTitle"
        anchors.verticalCenter: parent.verticalCenter
        visible: line.status.title.length > 0
        text: "· " + line.status.title
        font: DS.font.caption
        color: DS.color.textSecondary
        elide: Text.ElideRight
    }
}
