#pragma once

// What MoveGrid.qml needs worked out: the tiles as values (a pack's texts resolved, its state, its
// preview sample), the adaptive columns of a tile grid, and the tier sections in their fixed order.
// The grid decides nothing about teaching: the page that shows it builds the tiles. Pure functions,
// called from QML through the `MoveGridLayout` singleton.

#include "pets/MoveSample.h"

#include "GenerationProfile.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

// One tile of the move grid.
struct MoveGridTile {
    Q_GADGET
    QML_VALUE_TYPE(moveGridTile)
    Q_PROPERTY(QString packId MEMBER packId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString tooltip MEMBER tooltip)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(int tier MEMBER tier)
    Q_PROPERTY(int state MEMBER state)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString sampleRoot MEMBER sampleRoot)
    Q_PROPERTY(QString sampleClip MEMBER sampleClip)

public:
    QString packId;
    QString title;
    QString tooltip;      // the pack's detail, else its title
    QString symbol;       // the pack's icon
    int tier = 1;         // MoveGridLayout::Tier; a pack without one is an everyday pack
    int state = 3;        // MoveGridLayout::TileState
    double progress = 0;  // while learning, 0…1
    QString sampleRoot;   // the preview's package folder; empty: the icon shows
    QString sampleClip;
    bool operator==(const MoveGridTile&) const = default;
};

class MoveGridLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A pack's state for the pet, in this order.
    enum TileState { Learning, Learned, Failed, Available, Selected };
    Q_ENUM(TileState)
    // The tiers, in the order their sections show.
    enum Tier { Essential, Daily, Lively, Tricks };
    Q_ENUM(Tier)

    static constexpr double spacing = 12;
    static constexpr double minCell = 118;
    static constexpr double maxCell = 140;

    // The tile of a pack: texts resolved for `languages`.
    static MoveGridTile tile(const TarvelKit::GenerationProfile::PackSpec& pack, TileState state, double progress,
                             const std::optional<MoveSample>& sample, const QStringList& languages);

    // Columns of a tile grid `width` wide: max(1, ⌊(width + 12) / 130⌋).
    Q_INVOKABLE static int columns(double width);
    // The width of a cell: min(140, (width − 12 × (columns − 1)) / columns).
    Q_INVOKABLE static double cellWidth(double width);
    // "Essentials", "Everyday", "Lively", "Tricks".
    Q_INVOKABLE static QString tierHeading(int tier);
    // The sections of tiered tiles: the tile indices of each tier that has tiles, in tier order,
    // each keeping the tiles' order.
    static std::vector<std::pair<int, std::vector<int>>> sections(const std::vector<int>& tiers);
    // For QML: a list of {tier, heading, tiles} over MoveGridTile values.
    Q_INVOKABLE static QVariantList tierSections(const QVariantList& tiles);
    // The QML list of tiles.
    static QVariantList toList(const std::vector<MoveGridTile>& tiles);
};

