#include "ObjectManifest.h"
#include "Overlay.h"

#include <functional>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// Trees compare as their canonical text, which also prints readably when they differ.
std::string text(const JSONValue& value)
{
    return value.serialized().toStdString();
}

JSONValue tree(const char* json)
{
    return JSONValue::parse(QByteArray(json));
}

// What a save writes for a manifest read from `raw` and then changed by `change`.
JSONValue roundTrip(const char* raw, const std::function<void(ObjectManifest&)>& change = {})
{
    const JSONValue file = tree(raw);
    ObjectManifest m = fromJSON<ObjectManifest>(file);
    const auto overlay = Overlay::extract(file, encodingTree(m));
    if (change)
        change(m);
    const JSONValue written = encodingTree(m);
    return overlay ? overlay->apply(written) : written;
}

const char* richManifest = R"({"schema":2,"id":"tarvel/cat","name":{"en":"Cat"},"future":{"deep":[1,{"x":null}]},
    "size":{"height":1,"foot":0,"sizeNote":"big"},
    "look":{"still":"s.png","clips":{"walk":{"sheet":"w.png","frames":[[0,0,1,1]],"fps":8,"pose":"a","tint":"red"}}},
    "actions":{"a":{"run":"say:a","sound":"a.wav"},"b":{"run":"say:b","sound":"b.wav"}},
    "interaction":{"params":[{"id":"p","kind":"text","label":{}},{"id":"q","kind":"text","label":{},"hint":"q!"}]},
    "world":{"provides":[{"id":"tarvel:bed","comfy":true}]},
    "style":null})";

} // namespace

TEST(Overlay, ExtractRecordsOnlyWhatTheKnownTreeLacks)
{
    struct Case {
        const char* raw;
        const char* known;
        bool none;
    };
    const Case cases[] = {
        {R"({"a":1})", R"({"a":1,"b":2})", true},        // filled-in defaults are not recorded
        {R"({"a":1.0})", R"({"a":2})", true},            // changed scalars never are
        {R"({"a":[1,{"x":1}]})", R"({"a":[1]})", true},  // lists of different lengths
        {R"({"a":{"x":1}})", R"({"a":[1]})", true},      // object against a list
        {R"([{"x":1}])", R"({"x":1})", true},            // list against an object
        {R"("text")", R"(1)", true},
        {R"({"a":null})", R"({})", false},               // a null the encoder does not write
        {R"([1,{"x":1,"y":2}])", R"([1,{"x":1}])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Overlay::extract(tree(c.raw), tree(c.known)).has_value(), !c.none);
    }

    const auto o = Overlay::extract(tree(R"({"k":1,"u":{"v":1},"l":[1,{"a":1,"b":2},{"c":3}]})"),
                                    tree(R"({"k":1,"l":[9,{"a":5},{"c":3}]})"));
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->kind(), Overlay::Kind::object);
    EXPECT_EQ(o->unknown(), (JSONValue::Object{{"u", tree(R"({"v":1})")}}));
    ASSERT_EQ(o->known().size(), 1u);
    const Overlay& list = o->known().at("l");
    EXPECT_EQ(list.kind(), Overlay::Kind::array);
    const auto elements = list.elements();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_FALSE(elements[0].has_value());
    ASSERT_TRUE(elements[1].has_value());
    EXPECT_EQ(elements[1]->unknown(), (JSONValue::Object{{"b", 2}}));
    EXPECT_FALSE(elements[2].has_value());
}

TEST(Overlay, ApplyPutsBackWhatWasRecordedAndLetsTheTreeWin)
{
    const auto o = Overlay::extract(tree(R"({"style":null,"x":{"y":1,"z":[0,{"w":1}]},"gone":{"q":1}})"),
                                    tree(R"({"x":{"z":[0,{}]},"gone":{}})"));
    ASSERT_TRUE(o.has_value());
    struct Case {
        const char* tree;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"x":{"z":[5,{}]},"gone":{}})", R"({"style":null,"x":{"y":1,"z":[5,{"w":1}]},"gone":{"q":1}})"},
        // The tree's own value of a recorded member wins.
        {R"({"style":"tarvel.plush@1","x":{"y":2,"z":[0,{"w":2}]},"gone":{}})",
         R"({"style":"tarvel.plush@1","x":{"y":2,"z":[0,{"w":2}]},"gone":{"q":1}})"},
        // A member that has gone is not brought back; a list of another length loses its parts.
        {R"({"x":{"z":[0,{},{}]}})", R"({"style":null,"x":{"y":1,"z":[0,{},{}]}})"},
        // A part that meets a value of another kind is dropped.
        {R"({"x":[1],"gone":"now"})", R"({"style":null,"x":[1],"gone":"now"})"},
        {R"([1,2])", R"([1,2])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(text(o->apply(tree(c.tree))), text(tree(c.expected)));
    }
}

TEST(Overlay, ManifestRoundTripKeepsUnknownKeysAtEveryDepth)
{
    // Every unknown member comes back where it was, nulls included, beside the keys the encoder adds.
    EXPECT_EQ(text(roundTrip(richManifest)), text(tree(R"({"schema":2,"id":"tarvel/cat","version":"1.0.0","name":{"en":"Cat"},
        "future":{"deep":[1,{"x":null}]},"style":null,"tags":[],"size":{"height":1,"foot":0,"sizeNote":"big"},
        "look":{"still":"s.png","motion":[],"poses":{},
                "clips":{"walk":{"sheet":"w.png","frames":[[0,0,1,1]],"fps":8,"pose":"a","tint":"red"}}},
        "interaction":{"menu":[],"params":[{"id":"p","kind":"text","label":{}},
                                           {"id":"q","kind":"text","label":{},"hint":"q!"}]},
        "actions":{"a":{"run":"say:a","confirm":false,"sound":"a.wav"},"b":{"run":"say:b","confirm":false,"sound":"b.wav"}},
        "world":{"provides":[{"id":"tarvel:bed","capacity":1,"spot":0,"comfy":true}],"needs":[],"emits":[],"accepts":[]},
        "permissions":{"net":[],"system":[],"shortcuts":false},"requires":{"tarvel":"1.0","interfaces":[]}})")));
}

TEST(Overlay, ChangesBetweenLoadAndSave)
{
    // A manifest of known keys only, with defaults missing and 1.0 for 1: nothing is recorded.
    const JSONValue plain = tree(R"({"schema":2.0,"id":"a/b","name":{},"look":{"still":"s","clips":{}},
        "size":{"height":1.0}})");
    EXPECT_FALSE(Overlay::extract(plain, encodingTree(fromJSON<ObjectManifest>(plain))).has_value());

    // A style given since loading wins over the recorded null.
    EXPECT_EQ(roundTrip(richManifest, [](ObjectManifest& m) { m.style = "tarvel.plush@1"; }).value("style"),
              JSONValue("tarvel.plush@1"));

    // Removing an action drops its unknown keys; the others keep theirs.
    const JSONValue removed = roundTrip(richManifest, [](ObjectManifest& m) { m.actions.erase("a"); });
    EXPECT_FALSE(removed.value("actions.a").has_value());
    EXPECT_EQ(removed.value("actions.b.sound"), JSONValue("b.wav"));

    // A list that gains an element loses the unknown parts of its elements.
    const JSONValue grown = roundTrip(richManifest, [](ObjectManifest& m) {
        m.interaction.params.push_back(Param("r", ParamKind::text, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        m.world.provides.clear();
    });
    EXPECT_FALSE(grown.value("interaction.params.1.hint").has_value());
    EXPECT_EQ(grown.value("interaction.params.1.id"), JSONValue("q"));
    EXPECT_EQ(grown.value("world.provides"), tree("[]"));
}
