#pragma once

// What the clips of a look say about its poses: where a figure rests, which loop it idles with,
// how it gets from pose to pose through transition clips, and which clip stands for a world word.
// Pure functions of the look; none of them fails: a question without an answer gives none.
//
// Names are taken in ascending text order wherever several would do.

#include "Look.h"
#include "Term.h"

#include <QStringList>
#include <optional>

namespace TarvelKit {

// The pose a figure comes to rest in: the end pose of its "tarvel:sleep" clip when that pose has
// a rest loop or no pose has one; else the first pose with a rest loop; else the first pose.
// None for a look without poses and without a sleep clip.
TARVELKIT_EXPORT std::optional<QString> restPose(const Look& look);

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
