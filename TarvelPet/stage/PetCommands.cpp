/*
 * Turns a pet's learned packs into commands ready for a menu. The short overload of `commands`
 * loads the profile and the languages and hands them to the full one, which filters the learned
 * packs by `leavesBase` and asks `command` for the move that stands for each remaining pack.
 * `make` then wraps that move or pose in a closure, which changes a life only when its caller runs
 * it. No state is kept between calls.
 */
#include "PetCommands.h"

#include "TrainingPlan.h"
#include "base/AppLanguage.h"
#include "generation/GenerationResources.h"
#include "base/AppLog.h"
#include "life/Life.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <algorithm>

using namespace TarvelKit;
using Move = GenerationProfile::MoveSpec;
using Kind = GenerationProfile::MoveSpec::Kind;

namespace PetCommands {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PetCommands", text); }

// The outer closure holds its own copy of the name, so a command can outlive the profile it came
// from. The inner one borrows both the life and that copy, which relies on Life::change running it
// before it returns.
Command make(QString title, Command::Kind kind, QString name)
{
    Command command{std::move(title), kind, name, {}};
    if (kind == Command::Kind::rest)
        command.run = [name](Life& life) { life.change([&life, &name] { life.rest(name); }); };
    else
        command.run = [name](Life& life) { life.change([&life, &name] { life.perform(name); }); };
    return command;
}

std::vector<Move> resolved(const GenerationProfile::PackSpec& pack, const GenerationProfile& profile)
{
    std::vector<Move> moves;
    for (const QString& name : pack.moves)
        if (auto move = profile.move(name))
            moves.push_back(std::move(*move));
    return moves;
}

// The pointer leads into `moves`, which must outlive it; null when no move is of this kind.
const Move* first(const std::vector<Move>& moves, Kind kind)
{
    const auto it = std::find_if(moves.begin(), moves.end(), [kind](const Move& m) { return m.kind == kind; });
    return it == moves.end() ? nullptr : &*it;
}

// The move takes the pet off its base pose; a missing pose or end never counts.
bool leavesBase(const Move& move, const QString& base)
{
    const auto differs = [&base](const std::optional<QString>& pose) { return pose && *pose != base; };
    if (move.kind == Kind::transition)
        return differs(move.from) || differs(move.to);
    return differs(move.pose);
}

} // namespace

std::optional<Command> command(const GenerationProfile::PackSpec& pack, const GenerationProfile& profile,
                               const QStringList& languages)
{
    const std::vector<Move> moves = resolved(pack, profile);
    if (moves.empty())
        return std::nullopt;
    const QString title = pack.title.resolved(languages);
    if (const Move* gait = first(moves, Kind::gait))
        return make(title, Command::Kind::perform, gait->name);
    const Move* loop = first(moves, Kind::loop);
    // With the base pose "sit", a loop on "lie" becomes a rest on "lie"; a loop on "sit" would
    // show nothing new as a rest, so a once move is tried before it.
    if (loop && loop->pose && *loop->pose != profile.basePose.id)
        return make(title, Command::Kind::rest, *loop->pose);
    if (const Move* once = first(moves, Kind::once))
        return make(title, Command::Kind::perform, once->name);
    if (loop)
        return make(title, Command::Kind::perform, loop->name);
    return std::nullopt;
}

std::vector<Command> commands(const ObjectPackage& package, const std::optional<GenerationProfile>& profile,
                              const QStringList& languages)
{
    if (package.manifest.hasTag(QStringLiteral("avatar")))
        return {make(tr("Take a Walk"), Command::Kind::perform, QStringLiteral("walk")),
                make(tr("Jump"), Command::Kind::perform, QStringLiteral("jump"))};
    if (!profile)
        return {};
    const QStringList learned = TrainingPlan::learned(*profile, package.manifest.look);
    std::vector<Command> result;
    for (const auto& pack : profile->packs) {
        if (!learned.contains(pack.id))
            continue;
        const std::vector<Move> moves = resolved(pack, *profile);
        const QString& base = profile->basePose.id;
        // A pack of transitions alone can pass this test, but `command` has no move to offer for
        // it, so it is still left out below.
        if (std::none_of(moves.begin(), moves.end(), [&base](const Move& m) { return leavesBase(m, base); }))
            continue;
        if (auto c = command(pack, *profile, languages))
            result.push_back(std::move(*c));
    }
    return result;
}

std::vector<Command> commands(const ObjectPackage& package)
{
    std::optional<GenerationProfile> profile;
    if (!package.manifest.hasTag(QStringLiteral("avatar"))) {
        try {
            profile = loadGenerationProfile();
        } catch (const std::exception& error) {
            qCDebug(appLog) << "no pet commands without the generation profile:" << error.what();
        }
    }
    return commands(package, profile, appLanguages());
}

} // namespace PetCommands
