// The Desktop Widget window ("widget"): the room widget in its three sizes side by side (small
// over medium on the left, large on the right, bottoms in line), corners cut round as the widget's
// own, how it lives on the desktop and "Put It on the Desktop", which starts the widget program
// installed beside the app (RoomLauncher). The pictures are RoomArtwork's, the same the widget
// program draws.
import QtQuick
import TarvelPet.Settings
import TarvelPet.Ui
Window {
    id: window
    objectName: "widgetWindow"
    title: qsTr("Desktop Widget")
    visible: true
    color: DS.color.chrome
    width: content.implicitWidth
    height: content.implicitHeight
    minimumWidth: content.implicitWidth
    minimumHeight: content.implicitHeight

    RoomLauncher {
        id: launcher
    }

    // Esc closes the window, as its close button does.
    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }

    Column {
        id: content
        objectName: "widgetContent"
        padding: 28
        spacing: 24
        width: 348 + 24 + 348 + 2 * 28

        Text {
            textFormat: Text.PlainText
            objectName: "widgetTitle"
            text: qsTr("A Little Room")
            font: DS.font.title
            color: DS.color.text
        }

        Row {
            spacing: 24
            Column {
                anchors.bottom: parent.bottom
                spacing: 24
                RoomArtwork {
                    objectName: "roomSmall"
                    width: 164
                    height: 164
                    size: RoomArtwork.Small
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("A cat in a sunlit room")
                }
                RoomArtwork {
                    objectName: "roomMedium"
                    width: 348
                    height: 164
                    size: RoomArtwork.Medium
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("A cat in a sunlit room")
                }
            }
            RoomArtwork {
                objectName: "roomLarge"
                width: 348
                height: 364
                size: RoomArtwork.Large
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("A cat in a sunlit room")
            }
        }

        Row {
            width: content.width - 2 * content.padding
            spacing: 16
            DSButton {
                id: startButton
                objectName: "widgetStart"
                anchors.verticalCenter: parent.verticalCenter
                kind: DSButton.Primary
                text: qsTr("Put It on the Desktop")
                enabled: launcher.available
                onClicked: launcher.start()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "widgetInstruction"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - startButton.width - parent.spacing
                text: qsTr("It stays on your desktop below your windows. Right-click it to choose its size or to start it at login.")
                font: DS.font.body
                color: DS.color.textSecondary
                wrapMode: Text.Wrap
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "widgetProblem"
            visible: text !== ""
            width: content.width - 2 * content.padding
            text: launcher.problem
            font: DS.font.caption
            color: DS.color.danger
            wrapMode: Text.Wrap
        }
    }
}
