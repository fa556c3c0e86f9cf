/*
 * Checks the faults a generation profile reports about itself, and how picked packs are condensed
 * into bundles and expanded again. planProblems covers references between bundles, packs, moves
 * and poses; problems puts missing prompts in front of the same kind of texts. Both return
 * sentences in a fixed order, which the tests compare as whole lists. choices and expand work in
 * opposite directions, joined by the "bundle:" prefix. Small helpers build profiles by hand, so
 * each case shows just the part that matters.
 */
#include "GenerationProfile.h"

#include <gtest/gtest.h>

using namespace TarvelKit;
using Move = GenerationProfile::MoveSpec;
using Kind = GenerationProfile::MoveSpec::Kind;

namespace {

// The id doubles as the English title, and moves are given by name, which planProblems looks up in
// the profile.
GenerationProfile::PackSpec pack(const QString& id, std::vector<QString> moves = {})
{
    return {id, LocalizedText{{"en", id}}, std::nullopt, "star", std::move(moves), std::nullopt};
}

GenerationProfile::BundleSpec bundle(const QString& id, std::vector<QString> packs)
{
    return {id, LocalizedText{{"en", id}}, std::nullopt, std::move(packs)};
}

// Leaves the prompt without any text, so a move made here counts as promptless until a test fills
// in prompt.values.
Move move(const QString& name, Kind kind, std::optional<QString> pose, std::optional<QString> from = std::nullopt,
          std::optional<QString> to = std::nullopt, bool mirrorEnd = false)
{
    return Move(name, std::nullopt, kind, pose, from, to, std::nullopt, 2, 24, std::nullopt, mirrorEnd, std::nullopt,
                false, {});
}

// Only "stand" and "sit" are known poses, the base pose counting as one of them; any other name in
// a case is meant to be unknown.
GenerationProfile baseProfile()
{
    GenerationProfile p;
    p.basePose = {"stand", std::nullopt, "standing"};
    p.poses = {{"sit", std::nullopt, "sitting"}};
    return p;
}

// Bundles big (a, b, c) and small (a, b); packs a, b, c, d.
GenerationProfile bundledProfile()
{
    auto p = baseProfile();
    p.packs = {pack("a"), pack("b"), pack("c"), pack("d")};
    p.bundles = std::vector<GenerationProfile::BundleSpec>{bundle("big", {"a", "b", "c"}), bundle("small", {"a", "b"})};
    return p;
}

} // namespace

// A move is judged by its start and end pose. A loop begins and ends in its one pose, so an
// unknown pose is named once for each end. A transition goes by from and to: "half" has a pose but
// no to, and is still incomplete. An incomplete move yields that single text and its other faults
// are not listed, which is why its mirrored end goes unmentioned.
TEST(ProfileChecksTest, PlanProblemMessages)
{
    const struct {
        const char* what;
        std::vector<Move> moves;
        QStringList expected;
    } cases[] = {
        {"sound moves",
         {move("sit-down", Kind::transition, std::nullopt, "stand", "sit"), move("nap", Kind::loop, "sit"),
          move("turn", Kind::once, "stand", std::nullopt, std::nullopt, true)},
         {}},
        {"unknown loop pose, reported twice", {move("hop", Kind::loop, "perch")},
         {"move hop uses unknown pose perch", "move hop uses unknown pose perch"}},
        {"unknown transition ends, from before to", {move("climb", Kind::transition, "sit", "ledge", "roof")},
         {"move climb uses unknown pose ledge", "move climb uses unknown pose roof"}},
        {"gait turning round", {move("trot", Kind::gait, "stand", std::nullopt, std::nullopt, true)},
         {"move trot can only turn round if it plays once"}},
        {"no end poses, mirrored: one text only",
         {move("half", Kind::transition, "stand", "sit", std::nullopt, true)},
         {"move half needs pose, or from and to"}},
        {"loop without pose", {move("idle", Kind::loop, std::nullopt, "stand", "sit")},
         {"move idle needs pose, or from and to"}},
        {"one move's texts stay together",
         {move("x", Kind::loop, "far", std::nullopt, std::nullopt, true), move("y", Kind::once, "near")},
         {"move x uses unknown pose far", "move x uses unknown pose far", "move x can only turn round if it plays once",
          "move y uses unknown pose near", "move y uses unknown pose near"}},
    };
    for (const auto& c : cases) {
        auto p = baseProfile();
        p.moves = c.moves;
        EXPECT_EQ(p.planProblems(), c.expected) << c.what;
    }
}

// Texts come in the order bundles, packs, moves, whatever the order in which the profile was
// filled. An empty pack or bundle is no fault, and pack a may use "nap" although that move has a
// fault of its own.
TEST(ProfileChecksTest, PlanProblemsInPassOrder)
{
    auto p = baseProfile();
    p.moves = {move("nap", Kind::loop, "cloud")};
    p.packs = {pack("a", {"nap", "fly"}), pack("empty")};
    p.bundles = std::vector<GenerationProfile::BundleSpec>{bundle("all", {"a", "b"}), bundle("none", {})};
    EXPECT_EQ(p.planProblems(), (QStringList{
                                    "bundle all uses unknown pack b",
                                    "pack a uses unknown move fly",
                                    "move nap uses unknown pose cloud",
                                    "move nap uses unknown pose cloud",
                                }));
}

// Prompt faults come first, the base pose before the others, and the plan faults follow. So "hop"
// appears in both parts. "broken" has no prompt either, but as it lacks a pose it gets only the
// text about that.
TEST(ProfileChecksTest, ProblemsAddPromptFaults)
{
    auto p = baseProfile();
    p.poses.push_back({"lie", std::nullopt, ""});
    p.basePose.prompt.clear();
    p.moves = {move("nap", Kind::loop, "sit"), move("wave", Kind::once, "stand"), move("broken", Kind::loop, std::nullopt),
               move("hop", Kind::loop, "perch")};
    p.moves[0].prompt.values = {{"any", "naps"}};
    // A prompt for one animal does not stand in for the general one, so "wave" is still reported.
    p.moves[1].prompt.values = {{"cat", "waves"}}; // only "any" counts
    EXPECT_EQ(p.problems(), (QStringList{
                                "pose stand has no prompt",
                                "pose lie has no prompt",
                                "move wave has no prompt for any animal",
                                "move hop has no prompt for any animal",
                                "move broken needs pose, or from and to",
                                "move hop uses unknown pose perch",
                                "move hop uses unknown pose perch",
                            }));
}

// The same profile passes planProblems and fails problems, which shows that a missing prompt is
// not a fault of the plan.
TEST(ProfileChecksTest, SoundProfileWithAllPromptsHasNoProblems)
{
    auto p = baseProfile();
    p.moves = {move("nap", Kind::loop, "sit")};
    p.packs = {pack("a", {"nap"})};
    EXPECT_TRUE(p.planProblems().isEmpty());
    EXPECT_EQ(p.problems(), QStringList{"move nap has no prompt for any animal"});
    // Writing through the subscript adds the missing "any" entry, and that alone clears the
    // report.
    p.moves[0].prompt.values["any"] = "naps";
    EXPECT_TRUE(p.problems().isEmpty());
}

// Absent prompts decode as empty instead of throwing, so a bare profile can be loaded first and
// its gaps listed afterwards. The empty background prompt is not among them.
TEST(ProfileChecksTest, FreshlyDecodedProfileNamesEveryPromptlessPoseAndMove)
{
    const auto p = decodeJSON<GenerationProfile>(R"({"prompts": {"background": ""}, "basePose": {"id": "stand"},
        "poses": [{"id": "sit"}], "packs": [],
        "moves": [{"name": "nap", "kind": "loop", "pose": "sit", "seconds": 3}]})");
    EXPECT_EQ(p.problems(), (QStringList{"pose stand has no prompt", "pose sit has no prompt",
                                         "move nap has no prompt for any animal"}));
}

// A bundle is listed when picked and learned packs together cover it and it takes in at least one
// picked pack. Picking c with a and b learned completes big. Picking d, b, a gives small for a and
// b, then d by itself. Unknown ids such as x are dropped, and a repeated pick counts once.
TEST(ProfileChecksTest, Choices)
{
    const struct {
        QStringList picked;
        QStringList learned;
        QStringList expected;
    } cases[] = {
        {{"a", "b", "c"}, {}, {"bundle:big"}},
        {{"a", "b"}, {}, {"bundle:small"}},
        {{"c"}, {"a", "b"}, {"bundle:big"}},
        {{"a"}, {}, {"a"}},
        {{"d", "b", "a"}, {}, {"bundle:small", "d"}},
        {{"x"}, {}, {}},
        {{}, {"a", "b", "c"}, {}}, // learned packs alone are never listed
        {{"a", "b", "c", "d"}, {}, {"bundle:big", "d"}},
        {{"b", "a", "a"}, {"c"}, {"bundle:big"}},
    };
    const auto p = bundledProfile();
    for (const auto& c : cases)
        EXPECT_EQ(p.choices(c.picked, c.learned), c.expected) << c.picked.join(',').toStdString() << " / "
                                                              << c.learned.join(',').toStdString();
}

// With no bundles set, picks are returned one by one in the order of the profile's packs: c, a
// comes back as a, c.
TEST(ProfileChecksTest, ChoicesWithoutBundlesFollowProfileOrder)
{
    auto p = bundledProfile();
    p.bundles.reset();
    EXPECT_EQ(p.choices({"c", "a"}, {}), (QStringList{"a", "c"}));
}

TEST(ProfileChecksTest, ChoicesTryLargerBundlesFirstAndKeepProfileOrderOnTies)
{
    auto p = bundledProfile();
    // Listed small first: the larger bundle is still tried first.
    p.bundles = std::vector<GenerationProfile::BundleSpec>{bundle("small", {"a", "b"}), bundle("big", {"a", "b", "c"})};
    // big takes all three packs, which leaves small with nothing new to add, so it is not listed
    // as well.
    EXPECT_EQ(p.choices({"a", "b", "c"}, {}), QStringList{"bundle:big"});
    // Two bundles of one size: the first listed takes the shared pack; the second still adds d.
    p.bundles = std::vector<GenerationProfile::BundleSpec>{bundle("ab", {"a", "b"}), bundle("bd", {"b", "d"}),
                                                           bundle("empty", {})};
    // ab takes a and b; bd is listed too because d is still open, even though b is already taken.
    // The bundle without packs is trivially covered but adds nothing, so it stays out.
    EXPECT_EQ(p.choices({"a", "b", "d"}, {}), (QStringList{"bundle:ab", "bundle:bd"}));
}

// Only text with the "bundle:" prefix is looked up. An unknown bundle, or a profile without
// bundles, gives an empty list. Anything else comes back as it is, with no check that such a pack
// exists: "bundle" without the colon is treated as a pack id.
TEST(ProfileChecksTest, Expand)
{
    const auto p = bundledProfile();
    EXPECT_EQ(p.expand("bundle:small"), (QStringList{"a", "b"}));
    EXPECT_EQ(p.expand("bundle:huge"), QStringList{});
    EXPECT_EQ(p.expand("d"), QStringList{"d"});
    EXPECT_EQ(p.expand("bundle"), QStringList{"bundle"});
    auto bare = p;
    bare.bundles.reset();
    EXPECT_EQ(bare.expand("bundle:small"), QStringList{});
}
