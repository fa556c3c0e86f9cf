#pragma once

// The commands a user can give a pet: one for each move pack it has learned whose moves take it
// off its base pose (its menu lists them under "Ask It To", and its home page plays them on every
// placed copy). An avatar, whose look does not come from packs, gets two fixed commands. Each
// command makes the pet do the pack's most telling move once, as a guarded change of the life it
// is given. Main thread only.

#include "GenerationProfile.h"
#include "ObjectPackage.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Life;

namespace PetCommands {

struct Command {
    // How the pet obeys: perform a move by name, or rest on a pose.
    enum class Kind { perform, rest };

    QString title; // already localized
    Kind kind = Kind::perform;
    QString name;  // the move performed, or the pose rested on
    std::function<void(Life&)> run;
};

// The command of one pack: its title for the languages and its pack's telling move; none when
// the pack names no move the profile knows, or only transitions.
std::optional<Command> command(const TarvelKit::GenerationProfile::PackSpec& pack,
                               const TarvelKit::GenerationProfile& profile, const QStringList& languages);

// The commands of a placed pet's package in profile order: "Take a Walk" and "Jump" for an avatar;
// otherwise one for every learned pack that leaves the base pose. No profile: none (an avatar
// still gets its two).
std::vector<Command> commands(const TarvelKit::ObjectPackage& package,
                              const std::optional<TarvelKit::GenerationProfile>& profile,
                              const QStringList& languages);

// The same with the app's generation profile and the app's languages (appLanguages); an unreadable
// profile gives none.
std::vector<Command> commands(const TarvelKit::ObjectPackage& package);

} // namespace PetCommands
