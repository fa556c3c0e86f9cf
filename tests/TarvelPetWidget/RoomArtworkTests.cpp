// The widget's picture: where the room, shadow and cat go at the widget's sizes, which size a
// desktop family gets, and offscreen renders of the three sizes probed pixel by pixel.

#include <RoomArtwork.h>
#include "RoomPlace.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct LayoutCase {
    const char* name;
    room::RoomSize size;
    double width, height;
    double floor, shadowX, shadowY, catX, catY;
};

class RoomLayoutAtWidgetSizes : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RoomLayoutAtWidgetSizes, PlacesFloorShadowAndCat)
{
    const LayoutCase& c = GetParam();
    const room::Layout at = room::layout(c.size, c.width, c.height);
    EXPECT_NEAR(at.floor, c.floor, 0.005);
    EXPECT_NEAR(at.shadow.x + at.shadow.width / 2, c.shadowX, 0.005);
    EXPECT_NEAR(at.shadow.y + at.shadow.height / 2, c.shadowY, 0.005);
    EXPECT_NEAR(at.shadow.width, 0.65 * 104.00312885687877, 1e-9);
    EXPECT_DOUBLE_EQ(at.shadow.height, 5);
    EXPECT_NEAR(at.cat.x, c.catX, 0.005);
    EXPECT_NEAR(at.cat.y, c.catY, 0.005);
    // The cat keeps its size whatever the frame.
    EXPECT_DOUBLE_EQ(at.cat.width, 104.00312885687877);
    EXPECT_NEAR(at.cat.height, 74.43, 0.005);
}

// The first two are the worked examples; the floor lies at 146.12/164 of the height for the small
// and medium rooms and at 183.59/364 for the large one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RoomLayoutAtWidgetSizes,
    ::testing::Values(LayoutCase{"small_170x170", room::RoomSize::small, 170, 170, 151.46, 88.64, 150.46, 33.00, 77.03},
                      LayoutCase{"large_364x382", room::RoomSize::large, 364, 382, 192.67, 185.64, 191.67, 130.00, 118.24},
                      LayoutCase{"medium_364x170", room::RoomSize::medium, 364, 170, 151.46, 185.64, 150.46, 130.00, 77.03},
                      LayoutCase{"large_odd_250x500", room::RoomSize::large, 250, 500, 252.19, 128.64, 251.19, 73.00, 177.75},
                      LayoutCase{"small_tiny_101x57", room::RoomSize::small, 101, 57, 50.79, 54.14, 49.79, -1.50, -23.65}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoomFamily, LargeAndMediumAsNamedAnythingElseSmall)
{
    const std::pair<QString, room::RoomSize> cases[] = {
        {"small", room::RoomSize::small},       {"medium", room::RoomSize::medium},
        {"large", room::RoomSize::large},       {"extraLarge", room::RoomSize::small},
        {"accessoryCircular", room::RoomSize::small}, {"", room::RoomSize::small},
        {"Large", room::RoomSize::small},
    };
    for (const auto& [family, size] : cases)
        EXPECT_EQ(room::sizeForFamily(family), size) << family.toStdString();
    for (room::RoomSize size : {room::RoomSize::small, room::RoomSize::medium, room::RoomSize::large})
        EXPECT_EQ(room::sizeForFamily(room::familyName(size)), size);
}

TEST(RoomFamily, WindowSizes)
{
    EXPECT_EQ(room::windowSize(room::RoomSize::small), QSize(170, 170));
    EXPECT_EQ(room::windowSize(room::RoomSize::medium), QSize(364, 170));
    EXPECT_EQ(room::windowSize(room::RoomSize::large), QSize(364, 382));
}

// ---- renders

QString renderFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

int luminance(QRgb p)
{
    return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000;
}

bool sameColour(QRgb a, QRgb b, int tolerance = 1)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

QImage plain(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

class RoomRender : public ::testing::TestWithParam<room::RoomSize> {};

// With no pictures at all: the background everywhere but for the soft shadow above the floor.
TEST_P(RoomRender, WithoutPicturesOnlyBackgroundAndShadow)
{
    const room::RoomSize size = GetParam();
    const QSize frame = room::windowSize(size);
    const room::Layout at = room::layout(size, frame.width(), frame.height());
    const QImage image = plain(room::renderArtwork(size, frame, room::Pictures{QStringLiteral(":/no-such-folder/")}));
    ASSERT_EQ(image.size(), frame);
    const QRgb background = room::backgroundColour().rgba();
    EXPECT_EQ(qRed(background), 240);
    EXPECT_EQ(qGreen(background), 235);
    EXPECT_EQ(qBlue(background), 224);

    // Darkest at the shadow's centre, soft at its rim, and nothing else drawn.
    const QPoint centre(int(at.shadow.x + at.shadow.width / 2), int(at.shadow.y + at.shadow.height / 2));
    EXPECT_LT(luminance(image.pixel(centre)), luminance(background) - 15);
    const QPoint aboveRim(centre.x(), int(std::floor(at.shadow.y)) - 1);
    EXPECT_LT(luminance(image.pixel(aboveRim)), luminance(background)) << "the blur reaches past the ellipse";
    EXPECT_GT(luminance(image.pixel(aboveRim)), luminance(image.pixel(centre)));
    const QRectF shadowReach = QRectF(at.shadow.x, at.shadow.y, at.shadow.width, at.shadow.height).adjusted(-7, -7, 7, 7);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!sameColour(image.pixel(x, y), background)) {
                ++drawn;
                EXPECT_TRUE(shadowReach.contains(x + 0.5, y + 0.5)) << x << "," << y;
            }
    EXPECT_GT(drawn, 200);
}

// With all four pictures: the room covers the frame, the shadow darkens the floor under the cat,
// and the cat's pixels lie inside its frame only.
TEST_P(RoomRender, CatInsideItsFrameAndShadowOnTheFloor)
{
    const room::RoomSize size = GetParam();
    const QSize frame = room::windowSize(size);
    const room::Layout at = room::layout(size, frame.width(), frame.height());
    const room::Pictures all;
    ASSERT_TRUE(QFile::exists(all.room(size)));
    ASSERT_TRUE(QFile::exists(all.cat()));
    const QImage full = plain(room::renderArtwork(size, frame, all));
    full.save(renderFolder() + QStringLiteral("/room-widget-%1.png").arg(room::familyName(size)));

    // The same without the cat: a folder holding only the room picture.
    QTemporaryDir roomOnly;
    ASSERT_TRUE(roomOnly.isValid());
    const room::Pictures noCat{roomOnly.path() + QLatin1Char('/')};
    ASSERT_TRUE(QFile::copy(all.room(size), noCat.room(size)));
    const QImage withoutCat = plain(room::renderArtwork(size, frame, noCat));

    const QRectF catBox(at.cat.x, at.cat.y, at.cat.width, at.cat.height);
    const QRect catPixels = catBox.toAlignedRect();
    int catDrawn = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (!sameColour(full.pixel(x, y), withoutCat.pixel(x, y), 0)) {
                ++catDrawn;
                EXPECT_TRUE(catPixels.contains(x, y)) << "cat pixel outside its frame at " << x << "," << y;
            }
    EXPECT_GT(catDrawn, int(catBox.width() * catBox.height() / 4));

    // The room, not the plain background, fills the corners.
    const QRgb background = room::backgroundColour().rgba();
    int roomDrawn = 0;
    for (QPoint p : {QPoint(2, 2), QPoint(frame.width() - 3, 2), QPoint(2, frame.height() - 3)})
        roomDrawn += sameColour(withoutCat.pixel(p), background) ? 0 : 1;
    EXPECT_GT(roomDrawn, 0);

    // The room stretched alone, as a reference for the floor's own colour under the shadow.
    QImage floorOnly(frame, QImage::Format_ARGB32);
    floorOnly.fill(background);
    {
        QPainter p(&floorOnly);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), frame), QImage(all.room(size)));
    }
    // Under the cat's feet the floor is darkened by the shadow.
    const QPoint underFeet(int(at.shadow.x + at.shadow.width / 2), int(at.shadow.y + at.shadow.height / 2));
    EXPECT_LT(luminance(withoutCat.pixel(underFeet)), luminance(floorOnly.pixel(underFeet)) - 10);
}

// One sun in the room's sky, whatever its size and however many windows it has: the sun's yellow
// in one patch of the wall above the floor.
TEST_P(RoomRender, OneSunInTheSky)
{
    const room::RoomSize size = GetParam();
    const QImage room = plain(QImage(room::Pictures{}.room(size)));
    ASSERT_FALSE(room.isNull());
    const QRgb sun = qRgb(255, 236, 170);
    const int floor = int(room::floorLine(size, room.height()));
    std::vector<bool> seen(size_t(room.width() * floor), false);
    int patches = 0;
    for (int y = 0; y < floor; ++y)
        for (int x = 0; x < room.width(); ++x) {
            if (seen[size_t(y * room.width() + x)] || !sameColour(room.pixel(x, y), sun, 6))
                continue;
            // A new patch: every sun-yellow pixel joined to this one.
            ++patches;
            std::vector<QPoint> open{{x, y}};
            seen[size_t(y * room.width() + x)] = true;
            while (!open.empty()) {
                const QPoint p = open.back();
                open.pop_back();
                for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + step;
                    if (q.x() < 0 || q.y() < 0 || q.x() >= room.width() || q.y() >= floor)
                        continue;
                    const size_t at = size_t(q.y() * room.width() + q.x());
                    if (!seen[at] && sameColour(room.pixel(q), sun, 6)) {
                        seen[at] = true;
                        open.push_back(q);
                    }
                }
            }
        }
    EXPECT_EQ(patches, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoomRender,
                         ::testing::Values(room::RoomSize::small, room::RoomSize::medium, room::RoomSize::large),
                         [](const auto& info) { return room::familyName(info.param).toStdString(); });

} // namespace
