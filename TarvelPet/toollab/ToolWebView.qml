import QtQuick
import TarvelPet

// A tool page of the local tool service (ToolWebPage.qml) with its bridge to the app. Qt WebEngine
// loads with the first such view: the page is made once the bridge has readied the engine, so
// nothing of the engine is in the app before a view opens.
Item {
    id: root

    property alias role: toolBridge.role
    property alias address: toolBridge.url
    readonly property ToolWebBridge bridge: toolBridge
    // The WebEngineView, once made.
    readonly property Item page: pageLoader.item

    ToolWebBridge {
        id: toolBridge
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
