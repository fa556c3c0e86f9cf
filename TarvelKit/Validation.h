#pragma once

// What the manifest validation reports. The rules themselves are `ObjectManifest::validate`.

#include "Export.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace TarvelKit {

// How much one manifest may ask for. Every list of a manifest becomes work or memory wherever the
// piece is listed, drawn or walked with, at every start, so validation holds each to a most that
// no person making a piece comes near (the black cat holds 1 pose and 2 clips; a fully taught pet
// about 4 poses and 30 clips; an animated picture 600 frames at most), and the numbers a figure
// walks by to what a walk can be. A list over its most is reported once, at its path, and its
// entries are not looked at one by one.
struct ManifestLimits {
    static constexpr qsizetype tags = 64;
    static constexpr qsizetype motions = 32;        // look.motion
    static constexpr qsizetype poses = 256;
    static constexpr qsizetype clips = 256;
    static constexpr qsizetype frames = 1024;       // of one clip; its places and advance follow them
    static constexpr qsizetype actions = 256;
    static constexpr qsizetype menu = 256;          // entries looked at one by one; four are allowed
    static constexpr qsizetype params = 256;        // interaction.params
    static constexpr qsizetype options = 256;       // the choices of one parameter
    static constexpr qsizetype offers = 256;        // world.provides
    static constexpr qsizetype words = 256;         // each of world.needs, world.emits, world.accepts
    static constexpr qsizetype hosts = 256;         // permissions.net
    static constexpr qsizetype systemSignals = 64;  // permissions.system
    static constexpr qsizetype interfaces = 64;     // requires.interfaces
    static constexpr qsizetype languages = 256;     // of one name or label

    // A clip's numbers are in heights of the piece. A walk cycle (a loop that moves, or the clip a
    // piece walks or runs by) covers at least a 256th of its height: less than one pixel of the
    // 256-pixel frames a pet's moves are cut at, a walk that never gets anywhere, and one that
    // would take millions of cycles to cross the ledge.
    static constexpr double shortestCycle = 1.0 / 256;
    // The most a clip moves the piece in one frame: four of its heights.
    static constexpr double mostAdvance = 4;
    // A clip that travels covers at least a 64th of the piece's height a second, and at most 64
    // ledge units.
    static constexpr double slowestTravel = 1.0 / 64;
    static constexpr double mostTravel = 64;
    // The untrimmed box of a trimmed clip is at most this many times its largest frame on each
    // side: drawing a frame into its box costs about what the frame does, not what the box claims.
    static constexpr qint64 boxPerFrame = 16;

    // The deepest a package's folders may nest below its top ("look/poses" is two deep).
    static constexpr int folderDepth = 8;
};

// One finding of the manifest validation.
struct TARVELKIT_EXPORT ValidationIssue {
    enum class Severity { error, warning };

    Severity severity = Severity::error;
    QString path;    // e.g. "look.clips.walk.fps", "tags[2]", "world.provides[0].id"
    QString message; // fixed English text

    // "error <path>: <message>" or "warning <path>: <message>".
    QString description() const;

    bool operator==(const ValidationIssue&) const = default;

private:
    friend class ManifestValidator;
    ValidationIssue(Severity severity, QString path, QString message)
        : severity(severity), path(std::move(path)), message(std::move(message))
    {
    }
};

// Whether one of the manifest's lists holds more entries than ManifestLimits allows. Cheap (it
// only counts), so a library can leave such a package out wherever it loads one: a piece
// installed before the limits, or edited by hand, never brings its thousands of poses into the app.
TARVELKIT_EXPORT bool holdsMoreThanItMay(const ObjectManifest& manifest);

// The issues whose severity is error, in their order.
TARVELKIT_EXPORT std::vector<ValidationIssue> errors(const std::vector<ValidationIssue>& issues);

} // namespace TarvelKit
