import QtQuick
import TarvelPet.ToolLab
import TarvelPet.Ui
// A tool page of the local tool service (ToolWebPage.qml) with its bridge to the app. Qt WebEngine
// loads with the first such view: the page is made once the bridge has readied the engine, so
// nothing of the engine is in the app before a view opens.
//
// A placed tool's screen sets `screen` (normalised, top-left origin): the view then takes the
// pointer only there, and the rest falls through to what lies below (an empty rectangle: no
// point at all). Pages that are not a tool's screen leave it undefined and take every point.
Item {
    id: root

    property alias role: toolBridge.role
    property alias address: toolBridge.url
    property var screen: undefined
    // Rounded corners of what holds the view: the page is cut to them (see ToolWebBridge.h).
    property alias cornerRadius: toolBridge.cornerRadius
    // Drawn mirrored (a flipped tool): the page turns itself by its style, and the view stays
    // upright, so the engine gets the pointer as the view sees it.
    property bool mirrored: false
    readonly property bool limitsPointer: root.screen !== undefined && root.screen !== null
    readonly property ToolWebBridge bridge: toolBridge
    readonly property ToolWebActivity activity: toolActivity
    // The WebEngineView, once made.
    readonly property Item page: pageLoader.item
    // Kept while out of sight, doing nothing: hide the view and set this, and the page freezes
    // (see ToolWebPage.qml).
    property bool resting: false

    // Qt Quick asks an item that clips its children whether it contains a point before it asks
    // its children: the page's own items are then reached only inside the screen.
    clip: root.limitsPointer
    containmentMask: root.limitsPointer ? screenMask : null

    ToolWebBridge {
        id: toolBridge
        // The appearance of the side the view stands in (the ledge's views take the desktop's).
        dark: DS.dark
        pressArea: root
    }

    ToolScreenMask {
        id: screenMask
        item: root
        screen: root.limitsPointer ? root.screen : Qt.rect(0, 0, 0, 0)
        mirrored: root.mirrored
    }

    function turnPage() {
        if (root.page && !root.page.loading)
            root.page.runJavaScript("document.documentElement.style.transform = '"
                                    + (root.mirrored ? "scaleX(-1)" : "") + "'")
    }
    onMirroredChanged: turnPage()
    Connections {
        target: root.page
        function onLoadingChanged() { root.turnPage() }
    }

    ToolWebActivity {
        id: toolActivity
        item: root
        bridge: toolBridge
    }

    Binding {
        target: pageLoader.item
        property: "resting"
        value: root.resting
        when: pageLoader.item !== null
    }

    Loader {
        id: pageLoader
        anchors.fill: parent
        Component.onCompleted: {
            if (toolBridge.engineReady)
                setSource(Qt.resolvedUrl("ToolWebPage.qml"), {bridge: toolBridge})
        }
    }
}
