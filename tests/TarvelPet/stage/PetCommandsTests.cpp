// The "Ask It To" commands of a pet from the move packs it has learned.
#include "StageWorld.h"
#include "JSONCoding.h"
#include "stage/PetCommands.h"

#include <gtest/gtest.h>

using namespace StageTest;
using Kind = PetCommands::Command::Kind;
using Span = Clip::Span;

namespace {

// Base pose "stand". Each pack is named after what it should give.
const char* profileJSON = R"({
  "prompts": {"background": ""},
  "basePose": {"id": "stand"},
  "poses": [{"id": "sit"}, {"id": "perch"}],
  "moves": [
    {"name": "walk", "kind": "gait", "pose": "stand", "seconds": 2},
    {"name": "trot", "kind": "gait", "pose": "stand", "seconds": 2},
    {"name": "hop", "kind": "once", "pose": "stand", "seconds": 2},
    {"name": "nap", "kind": "loop", "pose": "stand", "seconds": 2},
    {"name": "sit-down", "kind": "transition", "from": "stand", "to": "sit", "seconds": 2},
    {"name": "sit-idle", "kind": "loop", "pose": "sit", "seconds": 2},
    {"name": "wave", "kind": "once", "pose": "sit", "seconds": 2},
    {"name": "fly-up", "kind": "transition", "from": "stand", "to": "perch", "seconds": 2},
    {"name": "loose", "kind": "loop", "seconds": 2},
    {"name": "half", "kind": "transition", "to": "sit", "seconds": 2},
    {"name": "preen", "kind": "once", "pose": "perch", "seconds": 2}
  ],
  "packs": [
    {"id": "on-base", "title": {"en": "On Base"}, "symbol": "s", "moves": ["walk", "hop"]},
    {"id": "rest-sit", "title": {"en": "Sitting", "de": "Sitzen"}, "symbol": "s", "moves": ["sit-down", "sit-idle"]},
    {"id": "gait-wins", "title": {"en": "Gait Wins"}, "symbol": "s", "moves": ["sit-idle", "trot"]},
    {"id": "ghost", "title": {"en": "Ghost"}, "symbol": "s", "moves": ["swim"]},
    {"id": "transitions", "title": {"en": "Transitions"}, "symbol": "s", "moves": ["fly-up"]},
    {"id": "once-off-base", "title": {"en": "Wave"}, "symbol": "s", "moves": ["sit-down", "wave"]},
    {"id": "base-loop", "title": {"en": "Nap"}, "symbol": "s", "moves": ["sit-down", "nap"]},
    {"id": "unlearned", "title": {"en": "Preen"}, "symbol": "s", "moves": ["fly-up", "preen"]},
    {"id": "no-pose", "title": {"en": "Loose"}, "symbol": "s", "moves": ["loose", "half"]}
  ]
})";

GenerationProfile profile() { return decodeJSON<GenerationProfile>(QByteArray(profileJSON)); }

// A pet whose look holds every move's clips except "preen".
ObjectPackage pet(std::vector<QString> tags = {QStringLiteral("pet")})
{
    ObjectManifest m = manifest(QStringLiteral("test/cat"), QStringLiteral("Cat"), std::move(tags));
    m.look.poses[QStringLiteral("sit")] = QStringLiteral("look/still.png");
    m.look.poses[QStringLiteral("perch")] = QStringLiteral("look/still.png");
    for (const auto& move : profile().moves)
        if (move.name != u"preen")
            for (const auto& c : move.clips())
                m.look.clips[c.name] = clip(c.span, 6, c.meaning);
    return ObjectPackage(QStringLiteral("/nowhere"), m);
}

const QStringList english{QStringLiteral("en")};

} // namespace

TEST(PetCommands, TheCommandOfAPackFollowsTheFirstRuleThatApplies)
{
    const GenerationProfile p = profile();
    struct Case {
        const char* pack;
        std::optional<std::pair<Kind, QString>> expected;
    } cases[] = {
        {"on-base", {{Kind::perform, "walk"}}},         // a gait, even on the base pose
        {"rest-sit", {{Kind::rest, "sit"}}},            // a loop on another pose: rest there
        {"gait-wins", {{Kind::perform, "trot"}}},       // the gait before the loop
        {"ghost", std::nullopt},                        // no move the profile knows
        {"transitions", std::nullopt},                  // only transitions
        {"once-off-base", {{Kind::perform, "wave"}}},   // no gait, no loop: the once move
        {"base-loop", {{Kind::perform, "nap"}}},        // a loop on the base pose is performed
        {"no-pose", {{Kind::perform, "loose"}}},        // a loop without a pose is performed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        const auto command = PetCommands::command(*p.pack(QString::fromLatin1(c.pack)), p, english);
        ASSERT_EQ(command.has_value(), c.expected.has_value());
        if (!command)
            continue;
        EXPECT_EQ(command->kind, c.expected->first);
        EXPECT_EQ(command->name, c.expected->second);
        EXPECT_TRUE(command->run);
    }
    EXPECT_EQ(PetCommands::command(*p.pack(QStringLiteral("rest-sit")), p, {QStringLiteral("de-AT")})->title,
              QStringLiteral("Sitzen"));
}

TEST(PetCommands, LearnedPacksThatLeaveTheBasePoseInProfileOrder)
{
    const auto commands = PetCommands::commands(pet(), profile(), english);
    QStringList titles;
    for (const auto& c : commands)
        titles << c.title;
    // "On Base" never leaves the base pose; "Ghost" and "Preen" are not learned; "Transitions"
    // leaves it but has only transitions; "Loose" counts through its transition's end "sit".
    EXPECT_EQ(titles, (QStringList{"Sitting", "Gait Wins", "Wave", "Nap", "Loose"}));

    // A pet that has learned nothing keeps only the pack whose moves put no clip into a look (its
    // moves lack their poses); a missing profile gives nothing.
    ObjectPackage bare = pet();
    bare.manifest.look.clips.clear();
    const auto left = PetCommands::commands(bare, profile(), english);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].title, QStringLiteral("Loose"));
    EXPECT_TRUE(PetCommands::commands(pet(), std::nullopt, english).empty());
}

TEST(PetCommands, AnAvatarGetsAWalkAndAJumpWhateverItsLookHolds)
{
    for (const auto& profileOrNone : {std::optional<GenerationProfile>(profile()), std::optional<GenerationProfile>()}) {
        const auto commands =
            PetCommands::commands(pet({QStringLiteral("pet"), QStringLiteral("avatar")}), profileOrNone, english);
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0].title, QStringLiteral("Take a Walk"));
        EXPECT_EQ(commands[0].kind, Kind::perform);
        EXPECT_EQ(commands[0].name, QStringLiteral("walk"));
        EXPECT_EQ(commands[1].title, QStringLiteral("Jump"));
        EXPECT_EQ(commands[1].name, QStringLiteral("jump"));
    }
}

TEST(PetCommands, RunningACommandRestsOrPerformsAsAGuardedChange)
{
    World world;
    ObjectPackage package = pet();
    // It dozes on its base pose, so that is where it rests when made.
    package.manifest.look.clips[QStringLiteral("doze")] = clip(Span::loop(QStringLiteral("stand")), 6, Term::sleep);
    world.add(package.manifest);
    const auto placed = world.open({{QStringLiteral("test/cat"), 0.5}});
    Life& life = world.life(placed[0]);
    const auto commands = PetCommands::commands(package, profile(), english);

    // "Sitting" rests on "sit": the route there is queued and the next fidget comes 25 to 65 s later.
    ASSERT_TRUE(life.choreographer.isSteady());
    commands[0].run(life);
    EXPECT_FALSE(life.acting());
    EXPECT_FALSE(life.choreographer.isSteady());
    EXPECT_GE(life.nextFidget, world.media + 25);
    EXPECT_LE(life.nextFidget, world.media + 65);
    bool sat = false;
    for (double t = world.media; t < world.media + 10 && !sat; t += 0.05)
        if (const auto frame = life.choreographer.frame(t))
            sat = frame->name == u"sit-idle";
    EXPECT_TRUE(sat);

    // "Wave" performs the once move "wave" (after the way to "sit").
    World other;
    other.add(package.manifest);
    const auto again = other.open({{QStringLiteral("test/cat"), 0.5}});
    Life& waver = other.life(again[0]);
    commands[2].run(waver);
    bool waved = false;
    for (double t = other.media; t < other.media + 10 && !waved; t += 0.05)
        if (const auto frame = waver.choreographer.frame(t))
            waved = frame->name == u"wave";
    EXPECT_TRUE(waved);
}
