// The About window: its version text, the repository link only for a web address, a fixed width
// of 360 that a long text makes taller rather than wider, and the window as drawn in light and
// dark (PNGs under about-shots/ in the build folder).
#include "QmlHarness.h"
#include "UiProbes.h"
#include "settings/AboutInfo.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QQmlContext>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

// Checks the text helpers of AboutInfo with plain tables, then loads the real window and reads its
// properties and pixels. The window tests go through loadAbout, which hands the AboutInfo to QML
// by pointer, so each declares its info before its harness and the engine is gone before the
// object is. The theme lives in the shared DS object: it is chosen before a window loads and set
// back to light afterwards.
TEST(AboutInfo, VersionTextPutsTheBuildInBrackets)
{
    // Without a build the brackets go too, so "2.0" does not become "2.0 ()", and two empty parts
    // give an empty text.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {"1.4", "212", "1.4 (212)"}, {"2.0", "57", "2.0 (57)"}, {"2.0", "", "2.0"}, {"", "", ""}};
    for (const auto& [version, build, text] : cases) {
        SCOPED_TRACE((version + "/" + build).toStdString());
        EXPECT_EQ(AboutInfo::versionText(version, build), text);
    }
}

TEST(AboutInfo, OnlyAWebAddressMakesTheLink)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {"https://github.com/tarvel/tarvelpet", true},
        {"http://example.org/src", true},
        {"", false},
        {"not a url", false},
        {"https://", false},
        {"ftp://example.org/src", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [address, link] : cases) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(!AboutInfo::repositoryLink(address).isEmpty(), link);
    }
}

// ASSERT macros need a void function, so a failed load is recorded with ADD_FAILURE and a null
// image is returned, which the callers assert on.
QImage loadAbout(QmlHarness& harness, AboutInfo& info, const QString& shot)
{
    registerIconProvider(harness.engine());
    // Set before loading, because the binding "info: testInfo" is evaluated while the window is
    // created.
    harness.engine().rootContext()->setContextProperty("testInfo", &info);
    if (!harness.loadText("import QtQuick\nimport TarvelPet\nAboutWindow { info: testInfo }\n")) {
        ADD_FAILURE() << harness.errors().toStdString();
        return {};
    }
    return harness.grab(shotPath("about-shots", shot));
}

TEST(AboutWindow, FixedAt360WithTheLinkOnlyWhenTheBuildNamesARepository)
{
    for (const bool dark : {false, true}) {
        for (const bool withLink : {true, false}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (withLink ? " with link" : " without link"));
            DS::shared().setDark(dark);
            AboutInfo info("1.4", "212", withLink ? "https://github.com/tarvel/tarvelpet" : "");
            QmlHarness harness;
            const QImage shot = loadAbout(harness, info,
                                          QStringLiteral("about-%1-%2").arg(dark ? "dark" : "light", withLink ? "link" : "plain"));
            ASSERT_FALSE(shot.isNull());
            QQuickWindow* window = harness.window();
            EXPECT_EQ(window->width(), 360);
            // Equal limits pin the window: the user can drag it neither larger nor smaller.
            EXPECT_EQ(window->minimumSize(), window->maximumSize());
            EXPECT_FALSE(window->flags().testFlag(Qt::WindowMinimizeButtonHint));
            EXPECT_EQ(harness.find("aboutVersion")->property("text").toString(), "Version 1.4 (212)");
            EXPECT_EQ(harness.item("aboutRepositoryLink")->isVisible(), withLink);

            const double ratio = shot.devicePixelRatio();
            // Positions are in logical units but the image is in device pixels: at a ratio of 2,
            // the point (4, 4) reads pixel (8, 8).
            const auto pixel = [&](QPointF at) { return shot.pixelColor((at * ratio).toPoint()); };
            EXPECT_TRUE(near(pixel({4, 4}), token(ds::ColorToken::chrome, dark)));
            // The icon fills its frame: its middle is drawn, its cut corner shows the background.
            const QQuickItem* frame = harness.item("aboutIconFrame");
            const QPointF at = frame->mapToScene(QPointF(0, 0));
            EXPECT_FALSE(near(pixel(at + QPointF(120, 60)), token(ds::ColorToken::chrome, dark), 30));
            // Below the icon, the shadow darkens the background; beside it, nothing does.
            const auto sum = [](const QColor& c) { return c.red() + c.green() + c.blue(); };
            // The three channels together must drop by at least 4, so a rounding step of one in
            // each channel does not count as a shadow.
            EXPECT_LT(sum(pixel(at + QPointF(120, 238))), sum(token(ds::ColorToken::chrome, dark)) - 3);
            EXPECT_TRUE(near(pixel(at + QPointF(-60, 120)), token(ds::ColorToken::chrome, dark)));
        }
    }
    // The loop ends in dark, and later tests in the same process share this object.
    DS::shared().setDark(false);
}

TEST(AboutWindow, ALongDescriptionMakesTheWindowTallerNotWider)
{
    AboutInfo info("2.0", "", "");
    QmlHarness harness;
    ASSERT_FALSE(loadAbout(harness, info, "about-plain").isNull());
    QQuickWindow* window = harness.window();
    QObject* description = harness.find("aboutDescription");
    const int before = window->height();
    description->setProperty("text", QString("A little Tarvel above your dock for plants and pets. ").repeated(6));
    // Lets pending layout and resize events run before the new size is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->width(), 360);
    EXPECT_GT(window->height(), before);
    // Both limits must have followed the growth, so the taller window still cannot be resized by
    // hand.
    EXPECT_EQ(window->minimumHeight(), window->maximumHeight());
    EXPECT_EQ(harness.find("aboutVersion")->property("text").toString(), "Version 2.0");
}

} // namespace
