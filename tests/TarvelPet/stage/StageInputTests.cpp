#include "IdleTimer.h"
#include "../life/PetPackages.h"
#include "TempFolder.h"
#include "WorldDocument.h"
#include "WorldStore.h"
#include "life/Bubbles.h"
#include "life/Life.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "stage/StageInput.h"
#include "stage/StageInputItem.h"
#include "stage/StageInteraction.h"
#include "world/Shelf.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace TarvelKit;

namespace {

const QString cat = QStringLiteral("test/cat");
const QString fern = QStringLiteral("test/fern");
const QString tool = QStringLiteral("local/clock");
// Tagged as a tool, made elsewhere: an ordinary piece.
const QString tagged = QStringLiteral("evil0/tally");

// The default geometry's run: a dock 800 wide whose corners (0.2 of 84) are left out.
constexpr double runLength = 800 - 2 * 0.2 * 84;

struct Event {
    enum Kind { press, controlPress, drag, release, rightClick, hover } kind;
    QPointF at;
};
Event P(double x, double y) { return {Event::press, {x, y}}; }
Event Pc(double x, double y) { return {Event::controlPress, {x, y}}; }
Event D(double x, double y) { return {Event::drag, {x, y}}; }
Event R(double x, double y) { return {Event::release, {x, y}}; }
Event C(double x, double y) { return {Event::rightClick, {x, y}}; }
Event H(double x, double y) { return {Event::hover, {x, y}}; }

struct StageInputFixture : ::testing::Test {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString starter = folder.file(QStringLiteral("starter"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock wallClock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::LocalTime)};
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<PetDiary> diary;
    std::unique_ptr<Lives> lives;
    StageInteraction interaction;
    Bubbles bubbles{[] { return 100.0; }};
    std::unique_ptr<StageInput> input;

    // What lies under the pointer, whatever the point.
    std::optional<StageTarget> under;
    std::vector<QUuid> clicked;
    std::vector<std::pair<std::optional<QUuid>, QPointF>> menus;
    std::vector<StageCursor> cursors;
    std::vector<Instance> placed;

    QString world() const { return data + QStringLiteral("/world.json"); }

    ~StageInputFixture() override
    {
        input.reset();
        lives.reset();
        diary.reset();
    }

    void SetUp() override
    {
        writePackage(starter, cat, {QStringLiteral("pet")});
        writePackage(starter, fern, {QStringLiteral("plant")});
        writePackage(starter, tool, {QStringLiteral("local-tool")});
        writePackage(starter, tagged, {QStringLiteral("local-tool")});
    }

    // Places a cat at 0.3, a fern at 0.5, a tool at 0.7 and a piece tagged as one at 0.9. A read-only world is one whose file
    // could not be read; its pieces are then set in the store directly.
    void open(bool readOnly = false)
    {
        input.reset();
        lives.reset();
        diary.reset();
        shelf.reset();
        std::vector<Instance> list;
        for (const auto& [t, x] : {std::pair{cat, 0.3}, std::pair{fern, 0.5}, std::pair{tool, 0.7}, std::pair{tagged, 0.9}})
            list.emplace_back(QUuid::createUuid(), ObjectID(t), Placement(x, Placement::Layer::ledge, 1, false),
                              std::map<QString, JSONValue>{}, std::map<QString, JSONValue>{}, wallClock.now());
        if (readOnly)
            writeTestFile(world(), "{ not a world");
        else
            WorldStore(world()).save(WorldDocument(list));
        shelf = std::make_unique<Shelf>(data, starter, wallClock, settings);
        if (readOnly) {
            ASSERT_FALSE(shelf->canSave());
            shelf->setInstances(list);
        }
        diary = std::make_unique<PetDiary>(settings, wallClock, *shelf);
        LifeEnvironment lifeServices;
        lifeServices.clock = &wallClock;
        lifeServices.mediaTime = [] { return 1000.0; };
        lifeServices.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        lifeServices.seed = 7;
        lives = std::make_unique<Lives>(*shelf, *diary, lifeServices);
        placed = shelf->instances();
        for (const Instance& i : placed)
            lives->make(i, shelf->templateFor(i.templateID)->manifest.look);

        input = std::make_unique<StageInput>(services());
        input->onMenu = [this](std::optional<QUuid> id, QPointF at) { menus.emplace_back(id, at); };
        input->onCursor = [this](StageCursor c) { cursors.push_back(c); };
    }

    StageInput::Environment services()
    {
        StageInput::Environment s;
        s.targetAt = [this](const QPointF&) { return under; };
        s.geometry = [] { return StageGeometry{}; };
        s.shelf = shelf.get();
        s.interaction = &interaction;
        s.life = [this](const QUuid& id) { return lives->life(id); };
        s.primaryAction = [this](const Instance& i, const ObjectPackage&, Life&) { clicked.push_back(i.id()); };
        s.bubbles = &bubbles;
        return s;
    }

    const Instance& piece(const QString& templ) const
    {
        return *std::find_if(placed.begin(), placed.end(), [&](const Instance& i) { return i.templateID.rawValue == templ; });
    }

    void run(const std::vector<Event>& events)
    {
        for (const Event& e : events) {
            switch (e.kind) {
            case Event::press: input->press(e.at, false, e.at + QPointF(1000, 500)); break;
            case Event::controlPress: input->press(e.at, true, e.at + QPointF(1000, 500)); break;
            case Event::drag: input->drag(e.at); break;
            case Event::release: input->release(e.at); break;
            case Event::rightClick: input->contextClick(e.at, e.at + QPointF(1000, 500)); break;
            case Event::hover: input->hover(e.at); break;
            }
        }
    }

    double storedX(const QString& templ) const
    {
        const QUuid id = piece(templ).id();
        for (const Instance& i : WorldStore(world()).load().instances)
            if (i.id() == id)
                return i.placement.x;
        return -1;
    }
};

TEST_F(StageInputFixture, PressDragReleaseTable)
{
    struct Case {
        const char* what;
        std::vector<Event> events;
        int clicks;
        double stored; // the cat's x in world.json afterwards
        bool carried;  // a carry was set at some point
        int menus;
    } cases[] = {
        {"a 3.9 point drag is still a click", {P(100, 50), D(103.9, 50), R(103.9, 50)}, 1, 0.3, false, 0},
        {"a 4 point drag carries, and its release is no click", {P(100, 50), D(104, 50), R(104, 50)}, 0,
         0.3 + 4 / runLength, true, 0},
        {"the piece keeps its offset from the pointer", {P(100, 50), D(120, 50), D(100 + runLength / 10, 50), R(0, 0)},
         0, 0.4, true, 0},
        {"moving only up and down carries without moving", {P(100, 50), D(100, 40), R(100, 40)}, 0, 0.3, true, 0},
        {"past the left end stays at 0", {P(100, 50), D(-5000, 50), R(-5000, 900)}, 0, 0, true, 0},
        {"past the right end stays at 1", {P(100, 50), D(9000, 50), R(9000, 50)}, 0, 1, true, 0},
        {"a release without a press does nothing", {R(100, 50)}, 0, 0.3, false, 0},
        {"a drag without a press does nothing", {D(100, 50), D(200, 50), R(200, 50)}, 0, 0.3, false, 0},
        {"a right-click opens the menu and leaves the press alone", {P(100, 50), C(100, 50), R(101, 50)}, 1, 0.3,
         false, 1},
        {"a Control-click opens the menu and starts no press", {Pc(100, 50), D(150, 50), R(150, 50)}, 0, 0.3, false, 1},
        {"two clicks are two clicks", {P(100, 50), R(100, 50), P(100, 50), R(100, 50)}, 2, 0.3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        under = StageTarget::object(piece(cat).id());
        QSignalSpy carries(&interaction, &StageInteraction::carryChanged);
        run(c.events);
        EXPECT_EQ(int(clicked.size()), c.clicks);
        EXPECT_NEAR(storedX(cat), c.stored, 1e-9);
        EXPECT_NEAR(shelf->instances().front().placement.x, c.stored, 1e-9);
        EXPECT_EQ(carries.count() > 0, c.carried);
        EXPECT_FALSE(interaction.carry()); // every carry ends with its release
        EXPECT_EQ(int(menus.size()), c.menus);
        for (const auto& [id, at] : menus)
            EXPECT_EQ(id, piece(cat).id());
        EXPECT_FALSE(input->pressed());
        EXPECT_FALSE(input->carrying());
        if (c.carried) { // the engine stands where the piece was dropped
            EXPECT_NEAR(lives->life(piece(cat).id())->x, c.stored, 1e-9);
        }
        clicked.clear();
        menus.clear();
    }
}

TEST_F(StageInputFixture, ACarryHaltsTheEngineAndFollowsThePointer)
{
    open();
    const QUuid id = piece(cat).id();
    under = StageTarget::object(id);
    Life* life = lives->life(id);
    life->walk = Life::Walk{};
    life->errand = Life::Errand{QStringLiteral("eat"), std::nullopt, 0.8};

    run({P(100, 50), D(102, 50)});
    EXPECT_TRUE(life->walk); // not yet a carry
    EXPECT_FALSE(interaction.carry());

    run({D(100 + runLength / 20, 51)});
    EXPECT_TRUE(input->carrying());
    EXPECT_FALSE(life->walk);
    EXPECT_FALSE(life->errand);
    EXPECT_FALSE(life->acting());
    ASSERT_TRUE(interaction.carry());
    EXPECT_EQ(interaction.carry()->id, id);
    EXPECT_NEAR(interaction.carry()->x, 0.35, 1e-9);

    run({D(100 - runLength / 10, 80)});
    EXPECT_NEAR(interaction.carry()->x, 0.2, 1e-9);
}

TEST_F(StageInputFixture, ClicksRunThePrimaryActionExceptOnALocalTool)
{
    open();
    struct Case {
        QString templ;
        StageTarget::Kind kind;
        int clicks;
    } cases[] = {
        {cat, StageTarget::Kind::object, 1},
        {fern, StageTarget::Kind::object, 1},
        {tool, StageTarget::Kind::object, 0}, // its body does nothing; its controls take their clicks
        {tool, StageTarget::Kind::screen, 0}, // a press on a control is not ours
        {tagged, StageTarget::Kind::object, 1}, // the tag alone makes no tool
        {cat, StageTarget::Kind::bubble, 0},
    };
    for (const Case& c : cases) {
        clicked.clear();
        under = StageTarget{c.kind, piece(c.templ).id()};
        run({P(100, 50), R(100, 50)});
        EXPECT_EQ(int(clicked.size()), c.clicks) << c.templ.toStdString() << int(c.kind);
    }
    // A piece gone from the store (removed by a menu or another window) is pressed in vain.
    under = StageTarget::object(QUuid::createUuid());
    clicked.clear();
    run({P(100, 50), R(100, 50)});
    EXPECT_TRUE(clicked.empty());
    EXPECT_FALSE(input->pressed());
}

TEST_F(StageInputFixture, ContextMenusOfPiecesAndToolControls)
{
    open();
    struct Case {
        std::optional<StageTarget> target;
        bool menu;
    } cases[] = {
        {StageTarget::object(piece(cat).id()), true},
        {StageTarget::object(piece(fern).id()), true},
        {StageTarget::screen(piece(tool).id()), true}, // a right-click on a tool's control: the tool's menu
        {StageTarget::bubble(piece(cat).id()), false},
        {std::nullopt, false},
        {StageTarget::object(QUuid::createUuid()), false},
    };
    for (const Case& c : cases) {
        menus.clear();
        under = c.target;
        run({C(10, 20)});
        ASSERT_EQ(menus.size(), c.menu ? 1u : 0u);
        if (c.menu) {
            EXPECT_EQ(menus[0].first, c.target->id);
            EXPECT_EQ(menus[0].second, QPointF(1010, 520)); // the pointer on the screen
        }
    }
}

TEST_F(StageInputFixture, CursorsOverAndWhileCarrying)
{
    open();
    // A pet: open hand when hovered, closed while carried, open again after the drop while it is
    // still under the pointer.
    under = StageTarget::object(piece(cat).id());
    run({H(100, 50), P(100, 50), D(110, 50), H(120, 50), R(110, 50)});
    EXPECT_EQ(cursors, (std::vector{StageCursor::openHand, StageCursor::closedHand, StageCursor::openHand}));

    // A plant keeps the arrow throughout.
    cursors.clear();
    under = StageTarget::object(piece(fern).id());
    run({H(100, 50), P(100, 50), D(110, 50), R(110, 50)});
    EXPECT_EQ(cursors, (std::vector{StageCursor::arrow, StageCursor::arrow, StageCursor::arrow}));

    // Hovering a tool's control or a bubble leaves the cursor alone; dropping a pet where nothing
    // is under the pointer any more gives the arrow.
    cursors.clear();
    under = StageTarget::screen(piece(tool).id());
    run({H(1, 1)});
    under = StageTarget::bubble(piece(cat).id());
    run({H(1, 1)});
    EXPECT_TRUE(cursors.empty());
    under = StageTarget::object(piece(cat).id());
    run({P(100, 50), D(110, 50)});
    under.reset();
    run({R(300, 50)});
    EXPECT_EQ(cursors, (std::vector{StageCursor::closedHand, StageCursor::arrow}));
}

TEST_F(StageInputFixture, AReadOnlyWorldRefusesTheCarryAndSaysSo)
{
    open(true);
    const QUuid id = piece(cat).id();
    under = StageTarget::object(id);
    Life* life = lives->life(id);
    life->walk = Life::Walk{};
    QSignalSpy carries(&interaction, &StageInteraction::carryChanged);

    run({P(100, 50), D(150, 50), D(300, 50)});
    EXPECT_FALSE(input->carrying());
    EXPECT_TRUE(input->refused());
    EXPECT_EQ(carries.count(), 0);
    EXPECT_TRUE(life->walk); // the engine goes on as before
    ASSERT_EQ(bubbles.visible().size(), 1u);
    EXPECT_EQ(bubbles.visible()[0].owner, id);
    EXPECT_EQ(bubbles.visible()[0].kind, BubbleKind::status);
    EXPECT_EQ(bubbles.visible()[0].text, StageInput::readOnlyText());

    run({R(300, 50)});
    EXPECT_TRUE(clicked.empty()); // the press was a drag, not a click
    EXPECT_NEAR(life->x, 0.3, 1e-9);
    EXPECT_NEAR(shelf->instances().front().placement.x, 0.3, 1e-9);
    EXPECT_FALSE(QFile::exists(world())); // nothing was written

    // A plain click still works in a read-only world.
    run({P(100, 50), R(100, 50)});
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(StageInputFixture, ADropTheStoreCouldNotKeepGoesBack)
{
    open();
    const QUuid id = piece(cat).id();
    under = StageTarget::object(id);
    // The next save fails: a folder stands where the world file is written.
    ASSERT_TRUE(QFile::remove(world()));
    ASSERT_TRUE(QDir().mkpath(world()));

    run({P(100, 50), D(100 + runLength / 10, 50), R(100 + runLength / 10, 50)});
    EXPECT_NEAR(shelf->instances().front().placement.x, 0.3, 1e-9);
    EXPECT_NEAR(lives->life(id)->x, 0.3, 1e-9); // back where the store has it
    EXPECT_FALSE(interaction.carry());
    ASSERT_EQ(bubbles.visible().size(), 1u);
    EXPECT_EQ(bubbles.visible()[0].text, StageInput::notKeptText());
    EXPECT_TRUE(shelf->storageError()); // the main window shows the store's own sentence
}

TEST_F(StageInputFixture, ATakenAwayPressDropsTheCarry)
{
    open();
    under = StageTarget::object(piece(cat).id());
    run({P(100, 50), D(100 + runLength / 10, 50)});
    input->cancel();
    EXPECT_FALSE(interaction.carry());
    EXPECT_NEAR(storedX(cat), 0.4, 1e-9);
    // A press that was no carry yet runs nothing.
    run({P(100, 50)});
    input->cancel();
    EXPECT_TRUE(clicked.empty());
    EXPECT_FALSE(input->pressed());
}

// MARK: - The item over the stage

// A scene of the fixture's pieces: the cat's ink fills (100, 40, 40, 40), the tool's screen is at
// (300, 20, 60, 60) with one control in its top half.
StageHitScene sceneOf(const StageInputFixture& f)
{
    StageHitScene scene;
    StageHitPiece cat;
    cat.id = f.piece(::cat).id();
    cat.frame = QRectF(100, 40, 40, 40);
    cat.silhouette = Silhouette(1, 1, {255});
    StageHitPiece tool;
    tool.id = f.piece(::tool).id();
    tool.frame = QRectF(300, 20, 60, 60);
    tool.toolScreen = QRectF(0, 0, 1, 1);
    tool.controls = QList<QRectF>{QRectF(0, 0, 1, 0.5)};
    scene.pieces = {cat, tool};
    scene.alerts = {{cat.id, QRectF(60, 0, 120, 30)}};
    return scene;
}

TEST_F(StageInputFixture, TheItemClaimsOnlyWhatIsItsOwn)
{
    open();
    StageInputItem item(services(), nullptr);
    item.setScene([this] { return sceneOf(*this); });
    bool contextPress = false;
    item.setContextPress([&] { return contextPress; });
    struct Case {
        const char* what;
        QPointF point;
        bool context;
        bool claimed;
    } cases[] = {
        {"a piece", {120, 60}, false, true},
        {"the empty ledge", {200, 60}, false, false},
        {"an alert bubble", {120, 10}, false, false},
        {"a tool's control", {330, 30}, false, false},
        {"a tool's control, context press", {330, 30}, true, true},
        {"a tool's screen off its controls", {330, 70}, false, true},
    };
    for (const Case& c : cases) {
        contextPress = c.context;
        EXPECT_EQ(item.contains(c.point), c.claimed) << c.what;
    }
}

TEST_F(StageInputFixture, TheItemCarriesAPieceWithTheMouse)
{
    open();
    QQuickWindow window;
    window.resize(500, 120);
    auto* item = new StageInputItem(services(), window.contentItem());
    item->setSize(QSizeF(500, 120));
    item->setScene([this] { return sceneOf(*this); });
    item->input().onMenu = [this](std::optional<QUuid> id, QPointF at) { menus.emplace_back(id, at); };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseMove(&window, QPoint(120, 60));
    EXPECT_EQ(item->cursor().shape(), Qt::BitmapCursor); // the open hand over a pet
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(120, 60));
    QTest::mouseMove(&window, QPoint(150, 60));
    EXPECT_TRUE(item->pressing());
    EXPECT_EQ(item->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(&window, QPoint(120 + qRound(runLength / 10), 10)); // anywhere while carrying
    ASSERT_TRUE(interaction.carry());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(120 + qRound(runLength / 10), 10));
    EXPECT_FALSE(item->pressing());
    EXPECT_NEAR(storedX(cat), 0.3 + qRound(runLength / 10) / runLength, 1e-9);
    EXPECT_TRUE(clicked.empty());

    // A click on the empty ledge is not the stage's; one on the pet is.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 60));
    EXPECT_TRUE(clicked.empty());
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(120, 60));
    EXPECT_EQ(clicked.size(), 1u);
    // A right-click on the pet asks for its menu at the pointer on the screen.
    QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(120, 60));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].first, piece(cat).id());
    EXPECT_EQ(menus[0].second, QPointF(window.mapToGlobal(QPoint(120, 60))));
}

TEST(StageInputItem, TheOpenHandCursor)
{
    const QCursor& cursor = StageInputItem::openHandCursor();
    EXPECT_EQ(cursor.hotSpot(), QPoint(14, 14));
    EXPECT_EQ(&cursor, &StageInputItem::openHandCursor()); // made once

    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = StageInputItem::openHandPixmap(ratio).toImage();
        EXPECT_EQ(image.size(), QSize(28, 28) * ratio);
        EXPECT_EQ(image.devicePixelRatio(), ratio);
        const auto at = [&](double x, double y) { return image.pixelColor(QPoint(qRound(x * ratio), qRound(y * ratio))); };
        // The palm is white, the corners are clear, and a dark rim runs around the hand.
        EXPECT_EQ(at(14, 18), QColor(Qt::white));
        EXPECT_EQ(at(0.5, 0.5).alpha(), 0);
        EXPECT_EQ(at(27, 27).alpha(), 0);
        const QColor rim = at(14, 22); // the row just below the palm's lower edge (y 22)
        EXPECT_GT(rim.alpha(), 150);
        EXPECT_LT(rim.lightness(), 60);
    }
}

} // namespace
