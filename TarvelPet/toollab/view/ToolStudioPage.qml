import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.ToolLab
import TarvelPet.ToolLab.View
import TarvelPet.Ui
import QtQuick.Controls
// The Studio's tool page ("studio/tools"): the local tool service's workbench page once the
// service runs, filling the page (it offers its own way back). Until then, a StudioBar "Make a
// useful component" whose back leads to the landing page, above either a progress line in the
// middle or the service's launch failure with "Restart". Every decision is the ToolStudioModel's.
Item {
    id: toolPage
    objectName: "toolStudioPage"

    // Handed in by the Studio page: the route's tool, placed instance and draft.
    property string pieceId
    property string instanceId
    property string draftId
    property ToolStudioModel store: ToolStudioModel {
        pieceId: toolPage.pieceId
        instanceId: toolPage.instanceId
        draftId: toolPage.draftId
    }

    // On screen: the service is asked for the workbench (told once the Studio page has handed the
    // route in, so the first load is the right one). Out of sight, its workspace closes and the
    // workbench page rests, hidden and frozen, with whatever was typed into it; it wakes with the
    // page.
    PageLife.onAppeared: toolPage.store.appear()
    PageLife.onDisappeared: toolPage.store.disappear()
    Component.onDestruction: toolPage.store.disappear()

    StudioBar {
        id: bar
        objectName: "toolStudioBar"
        visible: toolPage.store.state !== "workbench"
        width: parent.width
        title: qsTr("Make a useful component")
        onBack: toolPage.store.goHome()
    }

    Loader {
        id: workbench
        objectName: "toolStudioWorkbench"
        anchors.fill: parent
        active: toolPage.store.state === "workbench" && toolPage.store.workbenchUrl.toString() !== ""
        sourceComponent: ToolWebView {
            role: ToolWebBridge.Workbench
            address: toolPage.store.workbenchUrl
            visible: !toolPage.store.resting
            resting: toolPage.store.resting
        }
    }

    Item {
        objectName: "toolStudioWaiting"
        visible: toolPage.store.state !== "workbench"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Column {
            objectName: "toolStudioStarting"
            visible: toolPage.store.state === "starting"
            anchors.centerIn: parent
            spacing: DS.space.md

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
                width: 28
                height: 28
            }
            Text {
                textFormat: Text.PlainText
                objectName: "toolStudioStartingLabel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Starting the local workbench…")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: DS.font.body
                color: DS.color.textSecondary
            }
        }

        Column {
            objectName: "toolStudioFailed"
            visible: toolPage.store.state === "failed"
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * DS.space.xl4, 420)
            spacing: DS.space.sm

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: DS.space.sm
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize: Qt.size(16, 16)
                    source: "image://icon/triangle-alert?size=16&color=" + encodeURIComponent(DS.color.warning.toString())
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "toolStudioFailedTitle"
                    text: qsTr("Tool service is not running")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    font: DS.font.headline
                    color: DS.color.text
                }
            }
            Text {
                objectName: "toolStudioProblem"
                width: parent.width
                text: toolPage.store.problem
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: DS.font.body
                color: DS.color.textSecondary
            }
            Item { width: 1; height: DS.space.sm }
            DSButton {
                objectName: "toolStudioRestart"
                anchors.horizontalCenter: parent.horizontalCenter
                ControlSize.size: ControlSize.Large
                kind: DSButton.Primary
                text: qsTr("Restart")
                onClicked: toolPage.store.restart()
            }
        }
    }
}
