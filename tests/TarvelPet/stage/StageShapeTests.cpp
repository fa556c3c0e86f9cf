#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeDockSource.h"
#include "platform/Settings.h"
#include "platform/x11/StageWindowSystem.h"
#include "stage/DockObserver.h"
#include "stage/StageController.h"
#include "stage/StageShape.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

constexpr int threshold = StageShape::alphaThreshold;

// A picture from rows of characters: '#' opaque, '.' clear, 'a' exactly at the threshold (not drawn),
// 'b' one above it (drawn).
QImage picture(std::initializer_list<const char*> rows)
{
    const int width = int(std::strlen(*rows.begin()));
    QImage image(width, int(rows.size()), QImage::Format_ARGB32_Premultiplied);
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < width; ++x) {
            const int alpha = row[x] == '#' ? 255 : row[x] == 'a' ? threshold : row[x] == 'b' ? threshold + 1 : 0;
            image.setPixel(x, y, qRgba(alpha / 2, 0, 0, alpha));
        }
        ++y;
    }
    return image;
}

// Every drawn pixel lies in exactly one rectangle and no other pixel in any; the rectangles are
// YX-banded (sorted by band, then x; the rectangles of a band share its top and height).
void expectCovers(const std::vector<QRect>& rectangles, const QImage& image)
{
    std::vector<int> hits(size_t(image.width() * image.height()), 0);
    for (size_t i = 0; i < rectangles.size(); ++i) {
        const QRect& r = rectangles[i];
        ASSERT_TRUE(image.rect().contains(r)) << "rectangle " << i;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++hits[size_t(y * image.width() + x)];
        if (i > 0) {
            const QRect& p = rectangles[i - 1];
            if (p.top() == r.top()) {
                EXPECT_EQ(p.height(), r.height()) << "rectangle " << i;
                EXPECT_LT(p.right() + 1, r.left()) << "rectangle " << i; // apart, else they would be one
            } else {
                EXPECT_GT(r.top(), p.bottom()) << "rectangle " << i;
            }
        }
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(hits[size_t(y * image.width() + x)], qAlpha(image.pixel(x, y)) > threshold ? 1 : 0)
                << "pixel " << x << "," << y;
}

// Scattered blobs of random alpha on a clear picture.
QImage blobs(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int i = 0; i < 12; ++i) {
        const QRect r(random.bounded(size.width()), random.bounded(size.height()), 1 + random.bounded(12),
                      1 + random.bounded(6));
        const int alpha = random.bounded(256);
        for (int y = r.top(); y <= std::min(r.bottom(), size.height() - 1); ++y)
            for (int x = r.left(); x <= std::min(r.right(), size.width() - 1); ++x)
                image.setPixel(x, y, qRgba(0, 0, alpha, alpha));
    }
    return image;
}

} // namespace

TEST(DrawnMask, RectanglesOfSmallPictures)
{
    struct Case {
        const char* name;
        QImage image;
        std::vector<QRect> expected;
    };
    const Case cases[] = {
        {.name = "empty", .image = picture({"....", "....", "...."}), .expected = {}},
        {.name = "one pixel", .image = picture({"....", "..#.", "...."}), .expected = {QRect(2, 1, 1, 1)}},
        {.name = "two blobs side by side",
         .image = picture({"##..#", "##..#", "....."}),
         .expected = {QRect(0, 0, 2, 2), QRect(4, 0, 1, 2)}},
        {.name = "two blobs one above the other",
         .image = picture({".##..", ".....", "...##"}),
         .expected = {QRect(1, 0, 2, 1), QRect(3, 2, 2, 1)}},
        {.name = "an L",
         .image = picture({"#...", "#...", "###."}),
         .expected = {QRect(0, 0, 1, 2), QRect(0, 2, 3, 1)}},
        {.name = "equal rows merge, equal rows apart do not",
         .image = picture({".##.", ".##.", ".##.", "####", ".##."}),
         .expected = {QRect(1, 0, 2, 3), QRect(0, 3, 4, 1), QRect(1, 4, 2, 1)}},
        {.name = "a full picture is one rectangle", .image = picture({"###", "###"}), .expected = {QRect(0, 0, 3, 2)}},
        {.name = "alpha at the threshold is not drawn, one above is",
         .image = picture({"aab", "bba"}),
         .expected = {QRect(2, 0, 1, 1), QRect(0, 1, 2, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawnMask::of(c.image, threshold), c.expected);
        expectCovers(DrawnMask::of(c.image, threshold), c.image);
    }
}

TEST(DrawnMask, PicturesWithoutPremultipliedAlpha)
{
    QImage plain(5, 3, QImage::Format_RGB32);
    plain.fill(Qt::black);
    EXPECT_EQ(DrawnMask::of(plain, threshold), std::vector<QRect>{QRect(0, 0, 5, 3)}); // no alpha: all drawn

    const QImage straight = picture({"..#..", "#...."}).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(DrawnMask::of(straight, threshold), (std::vector<QRect>{QRect(2, 0, 1, 1), QRect(0, 1, 1, 1)}));
}

// Repainting part of a frame and reading only that part gives what reading the whole new frame gives,
// whatever runs cross the part's edges.
TEST(DrawnMask, ReadingARepaintedAreaMatchesReadingTheWholeFrame)
{
    const QSize size(40, 24);
    QRandomGenerator random(7);
    QImage frame = blobs(size, 1);
    DrawnMask mask;
    mask.reset(size);
    mask.read(frame, frame.rect(), threshold);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const QImage next = blobs(size, quint32(round + 2));
        const QRect area(random.bounded(-4, size.width()), random.bounded(-4, size.height()), 1 + random.bounded(30),
                         1 + random.bounded(16));
        const QRect inside = area.intersected(frame.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                frame.setPixel(x, y, next.pixel(x, y));
        mask.read(frame, area, threshold);
        ASSERT_EQ(mask.rectangles(), DrawnMask::of(frame, threshold));
        expectCovers(mask.rectangles(), frame);
    }
}

namespace {

class ShapedStage : public ::testing::Test {
protected:
    ShapedStage()
        : settings(folder.path() + QStringLiteral("/settings.conf")),
          observer(source, clock, [](const QString&, const StageFields&) {}),
          controller(observer, settings, clock, windows, nullptr, nullptr,
                     [this](const QString& e, const StageFields&) { events.push_back(e); })
    {
        source.setScreens({{QStringLiteral("screen"), QRectF(0, 0, 1920, 1080)}});
        source.setDock(quint32(7));
        source.setFrame(QRectF(560, 1016, 800, 64));
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    TempFolder folder;
    Settings settings;
    ManualClock clock;
    FakeDockSource source;
    FakeStageWindows windows;
    DockObserver observer;
    StageController controller;
    std::vector<QString> events;
};

// The panels are shaped to their drawing exactly while no compositor runs, as it comes and goes.
TEST_F(ShapedStage, FollowsTheCompositor)
{
    windows.compositor = false;
    controller.start();
    StagePanel* ledge = nullptr;
    // Shaped once the first frame was read.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ledge = controller.ledgePanel();
        return ledge && windows.boundingShape[ledge].has_value() && !windows.boundingShape[ledge]->empty();
    }, 60000)) << "the first frame never shaped the ledge";
    EXPECT_FALSE(controller.transparencyAvailable());
    EXPECT_TRUE(ledge->shape().active());
    // The offscreen platform paints frames without alpha: the frame was read, and all of it is drawn.
    const std::vector<QRect> whole{QRect(QPoint(0, 0), ledge->size())};
    EXPECT_EQ(windows.boundingShape[ledge], whole);
    EXPECT_EQ(ledge->shape().sent(), whole);
    EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("stage_transparency_unavailable")), 1);

    windows.setCompositor(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.transparencyAvailable(); }, 60000));
    EXPECT_TRUE(controller.transparencyAvailable());
    EXPECT_FALSE(ledge->shape().active());
    EXPECT_EQ(windows.boundingShape[ledge], std::nullopt);
    EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("stage_transparency_available")), 1);

    // Nothing is drawn again while nothing changes: the region is not sent again.
    const int calls = windows.boundingShapeCalls;
    settle(); // a frame that sent it again would come within this
    EXPECT_EQ(windows.boundingShapeCalls, calls);

    windows.setCompositor(false);
    // Shaped again once the next frame was read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.boundingShape[ledge] == whole; }, 60000))
        << "the next frame never shaped the ledge again";
    EXPECT_FALSE(controller.transparencyAvailable());
    EXPECT_EQ(windows.boundingShape[ledge], whole); // the whole frame read again
    EXPECT_EQ(std::count(events.begin(), events.end(), QStringLiteral("stage_transparency_unavailable")), 2);
}

} // namespace
