// The picture of a pet the backend describes with a CloudPetCard: its portrait from public
// storage, fitted into the frame the caller gives it and inset by 4; the paw-print icon while
// there is no picture (no card, no portrait, loading or failed).
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
Item {
    id: portrait
    objectName: "petPortrait"
    property var card: null
    // The paw print's colour: DS.color.onImage where the portrait lies on the sprite surface.
    property color placeholderColor: DS.color.textTertiary
    readonly property url address: portrait.card ? LitterFigures.portrait(portrait.card) : ""
    readonly property bool showsPicture: picture.visible

    RemoteImage {
        id: picture
        anchors.fill: parent
        anchors.margins: 4
        url: portrait.address
        visible: portrait.address.toString() !== "" && phase === RemoteImage.Success
    }
    Image {
        objectName: "petPortraitPlaceholder"
        visible: !picture.visible
        anchors.centerIn: parent
        width: 16
        height: 16
        sourceSize: Qt.size(16, 16)
        source: "image://icon/paw-print?size=16&color=" + encodeURIComponent(portrait.placeholderColor.toString())
    }
}
