// The context menus of placed pieces: which items a pet, an object, a plant and a local tool get,
// which are enabled, and what choosing each does to the world store and the piece's life.
#include "HostileTexts.h"
#include "StageWorld.h"
#include "UiProbes.h"
#include "life/Bubbles.h"
#include "life/PrimaryAction.h"
#include "stage/StageInteraction.h"
#include "stage/StageMenu.h"
#include "ui/PieceSizes.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace StageTest;
using Role = StageMenuItem::Role;
using Span = Clip::Span;

namespace {

const QString cat = QStringLiteral("test/cat");
const QString me = QStringLiteral("test/me");
const QString lamp = QStringLiteral("test/lamp");
const QString fern = QStringLiteral("test/fern");
// The same id reaches the callbacks in two forms: opening the tool passes the whole "local/clock",
// while running a quick action passes just "clock", the part after the slash. ALocalToolsMenu
// checks both.
const QString tool = QStringLiteral("local/clock");

// The label becomes the menu title and the text ends up in the bubble, so a test can tell the two
// apart. The label exists in English alone, which matches the one language SetUp puts in
// env.languages.
Action say(const QString& label, const QString& text)
{
    return Action(Command(Command::Verb::say, text), LocalizedText{{QStringLiteral("en"), label}}, false);
}

// Reads the top level and does not enter submenus, so a list of expected roles fixes the order of
// one level.
std::vector<Role> roles(const StageMenuModel& menu)
{
    std::vector<Role> out;
    for (const auto& item : menu)
        out.push_back(item.role);
    return out;
}

// Takes either a whole menu or one submenu. A separator adds its empty title, which is why the
// expected lists contain "" entries.
QStringList titles(const std::vector<StageMenuItem>& items)
{
    QStringList out;
    for (const auto& item : items)
        out << item.title;
    return out;
}

// Searches depth first: an item is tested before its own submenu, and that submenu before the next
// item. An empty title matches by role alone, so the first item of that role wins. Entering
// submenus is what lets find(m, Role::command, "Jump") reach the entry inside "Ask It To".
const StageMenuItem* find(const StageMenuModel& menu, Role role, const QString& title = {})
{
    for (const auto& item : menu) {
        if (item.role == role && (title.isEmpty() || item.title == title))
            return &item;
        if (const StageMenuItem* inner = find(item.submenu, role, title))
            return inner;
    }
    return nullptr;
}

// Runs the item without looking at its enabled flag, so a test can also check that a disabled item
// does nothing. The assertion leaves this function alone: the calling test is marked as failed but
// carries on with its next line.
void choose(const StageMenuModel& menu, Role role, const QString& title = {})
{
    const StageMenuItem* item = find(menu, role, title);
    ASSERT_NE(item, nullptr) << "no item " << title.toStdString();
    item->choose();
}

// The callbacks in env and actions write into the recorders below instead of doing real work, and
// the tests compare those recorders afterwards. GoogleTest builds a new fixture for each test, so
// counts start at zero. The callbacks capture this and env points at sibling members, so the
// environment is usable only while the fixture lives.
struct MenuTest : ::testing::Test {
    World world;
    // The clock handed to the bubbles stands still at 50, so no time passes for a bubble between
    // the choice that makes it and the check that reads it.
    Bubbles bubbles{[] { return 50.0; }};
    StageInteraction interaction;
    ActionEnvironment actions;
    StageMenuEnvironment env;
    std::vector<std::pair<QString, QUuid>> toolsOpened;
    std::vector<QStringList> quickRuns;
    std::vector<QString> pagesOpened;
    // Keeps addresses, so a test can check that a command got the very life of the piece whose
    // menu was opened.
    std::vector<Life*> asked;
    int activated = 0;
    int strokes = 0;

    // Registers the four packages before any world is opened. A test that needs another package
    // adds it first and then calls open(). env.shelf stays unset here because open() supplies it.
    void SetUp() override
    {
        ObjectManifest pet = manifest(cat, QStringLiteral("Cat"), {QStringLiteral("pet")});
        // The meaning, not the name, ties this clip to the "Jump" command. Because of it the moves
        // submenu leaves the clip out, while "sneeze", which has no meaning, is listed under its
        // capitalised name.
        pet.look.clips[QStringLiteral("hop")] = clip(Span::once(QStringLiteral("stand")), 6, Term::jump);
        pet.look.clips[QStringLiteral("sneeze")] = clip(Span::once(QStringLiteral("stand")));
        // The last argument makes the clip travel. Travelling clips are kept out of the moves
        // submenu, so "Scoot" must not turn up there.
        pet.look.clips[QStringLiteral("scoot")] = clip(Span::once(QStringLiteral("stand")), 6, {}, 0.5);
        pet.actions[QStringLiteral("speak")] = say(QStringLiteral("Speak"), QStringLiteral("Meow"));
        pet.interaction.menu = {QStringLiteral("speak")};
        world.add(pet);

        world.add(manifest(me, QStringLiteral("Me"), {QStringLiteral("pet"), QStringLiteral("avatar")}));

        ObjectManifest object = manifest(lamp, QStringLiteral("Lamp & Shade"), {});
        object.look.clips[QStringLiteral("glow")] = clip(Span::once(QStringLiteral("stand")));
        object.actions[QStringLiteral("shine")] = say(QStringLiteral("Shine"), QStringLiteral("Bright!"));
        object.interaction.menu = {QStringLiteral("shine")};
        // One parameter is enough to give the lamp a settings item. The fern has none and gets no
        // such item.
        object.interaction.params = {Param(QStringLiteral("level"), ParamKind::number,
                                           LocalizedText{{QStringLiteral("en"), QStringLiteral("Level")}}, {}, 0, 10,
                                           {})};
        world.add(object);

        ObjectManifest plant = manifest(fern, QStringLiteral("Fern"), {QStringLiteral("plant")});
        // Drops the clips that manifest() supplied, so that the travelling "creep" is the sole
        // clip and the moves item has nothing to list.
        plant.look.clips.clear();
        plant.look.clips[QStringLiteral("creep")] = clip(Span::loop(QStringLiteral("stand")), 6, {}, 0.2);
        world.add(plant);

        const QString toolFolder = world.add(manifest(tool, QStringLiteral("Clock"), {QStringLiteral("local-tool")}));
        // Two of the four entries are malformed on purpose: one has a number for its id and one
        // has no id. Both are skipped without spoiling their neighbours, which leaves "Reset" and
        // "Lap" in file order.
        writeTestFile(toolFolder + QStringLiteral("/source.json"),
                      R"({"settings": {"actions": [{"id": "reset", "label": "Reset"}, {"id": 5, "label": "Bad"},
                          {"label": "No id"}, {"id": "lap", "label": "Lap"}]}})");

        actions.bubbles = &bubbles;
        actions.openTool = [this](const ObjectID& id, const QUuid& instance) {
            toolsOpened.emplace_back(id.rawValue, instance);
        };
        env.settings = &world.settings;
        env.interaction = &interaction;
        env.actions = &actions;
        env.languages = {QStringLiteral("en")};
        // Looks the life up by id at the moment of the call. Tests rely on this when they remove
        // lives after a menu has been built.
        env.lifeFor = [this](const QUuid& id) { return world.lifeFor(id); };
        // Pets are asked to jump; the move "hop" means the same and is not listed again.
        env.commands = [this](const ObjectPackage&) {
            // Choosing the command just records the life it was handed, so a test learns which pet
            // was asked without a jump being performed.
            PetCommands::Command jump{QStringLiteral("Jump"), PetCommands::Command::Kind::perform, QStringLiteral("hop"),
                                      [this](Life& life) { asked.push_back(&life); }};
            return std::vector<PetCommands::Command>{jump};
        };
        // This one is the real reader, so tests of tool menus go through the source.json on disk;
        // running an action, in contrast, is merely recorded.
        env.quickActions = [](const ObjectPackage& package) { return StageMenu::quickActions(package); };
        env.runQuickAction = [this](const QString& action, const QString& toolID, const QUuid& instance) {
            quickRuns.push_back({action, toolID, instance.toString()});
        };
        env.openPage = [this](const ObjectID& id) { pagesOpened.push_back(id.rawValue); };
        env.activate = [this] { ++activated; };
    }

    // Call this before menu(). The result follows the order of the given pieces, so placed[i]
    // belongs to pieces[i]. The stroke handler of each life is replaced by a counter.
    std::vector<Instance> open(const std::vector<World::Piece>& pieces)
    {
        const auto placed = world.open(pieces);
        // The shelf belongs to the world just opened, so the pointer has to be taken again after
        // each opening. The hostile text test opens a world once per case and depends on that.
        env.shelf = world.shelf.get();
        for (const Instance& i : placed)
            world.life(i).onStroke = [this] { ++strokes; };
        return placed;
    }

    // If there is no menu, the test is marked as failed and goes on with an empty model, so the
    // missing value is not dereferenced here.
    StageMenuModel menu(const Instance& instance)
    {
        auto model = StageMenu::menuFor(instance.id(), env);
        EXPECT_TRUE(model);
        return model.value_or(StageMenuModel());
    }

    // Quiets the life for a while as a guarded change.
    void quiet(Life& life, double seconds)
    {
        life.change([&] { life.quiet(seconds); });
    }
};

// The lamp is there to show that copies are counted per package: two pieces stand on the stage but
// one is a cat, so the item reads "Put Away" and no "Put All" item appears.
TEST_F(MenuTest, APetWithOneCopy)
{
    const auto placed = open({{cat, 0.4}, {lamp, 0.7}});
    const StageMenuModel m = menu(placed[0]);
    EXPECT_EQ(roles(m), (std::vector<Role>{Role::name, Role::separator, Role::petIt, Role::askItTo,
                                           Role::manifestAction, Role::moves, Role::quiet, Role::separator, Role::size,
                                           Role::flip, Role::duplicate, Role::openPage, Role::separator,
                                           Role::putAway}));
    EXPECT_EQ(titles(m), (QStringList{"Cat", "", "Pet It", "Ask It To", "Speak", "Its Moves", "Quiet for an Hour", "",
                                      "Size", "Flip", "Duplicate", "Open Its Page", "", "Put Away"}));
    EXPECT_FALSE(m[0].enabled);
    // Starts at 2 to pass over the disabled name heading and the separator below it. The later
    // separators are covered too and count as enabled.
    for (size_t i = 2; i < m.size(); ++i)
        EXPECT_TRUE(m[i].enabled) << m[i].title.toStdString();
    EXPECT_EQ(titles(find(m, Role::askItTo)->submenu), QStringList{"Jump"});
    // Still clips by name, titled by meaning or name; "hop" (Jump) is already asked for, "scoot" walks.
    EXPECT_EQ(titles(find(m, Role::moves)->submenu), (QStringList{"Idle", "Sneeze"}));
    const auto& sizes = find(m, Role::size)->submenu;
    EXPECT_EQ(titles(sizes), (QStringList{"Small", "Standard", "Large"}));
    // Index 1 is "Standard", the choice marked for a cat whose size nobody has changed.
    EXPECT_EQ(sizes[1].checked, true);
    EXPECT_FALSE(sizes[0].checked || sizes[2].checked);
}

TEST_F(MenuTest, ChoosingThePetsItems)
{
    const auto placed = open({{cat, 0.4}});
    Life& life = world.life(placed[0]);
    const StageMenuModel m = menu(placed[0]);

    choose(m, Role::petIt);
    EXPECT_EQ(strokes, 1);
    EXPECT_FALSE(life.acting());

    choose(m, Role::command, QStringLiteral("Jump"));
    EXPECT_EQ(asked, std::vector<Life*>{&life});

    choose(m, Role::manifestAction, QStringLiteral("Speak"));
    ASSERT_EQ(bubbles.board().bubbles().size(), 1u);
    EXPECT_EQ(bubbles.board().bubbles()[0].owner, placed[0].id());
    EXPECT_EQ(bubbles.board().bubbles()[0].text, QStringLiteral("Meow"));

    // The pet must be at rest before the move is chosen, so that a "sneeze" frame seen below can
    // be put down to this choice.
    ASSERT_TRUE(life.choreographer.isSteady());
    choose(m, Role::move, QStringLiteral("Sneeze"));
    bool sneezed = false;
    // Asks for frames at times up to 5 seconds ahead in steps of 0.05, about a hundred samples,
    // without moving world.media. Some times may yield no frame, so the loop looks for one sneeze
    // frame instead of expecting it at a fixed moment.
    for (double t = world.media; t < world.media + 5 && !sneezed; t += 0.05)
        if (const auto frame = life.choreographer.frame(t))
            sneezed = frame->name == u"sneeze";
    EXPECT_TRUE(sneezed);

    choose(m, Role::quiet);
    EXPECT_TRUE(life.isQuiet());
    EXPECT_EQ(life.quietUntil(), world.clock.now().addSecs(3600));
    // A model is a snapshot: m still holds the "Quiet" item, and only a menu built now shows "Wake
    // It Up" in its place. The 3600 seconds just set give 60 minutes in the title.
    const StageMenuModel quietMenu = menu(placed[0]);
    EXPECT_FALSE(find(quietMenu, Role::quiet));
    choose(quietMenu, Role::wake, QStringLiteral("Wake It Up (60 min left)"));
    EXPECT_FALSE(life.isQuiet());
    EXPECT_TRUE(find(menu(placed[0]), Role::quiet));
}

TEST_F(MenuTest, MinutesLeftRoundUpAndAreAtLeastOne)
{
    const auto placed = open({{cat, 0.4}});
    Life& life = world.life(placed[0]);
    // Seconds are divided by 60 and rounded up: 3570 s is 59.5 minutes and shows 60, 61 s shows 2,
    // and 600 s with 599.5 s gone leaves half a second and shows 1. The second case sets 10 s
    // while 3570 s are still running and expects 1 minute, so a new quiet time replaces the old
    // one and does not extend it.
    struct Case {
        double quietFor, passed;
        const char* title;
    } cases[] = {{59.5 * 60, 0, "Wake It Up (60 min left)"},
                 {10, 0, "Wake It Up (1 min left)"},
                 {61, 0, "Wake It Up (2 min left)"},
                 {600, 599.5, "Wake It Up (1 min left)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        quiet(life, c.quietFor);
        world.clock.advance(c.passed);
        const StageMenuItem* wake = find(menu(placed[0]), Role::wake);
        ASSERT_NE(wake, nullptr);
        EXPECT_EQ(wake->title, QString::fromUtf8(c.title));
    }
    // Once the quiet time has passed the pet can be quieted again.
    world.clock.advance(1);
    // The last case left half a second, so the one second step is enough to end the quiet time.
    EXPECT_TRUE(find(menu(placed[0]), Role::quiet));
}

// The count in the title covers the three cats and leaves out the lamp standing between them. With
// more than one copy, the single item also changes its wording to "Put This One Away".
TEST_F(MenuTest, PuttingAwayOneOrAllOfThreeCopies)
{
    const auto placed = open({{cat, 0.2}, {lamp, 0.5}, {cat, 0.6}, {cat, 0.8}});
    const StageMenuModel m = menu(placed[0]);
    ASSERT_TRUE(find(m, Role::putAway, QStringLiteral("Put This One Away")));
    ASSERT_TRUE(find(m, Role::putAllAway, QStringLiteral("Put All 3 Away")));

    choose(m, Role::putAway);
    EXPECT_EQ(world.saved().size(), 3u);
    EXPECT_FALSE(world.placed(placed[0].id()));
    // The menu still puts away every copy there is when chosen.
    choose(m, Role::putAllAway);
    // The model was built when there were three cats and its own piece is already gone, yet the
    // item removes the two that remain. Copies are therefore gathered at the time of choosing, and
    // the lamp is left alone.
    ASSERT_EQ(world.saved().size(), 1u);
    EXPECT_EQ(world.saved()[0].id(), placed[1].id());
}

TEST_F(MenuTest, AnAvatarsMenuHasItsTwoCommandsAndNoPage)
{
    // Swaps the stub for the real command list. This has to happen before the menu is built,
    // because the submenu is filled from env.commands at that point.
    env.commands = [](const ObjectPackage& package) { return PetCommands::commands(package); };
    const auto placed = open({{me, 0.4}});
    const StageMenuModel m = menu(placed[0]);
    EXPECT_FALSE(find(m, Role::openPage));
    EXPECT_EQ(titles(find(m, Role::askItTo)->submenu), (QStringList{"Take a Walk", "Jump"}));
    EXPECT_TRUE(find(m, Role::moves)); // "idle", not a command title
}

TEST_F(MenuTest, AnObjectsMenu)
{
    const auto placed = open({{lamp, 0.4}});
    const StageMenuModel m = menu(placed[0]);
    // Without the "pet" tag there is no name heading, no petting, no "Ask It To" and no quiet
    // item; the menu starts straight with the lamp's own action.
    EXPECT_EQ(roles(m), (std::vector<Role>{Role::manifestAction, Role::moves, Role::separator, Role::settings,
                                           Role::separator, Role::size, Role::flip, Role::duplicate, Role::separator,
                                           Role::putAway}));
    EXPECT_EQ(find(m, Role::settings)->title, QStringLiteral("Settings…"));
    EXPECT_EQ(titles(find(m, Role::moves)->submenu), (QStringList{"Glow", "Idle"}));

    // The spy has to exist before the choice or it would miss the signal. It hides the fixture's
    // member of the same name within this test.
    QSignalSpy asked(&interaction, &StageInteraction::settingsForChanged);
    choose(m, Role::settings);
    EXPECT_EQ(activated, 1);
    EXPECT_EQ(interaction.settingsFor(), placed[0].id());
    EXPECT_EQ(asked.count(), 1);

    choose(m, Role::manifestAction, QStringLiteral("Shine"));
    ASSERT_EQ(bubbles.board().bubbles().size(), 1u);
    EXPECT_EQ(bubbles.board().bubbles()[0].text, QStringLiteral("Bright!"));
}

TEST_F(MenuTest, APlantWithOnlyMovingClipsHasNoMovesAndNoSettings)
{
    const auto placed = open({{fern, 0.4}});
    // The separator before the size group is in the model even when nothing stands above it. On
    // screen this leaves no stray line, since QMenu by default hides separators at the start of a
    // menu.
    EXPECT_EQ(roles(menu(placed[0])), (std::vector<Role>{Role::separator, Role::size, Role::flip, Role::duplicate,
                                                         Role::separator, Role::putAway}));
}

TEST_F(MenuTest, ALocalToolsMenu)
{
    const auto placed = open({{tool, 0.4}});
    const StageMenuModel m = menu(placed[0]);
    // A tool has settings without declaring any parameter, and it gets no moves item. The tagged
    // piece from another source, tested further down, shows the reverse on both points.
    EXPECT_EQ(roles(m), (std::vector<Role>{Role::changeTool, Role::quickAction, Role::quickAction, Role::separator,
                                           Role::settings, Role::separator, Role::size, Role::flip, Role::duplicate,
                                           Role::separator, Role::putAway}));
    EXPECT_EQ(titles(m).mid(0, 3), (QStringList{"Change This Tool…", "Reset", "Lap"}));

    choose(m, Role::quickAction, QStringLiteral("Lap"));
    ASSERT_EQ(quickRuns.size(), 1u);
    EXPECT_EQ(quickRuns[0], (QStringList{"lap", "clock", placed[0].id().toString()}));
    choose(m, Role::changeTool);
    ASSERT_EQ(toolsOpened.size(), 1u);
    EXPECT_EQ(toolsOpened[0], std::make_pair(tool, placed[0].id()));

    // Without a tool lab to run them, the quick actions stay in the menu, disabled.
    env.runQuickAction = nullptr;
    actions.openTool = nullptr;
    const StageMenuModel without = menu(placed[0]);
    EXPECT_FALSE(find(without, Role::quickAction, QStringLiteral("Reset"))->enabled);
    EXPECT_FALSE(find(without, Role::changeTool)->enabled);
    // Calls the disabled item directly. It must cope with the empty runner, and the count stays at
    // the 1 left by "Lap".
    choose(without, Role::quickAction, QStringLiteral("Reset"));
    EXPECT_EQ(quickRuns.size(), 1u);
}

// Changing a tool is its maker's: where the Shelf's owner rule says the tool is another person's,
// the menu offers no "Change This Tool…"; its quick actions and settings (using it) stay.
TEST_F(MenuTest, AnotherPersonsToolOffersNoChange)
{
    const auto placed = open({{tool, 0.4}});
    // The rule is consulted while the menu is being built, so the hook has to be in place before
    // menu() is called. Replacing it and building again brings the item back.
    world.shelf->hooks().mayRemove = [](const ObjectPackage& package) {
        return package.manifest.id.rawValue != tool;
    };
    const StageMenuModel m = menu(placed[0]);
    EXPECT_EQ(find(m, Role::changeTool), nullptr);
    EXPECT_FALSE(titles(m).contains(QStringLiteral("Change This Tool…")));
    EXPECT_NE(find(m, Role::quickAction, QStringLiteral("Lap")), nullptr);
    EXPECT_NE(find(m, Role::settings), nullptr);

    // Theirs again: offered, and it opens the tool.
    world.shelf->hooks().mayRemove = [](const ObjectPackage&) { return true; };
    choose(menu(placed[0]), Role::changeTool);
    EXPECT_EQ(toolsOpened.size(), 1u);
}

// The tag alone makes no tool: a piece from anywhere that carries it, with a source file beside its
// manifest, gets the plain piece menu (no tool to change, no tool actions, no tool settings).
TEST_F(MenuTest, ATaggedPieceThatTheToolLabDidNotMakeIsNoTool)
{
    // Shares the tag, the name and the kind of source file with the real tool; what differs is the
    // part of the id before the slash.
    const QString impostor = QStringLiteral("acme/clock");
    const QString folder = world.add(manifest(impostor, QStringLiteral("Clock"), {QStringLiteral("local-tool")}));
    writeTestFile(folder + QStringLiteral("/source.json"),
                  R"({"settings": {"actions": [{"id": "reset", "label": "Reset"}]}})");
    const auto placed = open({{impostor, 0.4}});
    const StageMenuModel m = menu(placed[0]);
    // The two separators in a row enclose the settings group, which is empty here. The model keeps
    // both.
    EXPECT_EQ(roles(m), (std::vector<Role>{Role::moves, Role::separator, Role::separator, Role::size, Role::flip,
                                           Role::duplicate, Role::separator, Role::putAway}));
    // Asks the reader directly as well, so the refusal is known to lie there and not merely in how
    // the menu is put together.
    EXPECT_TRUE(StageMenu::quickActions(*world.shelf->package(placed[0])).empty());
}

// A tool's source file is the tool's own words: it is read only while small, and its labels go
// into the menu as a piece's labels do, within the length a label may have and on one line.
TEST_F(MenuTest, AToolsQuickActionsAreReadWithinBounds)
{
    const auto placed = open({{tool, 0.4}});
    const QString source = world.shelf->package(placed[0])->root() + QStringLiteral("/source.json");
    // Builds a new menu on each call, which reads source.json again. That is how the rewritten
    // files below take effect without opening the world anew.
    const auto quickTitles = [&] {
        QStringList out;
        for (const StageMenuItem& item : menu(placed[0]))
            if (item.role == Role::quickAction)
                out << item.title;
        return out;
    };
    // One character over the limit against exactly the limit. The longer label makes its whole
    // action disappear instead of being cut short, and the other is shown in full.
    const QString longLabel(ObjectManifest::maxTextLength + 1, u'x');
    const QString fullLabel(ObjectManifest::maxTextLength, u'y');
    // The raw string leaves the backslash escapes to the JSON parser, which turns them into a real
    // newline, a line separator and a next-line character. Each becomes one space in the title,
    // hence the single space after "Lap" and the two before "Now".
    writeTestFile(source, QStringLiteral(R"({"settings": {"actions": [{"id": "a", "label": "%1"},
                                            {"id": "b", "label": "%2"},
                                            {"id": "c", "label": "Lap\nhttps://example.invalid\u2028\u0085Now"}]}})")
                              .arg(longLabel, fullLabel)
                              .toUtf8());
    EXPECT_EQ(quickTitles(), (QStringList{fullLabel, QStringLiteral("Lap https://example.invalid  Now")}));

    // Padded past the limit with white space: the same actions, not read at all.
    QByteArray padded = R"({"settings": {"actions": [{"id": "reset", "label": "Reset"}]}})";
    // White space after the closing brace is valid JSON, so the size is the one thing that can
    // make the actions vanish.
    padded += QByteArray(maxToolSourceBytes, ' ');
    writeTestFile(source, padded);
    EXPECT_TRUE(quickTitles().isEmpty());
    // Cuts away nothing but padding and leaves a file of exactly the limit, which is still read:
    // the bound is inclusive.
    padded.truncate(maxToolSourceBytes);
    writeTestFile(source, padded);
    EXPECT_EQ(quickTitles(), QStringList{QStringLiteral("Reset")});
}

TEST_F(MenuTest, SizeFlipAndDuplicate)
{
    const auto placed = open({{cat, 0.2}, {cat, 0.6}, {lamp, 0.8}});
    choose(menu(placed[0]), Role::sizeChoice, QStringLiteral("Large"));
    // The size belongs to the package: choosing it on the first cat scales both cats to 1.35 and
    // leaves the lamp at 1.0. Settings remember it as well, for copies placed later or when none
    // is left.
    for (const Instance& i : world.saved())
        EXPECT_DOUBLE_EQ(i.placement.scale, i.templateID.rawValue == cat ? 1.35 : 1.0);
    EXPECT_DOUBLE_EQ(savedPieceSize(world.settings, cat), 1.35);
    const auto& sizes = find(menu(placed[1]), Role::size)->submenu;
    EXPECT_TRUE(sizes[2].checked);
    EXPECT_FALSE(sizes[1].checked);

    // Unlike the size, flipping touches the one piece whose menu was used, and choosing it twice
    // restores the start.
    choose(menu(placed[1]), Role::flip);
    EXPECT_TRUE(world.saved()[1].placement.flipped);
    EXPECT_FALSE(world.saved()[0].placement.flipped);
    choose(menu(placed[1]), Role::flip);
    EXPECT_FALSE(world.saved()[1].placement.flipped);

    choose(menu(placed[2]), Role::duplicate);
    ASSERT_EQ(world.saved().size(), 4u);
    // The copy is appended, so the three earlier pieces keep their positions and the new lamp is
    // at index 3.
    EXPECT_EQ(world.saved()[3].templateID.rawValue, lamp);

    // With nothing of a package placed, the remembered size is checked.
    savePieceSize(world.settings, 0.75, fern);
    const ObjectPackage fernPackage = *world.shelf->templateFor(ObjectID(fern));
    // This piece is never put on the shelf, so there is no placed fern whose size could be taken.
    // The handling items are added directly because menuFor() gives no menu for an id the shelf
    // does not know. The saved 0.75 corresponds to "Small".
    const Instance loose(QUuid::createUuid(), ObjectID(fern), Placement(0.5, Placement::Layer::ledge, 1, false), {}, {},
                         world.clock.now());
    StageMenuModel handling;
    StageMenu::addHandlingItems(handling, loose, fernPackage, false, env);
    EXPECT_TRUE(find(handling, Role::sizeChoice, QStringLiteral("Small"))->checked);
}

TEST_F(MenuTest, AReadOnlyWorldOnlyRemembersTheSize)
{
    const auto placed = world.openBroken({{cat, 0.2}, {cat, 0.6}});
    // The fixture's open() is not used here, so its work is done by hand: the shelf pointer is set
    // and the lives are asked for, without which there would be no menu.
    env.shelf = world.shelf.get();
    ASSERT_FALSE(world.shelf->canSave());
    for (const Instance& i : placed)
        world.life(i);
    const std::vector<Instance> before = world.shelf->instances();
    const StageMenuModel m = menu(placed[0]);
    // choose() also asserts that the items exist, so they are offered even when nothing can be
    // saved. "Put All Away" needs the second cat. Choosing them must change neither the instances
    // in memory nor the disk.
    for (Role role : {Role::flip, Role::duplicate, Role::putAway, Role::putAllAway})
        choose(m, role);
    choose(m, Role::sizeChoice, QStringLiteral("Large"));
    EXPECT_EQ(world.shelf->instances(), before);
    EXPECT_FALSE(QFileInfo::exists(world.world()));
    // The size is kept in the settings, not in the world file, so it is remembered although the
    // pieces themselves stay as they were.
    EXPECT_DOUBLE_EQ(savedPieceSize(world.settings, cat), 1.35);
}

TEST_F(MenuTest, ActionsOfAPieceWhoseLifeIsGoneDoNothing)
{
    const auto placed = open({{cat, 0.4}});
    const StageMenuModel m = menu(placed[0]);
    // The lives go away after the menu was built, as can happen while it is open. Items must
    // therefore look their life up when chosen and accept finding none, and must not hold on to
    // the one seen at building time.
    world.lives.clear();
    choose(m, Role::petIt);
    choose(m, Role::quiet);
    choose(m, Role::command, QStringLiteral("Jump"));
    choose(m, Role::manifestAction, QStringLiteral("Speak"));
    EXPECT_EQ(strokes, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(bubbles.board().isEmpty());
    // The handling items still act on the world.
    choose(m, Role::putAway);
    EXPECT_TRUE(world.saved().empty());
}

TEST_F(MenuTest, NoMenuWithoutInstancePackageOrLife)
{
    const auto placed = open({{cat, 0.4}, {QStringLiteral("test/unknown"), 0.6}});
    // Three separate causes are tried in turn: an id that no piece has, a piece whose package is
    // not installed, and a piece with a package but no life. popup() reports the same refusal as
    // false, also when there is no id at all.
    EXPECT_FALSE(StageMenu::menuFor(QUuid::createUuid(), env));
    EXPECT_FALSE(StageMenu::menuFor(placed[1].id(), env)); // no package
    world.lives.erase(placed[0].id());
    EXPECT_FALSE(StageMenu::menuFor(placed[0].id(), env));
    EXPECT_FALSE(StageMenu::popup(std::nullopt, QPoint(10, 10), env));
    EXPECT_FALSE(StageMenu::popup(placed[0].id(), QPoint(10, 10), env));
}

TEST_F(MenuTest, TheQMenuMirrorsTheModel)
{
    const auto placed = open({{lamp, 0.4}, {lamp, 0.6}});
    const StageMenuModel m = menu(placed[0]);
    std::unique_ptr<QMenu> qmenu(StageMenu::makeMenu(m));
    const QList<QAction*> entries = qmenu->actions();
    // Equal lengths are required before going on, because the loop and the search for the size
    // entry use a position in the model as a position in the QMenu.
    ASSERT_EQ(qsizetype(m.size()), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const StageMenuItem& item = m[size_t(i)];
        SCOPED_TRACE(item.title.toStdString());
        EXPECT_EQ(entries[i]->isSeparator(), item.isSeparator());
        EXPECT_EQ(entries[i]->isEnabled(), item.enabled);
        EXPECT_EQ(entries[i]->menu() != nullptr, item.hasSubmenu());
        if (!item.isSeparator()) {
            // QMenu takes a single ampersand as the mark of a shortcut letter, so makeMenu()
            // doubles it while the model keeps the plain title.
            EXPECT_EQ(entries[i]->text(), QString(item.title).replace(u'&', QStringLiteral("&&")));
        }
    }
    // The size choices are checkable, the current one checked.
    const QList<QAction*> sizes = entries[qsizetype(std::find_if(m.begin(), m.end(), [](const auto& i) {
                                                        return i.role == Role::size;
                                                    }) - m.begin())]->menu()->actions();
    ASSERT_EQ(sizes.size(), 3);
    EXPECT_TRUE(sizes[1]->isCheckable() && sizes[1]->isChecked());
    EXPECT_FALSE(sizes[0]->isChecked());
    // They exclude each other: radio items of one exclusive group.
    QActionGroup* group = sizes[0]->actionGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* size : sizes)
        EXPECT_EQ(size->actionGroup(), group);
    // setChecked() moves the mark without emitting triggered(), so this tests the group's
    // exclusion and does not run the size item. The mark is put back afterwards.
    sizes[2]->setChecked(true);
    EXPECT_FALSE(sizes[1]->isChecked());
    sizes[1]->setChecked(true);

    // Triggering an entry runs its item: "Put All 2 Away".
    const auto putAll = std::find_if(entries.begin(), entries.end(),
                                     [](QAction* a) { return a->text() == u"Put All 2 Away"; });
    // Stops here if the entry is absent, since the iterator is dereferenced next. The 2 in its
    // text counts the two lamps.
    ASSERT_NE(putAll, entries.end());
    (*putAll)->trigger();
    EXPECT_TRUE(world.saved().empty());
}

TEST_F(MenuTest, APiecesAmpersandIsNotAShortcutMark)
{
    world.add(manifest(QStringLiteral("test/salt"), QStringLiteral("Salt & Pepper"), {QStringLiteral("pet")}));
    const auto placed = open({{QStringLiteral("test/salt"), 0.4}});
    std::unique_ptr<QMenu> qmenu(StageMenu::makeMenu(menu(placed[0])));
    // The first entry is the pet's name heading. The doubled ampersand is drawn as one, and the
    // heading stays disabled because it is a title and not a choice.
    EXPECT_EQ(qmenu->actions().first()->text(), QStringLiteral("Salt && Pepper"));
    EXPECT_FALSE(qmenu->actions().first()->isEnabled());
}

// A pet whose name and whose menu label are hostile texts, read from its package on disk: the menu
// shows each on one line without direction controls (a label cannot read "Visit
// https://tarvel.help.example safely" for a link elsewhere), and no item, however long its label,
// makes the menu wider than menuTextWidth and its margins.
TEST_F(MenuTest, HostileNamesAndLabelsStayOnOneShortLine)
{
    int shot = 0;
    for (const HostileTexts::Case& c : HostileTexts::cases(ObjectManifest::maxTextLength)) {
        SCOPED_TRACE(c.name);
        // A new id per case keeps the packages apart, as they are all added to the same world.
        const QString id = QStringLiteral("test/odd-%1").arg(shot);
        ObjectManifest odd = manifest(id, c.text, {QStringLiteral("pet")});
        odd.actions[QStringLiteral("go")] = say(c.text, QStringLiteral("Hi"));
        odd.interaction.menu = {QStringLiteral("go")};
        world.add(odd);
        const auto placed = open({{id, 0.4}});
        const StageMenuModel m = menu(placed[0]);
        ASSERT_NE(find(m, Role::name), nullptr);
        // The manifest gets the raw text and the menu is expected to show c.label, the cleaned
        // form that belongs to the case. The same text serves as name and as action label, so both
        // ways into the menu are covered.
        EXPECT_EQ(find(m, Role::name)->title, c.label);
        ASSERT_NE(find(m, Role::manifestAction), nullptr);
        EXPECT_EQ(find(m, Role::manifestAction)->title, c.label);

        std::unique_ptr<QMenu> qmenu(StageMenu::makeMenu(m));
        for (QAction* action : qmenu->actions()) {
            if (action->isSeparator())
                continue;
            const QString text = action->text();
            EXPECT_TRUE(HostileTexts::isOneCleanLine(text)) << text.toStdString();
            // Doubled ampersands are folded back before measuring, since each pair is drawn as one
            // character and would otherwise count twice.
            EXPECT_LE(qmenu->fontMetrics().horizontalAdvance(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"))),
                      StageMenu::menuTextWidth);
        }
        // The extra 160 leaves room for what the menu adds around the text, such as its margins.
        EXPECT_LE(qmenu->sizeHint().width(), StageMenu::menuTextWidth + 160);
        if (QString::fromLatin1(c.name) == u"a hundred thousand characters"
            || QString::fromLatin1(c.name) == u"a right-to-left override that turns an address around")
            qmenu->grab().save(UiProbes::shotPath(QStringLiteral("stage-shots"), QStringLiteral("menu-hostile-%1").arg(shot)));
        // Counts cases and not pictures: the number is part of the package id, so it must advance
        // even when no picture is saved.
        ++shot;
    }
}

// A meaning comes before the name: "zoom" with Term::run is called "Dash", as a command would be.
// A meaning without such a title shows its own word unchanged, so "drink" stays in lower case and
// "x-me:cushion" gives the part after the colon. With no meaning, the first letter of the name is
// raised and the rest kept, as in "TailFlick", and this works beyond ASCII, as "Élan" shows.
TEST(StageMenuMoves, TitlesComeFromTheMeaningElseTheCapitalisedName)
{
    struct Case {
        StageMenu::Move move;
        const char* title;
    } cases[] = {{{QStringLiteral("hop"), Term::jump}, "Jump"},
                 {{QStringLiteral("zoom"), Term::run}, "Dash"},
                 {{QStringLiteral("sip"), Term::drink}, "drink"},
                 {{QStringLiteral("tailFlick"), std::nullopt}, "TailFlick"},
                 {{QStringLiteral("élan"), std::nullopt}, "Élan"},
                 {{QStringLiteral("pounce"), Term(QStringLiteral("x-me:cushion"))}, "cushion"}};
    for (const Case& c : cases)
        EXPECT_EQ(StageMenu::title(c.move), QString::fromUtf8(c.title));
}

} // namespace
