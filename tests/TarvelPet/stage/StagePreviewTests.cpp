// The ledge preview: its geometry, the dock row's icons and its labels (offscreen).
#include "QmlHarness.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "life/Bubbles.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "stage/StageBoard.h"
#include "stage/StageInteraction.h"
#include "stage/StageLayerView.h"
#include "stage/StageController.h"
#include "stage/StageInputItem.h"
#include "stage/StagePreviewItem.h"
#include "world/Wallpaper.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/SystemHooks.h"
#include "world/World.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace TarvelKit;

// A table test of previewGeometry, which shrinks the live ledge by one factor: the smallest of the
// width ratio, the height ratio and 1, never below 0. Every row shares a live dock of 1000 × 84,
// so the scale can be worked out again with fixed numbers in the loop.
TEST(StagePreview, GeometryScalesTheLiveLedgeIntoTheArea)
{
    // The first three members are the input, the last three the expected result. The dock comes
    // back in whole units: 84 × 0.552 is 46.37, expected as 46, and 1000 × 60 / 231 is 259.7,
    // expected as 260.
    struct Case {
        const char* name;
        QSizeF area;
        QSizeF liveDock;
        bool flat;
        QSizeF dock;
        double lip;
        double headroom;
    } cases[] = {
        // s = 552 / 1000, t = 172 / 231: the width decides.
        {"worked example", {600, 232}, {1000, 84}, false, {552, 46}, 9, 71},
        // Room to spare: never larger than the real ledge.
        {"real size", {2000, 600}, {1000, 84}, false, {1000, 84}, 17, 130},
        // Short: t = (120 − 60) / 231 decides.
        {"height decides", {1200, 120}, {1000, 84}, false, {260, 22}, 4, 34},
        {"flat", {600, 232}, {1000, 84}, true, {552, 46}, 0, 71},
        // Smaller than 48 × 60: nothing rather than a ledge of negative size.
        {"too small", {40, 50}, {1000, 84}, false, {0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        StageGeometry live;
        live.dock = c.liveDock;
        live.vanishingOffsetX = 100;
        live.vanishingHeight = 594;
        live.margin = 40;
        // With 3.2 units the headroom would differ from the table, so a preview that copied this
        // live value would fail the headroom check below.
        live.headroomUnits = 3.2;
        live.flat = c.flat;
        const StageGeometry g = StagePreviewItem::previewGeometry(c.area, live);
        EXPECT_EQ(g.dock, c.dock) << c.name;
        EXPECT_EQ(g.lip(), c.lip) << c.name;
        EXPECT_EQ(g.headroom(), c.headroom) << c.name; // 1.55 dock heights, not the live value
        // The live margin of 40 is set above only to show that it doesn't carry over: the
        // miniature has none at any size.
        EXPECT_EQ(g.margin, 0) << c.name;
        EXPECT_EQ(g.flat, c.flat) << c.name;
        // 48 and 60 are the width and height kept free around the miniature. 231 equals 84 + 130 +
        // 17, the dock height, headroom and lip of the real-size row. For the 40 × 50 area both
        // ratios are negative, and the outer max turns them into 0.
        const double scale =
            std::max(std::min({(c.area.width() - 48) / 1000, (c.area.height() - 60) / 231, 1.0}), 0.0);
        // The vanishing point is scaled without rounding, unlike the dock, so it is compared with
        // the exact factor: 100 × 0.552 gives 55.2 in the first row.
        EXPECT_DOUBLE_EQ(g.vanishingOffsetX, 100 * scale) << c.name;
        EXPECT_DOUBLE_EQ(g.vanishingHeight, 594 * scale) << c.name;
    }
}

// Icons are 32 wide with gaps of 4, so each takes 36. A row has one gap fewer than icons, which is
// why 4 is added to the width before dividing, and 18.4 is the padding of 9.2 at both ends.
TEST(StagePreview, IconRowShowsWhatFitsAndAtLeastOne)
{
    // The result is rounded down, then held between 1 and the number available: 14.9 is cut to the
    // 12 icons there are, and a width of 20 gives 0.16, which is raised to 1.
    struct Case {
        int available;
        double width;
        int shown;
    } cases[] = {
        {12, 552, 12}, // (4 + 552 − 18.4) / 36 = 14.9
        {12, 300, 7},  // (4 + 300 − 18.4) / 36 = 7.9
        {12, 20, 1},   // nothing fits: still one
        {1, 552, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockIconRow::visibleIconCount(c.available, c.width, 32, 4, 9.2), c.shown) << c.width;
}

TEST(StagePreview, WithoutAnIconThemeTheBundledTilesStandIn)
{
    // The theme paths and name are global to the process, so they are saved here and put back at
    // the end for the tests that run later. An empty folder as the only search path means no
    // installed theme can supply an icon.
    TempFolder empty;
    const QStringList paths = QIcon::themeSearchPaths();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({empty.path()});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("tarvel-test-no-theme"));

    const QList<QIcon> icons = DockIconRow::iconsFromTheme(DockIconRow::iconNames());
    // A row of different application tiles, not one icon alone.
    ASSERT_GE(icons.size(), 5);
    // Collects one colour per tile. A set drops duplicates, so its size equals the number of icons
    // only if no two tiles share a colour.
    QSet<QRgb> tileColours;
    for (const QIcon& icon : icons) {
        const QImage drawn = icon.pixmap(64).toImage();
        ASSERT_FALSE(drawn.isNull());
        // In the 64 × 64 image the centre pixel must be nearly opaque and the very corner fully
        // transparent.
        EXPECT_GT(qAlpha(drawn.pixel(32, 32)), 200); // the tile is drawn
        EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);      // with rounded corners
        // Sampled near the left edge at half height, clear of the rounded corners.
        tileColours.insert(drawn.pixel(8, 32));
    }
    EXPECT_EQ(tileColours.size(), icons.size()) << "each stand-in has a colour of its own";
    EXPECT_FALSE(DockIconRow::dockIcons().isEmpty());

    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackSearchPaths(fallbackPaths);
    QIcon::setThemeName(theme);
}

namespace {

// Members are built from top to bottom and each uses only those above it: the settings need the
// folder, the hooks need the source and clock, and the guard and world need the hooks. Keep this
// order when adding one. Items that a test creates as locals are destroyed before the fixture, so
// the references they hold stay valid.
struct Preview : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    // Starts at a fixed moment instead of the machine's time.
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    SystemHooks hooks{source, clock};
    PowerGuard guard{hooks, source, settings};
    // The material callback ignores its argument and always answers glass, so the ledge's look
    // doesn't depend on the desktop's wallpaper.
    World world{settings, hooks, [](const QString&) { return LedgeMaterial::glass(); }};
    Shelf shelf{folder.file(QStringLiteral("data")), Shelf::starterFolder(), clock, settings};
    QQuickWindow window;

    // Each call makes a new id, so two calls give two separate pieces even though both use the
    // same template and differ only in layer.
    Instance placed(Placement::Layer layer)
    {
        return Instance(QUuid::createUuid(), ObjectID(QStringLiteral("tarvel/glass-globe")),
                        Placement(0.5, layer, 1.0, false), {}, {}, clock.now());
    }
};

TEST_F(Preview, StatusLabelAndHint)
{
    // Empties the shelf explicitly, so the count starts from zero whatever the shelf was built
    // with.
    shelf.setInstances({});
    StagePreviewItem preview(&shelf, &world, settings, guard, clock, window.contentItem());
    preview.setSize(QSizeF(600, 232));
    EXPECT_EQ(preview.statusText(), QStringLiteral("0 on the Tarvel"));
    EXPECT_FALSE(preview.hintShown());
    // The text is there even while the hint is hidden; only hintShown depends on there being
    // pieces.
    EXPECT_EQ(preview.hintText(), QStringLiteral("Drag a piece to move it"));

    shelf.setInstances({placed(Placement::Layer::ledge), placed(Placement::Layer::sky)});
    EXPECT_EQ(preview.statusText(), QStringLiteral("2 on the Tarvel")); // sky pieces count too
    EXPECT_TRUE(preview.hintShown());

    // Both pieces are still on the shelf, so this also shows that the off state takes precedence
    // over the count. The preview is not told directly: it picks the change up from the settings.
    settings.setValue(StageController::enabledKey, false);
    EXPECT_FALSE(preview.stageEnabled());
    EXPECT_EQ(preview.statusText(), QStringLiteral("Tarvel is off"));
}

// The live stage has the same dock as the worked example of the geometry test, so the miniature's
// numbers can be carried over from there.
TEST_F(Preview, LaysTheMiniatureOutAtTheBottomAndFollowsTheStage)
{
    StageModel stage;
    StageGeometry live;
    live.dock = QSizeF(1000, 84);
    live.vanishingHeight = 594;
    stage.setGeometry(live);
    StagePreviewItem preview(&shelf, &world, settings, guard, clock, window.contentItem());
    preview.setStage(&stage);
    preview.setSize(QSizeF(600, 232));

    // Dock 552 × 46, lip 9, headroom 71: a stage area of 552 × 126 centred, 8 above the bottom.
    EXPECT_EQ(preview.stageArea(), QRectF(24, 232 - 8 - 126, 552, 126));
    // Dock row positions are relative to the stage area: headroom 71 plus lip 9 puts the row at
    // 80, and its height of 46 ends exactly at the area's bottom, 126.
    EXPECT_EQ(preview.dockRow()->position(), QPointF(0, 80));
    EXPECT_EQ(preview.dockRow()->size(), QSizeF(552, 46));
    // The band is placed in the preview's own coordinates, directly on top of the stage area: that
    // starts at 98, so a band 52 high starts at 46. Its field reaches further down, through the
    // headroom, to 71 + 52 = 123.
    EXPECT_EQ(preview.weatherBand()->position(), QPointF(24, 232 - 8 - 126 - 52));
    EXPECT_EQ(preview.weatherBand()->size(), QSizeF(552, 52));
    EXPECT_EQ(preview.weatherBand()->fieldHeight(), 71 + 52);
    EXPECT_EQ(preview.board()->stageGeometry(), preview.previewGeometry());
    EXPECT_EQ(preview.board()->skyHeight(), 52);

    // Only the stage is given the new geometry; the preview must follow by itself. A flat ledge
    // has no lip, so the area shrinks from 126 to 117.
    live.flat = true;
    stage.setGeometry(live);
    EXPECT_TRUE(preview.previewGeometry().flat);
    EXPECT_EQ(preview.stageArea().height(), 46 + 71);

    // A stage view takes the board's place in the stage area.
    QQuickItem view;
    preview.setStageView(&view);
    EXPECT_EQ(view.parentItem(), preview.dockRow()->parentItem());
    EXPECT_EQ(view.size(), preview.stageArea().size());
    EXPECT_FALSE(preview.board()->isVisible());
    // Taking the view away only detaches it. It stays the caller's object, here a local, and the
    // board becomes visible again.
    preview.setStageView(nullptr);
    EXPECT_EQ(view.parentItem(), nullptr);
    EXPECT_TRUE(preview.board()->isVisible());
}

TEST(StagePreviewQml, IsLabelledForAccessibility)
{
    // The QML type builds on the app's shared stores: keep their files in a folder of the test's own.
    TempFolder data;
    // Must be set before the QML is loaded, because creating the preview opens the shared stores.
    // The folder is declared before the harness so that it outlives it.
    qputenv("TARVEL_DATA_DIR", data.path().toUtf8());
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\n"
                                 "StagePreview { objectName: 'preview'; width: 600; height: 232 }"))
        << harness.errors().toStdString();
    QQuickItem* item = harness.item(QStringLiteral("preview"));
    ASSERT_NE(qobject_cast<StagePreviewItem*>(item), nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("A preview of your Tarvel"));
}

TEST_F(Preview, AMirrorOfTheStageDrawsThePiecesOnTheMiniatureBoard)
{
    shelf.setInstances({placed(Placement::Layer::ledge)});
    StagePreviewItem preview(&shelf, &world, settings, guard, clock, window.contentItem());
    preview.setSize(QSizeF(600, 232));
    PetDiary diary(settings, clock, shelf);
    Lives lives(shelf, diary, {});
    Bubbles bubbles;
    StageInteraction interaction;
    // The environment holds plain pointers, so the shelf, lives, bubbles and interaction are
    // declared before the mirror and outlive it.
    StageLayerView::Environment s;
    s.shelf = &shelf;
    s.lives = &lives;
    s.bubbles = &bubbles;
    s.interaction = &interaction;
    s.sharedFigureEnvironment = false;
    StageLayerView mirror(false, nullptr, s);
    preview.setStageView(&mirror);
    // Lets queued events run, so that the mirror has taken over the geometry and the pieces before
    // it is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(mirror.geometry(), preview.previewGeometry());
    // Unlike the plain item in the layout test, a real stage view doesn't hide the board: it takes
    // the board into its own layer, where it stays visible beneath the view's parent.
    EXPECT_EQ(preview.board()->parentItem(), mirror.boardLayer());
    EXPECT_TRUE(preview.board()->isVisible());
    ASSERT_EQ(mirror.order().size(), 1u);
    EXPECT_FALSE(lives.life(mirror.order().front())->running) << "a mirror never starts lives";
}

// A piece far wider than the miniature (a 32 : 1 banner standing eight units tall) is cut at the
// card's edges: nothing of it shows over the page around the card.
TEST_F(Preview, WhatTheMirrorDrawsStaysOnTheCard)
{
    const QColor red(230, 10, 10);
    const ObjectID banner(QStringLiteral("me/banner"));
    // The package is written into the fixture shelf's own data folder. The shelf already exists at
    // this point, so it finds the banner only after reloadTemplates, and the instance is placed
    // after that.
    const QString root = folder.file(QStringLiteral("data")) + QStringLiteral("/Objects/") + banner.folderName();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/look")));
    QImage bar(256, 8, QImage::Format_ARGB32);
    bar.fill(red);
    ASSERT_TRUE(bar.save(root + QStringLiteral("/look/still.png"), "PNG"));
    ObjectManifest manifest(banner, LocalizedText{{QStringLiteral("en"), QStringLiteral("Banner")}}, Look());
    manifest.look.still = QStringLiteral("look/still.png");
    manifest.size.height = 8;
    manifest.size.foot = 0;
    ObjectPackage(root, manifest).save();
    shelf.reloadTemplates();
    ASSERT_TRUE(shelf.templateFor(banner));
    shelf.setInstances({Instance(QUuid::createUuid(), banner, Placement(0.5, Placement::Layer::ledge, 1.35, false), {}, {},
                                 clock.now())});

    // The card covers x 100 to 700 and y 200 to 432, which leaves white window on all four sides
    // where any overflow would show up as red pixels.
    window.resize(800, 520);
    window.setColor(Qt::white);
    StagePreviewItem preview(&shelf, &world, settings, guard, clock, window.contentItem());
    preview.setPosition(QPointF(100, 200));
    preview.setSize(QSizeF(600, 232));
    PetDiary diary(settings, clock, shelf);
    Lives lives(shelf, diary, {});
    Bubbles bubbles;
    StageInteraction interaction;
    StageLayerView::Environment s;
    s.shelf = &shelf;
    s.lives = &lives;
    s.bubbles = &bubbles;
    s.interaction = &interaction;
    s.sharedFigureEnvironment = false;
    StageLayerView mirror(false, nullptr, s);
    preview.setStageView(&mirror);

    // The bounds of the banner's red in the window.
    const auto redArea = [&] {
        const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        QRect area;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    area |= QRect(x, y, 1, 1);
            }
        return area;
    };
    QRect drawn;
    // The art may take a while to appear, so the window is grabbed again until some red shows, for
    // up to a minute. The last grab's bounds stay in drawn for the checks below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drawn = redArea();
            return !drawn.isEmpty();
        },
        60000))
        << "the banner is drawn";
    ASSERT_EQ(mirror.order().size(), 1u);
    const std::optional<QRectF> frame = mirror.pieceFrame(mirror.order().front());
    ASSERT_TRUE(frame);
    const QRectF card = preview.mapRectToScene(preview.boundingRect());
    // Guards the test itself: the frame is the uncut size, and unless it is over 1800 wide against
    // a card of 600, staying inside the card would prove little.
    ASSERT_GT(mirror.mapRectToScene(*frame).width(), 3 * card.width()) << "the banner reaches far past the card";
    EXPECT_TRUE(card.toAlignedRect().contains(drawn)) << "red drawn at (" << drawn.left() << ", " << drawn.top()
                                                       << ")–(" << drawn.right() << ", " << drawn.bottom() << ")";
    // It reaches the card's sides: cut there, not left out.
    EXPECT_LE(drawn.left(), int(card.left()) + 1);
    // A QRect's right edge is its last pixel, so a card ending at 700 has its last column at 699.
    // The limit of 698 allows one column of blending, as the 101 on the left does.
    EXPECT_GE(drawn.right(), int(card.right()) - 2);
}

TEST(StagePreviewQml, MirrorsTheAppsLedgeAndTakesPressesOnItsPieces)
{
    // The app's stores in a folder of the test's own: a first run places a plant and a cat.
    TempFolder data;
    qputenv("TARVEL_DATA_DIR", data.path().toUtf8());
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\n"
                                 "StagePreview { objectName: 'preview'; width: 600; height: 232 }"))
        << harness.errors().toStdString();
    auto* preview = qobject_cast<StagePreviewItem*>(harness.item(QStringLiteral("preview")));
    ASSERT_NE(preview, nullptr);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    // (By class name: the QML module's copy of the classes is not always the one this test sees.)
    ASSERT_TRUE(preview->stageView() && preview->stageView()->inherits("StageLayerView"))
        << "the preview draws the real pieces";
    auto* mirror = static_cast<StageLayerView*>(preview->stageView());
    EXPECT_FALSE(mirror->drives());
    ASSERT_TRUE(preview->inputLayer() && preview->inputLayer()->inherits("StageInputItem"))
        << "and takes the pointer over them";
    auto* input = static_cast<StageInputItem*>(preview->inputLayer());
    EXPECT_EQ(input->parentItem(), mirror->parentItem());
    // The input layer is a sibling above the mirror, so it gets the pointer first. It also has the
    // stage area's size, which lets points on pieces be mapped straight into it.
    EXPECT_GT(input->z(), mirror->z());
    EXPECT_EQ(input->size(), preview->stageArea().size());
    EXPECT_EQ(mirror->geometry(), preview->previewGeometry());

    ASSERT_EQ(mirror->order().size(), Shelf::shared().instances().size());
    ASSERT_FALSE(mirror->order().empty());
    // A piece takes presses on its drawn shape, which is known once its art is decoded (in the
    // decoder helper, so later on a busy machine).
    const auto onPiece = [&]() -> std::optional<QPointF> {
        const std::optional<QRectF> frame = mirror->pieceFrame(mirror->order().front());
        if (!frame)
            return std::nullopt;
        return mirror->mapToItem(input, frame->center());
    };
    // The check for a point comes first, so targetAt is never called without one. Waiting also
    // runs the event loop, which the arriving art needs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return onPiece() && input->targetAt(*onPiece()).has_value(); }, 60000))
        << "the first piece's shape never arrived";
    EXPECT_TRUE(input->contains(*onPiece())) << "a press on a piece is the preview's";
    EXPECT_FALSE(input->contains(QPointF(2, 2))) << "the empty sky is not";

    // The backdrop is the sky of the world's time of day.
    const QImage shot = harness.grab();
    const auto sky = SkyWallpaper::stops(World::shared().timeOfDay());
    // Halfway across and just below the top edge, where the gradient is still close to its first
    // stop. The differences of the three channels are added up, and 24 in total allows for the
    // small step down the gradient.
    const QColor top = shot.pixelColor(300, 4);
    EXPECT_LE(std::abs(top.red() - sky[0].red()) + std::abs(top.green() - sky[0].green())
                  + std::abs(top.blue() - sky[0].blue()),
              24)
        << top.name().toStdString() << " vs " << sky[0].name().toStdString();
}

} // namespace
