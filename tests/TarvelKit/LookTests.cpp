/*
 * Tests how clips, looks, motions and web faces are read from JSON, compared and written back.
 * Most cases decode a short text and check either the resulting value, its encoded tree or the
 * error that came out. Trees are compared as compact text with sorted keys, so key order and
 * spacing in the expected literals do not matter. sampleClip provides a clip with all optional
 * parts set, from which other tests remove or change one part at a time.
 */
#include "Look.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

#include "JSONTestSupport.h"

using namespace TarvelKit;
using namespace TarvelKit::testing;

namespace {

// Returns the error by value so that kind, path and detail can be checked after the catch block.
// Only DecodeError is caught; another exception type would leave the helper and fail the test by
// itself.
template <class T>
DecodeError decodeFailure(const char* json)
{
    try {
        (void)decoded<T>(json);
    } catch (const DecodeError& e) {
        return e;
    }
    // This records the failure without stopping, so the error returned next only serves to let the
    // caller finish.
    ADD_FAILURE() << "decoding did not fail: " << json;
    return DecodeError(DecodeError::Kind::DataCorrupted, {}, {});
}

// The two places differ and the numbers are not zero, so swapping, clearing or zeroing a part
// really changes the clip. The equality test relies on this.
Clip sampleClip()
{
    return Clip(QStringLiteral("look/walk.png"), {FrameRect(0, 0, 64, 64), FrameRect(64, 0, 64, 64)}, FrameSize(80, 80),
                std::vector<FrameRect>{FrameRect(8, 8, 64, 64), FrameRect(8, 6, 64, 64)}, 12,
                Clip::Span::transition(QStringLiteral("stand"), QStringLiteral("moving:walk")), 0.5,
                std::vector<double>{0.25, 0.25}, Term::walk, true, Clip::Push(1, 0.75));
}

} // namespace

TEST(LookClip, SpanIsReadFromPoseLoopFromAndTo)
{
    struct Case {
        const char* json;
        Clip::Span span;
        // Loop appears here only when true, since a clip that plays once is written with its pose
        // alone.
        JSONValue::Object written; // the span's keys as written back
    };
    const Case cases[] = {
        {R"({"sheet":"s.png","frames":[],"fps":8,"pose":"sit"})", Clip::Span::once("sit"), {{"pose", "sit"}}},
        {R"({"sheet":"s.png","frames":[],"fps":8,"pose":"sit","loop":false})", Clip::Span::once("sit"),
         {{"pose", "sit"}}},
        {R"({"sheet":"s.png","frames":[],"fps":8,"pose":"sit","loop":true,"from":"a","to":"b"})",
         Clip::Span::loop("sit"), {{"pose", "sit"}, {"loop", true}}},
        // With "pose" present a malformed "from" is never looked at.
        {R"({"sheet":"s.png","frames":[],"fps":8,"pose":"sit","from":3})", Clip::Span::once("sit"), {{"pose", "sit"}}},
        // Without "pose", "loop" is not read at all.
        {R"({"sheet":"s.png","frames":[],"fps":8,"from":"sit","to":"lie","loop":"yes"})",
         Clip::Span::transition("sit", "lie"), {{"from", "sit"}, {"to", "lie"}}},
        {R"({"sheet":"s.png","frames":[],"fps":8,"pose":null,"from":"sit","to":"sit"})",
         Clip::Span::transition("sit", "sit"), {{"from", "sit"}, {"to", "sit"}}},
    };
    // The key pose decides the kind of span: if it holds a value, loop chooses between loop and
    // once, and from and to are ignored and lost on writing. If it is absent or null, the span is
    // a transition and needs from and to. A transition may start and end in the same pose, as in
    // sit to sit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Clip clip = decoded<Clip>(c.json);
        EXPECT_EQ(clip.span, c.span);
        JSONValue::Object expected{{"sheet", "s.png"}, {"frames", JSONValue::Array{}}, {"fps", 8}};
        // Insert does not replace keys that are already there, which is harmless because the
        // span's keys never coincide with sheet, frames or fps.
        expected.insert(c.written.begin(), c.written.end());
        EXPECT_EQ(clip.encode(), JSONValue(expected));
    }
}

TEST(LookClip, ReadFailuresNameTheFirstFaultInReadOrder)
{
    struct Case {
        const char* json;
        DecodeError::Kind kind;
        QString path;   // describePath of the error's coding path
        QString detail; // a piece of the error's detail
    };
    const Case cases[] = {
        {R"({"frames":[],"fps":8,"pose":"a"})", DecodeError::Kind::KeyNotFound, "the top level", "sheet"},
        {R"({"sheet":"s","fps":8,"pose":"a"})", DecodeError::Kind::KeyNotFound, "the top level", "frames"},
        {R"({"sheet":"s","frames":[],"pose":"a"})", DecodeError::Kind::KeyNotFound, "the top level", "fps"},
        // Neither "pose" nor "from": the missing key is "from", and only after everything else read.
        {R"({"sheet":"s","frames":[],"fps":8})", DecodeError::Kind::KeyNotFound, "the top level", "from"},
        {R"({"sheet":"s","frames":[],"fps":8,"from":"a"})", DecodeError::Kind::KeyNotFound, "the top level", "to"},
        {R"({"sheet":"s","frames":[],"fps":8,"as":7})", DecodeError::Kind::TypeMismatch, "as", "string"},
        {R"({"sheet":"s","frames":[],"fps":"8","pose":"a"})", DecodeError::Kind::TypeMismatch, "fps", "number"},
        {R"({"sheet":"s","frames":[],"fps":8,"flips":1,"pose":"a"})", DecodeError::Kind::TypeMismatch, "flips",
         "truth"},
        {R"({"sheet":"s","frames":[],"fps":8,"pose":"a","loop":"yes"})", DecodeError::Kind::TypeMismatch, "loop",
         "truth"},
        {R"({"sheet":"s","frames":[],"fps":8,"pose":"a","push":{"at":1}})", DecodeError::Kind::KeyNotFound, "push",
         "distance"},
        {R"({"sheet":"s","frames":[[0,0,64,64,1]],"fps":8,"pose":"a"})", DecodeError::Kind::DataCorrupted,
         "frames.0", "A frame is [x, y, width, height]"},
        {R"({"sheet":"s","frames":[[0,0,64]],"fps":8,"pose":"a"})", DecodeError::Kind::ValueNotFound, "frames.0.3",
         ""},
        {R"({"sheet":"s","frames":[[0,0,64,1.5]],"fps":8,"pose":"a"})", DecodeError::Kind::DataCorrupted,
         "frames.0.3", "Int64"},
        // "box" is read before "fps".
        {R"({"sheet":"s","frames":[],"box":[1],"pose":"a"})", DecodeError::Kind::ValueNotFound, "box.1", ""},
    };
    // Several texts hold two faults, and the one read first must be reported. With as set to 7 and
    // no span keys, the bad as is named, not the missing from. With a box of one number and no
    // fps, the error is at box.1. A frame with three numbers fails at frames.0.3, the index where
    // the fourth was expected, while one with five fails as a whole at frames.0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const DecodeError e = decodeFailure<Clip>(c.json);
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(describePath(e.path()), c.path);
        // An expected detail of "" matches any text, so those cases check only kind and path.
        EXPECT_TRUE(e.detail().contains(c.detail)) << e.describe().toStdString();
    }
}

TEST(LookClip, FrameArrays)
{
    EXPECT_EQ(decoded<FrameRect>("[1, 2, 3, 4]"), FrameRect(1, 2, 3, 4));
    // A rectangle must have exactly four numbers, and too many is a different kind of error from
    // too few.
    EXPECT_EQ(decodeFailure<FrameRect>("[0, 0, 64, 64, 1]").detail(), QStringLiteral("A frame is [x, y, width, height]"));
    EXPECT_EQ(decodeFailure<FrameRect>("[0, 0, 64]").kind(), DecodeError::Kind::ValueNotFound);
    EXPECT_EQ(decodeFailure<FrameRect>(R"({"x":0})").kind(), DecodeError::Kind::TypeMismatch);
    // A box ignores what follows its two numbers.
    EXPECT_EQ(decoded<FrameSize>("[64, 64, 1]"), FrameSize(64, 64));
    // The third element is not even looked at, so its wrong type does no harm.
    EXPECT_EQ(decoded<FrameSize>(R"([64, 32, "x"])"), FrameSize(64, 32));
    EXPECT_EQ(text(FrameRect(1, 2, 3, 4).encode()), text(tree("[1,2,3,4]")));
    EXPECT_EQ(text(FrameSize(5, 6).encode()), text(tree("[5,6]")));
}

TEST(LookClip, MeaningFlipsAndOptionalKeysAreWrittenOnlyWhenSet)
{
    const Clip full = sampleClip();
    const JSONValue written = full.encode();
    EXPECT_EQ(text(written), text(tree(R"({"sheet":"look/walk.png","frames":[[0,0,64,64],[64,0,64,64]],"box":[80,80],
        "places":[[8,8,64,64],[8,6,64,64]],"fps":12,"travel":0.5,"advance":[0.25,0.25],"flips":true,
        "push":{"at":1,"distance":0.75},"as":"tarvel:walk","from":"stand","to":"moving:walk"})")));
    // Reading the written tree back must give an equal clip, which would reveal a field that is
    // written under one key and read under another.
    EXPECT_EQ(fromJSON<Clip>(written), full);

    // With each optional part cleared and flips off, only sheet, frames, fps and the span remain
    // in the output.
    Clip bare = full;
    bare.box.reset();
    bare.places.reset();
    bare.travel.reset();
    bare.advance.reset();
    bare.meaning.reset();
    bare.push.reset();
    bare.flips = false;
    EXPECT_EQ(text(bare.encode()), text(tree(R"({"sheet":"look/walk.png","frames":[[0,0,64,64],[64,0,64,64]],"fps":12,
        "from":"stand","to":"moving:walk"})")));

    // A "meaning" key is not the clip's meaning: only "as" is.
    const Clip wrongKey = decoded<Clip>(R"({"sheet":"s","frames":[],"fps":8,"pose":"a","meaning":"tarvel:turn"})");
    EXPECT_FALSE(wrongKey.meaning.has_value());
    const Clip turn = decoded<Clip>(R"({"sheet":"s","frames":[],"fps":8,"pose":"a","as":"tarvel:turn"})");
    EXPECT_EQ(turn.meaning, Term::turn);
    EXPECT_EQ(turn.encode().member("as")->string(), QStringLiteral("tarvel:turn"));
    // The meaning must be written under the key it is read from; under any other key it would be
    // lost on the next read.
    EXPECT_EQ(turn.encode().member("meaning"), nullptr);
}

TEST(LookClip, DerivedValues)
{
    struct Case {
        std::optional<double> travel;
        std::optional<std::vector<double>> advance;
        bool moves;
        double distance;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, 0},
        {0.0, std::vector<double>{0, 0}, false, 0},
        {std::nullopt, std::vector<double>{0, 0.5}, true, 0.5},
        {std::nullopt, std::vector<double>{0.25, 0.5, 0.25}, true, 1.0},
        {std::nullopt, std::vector<double>{}, false, 0},
        {-1.0, std::vector<double>{-0.5}, false, -0.5},
        {0.1, std::nullopt, true, 0},
    };
    // Distance is the sum of the advance list, so 0.25, 0.5 and 0.25 give 1.0, and a missing or
    // empty list gives 0. Travel does not enter into it: a travel of 0.1 alone makes the clip move
    // with distance 0. Negative values are not movement, though they do count in the sum, hence
    // false with -0.5.
    for (const auto& c : cases) {
        Clip clip = sampleClip();
        clip.travel = c.travel;
        clip.advance = c.advance;
        EXPECT_EQ(clip.moves(), c.moves);
        EXPECT_DOUBLE_EQ(clip.distance(), c.distance);
    }

    Clip clip = sampleClip();
    // A transition names its start before its end, and a loop names its single pose once.
    EXPECT_EQ(clip.poses(), QStringList({"stand", "moving:walk"}));
    clip.span = Clip::Span::loop("sit");
    EXPECT_EQ(clip.poses(), QStringList({"sit"}));
}

TEST(LookClip, SpanQueries)
{
    const auto loop = Clip::Span::loop("sit");
    const auto once = Clip::Span::once("sit");
    const auto into = Clip::Span::transition("stand", "sit");
    const auto outOf = Clip::Span::transition("sit", "stand");
    EXPECT_TRUE(loop.isLoop());
    EXPECT_FALSE(once.isLoop());
    EXPECT_FALSE(into.isLoop());
    // Loops and single plays stay in their pose, so they neither enter nor leave it, even when
    // asked about that very pose.
    for (const auto& span : {loop, once}) {
        EXPECT_FALSE(span.enters("sit"));
        EXPECT_FALSE(span.leaves("sit"));
    }
    EXPECT_TRUE(into.enters("sit"));
    EXPECT_FALSE(into.leaves("sit"));
    EXPECT_TRUE(outOf.leaves("sit"));
    EXPECT_FALSE(outOf.enters("sit"));
    // Same case and texts.
    EXPECT_NE(loop, once);
    EXPECT_NE(into, outOf);
    EXPECT_EQ(into, Clip::Span::transition("stand", "sit"));
}

TEST(LookClip, EqualityComparesEveryField)
{
    const Clip base = sampleClip();
    // One change for each argument of the Clip constructor. A new field needs an entry here,
    // otherwise a comparison that forgets it would go unnoticed.
    std::vector<std::function<void(Clip&)>> changes{
        [](Clip& c) { c.sheet = "other.png"; },
        [](Clip& c) { c.frames.pop_back(); },
        [](Clip& c) { c.box.reset(); },
        [](Clip& c) { std::swap((*c.places)[0], (*c.places)[1]); },
        [](Clip& c) { c.fps = 12.5; },
        [](Clip& c) { c.span = Clip::Span::once("stand"); },
        [](Clip& c) { c.travel = 0.0; },
        [](Clip& c) { c.advance->push_back(0); },
        [](Clip& c) { c.meaning = Term::run; },
        [](Clip& c) { c.flips = false; },
        [](Clip& c) { c.push->at = 2; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        Clip changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
    // A plain copy must be equal, or the inequalities above would prove nothing.
    EXPECT_EQ(Clip(base), base);
}

TEST(LookLook, DefaultsAndWrittenKeys)
{
    const Look bare = decoded<Look>(R"({"still":"look/still.png"})");
    EXPECT_EQ(bare, Look("look/still.png", {}, {}, {}));
    // Empty motion, poses and clips are written out even though they may be missing on reading,
    // unlike the optional keys of a clip.
    EXPECT_EQ(text(bare.encode()), text(tree(R"({"still":"look/still.png","motion":[],"poses":{},"clips":{}})")));
    EXPECT_EQ(decodeFailure<Look>(R"({"motion":[]})").kind(), DecodeError::Kind::KeyNotFound);
    EXPECT_EQ(decodeFailure<Look>(R"({"still":"s","motion":[3]})").kind(), DecodeError::Kind::TypeMismatch);

    // Words outside the known set read and write back unchanged.
    const Look hopping = decoded<Look>(R"({"still":"s","motion":["breathe","hop"]})");
    // ASSERT ends the test if the size is wrong, which keeps the indexing below within the list.
    ASSERT_EQ(hopping.motion.size(), 2u);
    EXPECT_TRUE(hopping.motion[0].isKnown());
    EXPECT_FALSE(hopping.motion[1].isKnown());
    EXPECT_EQ(text(*hopping.encode().member("motion")), text(tree(R"(["breathe","hop"])")));

    // Order of the motion list counts; order of the maps does not.
    const Look a = decoded<Look>(R"({"still":"s","motion":["sway","bob"],"poses":{"a":"a.png","b":"b.png"}})");
    const Look b = decoded<Look>(R"({"still":"s","motion":["bob","sway"],"poses":{"b":"b.png","a":"a.png"}})");
    EXPECT_NE(a, b);
    // b differs from a in motion order and in the order its poses were written. Once the motion is
    // taken from a the two are equal, so the motion order was the only real difference.
    Look c = b;
    c.motion = a.motion;
    EXPECT_EQ(a, c);
}

TEST(LookMotion, KnownWords)
{
    // A set is used because the order of the known words is not part of the promise being tested.
    QSet<QString> words;
    for (const auto& m : Motion::known())
        words.insert(m.rawValue);
    EXPECT_EQ(words, QSet<QString>({"breathe", "sway", "bob", "wiggle", "spin"}));
    EXPECT_EQ(Motion::breathe.rawValue, QStringLiteral("breathe"));
    EXPECT_EQ(Motion("spin"), Motion::spin);
    // A motion built from text must equal and hash like the named constant, so either can be used
    // to look up the other.
    EXPECT_EQ(qHash(Motion("spin")), qHash(Motion::spin));
    // Case counts, so Spin is an unknown word and not another spelling of spin.
    EXPECT_FALSE(Motion("Spin").isKnown());
}

TEST(LookWebUI, TransparentDefaultsToTrueAndIsAlwaysWritten)
{
    const WebUI face = decoded<WebUI>(R"({"entry":"ui/index.html"})");
    EXPECT_EQ(face, WebUI("ui/index.html", true));
    // The key is written even when it holds the default, so the file states the value instead of
    // leaving it to the reader.
    EXPECT_EQ(text(face.encode()), text(tree(R"({"entry":"ui/index.html","transparent":true})")));
    EXPECT_EQ(text(WebUI("x.html", false).encode()), text(tree(R"({"entry":"x.html","transparent":false})")));
    // Only transparent has a default; an entry is required.
    EXPECT_EQ(decodeFailure<WebUI>(R"({"transparent":false})").kind(), DecodeError::Kind::KeyNotFound);
}
