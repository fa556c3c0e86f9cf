import QtQuick
import TarvelPet.ToolLab
import QtWebEngine
// The one web view that may hold a tool's code: the workbench, a placed tool's screen, its settings
// panel and the inspector are each made of it. Transparent, in a profile of its own that keeps
// nothing, without downloads, permissions or new windows; ToolWebGuard holds it to the rest (the
// frame guard first in every frame, WebRTC on public interfaces only, no script windows, clipboard
// or local files, no file or script dialogs, no console lines). What is made of it calls
// `prepare()` before it loads anything, and loads nothing when that fails.
WebEngineView {
    id: view

    backgroundColor: "transparent"
    profile: WebEngineProfile {
        offTheRecord: true
        onDownloadRequested: download => download.cancel()
    }
    // A link asking for a new window opens nothing.
    onNewWindowRequested: request => {}
    onFeaturePermissionRequested: (origin, feature) => view.grantFeaturePermission(origin, feature, false)

    // A script run as each document of the view is made, in its main world.
    function documentScript(name, source, everyFrame) {
        const script = WebEngine.script()
        script.name = name
        script.sourceCode = source
        script.injectionPoint = WebEngineScript.DocumentCreation
        script.worldId = WebEngineScript.MainWorld
        script.runsOnSubFrames = everyFrame === true
        return script
    }

    property bool _held: false
    // Puts the frame guard in place and has the view held; true once both are done.
    function prepare() {
        if (view._held)
            return true
        if (view.userScripts.find("toolFrameGuard").length === 0)
            view.userScripts.insert(view.documentScript("toolFrameGuard", ToolWebGuard.frameGuardScript, true))
        view._held = ToolWebGuard.hold(view)
        if (!view._held)
            console.warn("A tool web view could not be set up: it stays empty.")
        return view._held
    }
    Component.onCompleted: view.prepare()
}
