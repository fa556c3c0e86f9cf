import QtQuick
import QtQuick.Controls
import TarvelPet

// One door of the Studio's landing page: a card that starts something new, with its artwork on
// top, a title, a line of detail and an optional badge beside the title. Hovering lifts its border
// to the accent; a disabled door is dimmed and answers nothing. The door only emits `clicked`.
AbstractButton {
    id: door

    // "pet", "price" or "upload": which artwork the door shows.
    property string artwork
    property string detail
    property string badge

    implicitWidth: 240
    implicitHeight: 268
    opacity: enabled ? 1 : DS.opacity.disabled
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: door.text
    Accessible.description: door.detail
    Accessible.onPressAction: if (door.enabled) door.clicked()

    background: Rectangle {
        objectName: "doorCard"
        radius: 24
        color: DS.color.surface
        border.width: door.hovered && door.enabled ? 2 : DS.size.hairline
        border.color: door.hovered && door.enabled ? DS.color.accentBorder : DS.color.border
        DSFocusRing { cornerRadius: 24; shown: door.visualFocus }
    }

    contentItem: Column {
        spacing: DS.space.sm
        topPadding: DS.space.lg
        leftPadding: DS.space.lg
        rightPadding: DS.space.lg

        Rectangle {
            objectName: "doorArtwork"
            width: door.width - 2 * DS.space.lg
            height: 132
            radius: 16
            color: DS.color.accentSoft
            Image {
                anchors.centerIn: parent
                source: "image://icon/" + (door.artwork === "pet" ? "paw-print" : door.artwork === "price" ? "clock" : "upload")
                        + "?size=44&color=" + encodeURIComponent(DS.color.accent)
                sourceSize.width: 44
                sourceSize.height: 44
            }
        }
        Row {
            spacing: DS.space.sm
            Text {
                objectName: "doorTitle"
                width: Math.min(implicitWidth, door.width - 2 * DS.space.lg - (badgeLabel.visible ? badgeLabel.width + DS.space.sm : 0))
                text: door.text
                font: DS.font.headline
                color: DS.color.text
                elide: Text.ElideRight
            }
            Rectangle {
                id: badgeLabel
                objectName: "doorBadge"
                visible: door.badge !== ""
                width: badgeText.implicitWidth + 2 * DS.space.sm
                height: badgeText.implicitHeight + DS.space.xxs * 2
                radius: height / 2
                color: DS.color.accentSoft
                border.width: DS.size.hairline
                border.color: DS.color.accentBorder
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: door.badge
                    font: DS.font.captionMedium
                    color: DS.color.accent
                }
            }
        }
        Text {
            objectName: "doorDetail"
            width: door.width - 2 * DS.space.lg
            text: door.detail
            font: DS.font.caption
            color: DS.color.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
