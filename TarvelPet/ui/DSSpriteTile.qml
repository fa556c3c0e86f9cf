import QtQuick
import TarvelPet.Ui
// The surface under a pet's or piece's picture (a card's well, a move's tile, a kitten's square).
// The page's own sunken fill is near black in the dark appearance and near white in the light one,
// so a black cat vanished in dark and a white one in light; this tile is a soft mid tone instead,
// lighter than the page in dark and darker than it in light, lit from above (a gentle vertical
// gradient), so both dark and light coats keep their outline in either appearance. `lit` tints it
// with the accent (a piece that is on the Tarvel). Drawn only; the caller lays the picture on top.
Rectangle {
    id: tile

    // The piece is chosen or placed: the accent shows through.
    property bool lit: false

    // The tile's two tones, made from the tokens: the tertiary text colour laid over the raised
    // surface (dark) or the sunken one (light).
    readonly property color topColor: tile.tone(DS.dark ? 0.72 : 0.2)
    readonly property color bottomColor: tile.tone(DS.dark ? 0.56 : 0.32)

    function tone(amount: real): color {
        const base = DS.dark ? DS.color.surfaceRaised : DS.color.surfaceSunken
        const grey = DS.color.textTertiary
        const mixed = Qt.tint(base, Qt.rgba(grey.r, grey.g, grey.b, amount))
        if (!tile.lit)
            return mixed
        const accent = DS.color.accentFill
        return Qt.tint(mixed, Qt.rgba(accent.r, accent.g, accent.b, 0.22))
    }

    objectName: "spriteTile"
    radius: DS.radius.xl
    gradient: Gradient {
        GradientStop { position: 0; color: tile.topColor }
        GradientStop { position: 1; color: tile.bottomColor }
    }
}
