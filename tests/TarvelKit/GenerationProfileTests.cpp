/*
 * Checks how a GenerationProfile is decoded from JSON, looked up, expanded into clips, compared
 * and written back. Most tests start from the shared profileJSON, whose entries hold deliberate
 * duplicates and ignored keys; the default and fault tests wrap a single move or pack in a minimal
 * profile instead. Moves built directly through the constructor cover the clip and end-frame rules
 * without any JSON. The last test closes the circle: an encoded profile decodes to an equal one,
 * apart from prompt texts, which are neither written nor read except for the background.
 */
#include "GenerationProfile.h"

#include <gtest/gtest.h>


using namespace TarvelKit;
using Move = GenerationProfile::MoveSpec;
using Kind = GenerationProfile::MoveSpec::Kind;
using Pack = GenerationProfile::PackSpec;
using Tier = GenerationProfile::PackSpec::Tier;
using Span = Clip::Span;
using Texts = std::map<QString, QString>;

namespace {

// Tests index into these lists, so the order of entries matters: moves[2] must stay "walk" and
// packs[1] the pack with a null tier. The repeated "nap" and "stand" exist for the look-up test,
// and the "meaning" key beside "as" for the test that it is ignored. Add new entries at the end.
const char* profileJSON = R"({
  "prompts": {"background": "a plain {bg} wall", "look": "ignored"},
  "basePose": {"id": "stand", "title": {"en": "Standing"}},
  "poses": [{"id": "sit"}, {"id": "stand", "title": {"en": "Second stand"}}],
  "moves": [
    {"name": "sit-down", "kind": "transition", "from": "stand", "to": "sit", "seconds": 3},
    {"name": "nap", "kind": "loop", "pose": "sit", "as": "tarvel:sleep", "seconds": 5, "meaning": "tarvel:wake"},
    {"name": "walk", "kind": "gait", "pose": "stand", "as": "tarvel:walk", "seconds": 4, "fps": 30,
     "travel": 1.5, "block": true, "title": {"en": "Walk", "de": "Gehen"}},
    {"name": "nap", "kind": "once", "pose": "stand", "seconds": 9}
  ],
  "packs": [
    {"id": "basics", "title": {"en": "Basics"}, "symbol": "pawprint", "moves": ["sit-down", "nap"],
     "tier": "essential", "detail": {"en": "The first moves"}},
    {"id": "outdoors", "title": {"en": "Outdoors"}, "symbol": "leaf", "moves": ["walk"], "tier": null}
  ],
  "concurrency": 3
})";

GenerationProfile decodeProfile(const QByteArray& json)
{
    return decodeJSON<GenerationProfile>(json);
}

// A move object inside a minimal profile.
QByteArray profileWithMove(const QByteArray& move)
{
    // All required top-level fields are present here, so when decoding throws, the cause is the
    // move passed in. The text is pasted in unchecked and must be one complete JSON object.
    return R"({"prompts": {"background": ""}, "basePose": {"id": "stand"}, "poses": [], "packs": [], "moves": [)"
           + move + "]}";
}

QByteArray profileWithPack(const QByteArray& pack)
{
    // Same frame as for a move, with the pack list left open and "moves" empty. A pack can
    // therefore be judged alone, without any move for it to name.
    return R"({"prompts": {"background": ""}, "basePose": {"id": "stand"}, "poses": [], "moves": [], "packs": [)"
           + pack + "]}";
}

} // namespace

TEST(GenerationProfileTest, DecodesTheProfile)
{
    const auto p = decodeProfile(profileJSON);
    EXPECT_EQ(p.prompts.background, "a plain {bg} wall");
    EXPECT_EQ(p.basePose.id, "stand");
    EXPECT_EQ(p.basePose.title, (LocalizedText{{"en", "Standing"}}));
    ASSERT_EQ(p.poses.size(), 2u);
    // "sit" has no title in the JSON. A missing title stays unset instead of failing or turning
    // into an empty text, just as the missing "bundles" does below.
    EXPECT_FALSE(p.poses[0].title);
    ASSERT_EQ(p.moves.size(), 4u);
    ASSERT_EQ(p.packs.size(), 2u);
    EXPECT_EQ(p.packs[0].moves, (std::vector<QString>{"sit-down", "nap"}));
    EXPECT_EQ(p.packs[0].detail, (LocalizedText{{"en", "The first moves"}}));
    EXPECT_EQ(p.packs[0].symbol, "pawprint");
    EXPECT_FALSE(p.bundles);
    EXPECT_EQ(p.concurrency, 3);

    // The one move in the profile that sets fps, travel, block and title itself, so a field that
    // fell back to its default would show here: fps would be 24 instead of 30.
    const Move& walk = p.moves[2];
    EXPECT_EQ(walk.kind, Kind::gait);
    EXPECT_EQ(walk.fps, 30.0);
    EXPECT_EQ(walk.travel, 1.5);
    EXPECT_TRUE(walk.block);
    EXPECT_EQ(walk.meaning, Term::walk);
    EXPECT_EQ(walk.title, (LocalizedText{{"en", "Walk"}, {"de", "Gehen"}}));
}

TEST(GenerationProfileTest, PromptTextsOtherThanTheBackgroundAreNotRead)
{
    const auto p = decodeProfile(profileJSON);
    GenerationProfile::Prompts expected;
    expected.background = "a plain {bg} wall";
    // Comparing the whole Prompts value, not just its "look" text, makes this fail as soon as any
    // other prompt text gets filled from the profile.
    EXPECT_EQ(p.prompts, expected); // "look" in the JSON is ignored
    EXPECT_TRUE(p.basePose.prompt.isEmpty());
    for (const auto& pose : p.poses)
        EXPECT_TRUE(pose.prompt.isEmpty());
    for (const auto& move : p.moves)
        EXPECT_TRUE(move.prompt.values.empty());
}

TEST(GenerationProfileTest, MoveDefaults)
{
    // Without a value, fps is 24, mirrorEnd and block are false, and endFrame depends on the kind:
    // false for a loop, true for the other three. An explicit null counts as absent, and a given
    // value wins over the kind's default, as the last two rows show. Rows without "pose", "from"
    // or "to" decode too; those fields are not required at this stage.
    const struct {
        const char* json;
        double fps;
        bool endFrame, mirrorEnd, block;
    } cases[] = {
        {R"({"name": "m", "kind": "loop", "pose": "stand", "seconds": 2})", 24, false, false, false},
        {R"({"name": "m", "kind": "once", "pose": "stand", "seconds": 2})", 24, true, false, false},
        {R"({"name": "m", "kind": "gait", "pose": "stand", "seconds": 2})", 24, true, false, false},
        {R"({"name": "m", "kind": "transition", "seconds": 2})", 24, true, false, false},
        {R"({"name": "m", "kind": "loop", "seconds": 2, "fps": null, "endFrame": null, "mirrorEnd": null, "block": null})",
         24, false, false, false},
        {R"({"name": "m", "kind": "loop", "seconds": 2, "fps": 12.5, "endFrame": true, "mirrorEnd": true, "block": true})",
         12.5, true, true, true},
        {R"({"name": "m", "kind": "once", "seconds": 2, "endFrame": false})", 24, false, false, false},
    };
    for (const auto& c : cases) {
        const auto p = decodeProfile(profileWithMove(c.json));
        ASSERT_EQ(p.moves.size(), 1u);
        const Move& m = p.moves[0];
        EXPECT_EQ(m.fps, c.fps) << c.json;
        EXPECT_EQ(m.endFrame, c.endFrame) << c.json;
        EXPECT_EQ(m.mirrorEnd, c.mirrorEnd) << c.json;
        EXPECT_EQ(m.block, c.block) << c.json;
        // No row gives "travel", and unlike fps it has no default: it stays unset, so "not stated"
        // can be told from a distance of 0.
        EXPECT_FALSE(m.travel);
    }
}

TEST(GenerationProfileTest, MeaningIsReadFromAs)
{
    const auto p = decodeProfile(profileJSON);
    // "sit-down" has no "as" key, which leaves the meaning empty rather than failing the move.
    EXPECT_EQ(p.moves[0].meaning, std::nullopt);
    EXPECT_EQ(p.moves[1].meaning, Term::sleep); // "meaning" beside it plays no part
}

TEST(GenerationProfileTest, FaultsFailTheWholeProfile)
{
    // Each row breaks one thing in an otherwise valid profile, so a row that stops throwing points
    // at one lost check. Types are strict: seconds of 1.5 is refused although fps may be
    // fractional, and 1 does not pass for true. Null is accepted for optional fields such as fps,
    // but not for a required one such as "kind" or "poses".
    const QByteArray faults[] = {
        profileWithMove(R"({"name": "m", "kind": "loop", "pose": "stand"})"),                  // no seconds
        profileWithMove(R"({"name": "m", "kind": "Loop", "pose": "stand", "seconds": 1})"),    // kind case
        profileWithMove(R"({"name": "m", "kind": "hop", "seconds": 1})"),                      // unknown kind
        profileWithMove(R"({"name": "m", "kind": null, "seconds": 1})"),                       // null kind
        profileWithMove(R"({"kind": "loop", "seconds": 1})"),                                  // no name
        profileWithMove(R"({"name": "m", "kind": "loop", "seconds": 1.5})"),                   // seconds not whole
        profileWithMove(R"({"name": "m", "kind": "loop", "seconds": 1, "fps": "24"})"),        // fps a string
        profileWithMove(R"({"name": "m", "kind": "loop", "seconds": 1, "endFrame": 1})"),      // not a boolean
        profileWithMove(R"({"name": "m", "kind": "loop", "seconds": 1, "as": 3})"),            // meaning a number
        profileWithPack(R"({"id": "a", "title": {"en": "A"}, "symbol": "s", "moves": [], "tier": "rare"})"),
        profileWithPack(R"({"id": "a", "title": {"en": "A"}, "symbol": "s", "moves": [], "tier": "Daily"})"),
        profileWithPack(R"({"id": "a", "title": {"en": "A"}, "moves": []})"),                  // no symbol
        profileWithPack(R"({"id": "a", "symbol": "s", "moves": []})"),                         // no title
        profileWithPack(R"({"id": "a", "title": {"en": "A"}, "symbol": "s"})"),                // no moves
        R"({"prompts": {}, "basePose": {"id": "a"}, "poses": [], "moves": [], "packs": []})",   // no background
        R"({"prompts": {"background": ""}, "poses": [], "moves": [], "packs": []})",            // no base pose
        R"({"prompts": {"background": ""}, "basePose": {}, "poses": [], "moves": [], "packs": []})",
        R"({"prompts": {"background": ""}, "basePose": {"id": "a"}, "moves": [], "packs": []})",
        R"({"prompts": {"background": ""}, "basePose": {"id": "a"}, "poses": null, "moves": [], "packs": []})",
        R"({"prompts": {"background": ""}, "basePose": {"id": "a"}, "poses": [], "packs": []})",
        R"({"prompts": {"background": ""}, "basePose": {"id": "a"}, "poses": [], "moves": []})",
        R"({"prompts": {"background": ""}, "basePose": {"id": "a"}, "poses": [], "moves": [], "packs": [],
            "bundles": [{"id": "b", "title": {"en": "B"}}]})",
        R"({"prompts": {"background": ""}, "basePose": {"id": "a"}, "poses": [], "moves": [], "packs": [],
            "concurrency": 2.5})",
        R"([])",
    };
    // The JSON is printed on failure because the rows have no names; it is the only way to tell
    // which one was accepted.
    for (const QByteArray& json : faults)
        EXPECT_THROW(decodeProfile(json), DecodeError) << json.constData();
}

TEST(GenerationProfileTest, TierAndShelf)
{
    const auto p = decodeProfile(profileJSON);
    EXPECT_EQ(p.packs[0].tier, Tier::essential);
    // tier holds what the profile says, while shelf() always gives an answer: the tier if there is
    // one, otherwise daily. A null tier and a missing one behave alike.
    EXPECT_EQ(p.packs[0].shelf(), Tier::essential);
    EXPECT_EQ(p.packs[1].tier, std::nullopt); // null
    EXPECT_EQ(p.packs[1].shelf(), Tier::daily);
    const auto missing = decodeProfile(profileWithPack(R"({"id": "a", "title": {"en": "A"}, "symbol": "s", "moves": []})"));
    EXPECT_EQ(missing.packs[0].tier, std::nullopt);
    EXPECT_EQ(missing.packs[0].shelf(), Tier::daily);

    // Vectors compare in order, so this pins the sequence of the tiers as well as their number. A
    // new tier has to be added here and in the table of the text test below.
    EXPECT_EQ(Pack::allTiers(), (std::vector<Tier>{Tier::essential, Tier::daily, Tier::lively, Tier::tricks}));
}

TEST(GenerationProfileTest, TextForms)
{
    // Each pair is checked in both directions, since the same words are written to JSON and read
    // from it. A changed spelling would make existing profiles fail to decode.
    const struct {
        Kind kind;
        const char* text;
    } kinds[] = {{Kind::transition, "transition"}, {Kind::loop, "loop"}, {Kind::once, "once"}, {Kind::gait, "gait"}};
    for (const auto& c : kinds) {
        EXPECT_EQ(Move::kindText(c.kind), c.text);
        EXPECT_EQ(Move::kindFromText(c.text), c.kind);
    }
    const struct {
        Tier tier;
        const char* text;
    } tiers[] = {{Tier::essential, "essential"}, {Tier::daily, "daily"}, {Tier::lively, "lively"}, {Tier::tricks, "tricks"}};
    for (const auto& c : tiers) {
        EXPECT_EQ(Pack::tierText(c.tier), c.text);
        EXPECT_EQ(Pack::tierFromText(c.text), c.tier);
    }
    // Matching is exact: no change of case, no trimming of the space in "loop ", no default for an
    // empty text. An unknown word gives nullopt, not an exception.
    for (const char* text : {"Loop", "loop ", "", "rare", "ESSENTIAL"}) {
        EXPECT_EQ(Move::kindFromText(text), std::nullopt) << text;
        EXPECT_EQ(Pack::tierFromText(text), std::nullopt) << text;
    }
}

TEST(GenerationProfileTest, LookUpsTakeTheFirstMatch)
{
    const auto p = decodeProfile(profileJSON);
    ASSERT_TRUE(p.move("nap"));
    // Two moves are called "nap": moves[1], a loop, and moves[3], a once. Getting the loop proves
    // that the earlier one is returned.
    EXPECT_EQ(p.move("nap")->kind, Kind::loop);
    EXPECT_FALSE(p.move("Nap"));
    EXPECT_FALSE(p.move("hop"));

    // "stand" is also listed in poses: the base pose wins.
    ASSERT_TRUE(p.pose("stand"));
    EXPECT_EQ(p.pose("stand")->title, (LocalizedText{{"en", "Standing"}}));
    EXPECT_EQ(p.pose("sit")->id, "sit");
    EXPECT_FALSE(p.pose("lie"));

    EXPECT_EQ(p.pack("outdoors")->symbol, "leaf");
    // "walk" is a move inside the "outdoors" pack, not a pack id, so the look-up must not search
    // the packs' contents.
    EXPECT_FALSE(p.pack("walk"));

    // No bundles at all: every bundle look-up finds nothing.
    EXPECT_FALSE(p.bundle("basics"));
    EXPECT_FALSE(p.bundle(""));
}

TEST(GenerationProfileTest, BundleLookUp)
{
    // Both bundles have the id "b". Only the first lists a pack, so finding "x" shows that the
    // first match wins here as well.
    auto p = decodeProfile(R"({"prompts": {"background": ""}, "basePose": {"id": "a"}, "poses": [], "moves": [],
        "packs": [], "bundles": [{"id": "b", "title": {"en": "One"}, "packs": ["x"]},
                                 {"id": "b", "title": {"en": "Two"}, "packs": []}]})");
    ASSERT_TRUE(p.bundle("b"));
    EXPECT_EQ(p.bundle("b")->packs, std::vector<QString>{"x"});
    EXPECT_FALSE(p.bundle("c"));
}

TEST(GenerationProfileTest, SpeciesText)
{
    const GenerationProfile::Species only(Texts{{"cat", "a cat"}});
    EXPECT_EQ(only.text("cat"), "a cat");
    EXPECT_EQ(only.text("dog"), std::nullopt);
    // "any" is the fallback for species without an entry of their own: "dog" gets "an animal",
    // while "cat" keeps its own text. Without "any", as above, the answer is nullopt.
    const GenerationProfile::Species withAny(Texts{{"cat", "a cat"}, {"any", "an animal"}});
    EXPECT_EQ(withAny.text("cat"), "a cat");
    EXPECT_EQ(withAny.text("dog"), "an animal");
    EXPECT_EQ(GenerationProfile::Species(Texts{{"cat", ""}}).text("cat"), ""); // an empty text is a text
}

TEST(GenerationProfileTest, EndsAndClips)
{
    const Term sleep = Term::sleep;
    // Varies only the kind and the three pose names; everything else is fixed. The sleep meaning
    // is set on every move so that the table can show which clips carry it on.
    auto move = [&](Kind kind, std::optional<QString> pose, std::optional<QString> from, std::optional<QString> to) {
        return Move("m", std::nullopt, kind, pose, from, to, sleep, 2, 24, std::nullopt, false, std::nullopt, false, {});
    };
    using Ends = Move::Ends;
    using Entry = Move::ClipEntry;
    // A transition needs both from and to and ignores its pose "x"; the other kinds use only the
    // pose and ignore "a" and "b". If a needed name is missing, there are no ends and no clips. A
    // gait on "sit" becomes three clips: sit to moving:m, a loop in moving:m, and moving:m back to
    // sit. Its ends are therefore both "sit", and only the middle clip has the meaning.
    const struct {
        Move move;
        std::optional<Ends> ends;
        std::vector<Entry> clips;
    } cases[] = {
        {move(Kind::transition, "x", "sit", "lie"), Ends{"sit", "lie"}, {{"m", Span::transition("sit", "lie"), sleep}}},
        {move(Kind::transition, "x", "sit", std::nullopt), std::nullopt, {}},
        {move(Kind::transition, "x", std::nullopt, "lie"), std::nullopt, {}},
        {move(Kind::loop, "sit", "a", "b"), Ends{"sit", "sit"}, {{"m", Span::loop("sit"), sleep}}},
        {move(Kind::loop, std::nullopt, "a", "b"), std::nullopt, {}},
        {move(Kind::once, "sit", std::nullopt, std::nullopt), Ends{"sit", "sit"}, {{"m", Span::once("sit"), sleep}}},
        {move(Kind::once, std::nullopt, std::nullopt, std::nullopt), std::nullopt, {}},
        {move(Kind::gait, std::nullopt, "a", "b"), std::nullopt, {}},
        {move(Kind::gait, "sit", std::nullopt, std::nullopt), Ends{"sit", "sit"},
         {{"m-start", Span::transition("sit", "moving:m"), std::nullopt},
          {"m", Span::loop("moving:m"), sleep},
          {"m-stop", Span::transition("moving:m", "sit"), std::nullopt}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.move.ends(), c.ends) << Move::kindText(c.move.kind).toStdString();
        EXPECT_EQ(c.move.clips(), c.clips) << Move::kindText(c.move.kind).toStdString();
    }
}

TEST(GenerationProfileTest, GaitClipsNameTheMovingPose)
{
    Move trot("trot", std::nullopt, Kind::gait, "sit", std::nullopt, std::nullopt, Term::run, 3, 24, std::nullopt,
              false, 2.0, false, {});
    EXPECT_EQ(trot.movingPose(), "moving:trot");
    const auto clips = trot.clips();
    // Stops the test on a wrong count, because the lines below index up to clips[2].
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].name, "trot-start");
    EXPECT_EQ(clips[1].name, "trot");
    EXPECT_EQ(clips[2].name, "trot-stop");
    EXPECT_EQ(clips[0].meaning, std::nullopt);
    EXPECT_EQ(clips[1].meaning, Term::run);
    EXPECT_EQ(clips[2].meaning, std::nullopt);
}

TEST(GenerationProfileTest, MoveConstructorEndFrameRule)
{
    // Passing nullopt for endFrame lets the constructor choose by kind, giving the same results as
    // a profile without the key. The last two checks pass a value against that default, and it
    // must win.
    auto make = [](Kind kind, std::optional<bool> endFrame) {
        return Move("m", std::nullopt, kind, "p", std::nullopt, std::nullopt, std::nullopt, 1, 24, endFrame, false,
                    std::nullopt, false, {});
    };
    EXPECT_FALSE(make(Kind::loop, std::nullopt).endFrame);
    EXPECT_TRUE(make(Kind::once, std::nullopt).endFrame);
    EXPECT_TRUE(make(Kind::gait, std::nullopt).endFrame);
    EXPECT_TRUE(make(Kind::transition, std::nullopt).endFrame);
    EXPECT_TRUE(make(Kind::loop, true).endFrame);
    EXPECT_FALSE(make(Kind::once, false).endFrame);
}

TEST(GenerationProfileTest, EqualityCoversPromptTexts)
{
    const auto a = decodeProfile(profileJSON);
    // b is set back to a before each further change, so each inequality rests on a single
    // differing field. Otherwise the first change would hide a field that the comparison leaves
    // out.
    auto b = a;
    EXPECT_EQ(a, b);
    b.poses[0].prompt = "sitting";
    EXPECT_NE(a, b);
    b = a;
    b.moves[0].prompt.values["any"] = "x";
    EXPECT_NE(a, b);
    b = a;
    b.prompts.motionStyle = "x";
    EXPECT_NE(a, b);
    b = a;
    b.bundles = std::vector<GenerationProfile::BundleSpec>{};
    EXPECT_NE(a, b); // no bundles is not an empty list of bundles
    b = a;
    b.moves[2].travel.reset();
    EXPECT_NE(a, b);
}

TEST(GenerationProfileTest, WritingAndReadingBackKeepsAllButPromptTexts)
{
    auto original = decodeProfile(profileJSON);
    original.bundles = std::vector<GenerationProfile::BundleSpec>{
        {"all", LocalizedText{{"en", "All"}}, LocalizedText{{"en", "Everything"}}, {"basics", "outdoors"}}};
    // original has no prompt text but the background, since decoding drops the rest. That makes it
    // the expected result once the texts added to this copy are lost in writing.
    auto withPrompts = original;
    withPrompts.prompts.look = "look";
    withPrompts.basePose.prompt = "standing";
    withPrompts.moves[0].prompt.values["any"] = "sits down";

    const QByteArray bytes = encodeJSON(withPrompts);
    EXPECT_EQ(decodeProfile(bytes), original);

    // Optional fields only when present; fps, endFrame, mirrorEnd and block always; prompts only
    // with the background.
    const JSONValue tree = JSONValue::parse(bytes);
    EXPECT_EQ(*tree.value("prompts"), (JSONValue::Object{{"background", "a plain {bg} wall"}}));
    EXPECT_EQ(*tree.value("basePose"), (JSONValue::Object{{"id", "stand"}, {"title", JSONValue::Object{{"en", "Standing"}}}}));
    // Defaults become explicit when written: the source gives "sit-down" no fps or endFrame, yet
    // 24 and true appear here. Its unset pose, meaning, travel and title leave no key behind.
    EXPECT_EQ(*tree.value("moves.0"), (JSONValue::Object{{"name", "sit-down"}, {"kind", "transition"}, {"from", "stand"},
                                                         {"to", "sit"}, {"seconds", 3}, {"fps", 24}, {"endFrame", true},
                                                         {"mirrorEnd", false}, {"block", false}}));
    // Numbers in the path are list positions, so this is the first "nap". Its meaning goes out
    // under "as", the key it is read from.
    EXPECT_EQ(*tree.value("moves.1.as"), JSONValue("tarvel:sleep"));
    EXPECT_FALSE(tree.value("moves.1.meaning"));
    EXPECT_EQ(*tree.value("moves.2.travel"), JSONValue(1.5));
    EXPECT_EQ(*tree.value("packs.0.tier"), JSONValue("essential"));
    // The stored tier is written, not shelf(). Writing "daily" here would turn an unset tier into
    // a set one, and the profile read back would no longer equal the original.
    EXPECT_FALSE(tree.value("packs.1.tier"));
    EXPECT_EQ(*tree.value("concurrency"), JSONValue(3));
    EXPECT_EQ(*tree.value("bundles.0.packs.1"), JSONValue("outdoors"));

    // With both fields unset the keys must be absent altogether, not null or an empty list; an
    // empty bundle list is a different profile from one without bundles.
    original.concurrency.reset();
    original.bundles.reset();
    const JSONValue bare = toJSON(original);
    EXPECT_FALSE(bare.member("concurrency"));
    EXPECT_FALSE(bare.member("bundles"));
}
