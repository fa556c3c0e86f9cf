import QtQuick
import TarvelPet.Ui
// Return and Enter for a screen's main action. The key belongs to the screen the helper is put in
// (or `keyScreen`) while that screen shows: a hidden ancestor, such as a page of the main window that
// is not the current one, turns it off. It also yields to whatever has the keyboard focus and
// takes Return itself (a text field does its own job, a focused button is pressed) and to focus
// outside the screen (a sign-in prompt over it). Disable it as the action's button is disabled.
// It takes no place in the row or column it is put in. Its own names are unlike a page's ids (no
// `screen`), so that a page's handler here reads the page's own `screen`, not the helper's.
//
//   DSReturnKey { enabled: go.enabled; onActivated: screen.store.start() }
Item {
    id: keys
    visible: false

    // The screen the key belongs to.
    property Item keyScreen: parent
    // Whether Return runs the action now (read by tests).
    readonly property bool armed: keys.enabled && keys.keyScreen !== null && keys.keyScreen.visible
                                  && ReturnKeys.leftToScreen(keys.keyScreen, keys.Window.activeFocusItem)

    signal activated()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: keys.armed
        onActivated: keys.activated()
    }
}
