/*
 * Turns a pack, its state and an optional preview sample into a plain tile value, and works out
 * how a list of such tiles is laid out. The tile's tier number is what the grouping later reads:
 * tierSections collects the tiers, sections sorts their indices, and the indices then pick the
 * tiles back out of the same list. Column count and cell width share one spacing, so the two must
 * change together. Nothing is kept between calls.
 */
#include "pets/MoveGridLayout.h"

#include <QCoreApplication>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

using TarvelKit::GenerationProfile;

MoveGridTile MoveGridLayout::tile(const GenerationProfile::PackSpec& pack, TileState state, double progress,
                                  const std::optional<MoveSample>& sample, const QStringList& languages)
{
    MoveGridTile tile;
    tile.packId = pack.id;
    tile.title = pack.title.resolved(languages);
    const QString detail = pack.detail ? pack.detail->resolved(languages) : QString();
    tile.tooltip = detail.isEmpty() ? tile.title : detail;
    tile.symbol = pack.symbol;
    tile.tier = int(pack.shelf());
    tile.state = int(state);
    // Any non-finite progress becomes 0, even plus infinity, since clamping would let NaN through
    // to the tile.
    tile.progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (sample) {
        tile.sampleRoot = sample->package.root();
        tile.sampleClip = sample->clip;
    }
    return tile;
}

int MoveGridLayout::columns(double width)
{
    // Converting NaN or infinity to int is undefined, so such a width gets one column.
    if (!std::isfinite(width))
        return 1;
    // One spacing is added to the width because n cells have only n − 1 gaps. At 400, 412 / 130
    // gives 3 columns.
    return std::max(1, int(std::floor((width + spacing) / (minCell + spacing))));
}

double MoveGridLayout::cellWidth(double width)
{
    const int c = columns(width);
    // At 400 the three cells are (400 − 24) / 3 ≈ 125.3 wide; at 600 four cells would be 141 and
    // are held to 140. A width below 118 gives one cell narrower than minCell.
    return std::max(0.0, std::min(maxCell, (width - spacing * (c - 1)) / c));
}

QString MoveGridLayout::tierHeading(int tier)
{
    switch (tier) {
    case Essential:
        return QCoreApplication::translate("MoveGrid", "Essentials");
    case Lively:
        return QCoreApplication::translate("MoveGrid", "Lively");
    case Tricks:
        return QCoreApplication::translate("MoveGrid", "Tricks");
    default:
        return QCoreApplication::translate("MoveGrid", "Everyday");
    }
}

std::vector<std::pair<int, std::vector<int>>> MoveGridLayout::sections(const std::vector<int>& tiers)
{
    std::vector<std::pair<int, std::vector<int>>> out;
    for (int tier : {Essential, Daily, Lively, Tricks}) {
        std::vector<int> indices;
        for (size_t i = 0; i < tiers.size(); ++i) {
            // An unknown tier counts as Daily, so no tile is dropped: {2, 0, 7, 2} gives Essential
            // [1], Daily [2], Lively [0, 3].
            const int own = tiers[i] >= Essential && tiers[i] <= Tricks ? tiers[i] : int(Daily);
            if (own == tier)
                indices.push_back(int(i));
        }
        if (!indices.empty())
            out.emplace_back(tier, std::move(indices));
    }
    return out;
}

QVariantList MoveGridLayout::tierSections(const QVariantList& tiles)
{
    std::vector<int> tiers;
    // Adds one entry per tile, even for a variant holding no tile (it reads as a default tile,
    // tier 1), so that the indices from sections fit `tiles`.
    for (const QVariant& tile : tiles)
        tiers.push_back(tile.value<MoveGridTile>().tier);
    QVariantList out;
    for (const auto& [tier, indices] : sections(tiers)) {
        QVariantList own;
        for (int i : indices)
            own.append(tiles[i]);
        out.append(QVariantMap{{QStringLiteral("tier"), tier},
                               {QStringLiteral("heading"), tierHeading(tier)},
                               {QStringLiteral("tiles"), own}});
    }
    return out;
}

QVariantList MoveGridLayout::toList(const std::vector<MoveGridTile>& tiles)
{
    QVariantList list;
    for (const MoveGridTile& tile : tiles)
        list.append(QVariant::fromValue(tile));
    return list;
}

#include "moc_MoveGridLayout.cpp"
