#include "life/FigureView.h"
#include "life/GroundedPreview.h"
#include "life/Life.h"
#include "life/ObjectArt.h"

#include "PetPackages.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "ui/DS.h"
#include "platform/Settings.h"
#include "world/SystemHooks.h"
#include "world/World.h"

#include <QImage>
#include <QQuickWindow>
#include "Stills.h"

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
    EXPECT_TRUE(card.still().isNull()) << "nothing until the still has come from its worker";
    ASSERT_TRUE(Stills::waitForArrivals());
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

// The card casts a soft shadow around itself, stronger below it (it falls 2 points down) and
// gone a little way off, on a light window as on a dark one.
TEST(GroundedPreview, CardCastsASoftShadowBelowIt)
{
    TempFolder folder;
    writePackage(folder.path(), QStringLiteral("test/cat"), {QStringLiteral("pet")});
    const ObjectPackage package = ObjectPackage::load(folder.path() + QStringLiteral("/test__cat"));
    for (const QColor background : {QColor(Qt::white), QColor(40, 40, 44)}) {
        SCOPED_TRACE(background.name().toStdString());
        QQuickWindow window;
        window.resize(240, 240);
        window.contentItem()->setSize({240, 240});
        window.setColor(background);
        GroundedPreview card(package, nullptr, window.contentItem());
        card.setPosition({20, 20});
        card.setSize({200, 200});
        ASSERT_NE(card.shadowItem(), nullptr);
        EXPECT_LT(card.shadowItem()->z(), 0) << "behind the card";
        const QImage drawn = window.grabWindow();
        if (qEnvironmentVariableIsSet("TARVEL_TEST_PICTURES"))
            drawn.save(qEnvironmentVariable("TARVEL_TEST_PICTURES") + QStringLiteral("/grounded-preview-%1.png")
                           .arg(background.lightness() > 128 ? QStringLiteral("light") : QStringLiteral("dark")));
        auto darkening = [&](int x, int y) { return background.lightness() - drawn.pixelColor(x, y).lightness(); };
        // Black at 0.1 darkens a light window by a few levels and a dark one by one or two.
        const int least = std::max(1, background.lightness() / 40);
        const int below = darkening(120, 221), above = darkening(120, 18), side = darkening(221, 120);
        EXPECT_GE(below, 2 * least) << "a shadow under the card's bottom edge";
        EXPECT_GT(below, above) << "it falls downward";
        EXPECT_GE(side, least);
        EXPECT_LE(darkening(120, 234), 1) << "soft: it fades out within a few points";
        EXPECT_EQ(darkening(4, 4), 0);
    }
}

// The room a piece stands in keeps a black coat and a white one readable, in the light appearance
// and in the dark one: beside the piece, on the wall at its middle and on the floor it stands on,
// each keeps at least 3:1 against both coats, as on the pets' tiles.
TEST(GroundedPreview, BothCoatsShowOnTheRoomInBothAppearances)
{
    TempFolder folder;
    writePackage(folder.path(), QStringLiteral("test/cat"), {QStringLiteral("pet")});
    const ObjectPackage package = ObjectPackage::load(folder.path() + QStringLiteral("/test__cat"));
    const bool wasDark = DS::shared().dark();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        QQuickWindow window;
        window.resize(240, 240);
        window.contentItem()->setSize({240, 240});
        window.setColor(dark ? QColor(30, 30, 32) : QColor(Qt::white));
        GroundedPreview card(package, nullptr, window.contentItem());
        card.setPosition({20, 20});
        card.setSize({200, 200});
        const QImage drawn = window.grabWindow();
        if (qEnvironmentVariableIsSet("TARVEL_TEST_PICTURES"))
            drawn.save(qEnvironmentVariable("TARVEL_TEST_PICTURES")
                       + QStringLiteral("/grounded-room-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        const QRectF box = card.layout().box.translated(card.position());
        struct Probe {
            const char* where;
            QPointF at;
        };
        const Probe probes[] = {
            {"the wall left of the piece", {box.left() - 6, box.center().y()}},
            {"the wall right of the piece", {box.right() + 6, box.center().y()}},
            {"the wall above the piece", {box.center().x(), card.y() + 8}},
        };
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.where);
            const QColor room = drawn.pixelColor(probe.at.toPoint());
            for (const QColor& coat : {UiProbes::blackCoat(), UiProbes::whiteCoat()})
                EXPECT_GE(UiProbes::contrast(room, coat), 3.0)
                    << UiProbes::describe(coat).toStdString() << " on " << UiProbes::describe(room).toStdString();
        }
        // The room turns with the appearance.
        DS::shared().setDark(!dark);
        const QColor turned = window.grabWindow().pixelColor(QPointF(box.left() - 6, box.center().y()).toPoint());
        EXPECT_NE(turned, drawn.pixelColor(QPointF(box.left() - 6, box.center().y()).toPoint()));
    }
    DS::shared().setDark(wasDark);
}
