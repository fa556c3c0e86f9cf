#include "ObjectManifest.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace TarvelKit;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();

const std::set<QString> packageFiles{"manifest.json", "look/still.png", "look/sit.png", "look/stand.png",
                                     "look/walk.png", "ui/index.html"};

// A manifest without a single issue.
ObjectManifest soundManifest()
{
    ObjectManifest m(ObjectID("tarvel/cat"), LocalizedText{{"en", "Cat"}},
                     Look("look/still.png", {Motion::breathe}, {{"sit", "look/sit.png"}, {"stand", "look/stand.png"}}, {}));
    m.tags = {"pet", "cat"};
    m.style = "tarvel.plush@1";
    m.look.clips["walk"] = Clip("look/walk.png", {FrameRect(0, 0, 64, 64), FrameRect(64, 0, 64, 64)}, FrameSize(64, 64),
                                std::vector<FrameRect>{FrameRect(0, 0, 64, 64), FrameRect(0, 0, 60, 64)}, 12,
                                Clip::Span::loop("moving:walk"), 0.5, std::vector<double>{0.1, 0.2}, Term::walk,
                                false, std::nullopt);
    m.look.clips["sit-down"] = Clip("look/walk.png", {FrameRect(0, 0, 1, 1)}, std::nullopt, std::nullopt, 60,
                                    Clip::Span::transition("stand", "sit"), std::nullopt, std::nullopt, std::nullopt,
                                    false, std::nullopt);
    m.ui = WebUI("ui/index.html", true);
    m.actions["pet"] = Action(Command("react", "happy"), LocalizedText{{"en", "Pet"}}, false);
    m.actions["sit"] = Action(Command("pose", "sit"), LocalizedText{{"en", "Sit"}}, false);
    m.interaction = Interaction("pet", {"pet", "sit"},
                                {Param("volume", ParamKind::number, LocalizedText{{"en", "Volume"}}, JSONValue(3), 0, 10,
                                       std::nullopt),
                                 Param("mode", ParamKind::choice, LocalizedText{{"en", "Mode"}}, std::nullopt,
                                       std::nullopt, std::nullopt, std::vector<QString>{"a", "b"})},
                                "{name}");
    m.world = WorldDeclaration({Offer(Term::bed, 1, -1, 1.0), Offer(Term("x-ann:nest"), 2, 1, 0.0)}, {Term::food},
                               {Term("x-ann:wave")}, {Term::sleep});
    m.permissions = Permissions({"api.example.com", "*.example.com", "10.0.0.1"}, {SystemSignal::battery}, true);
    m.requirements = Requirements("10.25", {"tarvel.net@1"});
    m.temperament = 0.5;
    return m;
}

// Issues as "<severity> <path>: <message>" lines (plain strings, so that failures print readably).
std::vector<std::string> described(const std::vector<ValidationIssue>& issues)
{
    std::vector<std::string> out;
    for (const auto& issue : issues)
        out.push_back(issue.description().toStdString());
    return out;
}

std::vector<std::string> lines(const QStringList& texts)
{
    std::vector<std::string> out;
    for (const auto& text : texts)
        out.push_back(text.toStdString());
    return out;
}

struct Case {
    const char* name;
    std::function<void(ObjectManifest&)> change;
    QStringList expected; // every issue, in order, as "<severity> <path>: <message>"
};

void runTable(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectManifest m = soundManifest();
        c.change(m);
        EXPECT_EQ(described(m.validate(packageFiles)), lines(c.expected));
    }
}

Clip clipOn(Clip::Span span)
{
    return Clip("look/walk.png", {FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 10, std::move(span),
                std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
}

} // namespace

TEST(Validation, SoundManifestHasNoIssue)
{
    EXPECT_TRUE(soundManifest().validate(packageFiles).empty());
    // Empty lists give nothing from their rules.
    ObjectManifest m = soundManifest();
    m.tags.clear();
    m.actions.clear();
    m.interaction = Interaction();
    m.world = WorldDeclaration();
    m.permissions = Permissions();
    m.requirements.interfaces.clear();
    EXPECT_TRUE(m.validate(packageFiles).empty());
}

TEST(Validation, IssueDescriptionAndErrors)
{
    ObjectManifest m = soundManifest();
    m.look.motion = {Motion::breathe, Motion("hop")};
    const auto issues = m.validate(packageFiles);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, ValidationIssue::Severity::warning);
    EXPECT_EQ(issues[0].path, QStringLiteral("look.motion"));
    EXPECT_EQ(issues[0].message, QStringLiteral("hop is not a motion this Tarvel knows"));
    EXPECT_EQ(issues[0].description(), QStringLiteral("warning look.motion: hop is not a motion this Tarvel knows"));
    EXPECT_TRUE(errors(issues).empty());

    m.schema = 3;
    m.interaction.params[0].label = LocalizedText();
    m.interaction.params[1].kind = ParamKind("slider");
    const auto more = m.validate(packageFiles);
    EXPECT_EQ(described(more), lines({"error schema: must be 2",
                                      "warning look.motion: hop is not a motion this Tarvel knows",
                                      "error interaction.params[0].label: needs a label",
                                      "warning interaction.params[1].kind: slider is not a kind this Tarvel can show"}));
    EXPECT_EQ(described(errors(more)), lines({"error schema: must be 2", "error interaction.params[0].label: needs a label"}));
}

TEST(Validation, HeaderRules)
{
    runTable({
        {"schema", [](ObjectManifest& m) { m.schema = 3; }, {"error schema: must be 2"}},
        {"id", [](ObjectManifest& m) { m.id = ObjectID("Tarvel/cat"); },
         {"error id: must look like author/name in lowercase letters, digits and dashes"}},
        {"version", [](ObjectManifest& m) { m.version = "1.0"; }, {"error version: must be major.minor.patch"}},
        {"blank name", [](ObjectManifest& m) { m.name = LocalizedText{{"en", "  "}, {"de", ""}}; },
         {"error name: needs text in at least one language"}},
        {"no name", [](ObjectManifest& m) { m.name = LocalizedText(); },
         {"error name: needs text in at least one language"}},
        {"style", [](ObjectManifest& m) { m.style = "plush"; }, {"error style: must look like tarvel.plush@1"}},
        {"no style", [](ObjectManifest& m) { m.style.reset(); }, {}},
        {"tags", [](ObjectManifest& m) { m.tags = {"ok", "Big", "", "fine-1"}; },
         {"error tags[1]: must be lowercase letters, digits and dashes",
          "error tags[2]: must be lowercase letters, digits and dashes"}},
        {"height low", [](ObjectManifest& m) { m.size.height = 0.09; }, {"error size.height: must be between 0.1 and 8"}},
        {"height edges", [](ObjectManifest& m) { m.size = Size(8, 0); }, {}},
        {"height edge low", [](ObjectManifest& m) { m.size.height = 0.1; }, {}},
        {"height NaN", [](ObjectManifest& m) { m.size.height = notANumber; }, {"error size.height: must be between 0.1 and 8"}},
        {"foot half", [](ObjectManifest& m) { m.size.foot = 0.5; }, {"error size.foot: must be at least 0 and below 0.5"}},
        {"foot negative", [](ObjectManifest& m) { m.size.foot = -0.01; },
         {"error size.foot: must be at least 0 and below 0.5"}},
        {"foot NaN", [](ObjectManifest& m) { m.size.foot = notANumber; }, {"error size.foot: must be at least 0 and below 0.5"}},
    });
}

// Names, labels and choices are capped in every language; the limit itself passes.
TEST(Validation, TextLengthLimits)
{
    const QString longest(ObjectManifest::maxTextLength, u'a');
    const QString over = longest + u'a';
    runTable({
        {"names at the limit",
         [&](ObjectManifest& m) {
             m.name = LocalizedText{{"en", longest}, {"de", longest}};
             m.actions["pet"].label = LocalizedText{{"en", longest}};
             m.interaction.params[0].label = LocalizedText{{"en", longest}};
             m.interaction.params[1].options = std::vector<QString>{longest, "b"};
         },
         {}},
        {"name over in one language", [&](ObjectManifest& m) { m.name = LocalizedText{{"en", "Cat"}, {"ja", over}}; },
         {"error name: must be at most 200 characters"}},
        {"thirty MiB name",
         [&](ObjectManifest& m) { m.name = LocalizedText{{"en", QString(15 * 1024 * 1024, u'x')}}; },
         {"error name: must be at most 200 characters"}},
        {"action label", [&](ObjectManifest& m) { m.actions["sit"].label = LocalizedText{{"en", over}}; },
         {"error actions.sit.label: must be at most 200 characters"}},
        {"action label of an action off the menu",
         [&](ObjectManifest& m) {
             m.actions["wave"] = Action(Command("react", "happy"), LocalizedText{{"fr", over}}, false);
         },
         {"error actions.wave.label: must be at most 200 characters"}},
        {"parameter label", [&](ObjectManifest& m) { m.interaction.params[1].label = LocalizedText{{"en", over}}; },
         {"error interaction.params[1].label: must be at most 200 characters"}},
        {"choices", [&](ObjectManifest& m) { m.interaction.params[1].options = std::vector<QString>{"a", over, over}; },
         {"error interaction.params[1].options[1]: must be at most 200 characters",
          "error interaction.params[1].options[2]: must be at most 200 characters"}},
    });
}

TEST(Validation, LookPathAndPoseRules)
{
    runTable({
        {"still unsafe", [](ObjectManifest& m) { m.look.still = "look/./still.png"; },
         {"error look.still: must be a relative path inside the package"}},
        {"still empty", [](ObjectManifest& m) { m.look.still = ""; },
         {"error look.still: must be a relative path inside the package"}},
        {"still escapes", [](ObjectManifest& m) { m.look.still = "../still.png"; },
         {"error look.still: must be a relative path inside the package"}},
        {"still absolute", [](ObjectManifest& m) { m.look.still = "/look/still.png"; },
         {"error look.still: must be a relative path inside the package"}},
        {"still case", [](ObjectManifest& m) { m.look.still = "look/Still.png"; },
         {"error look.still: look/Still.png is not in the package"}},
        {"motions", [](ObjectManifest& m) { m.look.motion = {Motion("hop"), Motion::spin, Motion("Sway")}; },
         {"warning look.motion: hop is not a motion this Tarvel knows",
          "warning look.motion: Sway is not a motion this Tarvel knows"}},
        {"pose name and path",
         [](ObjectManifest& m) {
             m.look.poses["Big"] = "look/big.png";
             m.look.poses["lie"] = "look\\lie.png";
         },
         // Poses by ascending name: "Big" sorts before "lie" and "sit".
         {"error look.poses.Big: must start with a lowercase letter and use letters, digits and dashes",
          "error look.poses.Big: look/big.png is not in the package",
          "error look.poses.lie: must be a relative path inside the package"}},
        {"ui entry", [](ObjectManifest& m) { m.ui->entry = "ui/main.html"; },
         {"error ui.entry: ui/main.html is not in the package"}},
        {"no ui", [](ObjectManifest& m) { m.ui.reset(); }, {}},
    });
}

TEST(Validation, ClipRules)
{
    runTable({
        {"empty clip",
         [](ObjectManifest& m) {
             Clip c = clipOn(Clip::Span::loop("nap"));
             c.frames.clear();
             c.fps = 0;
             m.look.clips["nap"] = c;
         },
         {"error look.clips.nap.frames: needs at least one frame", "error look.clips.nap.fps: must be between 1 and 60",
          "error look.clips.nap: pose nap is not in look.poses"}},
        {"transition to itself",
         [](ObjectManifest& m) { m.look.clips["x"] = clipOn(Clip::Span::transition("sleep", "sleep")); },
         {"error look.clips.x: pose sleep is not in look.poses", "error look.clips.x: pose sleep is not in look.poses",
          "error look.clips.x: a transition must join two different poses"}},
        {"moving poses need no picture",
         [](ObjectManifest& m) {
             m.look.poses.clear();
             m.look.clips.clear();
             m.look.clips["run"] = clipOn(Clip::Span::loop("moving:run"));
             m.look.clips["go"] = clipOn(Clip::Span::transition("moving:run", "moving:walk"));
             m.actions.erase("sit");
             m.interaction.menu = {"pet"};
         },
         {}},
        {"name, sheet and frames",
         [](ObjectManifest& m) {
             Clip c = clipOn(Clip::Span::once("sit"));
             c.sheet = "look/other.png";
             c.frames = {FrameRect(0, 0, 1, 1), FrameRect(-1, 0, 8, 8), FrameRect(0, 0, 0, 8), FrameRect(0, -2, 8, 0)};
             m.look.clips["2b"] = c;
         },
         {"error look.clips.2b: must start with a lowercase letter and use letters, digits and dashes",
          "error look.clips.2b.sheet: look/other.png is not in the package",
          "error look.clips.2b.frames[1]: must have a positive size inside the sheet",
          "error look.clips.2b.frames[2]: must have a positive size inside the sheet",
          "error look.clips.2b.frames[3]: must have a positive size inside the sheet"}},
        {"fps edges",
         [](ObjectManifest& m) {
             m.look.clips["a"] = clipOn(Clip::Span::once("sit"));
             m.look.clips["a"].fps = 1;
             m.look.clips["b"] = clipOn(Clip::Span::once("sit"));
             m.look.clips["b"].fps = 60.5;
             m.look.clips["c"] = clipOn(Clip::Span::once("sit"));
             m.look.clips["c"].fps = notANumber;
         },
         {"error look.clips.b.fps: must be between 1 and 60", "error look.clips.c.fps: must be between 1 and 60"}},
        {"travel", [](ObjectManifest& m) { m.look.clips["walk"].travel = -0.1; },
         {"error look.clips.walk.travel: cannot be negative"}},
        {"travel NaN", [](ObjectManifest& m) { m.look.clips["walk"].travel = notANumber; },
         {"error look.clips.walk.travel: cannot be negative"}},
        {"places without box", [](ObjectManifest& m) { m.look.clips["walk"].box.reset(); },
         {"error look.clips.walk.box: is needed when frames are trimmed"}},
        {"places of another length without box",
         [](ObjectManifest& m) {
             m.look.clips["walk"].box.reset();
             m.look.clips["walk"].places->pop_back();
         },
         {"error look.clips.walk.places: needs one place per frame",
          "error look.clips.walk.box: is needed when frames are trimmed"}},
        {"box without places", [](ObjectManifest& m) { m.look.clips["walk"].places.reset(); }, {}},
        {"advance", [](ObjectManifest& m) { m.look.clips["walk"].advance = std::vector<double>{}; },
         {"error look.clips.walk.advance: needs one value per frame"}},
        {"meaning", [](ObjectManifest& m) { m.look.clips["walk"].meaning = Term("walk"); },
         {"error look.clips.walk.as: walk must be a tarvel: or x-author: word"}},
    });
}

TEST(Validation, ActionRules)
{
    auto withAction = [](const char* id, const QString& run) {
        return [id, run](ObjectManifest& m) { m.actions[id] = Action(Command::parsing(run), std::nullopt, false); };
    };
    runTable({
        {"react empty", withAction("a", "react"), {"error actions.a.run: react needs a reaction"}},
        {"react anything", withAction("a", "react:somersault"), {}},
        {"play", withAction("a", "play:run"), {"error actions.a.run: clip run is not in look.clips"}},
        {"play known", withAction("a", "play:walk"), {}},
        {"pose", withAction("a", "pose:moving:walk"), {"error actions.a.run: pose moving:walk is not in look.poses"}},
        {"web empty", withAction("a", "web"), {"error actions.a.run: web actions need a ui and a name"}},
        {"web without ui",
         [](ObjectManifest& m) {
             m.ui.reset();
             m.actions["a"] = Action(Command("web", "panel"), std::nullopt, false);
         },
         {"error actions.a.run: web actions need a ui and a name"}},
        {"shortcut empty", withAction("a", "shortcut:"),
         {"error actions.a.run: needs a shortcut name and permissions.shortcuts"}},
        {"shortcut without permission",
         [](ObjectManifest& m) {
             m.permissions.shortcuts = false;
             m.actions["a"] = Action(Command("shortcut", "Lights"), std::nullopt, false);
         },
         {"error actions.a.run: needs a shortcut name and permissions.shortcuts"}},
        {"open bare host", withAction("a", "open:example.com"), {"error actions.a.run: needs a URL"}},
        {"open empty", withAction("a", "open"), {"error actions.a.run: needs a URL"}},
        {"open unparsable", withAction("a", "open:http://exa mple.com"), {"error actions.a.run: needs a URL"}},
        {"open with scheme", withAction("a", "open:https://example.com/a?b=c"), {}},
        {"open mail", withAction("a", "open:mailto:ann@example.com"), {}},
        {"open with a user before the host",
         withAction("a", "open:https://accounts.bank.example%2Fsignin@evil.example/x"),
         {"error actions.a.run: must not name a user or password before the host"}},
        {"open with a password", withAction("a", "open:https://ann:secret@example.com/"),
         {"error actions.a.run: must not name a user or password before the host"}},
        {"open at the longest", withAction("a", QStringLiteral("open:https://example.com/") + QString(2048 - 20, u'a')), {}},
        {"open longer", withAction("a", QStringLiteral("open:https://example.com/") + QString(2048 - 19, u'a')),
         {"error actions.a.run: must be a URL of at most 2048 characters"}},
        {"Open", withAction("a", "Open:example.com"),
         {"warning actions.a.run: Open is not an action this Tarvel knows"}},
        {"emit listed", withAction("a", "emit:x-ann:wave"), {}},
        {"emit unlisted", withAction("a", "emit:tarvel:food"),
         {"error actions.a.run: tarvel:food must be listed in world.emits"}},
        {"say empty", withAction("a", "say:"), {"error actions.a.run: say needs something to say"}},
        {"say blank is something", withAction("a", "say: "), {}},
        {"unknown verb", withAction("a", "dance:twice"),
         {"warning actions.a.run: dance is not an action this Tarvel knows"}},
        {"action id and order",
         [](ObjectManifest& m) {
             m.actions["Zap"] = Action(Command("say", ""), std::nullopt, false);
             m.actions["a-b"] = Action(Command("say", ""), std::nullopt, false);
         },
         // "Zap" sorts before the lower-case ids.
         {"error actions.Zap: must start with a lowercase letter and use letters, digits and dashes",
          "error actions.Zap.run: say needs something to say", "error actions.a-b.run: say needs something to say"}},
    });
}

TEST(Validation, InteractionRules)
{
    runTable({
        {"primary", [](ObjectManifest& m) { m.interaction.primary = "wave"; },
         {"error interaction.primary: wave is not in actions"}},
        {"five with a repeat",
         [](ObjectManifest& m) {
             for (const char* id : {"a", "b", "c"})
                 m.actions[id] = Action(Command("say", "hi"), LocalizedText{{"en", "X"}}, false);
             m.interaction.menu = {"pet", "a", "b", "c", "a"};
         },
         {"error interaction.menu: holds at most 4 actions", "error interaction.menu: lists an action twice"}},
        {"repeated missing and unlabelled entries",
         [](ObjectManifest& m) {
             m.actions["bare"] = Action(Command("say", "hi"), std::nullopt, false);
             m.actions["blank"] = Action(Command("say", "hi"), LocalizedText{{"en", " "}}, false);
             m.interaction.menu = {"gone", "bare", "gone", "blank"};
         },
         {"error interaction.menu: lists an action twice", "error interaction.menu: gone is not in actions",
          "error actions.bare.label: a menu action needs a label", "error interaction.menu: gone is not in actions",
          "error actions.blank.label: a menu action needs a label"}},
    });
}

TEST(Validation, ParamRules)
{
    auto param = [](const char* id, ParamKind kind) {
        return Param(id, std::move(kind), LocalizedText{{"en", "X"}}, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt);
    };
    runTable({
        {"twice and thrice",
         [&](ObjectManifest& m) {
             m.interaction.params = {param("volume", ParamKind::number), param("volume", ParamKind::number),
                                     param("volume", ParamKind::toggle)};
         },
         {"error interaction.params[1].id: volume is used twice",
          "error interaction.params[2].id: volume is used twice"}},
        {"everything wrong with one",
         [&](ObjectManifest& m) {
             Param p = param("Vol", ParamKind("Choice"));
             p.label = LocalizedText();
             p.min = 5;
             p.max = 5;
             m.interaction.params.push_back(p);
         },
         {"error interaction.params[2].id: must start with a lowercase letter and use letters, digits and dashes",
          "error interaction.params[2].label: needs a label",
          "warning interaction.params[2].kind: Choice is not a kind this Tarvel can show",
          "error interaction.params[2]: min must be below max"}},
        {"choice with empty options",
         [&](ObjectManifest& m) { m.interaction.params[1].options = std::vector<QString>{}; },
         {"error interaction.params[1].options: a choice needs options"}},
        {"only a min", [&](ObjectManifest& m) { m.interaction.params[0].max.reset(); }, {}},
        {"min NaN", [&](ObjectManifest& m) { m.interaction.params[0].min = notANumber; },
         {"error interaction.params[0]: min must be below max"}},
    });
}

TEST(Validation, WorldRules)
{
    runTable({
        {"words",
         [](ObjectManifest& m) {
             m.world.needs = {Term("food"), Term::water, Term("x-:wave")};
             m.world.emits = {Term("tarvel:Sleep")};
             m.world.accepts = {Term("x-Ann:wave"), Term("tarvel:a:b")};
         },
         {"error world.needs: food must be a tarvel: or x-author: word",
          "error world.needs: x-:wave must be a tarvel: or x-author: word",
          "error world.emits: tarvel:Sleep must be a tarvel: or x-author: word",
          "error world.accepts: x-Ann:wave must be a tarvel: or x-author: word",
          "error world.accepts: tarvel:a:b must be a tarvel: or x-author: word"}},
        {"capacity only", [](ObjectManifest& m) { m.world.provides = {Offer(Term::bed, 0, -1, 1.0)}; },
         {"error world.provides[0].capacity: must be at least 1"}},
        {"spot and height",
         [](ObjectManifest& m) { m.world.provides = {Offer(Term::bed, 1, 1.5, -0.1), Offer(Term::toy, 1, notANumber, notANumber)}; },
         {"error world.provides[0].spot: must be between -1 and 1",
          "error world.provides[0].height: must be between 0 and 1",
          "error world.provides[1].spot: must be between -1 and 1",
          "error world.provides[1].height: must be between 0 and 1"}},
        {"offered twice",
         [](ObjectManifest& m) {
             m.world.provides = {Offer(Term::bed, 1, 0), Offer(Term("bed"), 1, 0), Offer(Term::bed, 1, 0),
                                 Offer(Term::bed, 1, 0)};
         },
         {"error world.provides[1].id: bed must be a tarvel: or x-author: word",
          "error world.provides[2]: tarvel:bed is offered twice", "error world.provides[3]: tarvel:bed is offered twice"}},
    });
}

TEST(Validation, PermissionAndRequirementRules)
{
    runTable({
        {"hosts",
         [](ObjectManifest& m) {
             m.permissions.net = {"localhost", "*.example.com", "Example.com", "a..com", "*.*.example.com",
                                  "192.168.0.1", "*.com", "a.b."};
         },
         {"error permissions.net[0]: must be a host name such as api.example.com",
          "error permissions.net[2]: must be a host name such as api.example.com",
          "error permissions.net[3]: must be a host name such as api.example.com",
          "error permissions.net[4]: must be a host name such as api.example.com",
          "error permissions.net[6]: must be a host name such as api.example.com",
          "error permissions.net[7]: must be a host name such as api.example.com"}},
        {"signals", [](ObjectManifest& m) { m.permissions.system = {SystemSignal("weather"), SystemSignal::cpu}; },
         {"warning permissions.system: weather is not a signal this Tarvel provides"}},
        {"host version one", [](ObjectManifest& m) { m.requirements.tarvel = "1"; },
         {"error requires.tarvel: must be major.minor"}},
        {"host version triple", [](ObjectManifest& m) { m.requirements.tarvel = "1.0.0"; },
         {"error requires.tarvel: must be major.minor"}},
        {"host version pair", [](ObjectManifest& m) { m.requirements.tarvel = "1.0"; }, {}},
        {"interfaces",
         [](ObjectManifest& m) { m.requirements.interfaces = {"tarvel.net@1", "tarvel.net", "tarvel@1@2", "a@x"}; },
         {"error requires.interfaces[1]: must look like tarvel.net@1",
          "error requires.interfaces[2]: must look like tarvel.net@1",
          "error requires.interfaces[3]: must look like tarvel.net@1"}},
    });
}

TEST(Validation, RulesRunInTheirOrder)
{
    ObjectManifest m = soundManifest();
    m.requirements.tarvel = "x";
    m.permissions.net = {"x"};
    m.world.needs = {Term("x")};
    m.interaction.menu.push_back("gone");
    m.actions["wave"] = Action(Command("say", ""), std::nullopt, false);
    m.look.clips["walk"].fps = 0;
    m.look.still = "x.png";
    m.size.height = 0;
    m.id = ObjectID("x");
    EXPECT_EQ(described(m.validate(packageFiles)),
              lines({"error id: must look like author/name in lowercase letters, digits and dashes",
                           "error size.height: must be between 0.1 and 8", "error look.still: x.png is not in the package",
                           "error look.clips.walk.fps: must be between 1 and 60",
                           "error actions.wave.run: say needs something to say",
                           "error interaction.menu: gone is not in actions",
                           "error world.needs: x must be a tarvel: or x-author: word",
                           "error permissions.net[0]: must be a host name such as api.example.com",
                           "error requires.tarvel: must be major.minor"}));
}

// Every count and number a manifest gives that becomes work or memory has a most (a walk, a least),
// each list over its most is reported once by a sentence that names what there is too much of,
// and the limits themselves pass.
TEST(Validation, WhatAManifestAsksIsBounded)
{
    const double infinity = std::numeric_limits<double>::infinity();
    auto advance = [](std::vector<double> values) {
        return [values](ObjectManifest& m) { m.look.clips["walk"].advance = values; };
    };
    auto travel = [](double height, double value) {
        return [height, value](ObjectManifest& m) {
            m.size.height = height;
            m.look.clips["walk"].travel = value;
        };
    };
    auto restLoops = [](int count) {
        return [count](ObjectManifest& m) {
            for (int i = 0; i < count; ++i)
                m.look.clips[QStringLiteral("rest-%1").arg(i)] = clipOn(Clip::Span::loop("sit"));
        };
    };
    auto params = [](int count, bool sameId) {
        return [count, sameId](ObjectManifest& m) {
            m.interaction.params.clear();
            for (int i = 0; i < count; ++i)
                m.interaction.params.push_back(Param(sameId ? QStringLiteral("volume") : QStringLiteral("p%1").arg(i),
                                                     ParamKind::number, LocalizedText{{"en", "X"}}, std::nullopt,
                                                     std::nullopt, std::nullopt, std::nullopt));
        };
    };
    auto offers = [](int count) {
        return [count](ObjectManifest& m) {
            m.world.provides.clear();
            for (int i = 0; i < count; ++i)
                m.world.provides.push_back(Offer(Term(QStringLiteral("x-ann:seat%1").arg(i)), 1, 0));
        };
    };
    auto framed = [](qint64 frameWidth, qint64 frameHeight, qint64 boxWidth, qint64 boxHeight) {
        return [=](ObjectManifest& m) {
            Clip& walk = m.look.clips["walk"];
            walk.frames = {FrameRect(0, 0, frameWidth, frameHeight), FrameRect(0, 0, frameWidth / 2, frameHeight)};
            walk.box = FrameSize(boxWidth, boxHeight);
            walk.places = std::vector<FrameRect>{FrameRect(0, 0, frameWidth, frameHeight),
                                                 FrameRect(boxWidth - frameWidth / 2, 0, frameWidth / 2, frameHeight)};
        };
    };
    runTable({
        // A walk cycle that covers next to nothing would be planned as countless cycles.
        {"walk advance of 1e-300", advance({1e-300, 1e-300}),
         {"error look.clips.walk.advance: must add up to at least 1/256 of the piece's height in a clip it walks with"}},
        {"walk advance of 1e-8", advance({1e-8, 0}),
         {"error look.clips.walk.advance: must add up to at least 1/256 of the piece's height in a clip it walks with"}},
        {"walk advance at the least", advance({1.0 / 512, 1.0 / 512}), {}},
        {"a rest loop moves not at all", advance({0, 0}), {}},
        {"a start may move a little",
         [](ObjectManifest& m) { m.look.clips["sit-down"].advance = std::vector<double>{1e-8}; }, {}},
        {"a clip the piece walks by, even played once",
         [](ObjectManifest& m) {
             Clip stroll = clipOn(Clip::Span::once("sit"));
             stroll.advance = std::vector<double>{1e-6};
             stroll.meaning = Term::walk;
             m.look.clips["stroll"] = stroll;
         },
         {"error look.clips.stroll.advance: must add up to at least 1/256 of the piece's height in a clip it walks with"}},
        {"advance not a number or huge", advance({notANumber, 1e300}),
         {"error look.clips.walk.advance[0]: must be between 0 and 4",
          "error look.clips.walk.advance[1]: must be between 0 and 4"}},
        {"advance infinite and backward", advance({infinity, -0.1}),
         {"error look.clips.walk.advance[0]: must be between 0 and 4",
          "error look.clips.walk.advance[1]: must be between 0 and 4"}},
        {"advance at the most", advance({4, 4}), {}},
        {"travel of 1e-8", travel(1, 1e-8), {"error look.clips.walk.travel: must be 0 or at least 1/64 of size.height"}},
        {"travel below a 64th of a tall piece", travel(8, 0.12),
         {"error look.clips.walk.travel: must be 0 or at least 1/64 of size.height"}},
        {"travel of a 64th of a tall piece", travel(8, 0.125), {}},
        {"travel of nothing", travel(1, 0), {}},
        {"travel huge", travel(1, 1e300), {"error look.clips.walk.travel: must be at most 64"}},
        {"travel infinite", travel(1, infinity), {"error look.clips.walk.travel: must be at most 64"}},
        {"too many poses",
         [](ObjectManifest& m) {
             for (int i = 0; i < 48000; ++i)
                 m.look.poses[QStringLiteral("p%1").arg(i)] = "look/sit.png";
         },
         {"error look.poses: holds at most 256 poses"}},
        {"poses at the most",
         [](ObjectManifest& m) {
             for (int i = int(m.look.poses.size()); i < 256; ++i)
                 m.look.poses[QStringLiteral("p%1").arg(i)] = "look/sit.png";
         },
         {}},
        {"too many rest loops", restLoops(8000), {"error look.clips: holds at most 256 clips"}},
        {"clips at the most", restLoops(254), {}},
        {"too many frames",
         [](ObjectManifest& m) {
             Clip& walk = m.look.clips["walk"];
             walk.frames.assign(1025, FrameRect(0, 0, 64, 64));
             walk.places = std::vector<FrameRect>(1025, FrameRect(0, 0, 64, 64));
             walk.advance = std::vector<double>(1025, 0.1);
         },
         {"error look.clips.walk.frames: holds at most 1024 frames"}},
        {"38000 params", params(38000, false), {"error interaction.params: holds at most 256 parameters"}},
        {"38000 params of one id", params(38000, true), {"error interaction.params: holds at most 256 parameters"}},
        {"params at the most", params(256, false), {}},
        {"too many offers", offers(257), {"error world.provides: holds at most 256 offers"}},
        {"offers at the most", offers(256), {}},
        {"too many words", [](ObjectManifest& m) { m.world.accepts.assign(257, Term::sleep); },
         {"error world.accepts: holds at most 256 words"}},
        {"too many tags", [](ObjectManifest& m) { m.tags.assign(65, "pet"); }, {"error tags: holds at most 64 tags"}},
        {"too many hosts", [](ObjectManifest& m) { m.permissions.net.assign(257, "api.example.com"); },
         {"error permissions.net: holds at most 256 hosts"}},
        {"a name in too many languages",
         [](ObjectManifest& m) {
             for (int i = 0; i < 257; ++i)
                 m.name.values[QStringLiteral("x-%1").arg(i)] = "Cat";
         },
         {"error name: holds at most 256 languages"}},
        {"a box 10954 wide around 64-pixel frames", framed(64, 64, 10954, 10954),
         {"error look.clips.walk.box: must be at most 16 times the largest frame on each side"}},
        {"a box 16 times the frames", framed(64, 64, 1024, 1024), {}},
        {"a box a frame taller", framed(64, 64, 1024, 1025),
         {"error look.clips.walk.box: must be at most 16 times the largest frame on each side"}},
        {"a box past the picture budget", framed(4096, 300, 8192, 4800),
         {"error look.clips.walk.box: must hold at most 16777216 pixels"}},
        {"a place past its box",
         [](ObjectManifest& m) { (*m.look.clips["walk"].places)[1] = FrameRect(10, 0, 60, 64); },
         {"error look.clips.walk.places[1]: must lie inside the box"}},
    });
}
