import QtQuick
import TarvelPet.ToolLab
import QtWebEngine
// A page of the local tool service: transparent, in a profile of its own that keeps nothing,
// without script windows, clipboard, permissions or downloads; its messages reach the app through
// `bridge`. Made by ToolWebView once the web engine may start.
WebEngineView {
    id: view

    required property ToolWebBridge bridge

    backgroundColor: "transparent"
    webChannel: bridge.channel
    profile: WebEngineProfile {
        offTheRecord: true
        onDownloadRequested: download => download.cancel()
    }
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessRemoteUrls: false
    settings.localContentCanAccessFileUrls: false
    // Tool code may not reach the network around the service: no WebRTC (see frameGuardScript).
    settings.webRTCPublicInterfacesOnly: true

    Connections {
        target: view.bridge
        function onLoadRequested(address) { view.url = address }
    }
    // The workbench says it when tools run without the web engine's sandbox.
    onLoadingChanged: loadRequest => {
        if (loadRequest.status === WebEngineView.LoadSucceededStatus
                && view.bridge.role === ToolWebBridge.Workbench && view.bridge.sandboxNote.length > 0)
            view.runJavaScript("window.toolUnsandboxed?.(" + JSON.stringify(view.bridge.sandboxNote) + ")")
    }

    onNavigationRequested: request => {
        if (!view.bridge.allowsNavigation(request.url, request.isMainFrame))
            request.reject()
    }
    // A link asking for a new window opens nothing.
    onNewWindowRequested: request => {}
    onFeaturePermissionRequested: (origin, feature) => view.grantFeaturePermission(origin, feature, false)
    // The pages' console lines would reach the app's standard error with the page's address,
    // which carries the service's token: they are dropped.
    onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => {}
    onJavaScriptDialogRequested: request => {
        request.accepted = true
        request.dialogReject()
    }
    // A file input of the workbench's own page opens the file dialog while the view is in a
    // window (a tool's frame never does: see frameGuardScript); anything else, or a cancelled
    // dialog, gives the page no files.
    onFileDialogRequested: request => {
        request.accepted = true
        if (!ToolFileChooser.mayChoose(view.bridge.role, view.bridge.url, view.url, view)) {
            request.dialogReject()
            return
        }
        const multiple = request.mode === FileDialogRequest.FileModeOpenMultiple
        ToolFileChooser.choose(view, multiple, files => {
            if (files && files.length > 0)
                request.dialogAccept(files)
            else
                request.dialogReject()
        })
    }

    // The appearance and the corners as the next document is made; a loaded page is told by the
    // bridge itself.
    function documentScript(name, source, everyFrame) {
        const script = WebEngine.script()
        script.name = name
        script.sourceCode = source
        script.injectionPoint = WebEngineScript.DocumentCreation
        script.worldId = WebEngineScript.MainWorld
        script.runsOnSubFrames = everyFrame === true
        return script
    }
    function replaceDocumentScript(name, source) {
        for (const old of view.userScripts.find(name))
            view.userScripts.remove(old)
        if (source)
            view.userScripts.insert(view.documentScript(name, source))
    }
    Connections {
        target: view.bridge
        function onDarkChanged() { view.replaceDocumentScript("toolAppearance", view.bridge.appearanceScript) }
        function onCornerRadiusChanged() { view.replaceDocumentScript("toolCorners", view.bridge.cornerScript) }
    }

    Component.onCompleted: {
        view.replaceDocumentScript("toolAppearance", bridge.appearanceScript)
        view.replaceDocumentScript("toolCorners", bridge.cornerScript)
        view.userScripts.insert(view.documentScript("toolFrameGuard", bridge.frameGuardScript, true))
        view.userScripts.insert(view.documentScript("toolLab", bridge.pageScript))
        bridge.view = view
        bridge.start()
    }
}
