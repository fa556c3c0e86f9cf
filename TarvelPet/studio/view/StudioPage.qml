import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
// The Studio page: shows exactly one page for the Studio's route (StudioRouter chooses it) and
// builds it afresh on every change of route, so nothing typed or chosen on a page survives leaving
// it; the new page fades in over 0.16 s (at once under Reduce Motion). The landing page is always
// there; the other pages come from the areas that register them; until one does, its route shows a
// StudioBar whose back leaves for the landing page. It hands the window's `say` on to every page
// that takes one, and asks the Studio's question about a dropped piece that would replace one of
// the user's. It never changes the route itself.
Item {
    id: page
    objectName: "studioPage"

    // Handed in by the main window.
    property var say
    property StudioRouter router: StudioRouter {}

    clip: true

    function show() {
        routed.opacity = DS.motion.reduced ? 1 : 0
        routed.source = ""
        routed.sourceComponent = undefined
        const url = page.router.pageUrl.toString()
        if (url === "")
            routed.sourceComponent = unregistered
        else
            routed.setSource(url)
        if (!DS.motion.reduced)
            fade.restart()
    }

    Loader {
        id: routed
        objectName: "studioRouted"
        anchors.fill: parent
        onLoaded: {
            const shown = routed.item
            if (shown.hasOwnProperty("say"))
                shown.say = Qt.binding(() => page.say)
            if (shown.hasOwnProperty("pieceId"))
                shown.pieceId = page.router.routeId
            if (shown.hasOwnProperty("instanceId"))
                shown.instanceId = page.router.routeInstance
            if (shown.hasOwnProperty("draftId"))
                shown.draftId = page.router.routeDraft
        }
    }

    NumberAnimation {
        id: fade
        objectName: "studioFade"
        target: routed
        property: "opacity"
        from: 0
        to: 1
        duration: 160
        easing.type: Easing.OutQuad
    }

    Component {
        id: unregistered
        Item {
            objectName: "studioUnbuilt"
            StudioBar {
                width: parent.width
                title: qsTr("Studio")
                onBack: page.router.back()
            }
        }
    }

    // A dropped piece that would take the place of one the user has waits for this answer.
    DSDialog {
        objectName: "replaceDroppedDialog"
        confirmKind: DSButton.Destructive
        titleName: "confirmTitle"
        confirmName: "confirmButton"
        cancelName: "cancelConfirm"
        shown: page.router.studio.asksToReplace
        title: page.router.studio.replaceTitle
        message: page.router.studio.replaceMessage
        confirmText: qsTr("Replace")
        onConfirmed: page.router.studio.answerReplace(true)
        onDismissed: page.router.studio.answerReplace(false)
    }

    Connections {
        target: page.router
        function onRouteChanged() { page.show() }
    }
    Component.onCompleted: page.show()
}
