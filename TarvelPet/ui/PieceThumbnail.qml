// A piece's still picture, trimmed and centred in the item with its own proportions; nothing
// drawn when the package has no readable still. It takes no clicks: the card under it does.
import QtQuick
import TarvelPet

ObjectThumbnail {
    objectName: "pieceThumbnail"
    // `folder`: the package folder the picture comes from.
    enabled: false
    Accessible.ignored: true
}
