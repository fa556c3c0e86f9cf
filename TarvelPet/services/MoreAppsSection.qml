// The last section of the settings page: the maker's other apps. Hidden while the store lists
// none; otherwise a header ("More Apps" and a Show/Hide link) and, while open, one row per app:
// its icon (a placeholder fill until one is cached), name, tagline in the app's language and an
// "Open" button when a copy is installed, else "Get". Whether a copy is installed is asked each
// time a row is made. Fed by the MoreApps store; the rows only ask the store to act.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Services
import TarvelPet.Ui
import QtQuick.Templates as T

Column {
    id: section
    objectName: "moreAppsSection"

    property MoreApps store: MoreApps   // a test hands in its own
    // The list is open; starts closed whenever the section is made.
    property bool showing: false

    // Icon metrics: a 40 px frame holding the picture at 40 × 1024 / 980, corners 40 × 262 / 980.
    readonly property real iconFrame: 40
    readonly property real iconDrawn: 40 * 1024 / 980
    readonly property real iconRadius: 40 * 262 / 980

    visible: store.entries.length > 0
    spacing: DS.space.md

    Item {
        objectName: "moreAppsHeader"
        width: section.width
        height: Math.max(headerTitle.implicitHeight, toggle.implicitHeight)

        Text {
            id: headerTitle
            textFormat: Text.PlainText
            objectName: "moreAppsTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("More Apps")
            font: DS.font.headline
            color: DS.color.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        T.AbstractButton {
            id: toggle
            objectName: "moreAppsToggle"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: section.showing ? qsTr("Hide") : qsTr("Show")
            hoverEnabled: true
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight + DS.space.xs
            contentItem: Text {
                textFormat: Text.PlainText
                text: toggle.text
                font: DS.font.body
                color: DS.color.accent
                opacity: toggle.down ? 0.6 : toggle.hovered ? 0.8 : 1
            }
            focusPolicy: Qt.TabFocus
            Accessible.name: text
            Accessible.onPressAction: toggle.clicked()
            onClicked: section.showing = !section.showing
        }
    }

    Column {
        id: rows
        objectName: "moreAppsRows"
        width: section.width
        spacing: DS.space.md
        visible: section.showing || height > 0
        clip: true
        height: section.showing ? implicitHeight : 0
        Behavior on height {
            NumberAnimation { duration: DS.motion.quick; easing: DS.motion.easing }
        }

        Repeater {
            model: section.store.entries
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                // Asked once, when the row is made.
                readonly property bool installed: section.store.isInstalled(row.modelData.bundleID)

                objectName: "moreAppsRow" + index
                width: rows.width
                height: Math.max(section.iconFrame, texts.implicitHeight, action.implicitHeight)

                MoreAppsIcon {
                    id: icon
                    objectName: "moreAppsIcon"
                    width: section.iconFrame
                    height: section.iconFrame
                    anchors.verticalCenter: parent.verticalCenter
                    path: section.store.icons[row.modelData.id] ?? ""
                    drawnSize: section.iconDrawn
                    radius: section.iconRadius
                    placeholder: DS.color.pressed
                }
                Column {
                    id: texts
                    anchors.left: icon.right
                    anchors.leftMargin: DS.space.md
                    anchors.right: action.left
                    anchors.rightMargin: Math.max(DS.space.md, 10)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: DS.space.xxs
                    Text {
                        textFormat: Text.PlainText
                        objectName: "moreAppsName"
                        width: parent.width
                        text: row.modelData.name
                        font: DS.font.body
                        color: DS.color.text
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "moreAppsTagline"
                        width: parent.width
                        text: row.modelData.localizedTagline
                        font: DS.font.caption
                        color: DS.color.textSecondary
                        wrapMode: Text.Wrap
                        visible: text.length > 0
                    }
                }
                DSButton {
                    id: action
                    objectName: "moreAppsAction"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    kind: DSButton.Secondary
                    text: row.installed ? qsTr("Open") : qsTr("Get")
                    onClicked: section.store.activate(row.modelData.id)
                }
            }
        }
    }
}
