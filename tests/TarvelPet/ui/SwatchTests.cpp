// The swatches of the daylight, weather and material choices and the sky they share: the sky's
// colours and its dimmed form, which sky and icon each choice shows, particles that stop with the
// power guard, glass that ignores its photo, and one decode of a photo however many swatches show
// it. Drawn offscreen; PNGs under swatch-shots/ in the build folder.
#include "QmlHarness.h"
#include "TempFolder.h"
#include "UiProbes.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "ui/DS.h"
#include "world/MaterialSwatch.h"
#include "world/SkySwatch.h"
#include "world/SwatchPainting.h"
#include "ui/TarvelIconProvider.h"
#include "world/Wallpaper.h"
#include "world/WeatherSwatch.h"
#include "world/PowerGuard.h"
#include "world/SystemHooks.h"

#include <QPainter>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>

using namespace UiProbes;
using Time = SystemHooks::TimeOfDay;

namespace {

// An item painted into an image of its own size (its rounded corners left clear).
QImage painted(QQuickPaintedItem& item, QSizeF size = {72, 48})
{
    item.setSize(size);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// The swatches' power guard on a fake system, in a shown window so particles may run.
struct WeatherSwatchTest : ::testing::Test {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(21, 0), Qt::UTC)};
    SystemHooks hooks{source, clock};
    PowerGuard guard{hooks, source, settings};
    QQuickWindow window;
    WeatherSwatchTest()
    {
        window.resize(200, 200);
        window.show();
    }
};

TEST(SkyWallpaper, ThreeEvenStopsAndTheirDimmedForm)
{
    const auto night = SkyWallpaper::stops(Time::night);
    EXPECT_TRUE(near(night[0], rgb(0.05, 0.07, 0.18), 1));
    EXPECT_TRUE(near(night[2], rgb(0.20, 0.22, 0.38), 1));
    EXPECT_TRUE(near(SkyWallpaper::stops(Time::goldenHour)[1], rgb(0.72, 0.45, 0.48), 1));
    EXPECT_TRUE(near(SkyWallpaper::stops(Time::morning)[0], rgb(0.36, 0.52, 0.78), 1));

    // Half the saturation around the luminance, then 0.05 darker, clamped.
    struct Case {
        const char* name;
        QColor in;
        QColor out;
    } cases[] = {
        {"pure red", rgb(1, 0, 0), rgb(0.2126 + 0.5 * 0.7874 - 0.05, 0.2126 * 0.5 - 0.05, 0.2126 * 0.5 - 0.05)},
        {"grey keeps its hue", rgb(0.5, 0.5, 0.5), rgb(0.45, 0.45, 0.45)},
        {"black stays black", rgb(0, 0, 0), rgb(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(SkyWallpaper::adjusted(c.in, 0.5, -0.05), c.out, 1)) << c.name;

    // The wallpaper is drawn top to bottom through the middle stop.
    QImage image(10, 201, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    SkyWallpaper::paint(painter, QRectF(0, 0, 10, 201), SkyWallpaper::stops(Time::day));
    painter.end();
    EXPECT_TRUE(near(image.pixelColor(5, 0), SkyWallpaper::stops(Time::day)[0], 2));
    EXPECT_TRUE(near(image.pixelColor(5, 100), SkyWallpaper::stops(Time::day)[1], 2));
    EXPECT_TRUE(near(image.pixelColor(5, 200), SkyWallpaper::stops(Time::day)[2], 2));
}

TEST(SkySwatch, IconAndBarFollowTheChoice)
{
    struct Case {
        Time time;
        bool automatic;
        const char* icon;
        double bar;
    } cases[] = {
        {Time::night, true, "clock", 0.22},
        {Time::morning, false, "sunrise", 0.42},
        {Time::day, false, "sun", 0.42},
        {Time::goldenHour, false, "sunset", 0.42},
        {Time::night, false, "moon-star", 0.22},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkySwatch::iconFor(c.time, c.automatic), QLatin1String(c.icon));
        EXPECT_DOUBLE_EQ(SkySwatch::barOpacity(c.time), c.bar);
    }
    // Drawn: the night sky with a white icon in the top-right corner and the dim bar.
    SkySwatch swatch;
    swatch.setTime(Time::night);
    swatch.setCornerRadius(16);
    const QImage image = painted(swatch);
    image.save(shotPath(QStringLiteral("swatch-shots"), QStringLiteral("sky-night")));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner is rounded off";
    const QColor sky = image.pixelColor(36, 30);
    EXPECT_TRUE(near(image.pixelColor(20, 38), over(QColor(Qt::white), sky, 0.22), 6)) << "the bar";
    int bright = 0;
    for (int y = 7; y < 22; ++y)
        for (int x = 50; x < 65; ++x)
            bright += image.pixelColor(x, y).lightness() > 180;
    EXPECT_GT(bright, 8) << "the moon is drawn in the top-right corner";
}

TEST_F(WeatherSwatchTest, WeatherSwatchShowsItsSkyDimmedAndItsParticles)
{
    struct Case {
        Weather weather;
        Time sky;
        int particles;
    } cases[] = {
        {Weather::clear, Time::goldenHour, 0},
        {Weather::rain, Time::goldenHour, 9},
        {Weather::snow, Time::goldenHour, 10},
        {Weather::fireflies, Time::night, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeatherSwatch::skyFor(c.weather), c.sky);
        EXPECT_EQ(WeatherSwatch::particleCount(c.weather), c.particles);
    }

    // Fireflies glow on the dimmed night sky.
    WeatherSwatch fireflies(guard, clock, window.contentItem());
    fireflies.setWeather(Weather::fireflies);
    const QImage image = painted(fireflies);
    image.save(shotPath(QStringLiteral("swatch-shots"), QStringLiteral("weather-fireflies")));
    EXPECT_TRUE(fireflies.running());
    EXPECT_EQ(fireflies.count(), 6);
    EXPECT_TRUE(near(image.pixelColor(0, 0), SkyWallpaper::dimmedStops(Time::night)[0], 3));
    int glowing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 72; ++x) {
            const QColor p = image.pixelColor(x, y);
            glowing += p.red() > p.blue() + 40; // yellow light on a blue sky
        }
    EXPECT_GT(glowing, 0) << "fireflies are drawn";
}

TEST_F(WeatherSwatchTest, NoParticlesWhilePausedButTheSkyStays)
{
    WeatherSwatch rain(guard, clock, window.contentItem());
    rain.setWeather(Weather::rain);
    rain.setSize(QSizeF(72, 48));
    ASSERT_TRUE(rain.running());
    const QImage moving = painted(rain);

    source.setLowPowerMode(true);
    guard.recompute();
    ASSERT_TRUE(guard.weatherPaused());
    EXPECT_FALSE(rain.running());
    const QImage paused = painted(rain);
    paused.save(shotPath(QStringLiteral("swatch-shots"), QStringLiteral("weather-rain-paused")));

    // The paused swatch is exactly the sky and the bar: a clear swatch without its sun.
    const auto sky = SkyWallpaper::dimmedStops(Time::goldenHour);
    int streakPixels = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 72; ++x)
            streakPixels += moving.pixelColor(x, y) != paused.pixelColor(x, y);
    EXPECT_GT(streakPixels, 0) << "moving rain differs from the bare sky";
    EXPECT_TRUE(near(paused.pixelColor(0, 0), sky[0], 3));
    EXPECT_TRUE(near(paused.pixelColor(36, 24), sky[1], 4));
}

// A weather swatch as drawn with every layer under a clip to its rounded outline (`clipped`) or
// with no clip at all, at pixel ratio `ratio`, the particles at `t`.
QImage weatherSwatchReference(Weather weather, QSizeF size, double radius, double ratio, double t, bool clipped)
{
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (clipped)
        SwatchPainting::clipToOutline(painter, size, radius);
    SkyWallpaper::paint(painter, QRectF(QPointF(0, 0), size), SkyWallpaper::dimmedStops(WeatherSwatch::skyFor(weather)));
    WeatherParticles::draw(painter, weather, size.width(), size.height(), 0, WeatherSwatch::particleCount(weather), t);
    SwatchPainting::paintBottomBar(painter, size, 0.36);
    return image;
}

QImage weatherSwatchPainted(WeatherSwatch& swatch, double ratio)
{
    QImage image((swatch.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    swatch.paint(&painter);
    return image;
}

TEST_F(WeatherSwatchTest, EachFrameLooksAsIfEveryLayerWereClippedToTheOutline)
{
    // One swatch through changes of weather, corner radius, size and pixel ratio: what it keeps
    // from frame to frame must follow each of them.
    struct Case {
        Weather weather;
        double radius;
        QSizeF size;
        double ratio;
    } cases[] = {
        {Weather::rain, 16, {72, 48}, 1},
        {Weather::snow, 16, {72, 48}, 1},
        {Weather::fireflies, 16, {72, 48}, 1},
        {Weather::fireflies, 10, {72, 48}, 1},
        {Weather::rain, 16, {72, 48}, 2},
        {Weather::snow, 12, {60, 40}, 1.5},
        {Weather::rain, 0, {72, 48}, 1},
    };
    WeatherSwatch swatch(guard, clock, window.contentItem());
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1 r%2 %3x%4 @%5")
                                 .arg(rawValue(c.weather))
                                 .arg(c.radius)
                                 .arg(c.size.width())
                                 .arg(c.size.height())
                                 .arg(c.ratio);
        swatch.setWeather(c.weather);
        swatch.setCornerRadius(c.radius);
        swatch.setSize(c.size);
        ASSERT_TRUE(swatch.running()) << qPrintable(name);
        // Where the outline covers a pixel wholly, partly or not at all.
        QImage outline((c.size * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        outline.setDevicePixelRatio(c.ratio);
        outline.fill(Qt::transparent);
        {
            QPainter painter(&outline);
            painter.setRenderHint(QPainter::Antialiasing);
            SwatchPainting::clipToOutline(painter, c.size, c.radius);
            painter.fillRect(QRectF(QPointF(0, 0), c.size), Qt::black);
        }
        int cutFrames = 0;
        for (int frame = 0; frame < 24; ++frame) {
            clock.advance(0.37);
            const double t = clock.secondsSinceReferenceDate();
            const QImage drawn = weatherSwatchPainted(swatch, c.ratio);
            const QImage expected = weatherSwatchReference(c.weather, c.size, c.radius, c.ratio, t, true);
            const QImage unclipped = weatherSwatchReference(c.weather, c.size, c.radius, c.ratio, t, false);
            ASSERT_EQ(drawn.size(), expected.size()) << qPrintable(name);
            int inside = 0, edge = 0, outside = 0;
            bool cut = false;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    const int coverage = qAlpha(outline.pixel(x, y));
                    // Over a pixel the outline covers by c, a layer of opacity a cut before it is
                    // blended leaves a·c·(1 − c) more than one cut with the rest.
                    const double c = coverage / 255.0;
                    if (coverage == 255)
                        inside = std::max(inside, d);
                    else if (coverage == 0)
                        outside = std::max(outside, d);
                    else
                        edge = std::max(edge, d - int(std::ceil(255 * c * (1 - c))));
                    cut = cut || (coverage < 255 && unclipped.pixel(x, y) != b);
                }
            // Inside the outline the same pixels, outside it nothing, on it no more than that.
            EXPECT_LE(inside, 1) << qPrintable(name) << " frame " << frame;
            EXPECT_EQ(outside, 0) << qPrintable(name) << " frame " << frame;
            EXPECT_LE(edge, 2) << qPrintable(name) << " frame " << frame;
            cutFrames += cut;
        }
        if (c.radius > 0) {
            EXPECT_GT(cutFrames, 0) << qPrintable(name) << ": the outline cuts the sky or a particle";
        }
        EXPECT_EQ(qAlpha(weatherSwatchPainted(swatch, c.ratio).pixel(0, 0)), c.radius > 0 ? 0 : 255) << qPrintable(name);
    }
}

TEST(MaterialSwatch, GlassIgnoresItsPhotoAndOthersShowTheirs)
{
    TempFolder folder;
    const QString photo = folder.file(QStringLiteral("red.png"));
    QImage red(300, 100, QImage::Format_RGB32);
    red.fill(QColor(200, 20, 20));
    ASSERT_TRUE(red.save(photo));

    std::atomic<int> decodes = 0;
    std::atomic<int> sizeAsked = 0;
    MaterialThumbnails map([&](const QString& file, int maxPixelSize) {
        ++decodes; // on the map's worker
        sizeAsked = maxPixelSize;
        QImage made(file);
        return made.isNull() ? made : made.scaled(200, 67);
    });

    LedgeMaterial glass = LedgeMaterial::glass();
    LedgeMaterial glassWithPhoto = glass;
    glassWithPhoto.photo = photo;
    const QColor accent(0x4b, 0x57, 0xc4);
    const auto draw = [&](const LedgeMaterial& m) {
        QImage image(72, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        MaterialSwatch::draw(painter, QSizeF(72, 48), m, accent, map);
        return image;
    };
    // Drawn once the photo asked for has come from the map's worker.
    const auto drawSettled = [&](const LedgeMaterial& m) {
        draw(m);
        EXPECT_TRUE(QTest::qWaitFor([&] { return map.arriving() == 0; }, 60000));
        return draw(m);
    };
    EXPECT_EQ(draw(glassWithPhoto), draw(glass));
    EXPECT_EQ(decodes, 0) << "glass never reads its photo";

    LedgeMaterial wood;
    wood.id = QStringLiteral("wood");
    wood.back = QColor(40, 90, 200);
    wood.specular = 0;
    wood.specularTint = Qt::white;
    const QImage bare = draw(wood);
    EXPECT_TRUE(near(bare.pixelColor(36, 24), QColor(40, 90, 200), 1)) << "without a photo: the back colour";
    wood.photo = photo;
    EXPECT_TRUE(near(draw(wood).pixelColor(36, 24), QColor(40, 90, 200), 1)) << "the back colour until it comes";
    const QImage shown = drawSettled(wood);
    EXPECT_EQ(sizeAsked, 200);
    shown.save(shotPath(QStringLiteral("swatch-shots"), QStringLiteral("material-photo")));
    EXPECT_TRUE(near(shown.pixelColor(1, 1), QColor(200, 20, 20), 2)) << "the photo fills the frame";
    EXPECT_TRUE(near(shown.pixelColor(70, 46), QColor(200, 20, 20), 2));
    // Kept: drawn again without reading the photo; once the map is cleared, read again.
    const int decoded = decodes;
    EXPECT_EQ(draw(wood), shown);
    EXPECT_EQ(decodes, decoded);
    map.clear();
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(drawSettled(wood), shown);
    EXPECT_EQ(decodes, decoded + 1);

    // A missing photo leaves the back colour and is not tried again at every drawing, only once
    // the file is there.
    wood.photo = folder.file(QStringLiteral("missing.png"));
    const int before = decodes;
    EXPECT_TRUE(near(drawSettled(wood).pixelColor(36, 24), QColor(40, 90, 200), 1));
    draw(wood);
    draw(wood);
    EXPECT_EQ(decodes, before + 1);
    ASSERT_TRUE(red.save(*wood.photo));
    EXPECT_TRUE(near(drawSettled(wood).pixelColor(1, 1), QColor(200, 20, 20), 2)) << "the photo, once it is there";
    EXPECT_EQ(decodes, before + 2);
}

TEST(MaterialSwatch, SheenEndsLowerOnARougherMaterial)
{
    MaterialThumbnails map([](const QString&, int) { return QImage(); });
    for (const auto& [roughness, end] : {std::pair{0.0, 0.35}, std::pair{1.0, 0.6}}) {
        EXPECT_DOUBLE_EQ(MaterialSwatch::sheenEnd(roughness), end);
        LedgeMaterial m;
        m.back = QColor(0, 0, 0);
        m.specular = 1;
        m.specularTint = Qt::white;
        m.roughness = roughness;
        QImage image(72, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        MaterialSwatch::draw(painter, QSizeF(72, 100), m, Qt::blue, map);
        painter.end();
        // Screen of white at 0.5 over black is mid grey at the top; nothing from the end down.
        EXPECT_NEAR(image.pixelColor(36, 0).red(), 127, 3);
        EXPECT_EQ(image.pixelColor(36, int(end * 100) + 1).red(), 0) << roughness;
        EXPECT_GT(image.pixelColor(36, int(end * 100) - 8).red(), 0) << roughness;
    }
}

TEST(MaterialSwatch, OnePhotoIsDecodedOnceForManyTiles)
{
    TempFolder folder;
    const QString photo = folder.file(QStringLiteral("stone.png"));
    QImage stone(400, 400, QImage::Format_RGB32);
    stone.fill(QColor(120, 120, 110));
    ASSERT_TRUE(stone.save(photo));
    std::atomic<int> decodes = 0;
    MaterialThumbnails map([&](const QString& file, int size) {
        ++decodes; // on the map's worker
        return QImage(file).scaled(size, size);
    });
    LedgeMaterial m;
    m.id = QStringLiteral("stone");
    m.photo = photo;
    std::vector<std::unique_ptr<MaterialSwatch>> tiles;
    for (int i = 0; i < 12; ++i) {
        tiles.push_back(std::make_unique<MaterialSwatch>(map));
        tiles.back()->setMaterial(m);
        painted(*tiles.back());
        painted(*tiles.back());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return map.arriving() == 0; }, 60000));
    for (auto& tile : tiles)
        painted(*tile);
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.thumbnail(photo).width(), 200);

    // Swatches made the way QML makes them share the process's one map: a photo the first swatch
    // decoded is not decoded again for the second.
    const QString pebble = folder.file(QStringLiteral("pebble.png"));
    ASSERT_TRUE(stone.save(pebble));
    m.photo = pebble;
    MaterialThumbnails& shared = MaterialThumbnails::shared();
    const int sharedBefore = shared.decodes();
    MaterialSwatch first;
    first.setMaterial(m);
    const QImage firstImage = painted(first);
    MaterialSwatch second;
    second.setMaterial(m);
    EXPECT_EQ(painted(second), firstImage);
    EXPECT_EQ(shared.decodes(), sharedBefore + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared.arriving() == 0; }, 60000));
    EXPECT_EQ(shared.thumbnail(pebble).width(), 200);
    EXPECT_EQ(shared.decodes(), sharedBefore + 1);
    EXPECT_EQ(decodes, 1) << "the test's own map is not the shared one";
}

TEST(PreviewTile, TheChosenTileIsRingedAndItsCaptionSemibold)
{
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 260; height: 90
            color: DS.color.surface
            Row {
                x: 10; y: 10; spacing: 12
                PreviewTile { objectName: "on"; title: "Golden hour"; isOn: true; SkySwatch { time: "goldenHour" } }
                PreviewTile { objectName: "off"; title: "A caption far too long for the tile"; SkySwatch { time: "night" } }
            }
        }
    )")) << harness.errors().toStdString();
    const QImage shot = harness.grab(shotPath(QStringLiteral("swatch-shots"), QStringLiteral("tiles")));
    QQuickItem* on = harness.item(QStringLiteral("on"));
    QQuickItem* off = harness.item(QStringLiteral("off"));
    const QPointF ringOn = on->mapToScene(QPointF(on->width() / 2, 1));
    const QPointF ringOff = off->mapToScene(QPointF(off->width() / 2, 1));
    EXPECT_TRUE(near(shot.pixelColor(ringOn.toPoint()), token(ds::ColorToken::accentFill, DS::shared().dark()), 20));
    EXPECT_FALSE(near(shot.pixelColor(ringOff.toPoint()), token(ds::ColorToken::accentFill, DS::shared().dark()), 20));
    QQuickItem* onCaption = findItem(on, QStringLiteral("previewCaption"));
    QQuickItem* offCaption = findItem(off, QStringLiteral("previewCaption"));
    EXPECT_EQ(onCaption->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_NE(offCaption->property("font").value<QFont>().weight(), QFont::DemiBold);
    EXPECT_EQ(offCaption->width(), 72 + 14);
    // The long caption shrinks and is cut on one line, within its box.
    EXPECT_EQ(offCaption->property("lineCount").toInt(), 1);
    EXPECT_TRUE(offCaption->property("truncated").toBool());
    EXPECT_LE(offCaption->property("contentWidth").toDouble(), 86.5);
    // The swatch in the frame took the tile's rounded corners.
    QQuickItem* frame = findItem(on, QStringLiteral("previewFrame"));
    int skies = 0;
    for (QQuickItem* child : frame->childItems()) {
        if (auto* sky = qobject_cast<SkySwatch*>(child)) {
            EXPECT_EQ(sky->cornerRadius(), 16);
            ++skies;
        }
    }
    EXPECT_EQ(skies, 1);
}

} // namespace
