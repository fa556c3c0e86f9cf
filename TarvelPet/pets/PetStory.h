#pragma once

// A pet's life as a timeline of moments, the latest first: the photos it was made from, the day it
// joined, each pack of moves it learned, its renames, new looks and new ID cards, and from its
// identity card its birthday (when it is exact) and the day it came home. Pure functions over the
// history, the card and the generation profile; the moments are made afresh whenever the story is
// drawn and nothing of them is kept.

#include "GenerationProfile.h"
#include "PetCard.h"
#include "PetHistory.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct PetStoryMoment {
    enum class Kind { photos, joined, learned, renamed, redrawn, reissued, born, cameHome };

    QString id;   // the event's id in upper-case text, or "born" / "home"
    Kind kind = Kind::photos;
    QDateTime date;
    QString title;
    std::optional<TarvelKit::GenerationProfile::PackSpec> pack; // learned moments whose pack is known
    std::optional<QString> picture; // joined and redrawn moments: a path inside the package

    bool operator==(const PetStoryMoment&) const = default;
};

namespace PetStory {

// One history event as a moment. The learned title names the profile's pack resolved for the
// languages, else the raw "move" detail; a "count" that is not a whole decimal number counts as 1.
PetStoryMoment moment(const TarvelKit::PetHistory::Event& event,
                      const std::optional<TarvelKit::GenerationProfile>& profile, const QStringList& languages);

// Every moment, later dates first; moments of one date keep the order events, "born", "home".
std::vector<PetStoryMoment> moments(const TarvelKit::PetHistory& history, const TarvelKit::PetCard& card,
                                    const std::optional<TarvelKit::GenerationProfile>& profile,
                                    const QStringList& languages);

// The icon (a TarvelIcon name) that marks a kind.
QString icon(PetStoryMoment::Kind kind);

} // namespace PetStory
