/*
 * Checks how a training plan follows from chosen ids, a generation profile and the look drawn so
 * far. Small builders make a profile of poses and moves and a look with named pictures and clips;
 * the tests pass these to the static functions of TrainingPlan and compare what comes back. Plans
 * are compared as ordered lists, so the order in which routes are walked matters, while the needs
 * of a move are compared as a set. The tests share no state, since each builds its own profile.
 */
#include "TrainingPlan.h"

#include <gtest/gtest.h>

using namespace TarvelKit;
using Move = GenerationProfile::MoveSpec;
using Kind = GenerationProfile::MoveSpec::Kind;
using Names = std::vector<QString>;

namespace {

// Both ends are plain strings here and so are always set; a transition that lacks one has to be
// cleared after it is built.
Move transition(const QString& name, const QString& from, const QString& to)
{
    return Move(name, std::nullopt, Kind::transition, std::nullopt, from, to, std::nullopt, 2, 24, std::nullopt, false,
                std::nullopt, false, {});
}

Move on(const QString& name, Kind kind, std::optional<QString> pose)
{
    return Move(name, std::nullopt, kind, pose, std::nullopt, std::nullopt, std::nullopt, 2, 24, std::nullopt, false,
                std::nullopt, false, {});
}

GenerationProfile::PackSpec pack(const QString& id, Names moves)
{
    return {id, LocalizedText{{"en", id}}, std::nullopt, "star", std::move(moves), std::nullopt};
}

// Base pose stand; poses sit and lie, joined stand <-> sit <-> lie.
GenerationProfile profile()
{
    GenerationProfile p;
    p.basePose = {"stand", std::nullopt, ""};
    p.poses = {{"sit", std::nullopt, ""}, {"lie", std::nullopt, ""}};
    p.moves = {
        transition("sit-down", "stand", "sit"),
        transition("stand-up", "sit", "stand"),
        on("nap", Kind::loop, "sit"),
        transition("lie-down", "sit", "lie"),
        transition("get-up", "lie", "sit"),
        on("hop", Kind::once, "stand"),
        on("walk", Kind::gait, "stand"),
        on("fly", Kind::loop, "perch"), // no transition reaches perch
        transition("half", "sit", ""),
    };
    // This acts on the last move in the list, so half must stay last. The cleared optional differs
    // from the empty string that the builder stored.
    p.moves.back().to.reset(); // a transition without its end
    // The packs cover a move away from the base pose, one on it, both together, a name absent from
    // the moves (swim), no moves at all, and a gait that needs three clips.
    p.packs = {pack("a", {"nap"}), pack("b", {"hop"}), pack("c", {"nap", "hop"}), pack("ghost", {"nap", "swim"}),
               pack("empty", {}), pack("w", {"walk"})};
    // A bundle can mix plain pack ids with single moves marked by the move: prefix.
    p.bundles = std::vector<GenerationProfile::BundleSpec>{
        {"x", LocalizedText{{"en", "x"}}, std::nullopt, {"a", "move:hop"}}};
    return p;
}

// The base pose is always present, so stand does not have to be drawn in plans made from this
// look. A clip counts as present by its key, since the value is just a default Clip.
Look lookWith(std::vector<QString> poses, std::vector<QString> clips)
{
    Look look;
    look.still = "still.png";
    look.poses["stand"] = "stand.png";
    for (const QString& pose : poses)
        look.poses[pose] = pose + ".png";
    for (const QString& clip : clips)
        look.clips[clip] = Clip();
    return look;
}

} // namespace

TEST(TrainingPlanTest, Make)
{
    const auto p = profile();
    const Look bare = lookWith({}, {});
    // For choice a on a bare look, nap needs sit, so the plan holds the pose sit, then the moves
    // sit-down (the way there), stand-up (the way back) and last nap itself.
    const struct {
        const char* what;
        QStringList choices;
        Look look;
        Names poses;
        Names moves;
    } cases[] = {
        {"nothing chosen", {}, bare, {}, {}},
        {"unknown ids", {"zzz", "move:swim", "bundle:none", "bundle:"}, bare, {}, {}},
        {"a loop on sit brings the way there and back",
         {"a"}, bare, {"sit"}, {"sit-down", "stand-up", "nap"}},
        {"the same, all present", {"a"}, lookWith({"sit"}, {"sit-down", "stand-up", "nap"}), {}, {}},
        {"the pose is drawn even when every clip exists", {"a"}, lookWith({}, {"sit-down", "stand-up", "nap"}),
         {"sit"}, {}},
        {"only missing transitions are planned", {"a"}, lookWith({"sit"}, {"sit-down"}), {}, {"stand-up", "nap"}},
        {"a bundle holding a pack and a move", {"bundle:x"}, bare, {"sit"}, {"sit-down", "stand-up", "nap", "hop"}},
        {"wanted twice, planned once", {"a", "c", "move:nap"}, bare, {"sit"}, {"sit-down", "stand-up", "nap", "hop"}},
        {"a move on the base pose", {"move:hop"}, bare, {}, {"hop"}},
        {"a transition's poses are visited in text order: lie before sit",
         {"move:lie-down"}, bare, {"sit", "lie"}, {"sit-down", "lie-down", "get-up", "stand-up"}},
        {"an unreachable pose is still planned", {"move:fly"}, bare, {"perch"}, {"fly"}},
        {"a move without end poses is skipped", {"move:half"}, bare, {}, {}},
        {"a gait lacking one of its clips", {"w"}, lookWith({}, {"walk", "walk-start"}), {}, {"walk"}},
        {"a gait with all three clips", {"w"}, lookWith({}, {"walk-start", "walk", "walk-stop"}), {}, {}},
        {"a pack naming a move the profile lacks plans the rest", {"ghost"}, bare, {"sit"},
         {"sit-down", "stand-up", "nap"}},
    };
    for (const auto& c : cases) {
        const auto plan = TrainingPlan::make(c.choices, p, c.look);
        EXPECT_EQ(plan.poses, c.poses) << c.what;
        EXPECT_EQ(plan.moves, c.moves) << c.what;
        // Each pose and each move is one step: one pose and three moves give 4.
        EXPECT_EQ(plan.steps(), qint64(c.poses.size() + c.moves.size())) << c.what;
        EXPECT_EQ(plan.isEmpty(), c.poses.empty() && c.moves.empty()) << c.what;
    }
}

TEST(TrainingPlanTest, BundleWithoutBundlesPlansNothing)
{
    auto p = profile();
    // An empty optional is not the same as an empty list, so the lookup must cope with having no
    // list at all.
    p.bundles.reset();
    EXPECT_TRUE(TrainingPlan::make({"bundle:x"}, p, lookWith({}, {})).isEmpty());
}

TEST(TrainingPlanTest, BundleContentsAreNotExpandedAgain)
{
    auto p = profile();
    // The new bundle holds nothing but bundle:x. Expanding that again would bring in pack a and
    // hop; as it is not expanded, the plan stays empty.
    p.bundles->push_back({"outer", LocalizedText{{"en", "o"}}, std::nullopt, {"bundle:x"}});
    EXPECT_TRUE(TrainingPlan::make({"bundle:outer"}, p, lookWith({}, {})).isEmpty());
}

TEST(TrainingPlanTest, RoutesTakeTheFewestTransitionsAndTheFirstFound)
{
    GenerationProfile p;
    p.basePose = {"stand", std::nullopt, ""};
    p.moves = {
        transition("to-b", "stand", "b"), transition("to-a", "stand", "a"),
        transition("b-c", "b", "c"),      transition("a-c", "a", "c"),
        transition("c-home", "c", "stand"), transition("c-home-too", "c", "stand"),
        transition("long-1", "stand", "d"), transition("long-2", "d", "e"), transition("long-3", "e", "c"),
        on("perch", Kind::loop, "c"),
    };
    // b is reached before a (listed first), so c is reached through b; of two equal ways back the
    // first listed is used, and the three-step way never is.
    const auto plan = TrainingPlan::make({"move:perch"}, p, lookWith({}, {}));
    // Only poses on the chosen route are drawn, so a, d and e are absent.
    EXPECT_EQ(plan.poses, (Names{"b", "c"}));
    EXPECT_EQ(plan.moves, (Names{"to-b", "b-c", "c-home", "perch"}));
}

// The base pose is left out: sit-down runs from stand to sit and needs only sit. An unknown move,
// or a transition without its end, gives an empty set and not an error.
TEST(TrainingPlanTest, Needs)
{
    const auto p = profile();
    const struct {
        const char* move;
        std::set<QString> needs;
    } cases[] = {
        {"nap", {"sit"}},
        {"hop", {}},
        {"walk", {}},
        {"lie-down", {"sit", "lie"}},
        {"sit-down", {"sit"}},
        {"half", {}},
        {"fly", {"perch"}},
        {"swim", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrainingPlan::needs(c.move, p), c.needs) << c.move;
}

TEST(TrainingPlanTest, Learned)
{
    const auto p = profile();
    // The pack without moves counts as learned on a bare look, because it has no clip that could
    // be missing.
    EXPECT_EQ(TrainingPlan::learned(p, lookWith({}, {})), QStringList{"empty"});
    // This look has no picture for sit, yet a is learned: clips decide here, not poses.
    EXPECT_EQ(TrainingPlan::learned(p, lookWith({}, {"nap", "hop"})), (QStringList{"a", "b", "c", "empty"}));
    // Removing one clip of one move unlearns every pack with that move.
    EXPECT_EQ(TrainingPlan::learned(p, lookWith({}, {"nap"})), (QStringList{"a", "empty"}));
    // A pack naming a move the profile lacks is never learned, whatever the look holds.
    EXPECT_EQ(TrainingPlan::learned(p, lookWith({}, {"nap", "hop", "swim"})), (QStringList{"a", "b", "c", "empty"}));
    // A gait is learned only with all three of its clips.
    EXPECT_FALSE(TrainingPlan::learned(p, lookWith({}, {"walk", "walk-start"})).contains("w"));
    EXPECT_TRUE(TrainingPlan::learned(p, lookWith({}, {"walk", "walk-start", "walk-stop"})).contains("w"));
}

TEST(TrainingPlanTest, PlansCompareByBothLists)
{
    TrainingPlan a{{"sit"}, {"nap"}};
    TrainingPlan b{{"sit"}, {"nap"}};
    EXPECT_EQ(a, b);
    b.moves = {"hop"};
    EXPECT_NE(a, b);
    // Joined together, the lists of both plans read sit, nap and have the same number of steps.
    // Only comparing each list by itself tells them apart.
    b = TrainingPlan{{}, {"sit", "nap"}};
    EXPECT_NE(a, b);
}
