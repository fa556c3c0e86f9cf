import QtQuick
import TarvelPet.Studio
import TarvelPet.Studio.View
import TarvelPet.Ui
import QtQuick.Controls
// One door of the Studio's landing page: a card that starts something new, with its artwork on
// top (the badge, when there is one, over the artwork's top-right corner), a title and a line of
// detail, both wrapping as far as they need and never cut. It rests on the card shadow and lifts
// onto the larger one on a quick spring while the pointer is over it (at once under Reduce
// Motion); a disabled door is dimmed, keeps the resting shadow and answers nothing. The door only
// emits `clicked`.
AbstractButton {
    id: door

    // "pet", "price" or "upload": which artwork the door shows.
    property string artwork
    property string detail
    property string badge
    readonly property bool lifted: door.hovered && door.enabled
    // 0 resting … 1 lifted: where the shadow is between the two.
    property real lift: lifted ? 1 : 0
    readonly property bool liftAnimating: liftAnimation.running
    Behavior on lift {
        enabled: !DS.motion.reduced
        NumberAnimation { id: liftAnimation; duration: DS.motion.quick; easing: DS.motion.easing }
    }

    implicitWidth: 240
    implicitHeight: content.implicitHeight
    opacity: enabled ? 1 : DS.opacity.disabled
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: door.text
    Accessible.description: door.detail
    Accessible.onPressAction: if (door.enabled) door.clicked()

    background: Item {
        DSShadow {
            objectName: "doorShadow"
            anchors.fill: parent
            anchors.margins: -extent
            cornerRadius: 24
            layers: StudioArt.shadowBetween(DS.shadow.sm, DS.shadow.md, door.lift)
        }
        Rectangle {
            objectName: "doorCard"
            anchors.fill: parent
            radius: 24
            color: DS.color.surface
            border.width: DS.size.hairline
            border.color: DS.color.border
            DSFocusRing { cornerRadius: 24; shown: door.visualFocus }
        }
    }

    contentItem: Column {
        id: content
        spacing: DS.space.sm
        padding: DS.space.xl

        Item {
            objectName: "doorArtwork"
            width: door.width - 2 * DS.space.xl
            height: 112
            PhotoToPetExample {
                visible: door.artwork === "pet"
                anchors.fill: parent
            }
            PromptToPriceExample {
                visible: door.artwork === "price"
                anchors.fill: parent
            }
            // The upload symbol in a tinted circle at the left.
            Rectangle {
                objectName: "doorUploadSymbol"
                visible: door.artwork === "upload"
                anchors.verticalCenter: parent.verticalCenter
                width: 60
                height: 60
                radius: 30
                color: DS.color.accentSoft
                Image {
                    anchors.centerIn: parent
                    source: "image://icon/upload?size=32&color=" + encodeURIComponent(DS.color.accent)
                    sourceSize.width: 32
                    sourceSize.height: 32
                }
            }
            Rectangle {
                id: badgeLabel
                objectName: "doorBadge"
                visible: door.badge !== ""
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: DS.space.sm
                width: badgeText.implicitWidth + 2 * DS.space.sm
                height: badgeText.implicitHeight + 2 * DS.space.xs
                radius: height / 2
                color: DS.color.surfaceSunken
                Text {
                    id: badgeText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: door.badge
                    font: DS.font.footnote
                    color: DS.color.textSecondary
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "doorTitle"
            width: door.width - 2 * DS.space.xl
            text: door.text
            font: DS.font.headline
            color: DS.color.text
            wrapMode: Text.Wrap
        }
        Text {
            textFormat: Text.PlainText
            objectName: "doorDetail"
            width: door.width - 2 * DS.space.xl
            text: door.detail
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
