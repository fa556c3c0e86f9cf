// The picture of a listed pet: its portrait from public storage, stretched to the frame the
// caller gives it; the paw-print icon while there is no picture (loading, failed, or none), in the
// colour drawn on the sprite surface every caller lays it on.
import QtQuick
import TarvelPet.Social.View
import TarvelPet.Ui
Item {
    id: portrait
    objectName: "listingPortrait"
    property var listing: null
    readonly property url address: portrait.listing ? HallFigures.portrait(portrait.listing) : ""

    RemoteImage {
        id: picture
        anchors.fill: parent
        url: portrait.address
        visible: phase === RemoteImage.Success
    }
    Image {
        objectName: "listingPortraitPlaceholder"
        visible: !picture.visible
        anchors.centerIn: parent
        width: 16
        height: 16
        sourceSize: Qt.size(16, 16)
        source: "image://icon/paw-print?size=16&color=" + encodeURIComponent(DS.color.onImage.toString())
    }
}
