import QtQuick
import TarvelPet.ToolLab
import QtWebEngine
// A page of the local tool service, in the tool web view (ToolWebEngineView.qml); its messages reach
// the app through `bridge`. Made by ToolWebView once the web engine may start.
ToolWebEngineView {
    id: view

    required property ToolWebBridge bridge

    webChannel: bridge.channel

    // Kept out of sight (the Studio's workbench behind another page, or its window minimised): once
    // hidden the page is frozen, so that none of its scripts, timers or requests run, and it is
    // active again before it shows; what was typed into it stays. (A page that can be seen is never
    // frozen.)
    property bool resting: false
    function rest() {
        const state = view.resting && !view.visible ? WebEngineView.LifecycleState.Frozen
                                                    : WebEngineView.LifecycleState.Active
        if (view.lifecycleState !== state)
            view.lifecycleState = state
    }
    onRestingChanged: view.rest()
    onVisibleChanged: view.rest()

    Connections {
        target: view.bridge
        function onLoadRequested(address) {
            if (view.prepare())
                view.url = address
        }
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

    // The appearance and the corners as the next document is made; a loaded page is told by the
    // bridge itself.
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
        if (!view.prepare())
            return
        view.replaceDocumentScript("toolAppearance", bridge.appearanceScript)
        view.replaceDocumentScript("toolCorners", bridge.cornerScript)
        view.userScripts.insert(view.documentScript("toolLab", bridge.pageScript))
        bridge.view = view
        bridge.start()
    }
}
