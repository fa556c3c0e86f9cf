// A person's round picture, size × size: the picture from `url` scaled to fill the circle, or,
// without a picture (no address, a failed or unfinished load), a soft accent circle with a ring
// and the name's initial (the paw when the name has none). Values in only; hidden from
// accessibility, since the name beside it says who it is.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
Item {
    id: avatar
    objectName: "avatar"

    // The person's display name.
    property string name
    // The picture's address as the backend gives it; empty for none.
    property string url
    // The diameter.
    property real size: 40

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.ignored: true

    readonly property string initial: AvatarInitial.of(name)
    readonly property bool showsPicture: picture.phase === RemoteImage.Success

    Item {
        id: placeholder
        objectName: "avatarPlaceholder"
        anchors.fill: parent
        visible: !avatar.showsPicture

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: DS.color.accentSoft
            border.width: 1
            border.color: DS.color.accentBorder
        }
        Text {
            textFormat: Text.PlainText
            objectName: "avatarInitial"
            anchors.centerIn: parent
            visible: avatar.initial !== ""
            text: avatar.initial
            // Two steps only: the text does not grow with larger avatars.
            font: avatar.size >= 40 ? DS.font.headline : DS.font.bodyMedium
            color: DS.color.accent
        }
        Image {
            objectName: "avatarPaw"
            readonly property real side: avatar.size * 0.45
            anchors.centerIn: parent
            visible: avatar.initial === ""
            width: side
            height: side
            sourceSize.width: side
            sourceSize.height: side
            source: visible ? "image://icon/paw-print?color=" + encodeURIComponent(DS.color.accent.toString())
                              + "&size=" + side : ""
        }
    }

    RemoteImage {
        id: picture
        objectName: "avatarPicture"
        anchors.fill: parent
        round: true
        url: avatar.url
        visible: avatar.showsPicture
    }
}
