import QtQuick
import TarvelPet.Ui
// The sprite surface: the tile under a pet's or piece's picture (a card's well, a move's tile, a
// kitten's square, a listed pet's portrait, the pet door's cat). The page's own fills are near
// black in the dark appearance and near white in the light one, so a black cat vanished in dark
// and a white one in light; this tile is a mid tone in both (DS.color.spriteTop to spriteBottom,
// lit from above), against which a black coat and a white one each keep at least 3:1. `lit` tints
// it with the accent (a piece that is on the Tarvel). Drawn only; the caller lays the picture on
// top, and anything drawn on the tile itself (an icon standing in for a picture) takes
// DS.color.onImage.
Rectangle {
    id: tile

    // The piece is chosen or placed: the accent shows through.
    property bool lit: false

    readonly property color topColor: tile.tone(DS.color.spriteTop)
    readonly property color bottomColor: tile.tone(DS.color.spriteBottom)

    function tone(base: color): color {
        if (!tile.lit)
            return base
        const accent = DS.color.accentFill
        return Qt.tint(base, Qt.rgba(accent.r, accent.g, accent.b, 0.22))
    }

    objectName: "spriteTile"
    radius: DS.radius.xl
    gradient: Gradient {
        GradientStop { position: 0; color: tile.topColor }
        GradientStop { position: 1; color: tile.bottomColor }
    }
}
