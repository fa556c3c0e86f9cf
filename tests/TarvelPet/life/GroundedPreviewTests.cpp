#include "life/FigureView.h"
#include "life/GroundedPreview.h"
#include "life/Life.h"
#include "life/ObjectArt.h"

#include "PetPackages.h"
#include "TempFolder.h"
#include "platform/Settings.h"
#include "world/SystemHooks.h"
#include "world/World.h"

#include <QImage>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace TarvelKit;

TEST(GroundedPreview, LightFollowsTheTimeOfDay)
{
    struct Case {
        SystemHooks::TimeOfDay time;
        StageLight light;
    };
    const Case cases[] = {
        {SystemHooks::TimeOfDay::morning, {-0.7, 0.38, 0.85}},
        {SystemHooks::TimeOfDay::day, {0.06, 0.94, 1.0}},
        {SystemHooks::TimeOfDay::goldenHour, {0.78, 0.24, 0.9}},
        {SystemHooks::TimeOfDay::night, {-0.15, 0.62, 0.38}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroundedPreview::light(c.time), c.light) << int(c.time);
}

TEST(GroundedPreview, StandsThePieceOnTheGroundLineWithOrWithoutALife)
{
    TempFolder folder;
    writePackage(folder.path(), QStringLiteral("test/cat"), {QStringLiteral("pet")});
    const QString root = folder.path() + QStringLiteral("/test__cat");
    // A still whose lower half is drawn, on a ground line at the picture's bottom.
    QImage still(40, 40, QImage::Format_ARGB32);
    still.fill(Qt::transparent);
    for (int y = 20; y < 40; ++y)
        for (int x = 10; x < 30; ++x)
            still.setPixelColor(x, y, Qt::black);
    still.save(root + QStringLiteral("/look/still.png"));
    const ObjectPackage package = ObjectPackage::load(root);

    QQuickWindow window;
    window.contentItem()->setSize({200, 200});
    GroundedPreview card(package, nullptr, window.contentItem());
    card.setSize({200, 200});
    EXPECT_EQ(card.figureView(), nullptr);
    EXPECT_FALSE(card.still().isNull());
    const auto l = card.layout();
    // The ground line (1 − foot of the box from its top) lands at 0.891 of the card's height.
    EXPECT_NEAR(l.box.top() + (1 - package.manifest.size.foot) * l.box.height(), 0.891 * 200, 1e-6);
    // The shadow sits on the ground under the drawn feet (the middle half of the picture).
    EXPECT_NEAR(l.shadow.contact.y(), 0.891 * 200, 1e-6);
    EXPECT_NEAR(l.shadow.contact.x(), l.box.center().x(), 0.05 * l.box.width());
    EXPECT_DOUBLE_EQ(l.shadow.flatten, 0.35);

    // With a life the piece is a live figure in the same box.
    Life::Setup setup;
    setup.look = package.manifest.look;
    Life life(setup);
    GroundedPreview live(package, &life, window.contentItem());
    live.setSize({200, 200});
    ASSERT_NE(live.figureView(), nullptr);
    EXPECT_EQ(QRectF(live.figureView()->position(), live.figureView()->size()), live.layout().box);
    EXPECT_TRUE(live.figureView()->parentItem()->clip()) << "the figure stays inside the card";
    EXPECT_EQ(live.figureView()->figure()->life(), &life);

    // A piece without a still and without a life: the room and the shadow only.
    QFile::remove(root + QStringLiteral("/look/still.png"));
    ObjectArt::evict(root);
    GroundedPreview empty(ObjectPackage::load(root), nullptr, window.contentItem());
    EXPECT_EQ(empty.figureView(), nullptr);
    EXPECT_TRUE(empty.still().isNull());
}
