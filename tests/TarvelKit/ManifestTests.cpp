/*
 * Checks how a manifest and its blocks are read from JSON, written back and queried. Most tests
 * take the same path: a literal is decoded into a typed value, compared with a value built in C++,
 * then encoded and compared with an expected JSON tree. Two helpers serve the cases on a whole
 * manifest: one splices extra members into the smallest valid text, the other turns a thrown
 * decoding error into a value whose path or message can be inspected. The later tests go past JSON
 * to the behaviour built on it, such as command parsing, confirmation, the hover line and the
 * menu. The tests share no mutable state, so they can run in any order.
 */
#include "Interaction.h"
#include "ObjectManifest.h"
#include "Permissions.h"
#include "WorldDeclaration.h"

#include <QSet>
#include <gtest/gtest.h>

#include "JSONTestSupport.h"

using namespace TarvelKit;
using namespace TarvelKit::testing;

namespace {

// Gives the error that decoding threw, or nullopt when decoding succeeded, so a test can assert
// either outcome. The decoded value is dropped, as only the failure matters here. Just DecodeError
// is caught; any other exception leaves the helper and fails the running test.
template <class T>
std::optional<DecodeError> decodeFailure(const char* json)
{
    try {
        (void)decoded<T>(json);
    } catch (const DecodeError& e) {
        return e;
    }
    return std::nullopt;
}

// The smallest manifest that decodes, with `extra` members added.
QByteArray minimal(const char* extra = "")
{
    // Callers pass `extra` as bare members, without outer braces or a leading comma. The closing
    // brace is cut off, the members are appended after a comma, and the brace is put back:
    // `"tags":null` makes the text end in `"look/still.png"},"tags":null}`.
    QByteArray text = R"({"schema":2,"id":"tarvel/cat","name":{"en":"Cat"},"look":{"still":"look/still.png"}})";
    // With nothing to add the text must stay as it is, since a comma right before the closing
    // brace would not be valid JSON.
    if (*extra) {
        text.chop(1);
        text += ",";
        text += extra;
        text += "}";
    }
    return text;
}

} // namespace

// ---- blocks ----

TEST(ManifestBlocks, EmptyObjectsTakeTheDefaultsAndWriteEveryKey)
{
    EXPECT_EQ(decoded<Size>("{}"), Size(1, 0));
    EXPECT_EQ(decoded<WorldDeclaration>("{}"), WorldDeclaration());
    EXPECT_EQ(decoded<Permissions>("{}"), Permissions({}, {}, false));
    EXPECT_EQ(decoded<Requirements>("{}"), Requirements("1.0", {}));

    // The expected literal goes through tree and text as well, so both sides are compared in the
    // same written form and the layout of the literal does not matter.
    EXPECT_EQ(text(Size(1, 0).encode()), text(tree(R"({"height":1,"foot":0})")));
    EXPECT_EQ(text(WorldDeclaration().encode()), text(tree(R"({"provides":[],"needs":[],"emits":[],"accepts":[]})")));
    EXPECT_EQ(text(Permissions().encode()), text(tree(R"({"net":[],"system":[],"shortcuts":false})")));
    EXPECT_EQ(text(Requirements().encode()), text(tree(R"({"tarvel":"1.0","interfaces":[]})")));
}

TEST(ManifestBlocks, ReadingTable)
{
    // A null member takes its default on its own: height falls back to 1 while the foot beside it
    // keeps the 0.2 that was read.
    EXPECT_EQ(decoded<Size>(R"({"height":null,"foot":0.2})"), Size(1, 0.2));
    EXPECT_EQ(decoded<Requirements>(R"({"interfaces":[]})").tarvel, QStringLiteral("1.0"));
    EXPECT_FALSE(decoded<Permissions>(R"({"net":["a.b"]})").shortcuts);

    const Offer bed = decoded<Offer>(R"({"id":"tarvel:bed"})");
    EXPECT_EQ(bed, Offer(Term::bed, 1, 0));
    // Capacity and spot are written even at their defaults, but height has no default to write, so
    // its key appears only when a height was given.
    EXPECT_EQ(text(bed.encode()), text(tree(R"({"id":"tarvel:bed","capacity":1,"spot":0})")));
    const Offer high = decoded<Offer>(R"({"id":"tarvel:bed","height":0.5})");
    EXPECT_EQ(text(high.encode()), text(tree(R"({"id":"tarvel:bed","capacity":1,"spot":0,"height":0.5})")));
    // A height of 0 is not the same as no height.
    EXPECT_NE(Offer(Term::bed, 1, 0, 0.0), Offer(Term::bed, 1, 0));
    // Out-of-range values read; validation reports them.
    EXPECT_EQ(decoded<Offer>(R"({"id":"tarvel:bed","capacity":0,"spot":3})"), Offer(Term::bed, 0, 3));

    // A signal name outside the known set is no decoding error. "weather" is kept with its raw
    // text and written back unchanged; only isKnown tells it apart from "battery".
    const Permissions p = decoded<Permissions>(R"({"system":["battery","weather"]})");
    ASSERT_EQ(p.system.size(), 2u);
    EXPECT_TRUE(p.system[0].isKnown());
    EXPECT_FALSE(p.system[1].isKnown());
    EXPECT_EQ(text(*p.encode().member("system")), text(tree(R"(["battery","weather"])")));

    // A set is used so that the order in which known() lists the signals does not count. The
    // trailing underscore is needed because Qt defines `signals` as a macro.
    QSet<QString> signals_;
    for (const auto& s : SystemSignal::known())
        signals_.insert(s.rawValue);
    EXPECT_EQ(signals_, QSet<QString>({"battery", "cpu", "nowPlaying", "focus", "network"}));
}

// Defaults cover absent and null members only; a present value of the wrong type is an error. The
// path shows which of two faults occurred. A wrong type is reported at the value itself, as in
// "world.provides.0.capacity", while a missing required key is reported at the object that lacks
// it, as in "actions.a" for an action without "run".
TEST(ManifestBlocks, WrongTypesFailEvenWhereAbsenceDefaults)
{
    struct Case {
        const char* extra;
        const char* where; // the coding path the error names
    };
    const Case cases[] = {
        {R"("world":{"provides":[{"capacity":2}]})", "world.provides.0"},
        {R"("world":{"provides":[{"id":"tarvel:bed","capacity":"2"}]})", "world.provides.0.capacity"},
        {R"("permissions":{"shortcuts":"yes"})", "permissions.shortcuts"},
        {R"("size":{"height":"tall"})", "size.height"},
        {R"("tags":"pet")", "tags"},
        {R"("requires":{"tarvel":1.0})", "requires.tarvel"},
        {R"("interaction":{"menu":[1]})", "interaction.menu.0"},
        {R"("actions":{"a":{"run":3}})", "actions.a.run"},
        {R"("actions":{"a":{"confirm":true}})", "actions.a"},
        {R"("interaction":{"params":[{"id":"a","kind":"text"}]})", "interaction.params.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        // The byte array from minimal is a temporary that lives to the end of this full
        // expression, so the pointer stays valid during decoding. Storing the pointer first and
        // decoding in a later statement would leave it dangling.
        const auto e = decodeFailure<ObjectManifest>(minimal(c.extra).constData());
        // An assertion rather than an expectation, because the next line dereferences the
        // optional. A failure here also ends the test, so later rows are not run.
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(describePath(e->path()), QString::fromUtf8(c.where));
    }
    // The same blocks with sound values decode.
    EXPECT_FALSE(decodeFailure<ObjectManifest>(
                     minimal(R"("world":{"provides":[{"id":"tarvel:bed"}]},"permissions":{"shortcuts":true})")
                         .constData())
                     .has_value());
}

// ---- manifest ----

TEST(ManifestDecoding, SmallestManifestTakesTheDefaults)
{
    const auto m = decoded<ObjectManifest>(minimal().constData());
    const ObjectManifest expected(ObjectID("tarvel/cat"), LocalizedText{{"en", "Cat"}},
                                  Look("look/still.png", {}, {}, {}));
    EXPECT_EQ(m, expected);
    EXPECT_EQ(m.schema, 2);
    EXPECT_EQ(m.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(m.size, Size(1, 0));
    EXPECT_EQ(m.requirements, Requirements("1.0", {}));

    // Nulls count as missing.
    EXPECT_EQ(decoded<ObjectManifest>(minimal(R"("version":null,"tags":null,"style":null,"size":null)").constData()),
              expected);

    // Every non-optional block is written, also when at its default.
    EXPECT_EQ(text(m.encode()), text(tree(R"({"schema":2,"id":"tarvel/cat","version":"1.0.0","name":{"en":"Cat"},"tags":[],
        "size":{"height":1,"foot":0},"look":{"still":"look/still.png","motion":[],"poses":{},"clips":{}},
        "interaction":{"menu":[],"params":[]},"actions":{},
        "world":{"provides":[],"needs":[],"emits":[],"accepts":[]},
        "permissions":{"net":[],"system":[],"shortcuts":false},"requires":{"tarvel":"1.0","interfaces":[]}})")));
}

// The first four rows each leave out one required key and keep the other three, so the error can
// only be about that key. An empty name object is enough to satisfy "name".
TEST(ManifestDecoding, RequiredKeysAndTheirOrder)
{
    struct Case {
        const char* json;
        QString missingKey; // the key the error names
    };
    const Case cases[] = {
        {R"({"id":"a/b","name":{},"look":{"still":"s"}})", "schema"},
        {R"({"schema":2,"name":{},"look":{"still":"s"}})", "id"},
        {R"({"schema":2,"id":"a/b","look":{"still":"s"}})", "name"},
        {R"({"schema":2,"id":"a/b","name":{}})", "look"},
        // "name" is read before "look": its fault wins.
        {R"({"schema":2,"id":"a/b","name":"Cat"})", "name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto e = decodeFailure<ObjectManifest>(c.json);
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(e->describe().contains(c.missingKey)) << e->describe().toStdString();
    }
    // The schema number is not judged by decoding.
    EXPECT_EQ(decoded<ObjectManifest>(R"({"schema":3,"id":"a/b","name":{},"look":{"still":"s"}})").schema, 3);
}

TEST(ManifestDecoding, OptionalFieldsRoundTripAndMapsIgnoreOrder)
{
    // Empty members such as "clips", "emits" and "params" are spelled out because encoding writes
    // them even when empty; without them the comparison with the encoded tree would fail. The
    // "say" action has no label, and none is written for it.
    const char* full = R"({"schema":2,"id":"tarvel/cat","version":"2.1.0","name":{"en":"Cat","de":"Katze"},
        "style":"tarvel.plush@1","tags":["pet","cat"],"size":{"height":1.2,"foot":0.1},
        "look":{"still":"look/still.png","motion":["breathe"],"poses":{"sit":"look/sit.png"},"clips":{}},
        "ui":{"entry":"ui/index.html","transparent":false},
        "interaction":{"primary":"pet","menu":["pet"],"params":[],"hover":"{name}"},"temperament":0.5,
        "actions":{"pet":{"run":"react:happy","label":{"en":"Pet"},"confirm":false},"say":{"run":"say:hi","confirm":true}},
        "world":{"provides":[{"id":"tarvel:bed","capacity":2,"spot":0.5}],"needs":["tarvel:food"],"emits":[],
                 "accepts":["tarvel:sleep"]},
        "permissions":{"net":["api.example.com"],"system":["battery"],"shortcuts":true},
        "requires":{"tarvel":"1.2","interfaces":["tarvel.net@1"]}})";
    const auto m = decoded<ObjectManifest>(full);
    EXPECT_EQ(text(m.encode()), text(tree(full)));
    EXPECT_EQ(fromJSON<ObjectManifest>(m.encode()), m);

    // The same two actions are put back with "say" first. Equality must look at keys and values,
    // not at insertion order. Resetting the temperament afterwards shows that an optional field
    // takes part in the comparison too.
    ObjectManifest reordered = m;
    reordered.actions.clear();
    reordered.actions.emplace("say", m.actions.at("say"));
    reordered.actions.emplace("pet", m.actions.at("pet"));
    EXPECT_EQ(reordered, m);
    reordered.temperament.reset();
    EXPECT_NE(reordered, m);
}

// ---- interaction ----

TEST(ManifestCommand, ParsingAndWriting)
{
    // The text is split at its first colon, so "open:a:b:c" gives the verb "open" and the argument
    // "a:b:c". Without a colon the whole text is the verb. An empty argument is written without a
    // colon, which is why "react:" comes back as "react". Spaces are kept on both sides of the
    // split.
    struct Case {
        const char* text;
        const char* verb;
        const char* argument;
        const char* written;
    };
    const Case cases[] = {
        {"play:walk", "play", "walk", "play:walk"},
        {"open:a:b:c", "open", "a:b:c", "open:a:b:c"},
        {"react", "react", "", "react"},
        {"react:", "react", "", "react"},
        {":hello", "", "hello", ":hello"},
        {"dance:twice", "dance", "twice", "dance:twice"},
        {" say : hi ", " say ", " hi ", " say : hi "},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Command command = Command::parsing(QString::fromUtf8(c.text));
        EXPECT_EQ(command.verb.rawValue, QString::fromUtf8(c.verb));
        EXPECT_EQ(command.argument, QString::fromUtf8(c.argument));
        EXPECT_EQ(command.text(), QString::fromUtf8(c.written));
        // A command is a plain string in JSON, and reading it that way must agree with parsing the
        // text directly.
        EXPECT_EQ(fromJSON<Command>(JSONValue(c.text)), command);
        EXPECT_EQ(command.encode(), JSONValue(c.written));
    }
    EXPECT_FALSE(Command::Verb("dance").isKnown());
    EXPECT_TRUE(Command::Verb("emit").isKnown());
    EXPECT_EQ(Command::Verb::known().size(), 8u);
    // The constant carries an underscore because Qt defines `emit` as a macro; the raw value has
    // none.
    EXPECT_EQ(Command::Verb::emit_.rawValue, QStringLiteral("emit"));
}

TEST(ManifestAction, ReadingWritingAndAsksFirst)
{
    const Action bare = decoded<Action>(R"({"run":"say:hi"})");
    EXPECT_EQ(bare, Action(Command("say", "hi"), std::nullopt, false));
    EXPECT_EQ(text(bare.encode()), text(tree(R"({"run":"say:hi","confirm":false})")));

    struct Case {
        const char* run;
        bool confirm;
        bool asks;
    };
    // Asking first follows from the confirm flag or from the verbs "shortcut" and "open", even
    // when confirm is false. The verb is matched by exact case, so "Open" does not ask, and the
    // argument plays no part, so a bare "open" does.
    const Case cases[] = {
        {"shortcut:Lights", false, true}, {"open:https://example.com", false, true}, {"say:hi", false, false},
        {"say:hi", true, true},           {"Open:https://example.com", false, false}, {"open", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        EXPECT_EQ(Action(Command::parsing(c.run), std::nullopt, c.confirm).asksFirst(), c.asks);
    }
}

TEST(ManifestInteraction, ReadingWritingAndParams)
{
    const Interaction empty = decoded<Interaction>("{}");
    EXPECT_EQ(empty, Interaction(std::nullopt, {}, {}, std::nullopt));
    EXPECT_EQ(text(empty.encode()), text(tree(R"({"menu":[],"params":[]})")));

    // The default may be any JSON value, here an object holding an array with a null inside, and
    // it must survive the round trip untouched.
    const char* paramJSON = R"({"id":"volume","kind":"number","label":{"en":"Volume"},"default":{"a":[1,null]},
        "min":0,"max":10,"options":["x"]})";
    const Param p = decoded<Param>(paramJSON);
    ASSERT_TRUE(p.defaultValue.has_value());
    EXPECT_EQ(text(*p.defaultValue), text(tree(R"({"a":[1,null]})")));
    EXPECT_EQ(p.min, 0.0);
    EXPECT_EQ(text(p.encode()), text(tree(paramJSON)));
    // Id, kind and label suffice for a param. An unknown kind such as "slider" is kept as written,
    // and the absent default, bounds and options stay out of the output.
    const Param plain = decoded<Param>(R"({"id":"v","kind":"slider","label":{}})");
    EXPECT_FALSE(plain.defaultValue.has_value());
    EXPECT_FALSE(plain.kind.isKnown());
    EXPECT_EQ(text(plain.encode()), text(tree(R"({"id":"v","kind":"slider","label":{}})")));
    EXPECT_EQ(ParamKind::known().size(), 6u);
}

TEST(ManifestInteraction, HoverLine)
{
    struct Case {
        std::optional<QString> hover;
        std::optional<QString> activity;
        QString line;
    };
    // Without a template the line is the bare name, even if there is an activity. Otherwise the
    // placeholders are filled, a missing or empty activity becoming nothing, and spaces and middle
    // dots are stripped from both ends: "{name} · {activity}" first gives "Mochi · ", then
    // "Mochi". Separators between two filled parts stay, and a tab is not stripped.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Mochi"},
        {std::nullopt, QString("sleeping"), "Mochi"},
        {QString("{name} · {activity}"), std::nullopt, "Mochi"},
        {QString("{name} · {activity}"), QString("sleeping"), "Mochi · sleeping"},
        {QString("{activity} · {name}"), QString(), "Mochi"},
        {QString(" ·· {name}{name} "), std::nullopt, "MochiMochi"},
        {QString("{name}\t"), std::nullopt, "Mochi\t"},
    };
    for (const auto& c : cases) {
        const Interaction in(std::nullopt, {}, {}, c.hover);
        EXPECT_EQ(in.hoverLine("Mochi", c.activity), c.line) << c.hover.value_or("(none)").toStdString();
    }
}

TEST(ManifestInteraction, PrimaryCommandAndMenu)
{
    auto m = decoded<ObjectManifest>(minimal(R"(
        "interaction":{"primary":"a","menu":["a","b","c","zz","d","e"]},
        "actions":{"a":{"run":"react:happy","label":{"en":"A","de":"Ä"}},"b":{"run":"say:b"},
                   "c":{"run":"say:c","label":{"en":"C"}},"d":{"run":"say:d","label":{"en":"D"}},
                   "e":{"run":"say:e","label":{"en":"E"}}})")
                                            .constData());
    // The primary id is looked up among the actions and yields the command of that action, here
    // "react:happy" from "a".
    EXPECT_EQ(m.primaryCommand(), Command("react", "happy"));
    // Only the first four ids are looked at; "b" has no label and "zz" no action, and both use a slot.
    EXPECT_EQ(m.menu({"de"}), (std::vector<MenuEntry>{MenuEntry::action("a", "Ä"), MenuEntry::action("c", "C")}));

    // Repeated ids are not merged. The first four are a, c, d and a, so "a" is shown twice and "e"
    // falls outside the limit.
    m.interaction.menu = {"a", "c", "d", "a", "e"};
    EXPECT_EQ(m.menu({"en"}), (std::vector<MenuEntry>{MenuEntry::action("a", "A"), MenuEntry::action("c", "C"),
                                                      MenuEntry::action("d", "D"), MenuEntry::action("a", "A")}));

    // An id without a matching action gives no command instead of an error, the same result as
    // having no primary at all.
    m.interaction.primary = "nothing";
    EXPECT_FALSE(m.primaryCommand().has_value());
    m.interaction.primary.reset();
    EXPECT_FALSE(m.primaryCommand().has_value());
}
