#pragma once

// What a pet still has to learn so that chosen packs can be played: the poses still to draw and
// the moves still to generate, given its generation profile and its current look. Pure functions of
// their arguments; nothing here fails, and names the profile does not know contribute nothing.

#include "GenerationProfile.h"
#include "Look.h"

#include <QStringList>
#include <set>
#include <vector>

namespace TarvelKit {

struct TARVELKIT_EXPORT TrainingPlan {
    std::vector<QString> poses; // poses still to draw, in the order found; no name twice
    std::vector<QString> moves; // moves still to generate, in the order found; no name twice

    // The number of poses plus the number of moves.
    qint64 steps() const { return qint64(poses.size() + moves.size()); }
    bool isEmpty() const { return steps() == 0; }

    bool operator==(const TrainingPlan&) const = default;

    // The plan for a list of choices: "bundle:<id>" (the bundle's packs), "move:<name>" (one move) or
    // a pack id. Each wanted move brings the poses it starts and ends in that the look lacks, and
    // the transitions from the base pose there and back that the look lacks, before itself.
    static TrainingPlan make(const QStringList& choices, const GenerationProfile& profile, const Look& look);

    // The poses a move waits for: its end poses other than the base pose.
    static std::set<QString> needs(const QString& moveName, const GenerationProfile& profile);

    // The ids of the packs the look knows completely, in profile order: every move the pack names
    // is a move of the profile whose clips are all in the look. A pack without moves is known.
    static QStringList learned(const GenerationProfile& profile, const Look& look);
};

} // namespace TarvelKit
