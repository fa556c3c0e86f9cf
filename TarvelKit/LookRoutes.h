#pragma once

// What the clips of a look say about its poses: where a figure rests, which loop it idles with,
// how it gets from pose to pose through transition clips, and which clip stands for a world word.
// Pure functions of the look; none of them fails: a question without an answer gives none.
//
// Names are taken in ascending text order wherever several would do.

#include "Look.h"
#include "Term.h"

#include <QHash>
#include <QStringList>
#include <optional>

namespace TarvelKit {

// The rest loop of every pose of one look, found in one pass over its clips. A figure asks for
// rest loops again and again; asking the look itself passes over every clip each time, which a
// look of many poses and clips makes a long wait. Copies share the table.
class TARVELKIT_EXPORT RestLoops {
public:
    RestLoops() = default;
    explicit RestLoops(const Look& look);

    // The first (by name) loop on `pose` that does not move, as restLoop(look, pose) answers.
    std::optional<QString> on(const QString& pose) const;
    // Poses that have a rest loop.
    qsizetype size() const { return m_loops.size(); }

private:
    QHash<QString, QString> m_loops; // pose -> its first rest loop by name
};

// The pose a figure comes to rest in: the end pose of its "tarvel:sleep" clip when that pose has
// a rest loop or no pose has one; else the first pose with a rest loop; else the first pose.
// None for a look without poses and without a sleep clip.
TARVELKIT_EXPORT std::optional<QString> restPose(const Look& look);
// The same with the look's rest loops already found.
TARVELKIT_EXPORT std::optional<QString> restPose(const Look& look, const RestLoops& loops);

// The first (by name) loop on `pose` that does not move.
TARVELKIT_EXPORT std::optional<QString> restLoop(const Look& look, const QString& pose);

// The transition clips to play, in order, to get from pose `from` to pose `to`: the fewest
// transitions, earlier-reached poses and earlier names winning ties. Empty when from == to;
// none when `to` cannot be reached.
TARVELKIT_EXPORT std::optional<QStringList> route(const Look& look, const QString& from, const QString& to);

// The first (by name) clip whose meaning is `meaning`.
TARVELKIT_EXPORT std::optional<QString> clip(const Look& look, const Term& meaning);

// A pose held only while travelling: its name begins with "moving:".
TARVELKIT_EXPORT bool isPassing(const QString& pose);

// A loop on its pose that covers no ground.
TARVELKIT_EXPORT bool isRestLoop(const Clip& clip, const QString& pose);

} // namespace TarvelKit
