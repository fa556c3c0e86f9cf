// The About window ("about"): the app's icon, name, one-line description, version (with a
// "GitHub" link when the build names its source repository) and the ownership notice, on the
// chrome colour. 360 wide whatever the language (a long description makes it taller), fixed in
// size and, where the window manager honours it, without a minimise button. Fed by AboutInfo.
import QtQuick
import TarvelPet.Settings
import TarvelPet.Ui
import QtQuick.Templates as T
Window {
    id: window
    objectName: "aboutWindow"
    title: qsTr("About TarvelPet")
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    visible: true
    color: DS.color.chrome

    property AboutInfo info: AboutInfo

    // Esc closes the window, as its close button does.
    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }

    readonly property real contentWidth: 360
    width: contentWidth
    height: stack.implicitHeight
    minimumWidth: contentWidth
    maximumWidth: contentWidth
    minimumHeight: stack.implicitHeight
    maximumHeight: stack.implicitHeight

    Column {
        id: stack
        objectName: "aboutContent"
        width: window.contentWidth
        topPadding: 48
        bottomPadding: 24

        // The icon: drawn at 240 × 1024 / 980 in a 240 frame with corners of 240 × 262 / 980.
        Item {
            objectName: "aboutIconFrame"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 240
            height: 240 + 8
            Accessible.ignored: true
            AboutIcon {
                objectName: "aboutIcon"
                x: (240 - width) / 2
                y: (240 - height) / 2
                width: 240 + 2 * extent
                height: 240 + 2 * extent
                frameSize: 240
                drawnSize: 240 * 1024 / 980
                cornerRadius: 240 * 262 / 980
                source: ":/tarvel/tarvelpet.svg"
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "aboutName"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: DS.space.sm
            text: qsTr("TarvelPet")
            font: DS.font.title
            color: DS.color.text
        }

        Text {
            textFormat: Text.PlainText
            objectName: "aboutDescription"
            x: DS.space.xl3
            width: window.contentWidth - 2 * DS.space.xl3
            topPadding: DS.space.sm
            text: qsTr("A little Tarvel above your dock for plants and pets.")
            font: DS.font.body
            color: DS.color.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Item {
            width: window.contentWidth
            height: 20
        }

        Row {
            objectName: "aboutVersionRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: DS.space.sm
            Text {
                textFormat: Text.PlainText
                objectName: "aboutVersion"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Version %1").arg(window.info.versionText)
                font: DS.font.footnote
                color: DS.color.textSecondary
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: link.visible
                text: "·"
                font: DS.font.footnote
                color: DS.color.textSecondary
            }
            T.AbstractButton {
                id: link
                objectName: "aboutRepositoryLink"
                anchors.verticalCenter: parent.verticalCenter
                visible: window.info.repository.toString().length > 0
                hoverEnabled: true
                implicitWidth: linkText.implicitWidth
                implicitHeight: linkText.implicitHeight
                Accessible.role: Accessible.Link
                Accessible.name: linkText.text
                Accessible.onPressAction: link.clicked()
                contentItem: Text {
                    id: linkText
                    textFormat: Text.PlainText
                    text: "GitHub"
                    font.pixelSize: DS.font.footnote.pixelSize
                    font.family: DS.font.footnote.family
                    font.underline: link.hovered
                    color: DS.color.textSecondary
                }
                onClicked: Qt.openUrlExternally(window.info.repository)
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "aboutNotice"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: DS.space.xs
            text: "© 2025 The TarvelPet makers"
            font: DS.font.footnote
            color: DS.color.textTertiary
        }
    }
}
