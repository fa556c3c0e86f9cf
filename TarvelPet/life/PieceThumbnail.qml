// A piece's still picture, trimmed and centred in the item with its own proportions; nothing
// drawn when the package has no readable still. It takes no clicks: the card under it does. In
// the dark appearance a soft light glow follows the piece's outline, so a black cat stays visible
// on a dark well.
import QtQuick
import TarvelPet.Life
import TarvelPet.Ui
ObjectThumbnail {
    objectName: "pieceThumbnail"
    // `folder`: the package folder the picture comes from.
    enabled: false
    halo: DS.dark ? DS.color.skyMist : "transparent"
    Accessible.ignored: true
}
