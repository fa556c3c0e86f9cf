// The bar that shows one note (Note.h) at the top of a window: a check in the success colour for
// a confirmation, a warning triangle in the danger colour for a problem, then the sentence, which
// wraps when it is wider than `maximumWidth`. The host lays it over its content at the top edge and
// sets `shown` to bring it in or take it away: it fades and moves in from the top edge over
// DS.motion.quick, or appears and goes at once under Reduce Motion. It has no timer and no close
// control; the host decides how long a note stays. A host that clears its note as it takes the bar
// away still sees the last sentence leave: the bar keeps drawing the last note that had a text.
import QtQuick
import TarvelPet.Base
import TarvelPet.Ui
Item {
    id: bar

    property note note
    property bool shown: true
    // What the bar draws: the last note with a text, kept while the bar leaves.
    property note held
    onNoteChanged: {
        if (bar.note.text.length > 0)
            bar.held = bar.note
    }
    Component.onCompleted: {
        if (bar.note.text.length > 0)
            bar.held = bar.note
    }
    // The widest the bar may be; the host's width by default.
    property real maximumWidth: parent ? parent.width : implicitWidth

    readonly property string iconName: bar.held.isProblem ? "triangle-alert" : "circle-check"
    readonly property color iconColor: bar.held.isProblem ? DS.color.danger : DS.color.success

    implicitWidth: body.width
    implicitHeight: body.height + DS.space.md
    visible: shown || opacity > 0
    opacity: shown ? 1 : 0
    transform: Translate {
        objectName: "noteShift"
        y: bar.shown ? 0 : -bar.height
        Behavior on y {
            NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
        }
    }

    Behavior on opacity {
        NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
    }

    TextMetrics {
        id: natural
        font: DS.font.body
        text: bar.held.text
    }

    DSShadow {
        anchors.fill: body
        anchors.margins: -extent
        cornerRadius: body.radius
        layers: DS.shadow.md
    }

    Rectangle {
        id: body
        objectName: "noteBody"
        y: DS.space.md
        readonly property real textRoom: bar.maximumWidth - 2 * DS.space.md - DS.size.iconSM - DS.space.sm
        width: 2 * DS.space.md + DS.size.iconSM + DS.space.sm + sentence.width
        height: Math.max(DS.size.controlLG, sentence.height + 2 * DS.space.sm)
        radius: DS.radius.lg
        color: DS.color.surfaceRaised
        border.width: DS.size.hairline
        border.color: DS.color.border

        Image {
            objectName: "noteIcon"
            x: DS.space.md
            anchors.verticalCenter: parent.verticalCenter
            width: DS.size.iconSM
            height: DS.size.iconSM
            sourceSize.width: DS.size.iconSM
            sourceSize.height: DS.size.iconSM
            source: "image://icon/" + bar.iconName + "?color=" + encodeURIComponent(bar.iconColor.toString())
                    + "&size=" + DS.size.iconSM
        }

        Text {
            id: sentence
            textFormat: Text.PlainText
            objectName: "noteText"
            x: DS.space.md + DS.size.iconSM + DS.space.sm
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(Math.ceil(natural.advanceWidth), body.textRoom))
            text: bar.held.text
            font: DS.font.body
            color: DS.color.text
            wrapMode: Text.Wrap
            // Read out as the sentence it shows, while the bar is there.
            Accessible.role: Accessible.StaticText
            Accessible.name: sentence.text
        }
    }
}
