import QtQuick
import QtWebEngine
import TarvelPet

// A page of the local tool service: transparent, in a profile of its own that keeps nothing,
// without script windows, clipboard, permissions or downloads; its messages reach the app through
// `bridge`.
WebEngineView {
    id: view

    property alias role: toolBridge.role
    property alias address: toolBridge.url
    readonly property ToolWebBridge bridge: toolBridge

    backgroundColor: "transparent"
    webChannel: toolBridge.channel
    profile: WebEngineProfile {
        offTheRecord: true
        onDownloadRequested: download => download.cancel()
    }
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessRemoteUrls: false
    settings.localContentCanAccessFileUrls: false

    ToolWebBridge {
        id: toolBridge
        view: view
        onLoadRequested: address => view.url = address
    }

    onNavigationRequested: request => {
        if (!toolBridge.allowsNavigation(request.url, request.isMainFrame))
            request.reject()
    }
    // A link asking for a new window opens nothing.
    onNewWindowRequested: request => {}
    onFeaturePermissionRequested: (origin, feature) => view.grantFeaturePermission(origin, feature, false)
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
        script.sourceCode = toolBridge.pageScript
        script.injectionPoint = WebEngineScript.DocumentCreation
        script.worldId = WebEngineScript.MainWorld
        script.runsOnSubFrames = false
        view.userScripts.insert(script)
        toolBridge.start()
    }
}
