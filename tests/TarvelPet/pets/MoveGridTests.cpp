// The move grid: its columns and tier sections as functions, and the grid as drawn (flat and
// tiered, light and dark) checked by its item tree and by pixels: heading order and no empty tier,
// the 5 % ring of a learning tile whose click does nothing while its "More" menu works, the
// selected tile's border, a hovered learned tile's play icon, a sample's loop in place of the
// icon. Renders go to move-shots/ in the build folder.
#include "MoveFixtures.h"
#include "QmlHarness.h"
#include "UiProbes.h"

#include "pets/MoveGridLayout.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace UiProbes;
using TarvelKit::GenerationProfile;
using TarvelKit::LocalizedText;
using Tier = GenerationProfile::PackSpec::Tier;

namespace {

GenerationProfile::PackSpec pack(const char* id, const char* title, std::optional<Tier> tier,
                                 const char* detail = nullptr)
{
    GenerationProfile::PackSpec p;
    p.id = QString::fromLatin1(id);
    p.title = LocalizedText{{QStringLiteral("en"), QString::fromLatin1(title)}};
    if (detail)
        p.detail = LocalizedText{{QStringLiteral("en"), QString::fromLatin1(detail)}};
    p.symbol = QStringLiteral("footprints");
    p.tier = tier;
    return p;
}

QVariantList tiles(const std::vector<MoveGridTile>& list)
{
    return MoveGridLayout::toList(list);
}

QString shot(const QString& name)
{
    return shotPath(QStringLiteral("move-shots"), name);
}

const QByteArray gridQml = R"(
import QtQuick
import TarvelPet
Rectangle { width: 440; height: 520; color: DS.color.background
    MoveGrid { objectName: "grid"; x: 16; y: 16; width: 408 }
}
)";

// Items named `name` in the drawn tree, top to bottom.
std::vector<QQuickItem*> allItems(QQuickItem* item, const QString& name)
{
    std::vector<QQuickItem*> found;
    if (item->objectName() == name)
        found.push_back(item);
    for (QQuickItem* child : item->childItems()) {
        const auto more = allItems(child, name);
        found.insert(found.end(), more.begin(), more.end());
    }
    std::sort(found.begin(), found.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
    return found;
}

struct GridViews : ::testing::Test {
    ~GridViews() override { DS::shared().setDark(false); }
};

TEST(MoveGridLayout, ColumnsAndCells)
{
    const std::tuple<double, int, double> cases[] = {
        {0, 1, 0},      {118, 1, 118},  {247, 1, 140},       {248, 2, 118},
        {400, 3, 125.33333333333333}, {1000, 7, 132.57142857142858}, {2000, 15, 122.13333333333334},
    };
    for (const auto& [width, columns, cell] : cases) {
        EXPECT_EQ(MoveGridLayout::columns(width), columns) << width;
        EXPECT_NEAR(MoveGridLayout::cellWidth(width), cell, 1e-9) << width;
    }
}

TEST(MoveGridLayout, TierSections)
{
    using L = MoveGridLayout;
    // Tricks, no tier (everyday), essentials, lively, everyday.
    const auto sections = L::sections({L::Tricks, L::Daily, L::Essential, L::Lively, L::Daily});
    const std::vector<std::pair<int, std::vector<int>>> expected{
        {L::Essential, {2}}, {L::Daily, {1, 4}}, {L::Lively, {3}}, {L::Tricks, {0}}};
    EXPECT_EQ(sections, expected);
    EXPECT_TRUE(L::sections({}).empty());
    EXPECT_EQ(L::tierHeading(L::Essential), QStringLiteral("Essentials"));
    EXPECT_EQ(L::tierHeading(L::Daily), QStringLiteral("Everyday"));

    // A pack without a tier is an everyday pack; a pack without detail shows its title as tooltip.
    const MoveGridTile plain = L::tile(pack("naps", "Naps", std::nullopt), L::Available, 0, std::nullopt, {"en"});
    EXPECT_EQ(plain.tier, L::Daily);
    EXPECT_EQ(plain.tooltip, QStringLiteral("Naps"));
    const MoveGridTile told = L::tile(pack("naps", "Naps", Tier::tricks, "Sleeps anywhere."), L::Learning, 7,
                                      std::nullopt, {"en"});
    EXPECT_EQ(told.tooltip, QStringLiteral("Sleeps anywhere."));
    EXPECT_EQ(told.progress, 1.0);
}

TEST_F(GridViews, TieredGridAsDrawn)
{
    using L = MoveGridLayout;
    MoveFixtures::MovePackage pet;
    const MoveSample sample{*pet.package, QStringLiteral("hop")};
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(gridQml)) << harness.errors().toStdString();
        QObject* grid = harness.find(QStringLiteral("grid"));
        ASSERT_TRUE(grid);
        const QStringList en{QStringLiteral("en")};
        grid->setProperty("tiered", true);
        grid->setProperty("remakeEnabled", true);
        grid->setProperty("tiles", tiles({
                                       L::tile(pack("tricks", "Spin", Tier::tricks), L::Learned, 0, sample, en),
                                       L::tile(pack("naps", "Naps", std::nullopt), L::Learning, 0, std::nullopt, en),
                                       L::tile(pack("basics", "Sit", Tier::essential), L::Selected, 0, std::nullopt, en),
                                       L::tile(pack("walks", "Walk", Tier::daily), L::Failed, 0, std::nullopt, en),
                                       L::tile(pack("paws", "Paw", Tier::daily), L::Available, 0, std::nullopt, en),
                                   }));
        QSignalSpy tapped(grid, SIGNAL(tapped(QString)));
        QSignalSpy remade(grid, SIGNAL(remakeRequested(QString)));
        QQuickItem* root = harness.window()->contentItem();

        // Headings in their fixed order, none for the empty lively tier.
        QStringList headings;
        for (QQuickItem* heading : allItems(root, QStringLiteral("tierHeading")))
            if (heading->isVisible())
                headings.append(heading->property("text").toString());
        EXPECT_EQ(headings, (QStringList{"Essentials", "Everyday", "Tricks"}));

        QQuickItem* learning = findItem(root, QStringLiteral("moveTile_naps"));
        QQuickItem* selected = findItem(root, QStringLiteral("moveTile_basics"));
        QQuickItem* learned = findItem(root, QStringLiteral("moveTile_tricks"));
        ASSERT_TRUE(learning && selected && learned);
        // The sample's loop plays where the icon would be.
        ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(learned, QStringLiteral("tileLoop"))->property("frameCount").toInt() == 4; }, 60000));
        EXPECT_FALSE(findItem(learned, QStringLiteral("tileSymbol"))->isVisible());
        EXPECT_TRUE(findItem(selected, QStringLiteral("tileSymbol"))->isVisible());

        const QImage image = harness.grab();
        // The selected tile: a 2-point accent border.
        const QPointF edge = selected->mapToScene(QPointF(1, selected->height() / 2));
        EXPECT_TRUE(near(image.pixelColor(edge.toPoint()), token(ds::ColorToken::accentFill, dark)));
        // The learning tile's ring is filled to 5 %: just right of its top, not at its bottom.
        QQuickItem* ring = findItem(learning, QStringLiteral("tileRing"));
        ASSERT_TRUE(ring && ring->isVisible());
        EXPECT_DOUBLE_EQ(learning->property("ringFraction").toDouble(), 0.05);
        const QPointF top = ring->mapToScene(QPointF(9, 2)); // the pixel whose middle is (9.5, 2.5)
        const QPointF bottom = ring->mapToScene(QPointF(8, 14));
        // The ring paints itself on a later frame.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return near(harness.grab().pixelColor(top.toPoint()), token(ds::ColorToken::accentFill, dark), 30);
        }, 60000));
        EXPECT_FALSE(near(harness.grab(shot(dark ? "grid-tiered-dark" : "grid-tiered-light")).pixelColor(bottom.toPoint()),
                          token(ds::ColorToken::accentFill, dark), 60));

        // A learning tile's click does nothing; its "More" menu still works.
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, learning->mapToScene(QPointF(learning->width() / 2, 60)).toPoint());
        EXPECT_EQ(tapped.count(), 0);
        QQuickItem* more = findItem(learning, QStringLiteral("moreButton"));
        ASSERT_TRUE(more && more->isVisible());
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
        QQuickItem* item = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            item = findItem(root, QStringLiteral("remakeItem"));
            return item && item->isVisible() && item->width() > 0;
        }, 60000));
        EXPECT_EQ(item->property("text").toString(), QStringLiteral("Make This Move Again…"));
        harness.grab(shot(dark ? "grid-menu-dark" : "grid-menu-light"));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return remade.count() == 1; }, 60000));
        EXPECT_EQ(remade.first().first().toString(), QStringLiteral("naps"));

        // Another tile's click reports its pack.
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, selected->mapToScene(QPointF(selected->width() / 2, 60)).toPoint());
        ASSERT_EQ(tapped.count(), 1);
        EXPECT_EQ(tapped.first().first().toString(), QStringLiteral("basics"));

        // A hovered learned tile offers to play; leaving it brings the check back.
        EXPECT_EQ(learned->property("badgeIcon").toString(), QStringLiteral("circle-check"));
        QTest::mouseMove(harness.window(), learned->mapToScene(QPointF(learned->width() / 2, 60)).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return learned->property("badgeIcon").toString() == u"circle-play"; }, 60000));
        harness.grab(shot(dark ? "grid-hover-dark" : "grid-hover-light"));
        QTest::mouseMove(harness.window(), QPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return learned->property("badgeIcon").toString() == u"circle-check"; }, 60000));

        // New values for the same tiles keep the tile items (and so their loops and hover).
        QQuickItem* before = findItem(root, QStringLiteral("moveTile_tricks"));
        QVariantList again = grid->property("tiles").toList();
        auto naps = again[1].value<MoveGridTile>();
        naps.progress = 0.5;
        again[1] = QVariant::fromValue(naps);
        grid->setProperty("tiles", again);
        EXPECT_EQ(findItem(root, QStringLiteral("moveTile_tricks")), before);
        EXPECT_DOUBLE_EQ(findItem(root, QStringLiteral("moveTile_naps"))->property("ringFraction").toDouble(), 0.5);
    }
}

TEST_F(GridViews, FlatAndEmptyGrids)
{
    using L = MoveGridLayout;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(gridQml)) << harness.errors().toStdString();
        QObject* grid = harness.find(QStringLiteral("grid"));
        QQuickItem* root = harness.window()->contentItem();
        EXPECT_TRUE(allItems(root, QStringLiteral("tierHeading")).empty()); // nothing at all for no tiles
        grid->setProperty("tiered", true);
        EXPECT_TRUE(allItems(root, QStringLiteral("tierHeading")).empty());

        grid->setProperty("tiered", false);
        std::vector<MoveGridTile> list;
        for (int i = 0; i < 5; ++i)
            list.push_back(L::tile(pack(QByteArray("p" + QByteArray::number(i)).constData(), "Move", Tier::tricks),
                                   L::Available, 0, std::nullopt, {"en"}));
        grid->setProperty("tiles", tiles(list));
        // No headings in a flat grid, no menu without a remake action; 408 wide: 3 columns of 128.
        for (QQuickItem* heading : allItems(root, QStringLiteral("tierHeading")))
            EXPECT_FALSE(heading->isVisible());
        QQuickItem* first = findItem(root, QStringLiteral("moveTile_p0"));
        QQuickItem* fourth = findItem(root, QStringLiteral("moveTile_p3"));
        ASSERT_TRUE(first && fourth);
        EXPECT_FALSE(findItem(first, QStringLiteral("moreButton"))->isVisible());
        EXPECT_DOUBLE_EQ(first->width(), 128);
        EXPECT_DOUBLE_EQ(fourth->mapToScene({0, 0}).x(), first->mapToScene({0, 0}).x());
        EXPECT_GT(fourth->mapToScene({0, 0}).y(), first->mapToScene({0, 0}).y() + first->height());
        const QImage image = harness.grab(shot(dark ? "grid-flat-dark" : "grid-flat-light"));
        // An unselected tile's border is faint, its fill the card surface.
        const QPointF inside = first->mapToScene(QPointF(first->width() / 2, first->height() - 4));
        EXPECT_TRUE(near(image.pixelColor(inside.toPoint()), token(ds::ColorToken::surface, dark)));
    }
}

} // namespace
