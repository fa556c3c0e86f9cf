// The Desktop Widget window ("widget"): the room widget in its three sizes side by side (small
// over medium on the left, large on the right, bottoms in line) and how to put it on the desktop.
// It only shows; the pictures are RoomArtwork's, the same the widget program draws.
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

    // The artwork's corners.
    readonly property real corner: 28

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
                    cornerRadius: window.corner
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("A cat in a sunlit room")
                }
                RoomArtwork {
                    objectName: "roomMedium"
                    width: 348
                    height: 164
                    size: RoomArtwork.Medium
                    cornerRadius: window.corner
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("A cat in a sunlit room")
                }
            }
            RoomArtwork {
                objectName: "roomLarge"
                width: 348
                height: 364
                size: RoomArtwork.Large
                cornerRadius: window.corner
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("A cat in a sunlit room")
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "widgetInstruction"
            width: content.width - 2 * content.padding
            text: qsTr("Open A Little Room from your applications menu; it stays on your desktop below your windows. Right-click it to choose its size.")
            font: DS.font.body
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
