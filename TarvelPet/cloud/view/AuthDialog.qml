// The sign-in dialog over a page or a sheet: the app's sheet (DSSheet) holding an AuthPanel for
// the gate's current prompt, on the dimmed backdrop. Open while the gate holds a prompt; a click on
// the backdrop, the panel's close button or Escape cancel the gate, a verified code finishes it.
// Being the app's sheet, it keeps the keyboard: Tab goes round the panel's controls and never
// reaches the page or the sheet behind, and Return does the field's or the focused button's job,
// else presses the panel's main button. It stands above every other sheet of the window, so one
// dialog in the main window serves its pages and the sheets over them. Each new prompt gets a new
// panel (address step, mode Sign In, empty fields). The panel enters fading in from 0.96 of its
// size and leaves fading out to 0.98, over the DS spring, at once under Reduce Motion. Hosts pass
// their own gate and store only in tests.
import QtQuick
import TarvelPet.Cloud
import TarvelPet.Cloud.View
import TarvelPet.Ui
import QtQuick.Templates as T
DSSheet {
    id: dialog
    objectName: "authSheet"

    property AuthGate gate: AuthGate
    property CloudAccount account: null
    readonly property bool shown: dialog.gate.prompting
    // The prompt the panel shows; kept while the dialog leaves.
    property var shownPrompt: undefined
    readonly property int springDuration: DS.motion.reduced ? 0 : 220
    // The panel of the prompt shown (null before the first prompt).
    readonly property Item panel: panelLoader.item

    // Over every other sheet and dialog of the window.
    z: 10
    width: Math.min(480, (parent ? parent.width : 528) - 48)
    color: DS.color.surface
    title: dialog.panel ? dialog.panel.model.headline : ""
    panelName: "authFrame"
    scrimName: "authBackdrop"
    // A click on the dimmed backdrop cancels, as Escape and the close button do.
    closePolicy: T.Popup.CloseOnPressOutside
    defaultButton: dialog.panel ? dialog.panel.primaryButton : null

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

    function follow() {
        if (dialog.gate.prompting) {
            dialog.takePrompt()
            dialog.open()
        } else {
            dialog.close()
        }
    }

    // A prompt already waiting when the dialog is made opens once the dialog stands in a window:
    // a pop-up cannot open before.
    Component.onCompleted: Qt.callLater(dialog.follow)
    Connections {
        target: dialog.parent
        function onWindowChanged() { dialog.follow() }
    }
    Connections {
        target: dialog.gate
        function onPromptChanged() { dialog.follow() }
    }
    // However it goes (Escape, the backdrop, the close button), the gate forgets what it kept; a
    // finished gate has no prompt left to cancel.
    onAboutToHide: if (dialog.gate.prompting) dialog.gate.cancel()
    onClosed: if (!dialog.gate.prompting) panelLoader.active = false

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: dialog.springDuration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: dialog.springDuration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; to: 0; duration: dialog.springDuration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; to: 0.98; duration: dialog.springDuration; easing.type: Easing.OutCubic }
    }

    contentItem: Item {
        objectName: "authDialog"
        implicitWidth: 480
        implicitHeight: panelLoader.implicitHeight

        Loader {
            id: panelLoader
            objectName: "authPanelLoader"
            width: parent.width
            active: false
            sourceComponent: AuthPanel {
                account: dialog.account
                title: dialog.shownPrompt ? dialog.shownPrompt.title : ""
                message: dialog.shownPrompt ? dialog.shownPrompt.message : ""
                badge: dialog.shownPrompt ? dialog.shownPrompt.badge : ""
                dismissible: true
                framed: false
                cancelKey: false
                onDismissRequested: dialog.close()
                onSucceeded: dialog.gate.finish()
            }
        }
    }
}
