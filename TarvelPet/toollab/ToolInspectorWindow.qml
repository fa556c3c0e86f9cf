import QtQuick
import TarvelPet.ToolLab
import QtQuick.Window
import QtWebEngine
// The window of a ToolScreenInspector: shown beyond every screen and never seen (transparent, fully see-through),
// frameless, taking no clicks and no focus; its page renders at the size the service asked for,
// in a profile of its own that keeps nothing, with no windows, clipboard, permissions, dialogs or
// downloads. The page reaches only the inspector's endpoint.
Window {
    id: panel

    required property ToolScreenInspector inspector
    required property url address
    property alias view: web

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowTransparentForInput | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowStaysOnBottomHint
    color: "transparent"
    opacity: 0

    WebEngineView {
        id: web
        anchors.fill: parent
        backgroundColor: "transparent"
        webChannel: panel.inspector.channel
        profile: WebEngineProfile {
            offTheRecord: true
            onDownloadRequested: download => download.cancel()
        }
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.showScrollBars: false

        onNavigationRequested: request => {
            if (!panel.inspector.allowsNavigation(request.url, request.isMainFrame))
                request.reject()
        }
        onNewWindowRequested: request => {}
        onFeaturePermissionRequested: (origin, feature) => web.grantFeaturePermission(origin, feature, false)
        onJavaScriptDialogRequested: request => {
            request.accepted = true
            request.dialogReject()
        }
        onFileDialogRequested: request => {
            request.accepted = true
            request.dialogReject()
        }

        Component.onCompleted: {
            const script = WebEngine.script()
            script.name = "toolLab"
            script.sourceCode = panel.inspector.pageScript
            script.injectionPoint = WebEngineScript.DocumentCreation
            script.worldId = WebEngineScript.MainWorld
            script.runsOnSubFrames = false
            web.userScripts.insert(script)
            web.url = panel.address
        }
    }
}
