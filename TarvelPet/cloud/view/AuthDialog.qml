// The sign-in dialog over a page: the dimmed backdrop and, centred on it, an AuthPanel for the
// gate's current prompt. Shown while the gate holds a prompt; a click on the backdrop, the panel's
// close button or Escape cancel the gate, a verified code finishes it. Each new prompt gets a new
// panel (address step, mode Sign In, empty fields). The panel enters fading in from 0.96 of its
// size and leaves fading out to 0.98, over the DS spring, at once under Reduce Motion. Hosts lay
// it over their content (anchors.fill) and pass their own gate and store only in tests.
import QtQuick
import TarvelPet.Cloud
import TarvelPet.Cloud.View
import TarvelPet.Ui
Item {
    id: dialog
    objectName: "authDialog"

    property AuthGate gate: AuthGate
    property CloudAccount account: null
    readonly property bool shown: dialog.gate.prompting
    // The prompt the panel shows; kept while the dialog leaves.
    property var shownPrompt: undefined
    readonly property int springDuration: DS.motion.reduced ? 0 : 220

    visible: dialog.shown || leaving.running
    // Screen readers hear a dialog named by the panel's headline ("Sign In", …).
    Accessible.role: Accessible.Dialog
    Accessible.name: panelLoader.item ? panelLoader.item.model.headline : ""
    z: 1000

    function takePrompt() {
        if (!dialog.gate.prompting)
            return
        const prompt = dialog.gate.prompt
        if (dialog.shownPrompt === undefined || dialog.shownPrompt.id !== prompt.id) {
            dialog.shownPrompt = prompt
            panelLoader.active = false
            panelLoader.active = true
        }
    }

    Component.onCompleted: dialog.takePrompt()
    Connections {
        target: dialog.gate
        function onPromptChanged() {
            if (dialog.gate.prompting) {
                leaving.stop()
                dialog.takePrompt()
                entering.restart()
            } else {
                leaving.restart()
            }
        }
    }

    Rectangle {
        id: backdrop
        objectName: "authBackdrop"
        anchors.fill: parent
        color: DS.color.scrim
        opacity: 1
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: dialog.gate.cancel()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Loader {
        id: panelLoader
        objectName: "authPanelLoader"
        anchors.centerIn: parent
        width: Math.min(480, dialog.width - 48)
        active: false
        sourceComponent: AuthPanel {
            account: dialog.account
            title: dialog.shownPrompt ? dialog.shownPrompt.title : ""
            message: dialog.shownPrompt ? dialog.shownPrompt.message : ""
            badge: dialog.shownPrompt ? dialog.shownPrompt.badge : ""
            dismissible: true
            onDismissRequested: dialog.gate.cancel()
            onSucceeded: dialog.gate.finish()
        }
    }

    ParallelAnimation {
        id: entering
        NumberAnimation { target: panelLoader; property: "opacity"; from: 0; to: 1; duration: dialog.springDuration; easing.type: Easing.OutCubic }
        NumberAnimation { target: panelLoader; property: "scale"; from: 0.96; to: 1; duration: dialog.springDuration; easing.type: Easing.OutCubic }
        NumberAnimation { target: backdrop; property: "opacity"; from: 0; to: 1; duration: dialog.springDuration; easing.type: Easing.OutCubic }
    }
    ParallelAnimation {
        id: leaving
        NumberAnimation { target: panelLoader; property: "opacity"; to: 0; duration: dialog.springDuration; easing.type: Easing.OutCubic }
        NumberAnimation { target: panelLoader; property: "scale"; to: 0.98; duration: dialog.springDuration; easing.type: Easing.OutCubic }
        NumberAnimation { target: backdrop; property: "opacity"; to: 0; duration: dialog.springDuration; easing.type: Easing.OutCubic }
        onFinished: if (!dialog.gate.prompting) panelLoader.active = false
    }
}
