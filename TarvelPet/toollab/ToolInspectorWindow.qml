import QtQuick
import TarvelPet.ToolLab
import QtQuick.Window
// The window of a ToolScreenInspector: shown beyond every screen and never seen (transparent, fully see-through),
// frameless, taking no clicks and no focus; its page renders at the size the service asked for,
// in the tool web view (ToolWebEngineView.qml), as every page that holds a tool's code. The page
// reaches only the inspector's endpoint.
Window {
    id: panel

    required property ToolScreenInspector inspector
    required property url address
    property alias view: web

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowTransparentForInput | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowStaysOnBottomHint
    color: "transparent"
    opacity: 0

    ToolWebEngineView {
        id: web
        anchors.fill: parent
        webChannel: panel.inspector.channel
        settings.showScrollBars: false

        onNavigationRequested: request => {
            if (!panel.inspector.allowsNavigation(request.url, request.isMainFrame))
                request.reject()
        }

        Component.onCompleted: {
            if (!web.prepare())
                return
            web.userScripts.insert(web.documentScript("toolLab", panel.inspector.pageScript))
            web.url = panel.address
        }
    }
}
