import QtQuick
import TarvelPet.ToolLab
import TarvelPet.Ui
import QtQuick.Controls
// The settings panel of a placed local tool (see ToolSettingsPanel.h): the tool's settings page
// once the tool service runs, else the service's problem as plain text, else a progress line.
// The web view is made only for the page, so nothing of the web engine loads before.
Rectangle {
    id: panel
    objectName: "toolSettingsPanel"

    required property ToolSettingsModel model
    // Set while no compositor blends the pop-up (see PopupShape): the translucent rim is then
    // drawn as the opaque colour it has over the panel, not as its premultiplied, near-black one.
    property bool opaqueEdges: false

    width: 340
    height: 480
    color: DS.color.background
    border.width: DS.size.hairline
    border.color: panel.opaqueEdges ? Qt.tint(panel.color, DS.color.border) : DS.color.border
    radius: DS.radius.lg
    clip: true

    // Without a compositor the window is cut to the panel's outline, and a pixel the outline keeps
    // shows its colour over black: the antialiased corners, only partly covered by the panel, would
    // show darker than the rim. Under the panel lies the rim's own colour then, so they show it.
    Rectangle {
        objectName: "toolSettingsBackdrop"
        z: -1
        anchors.fill: parent
        visible: panel.opaqueEdges
        color: panel.border.color
    }

    Loader {
        objectName: "toolSettingsPage"
        anchors.fill: parent
        anchors.margins: DS.size.hairline
        active: panel.model.kind === ToolSettingsModel.Page
        sourceComponent: Component {
            ToolWebView {
                role: ToolWebBridge.Panel
                address: panel.model.page
                // The page lies inside the rim, so its corners are the rim's inner ones.
                cornerRadius: panel.radius - panel.border.width
            }
        }
    }

    Text {
        objectName: "toolSettingsProblem"
        visible: panel.model.kind === ToolSettingsModel.Problem
        anchors.fill: parent
        anchors.margins: DS.space.md
        text: panel.model.problem
        // The service's sentence is shown as it stands, never as markup.
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: DS.color.text
        font: DS.font.body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Column {
        objectName: "toolSettingsLoading"
        visible: panel.model.kind === ToolSettingsModel.Loading
        anchors.centerIn: parent
        spacing: DS.space.sm

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
            // The stock indicator draws in the palette's dark colour: the text's, in both appearances.
            palette.dark: DS.color.textSecondary
            width: 24
            height: 24
        }
        Text {
            textFormat: Text.PlainText
            objectName: "toolSettingsLoadingText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Loading settings…")
            color: DS.color.textSecondary
            font: DS.font.body
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Component.onCompleted: panel.model.start()
}
