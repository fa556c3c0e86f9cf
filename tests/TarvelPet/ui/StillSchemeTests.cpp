// A tool's still as the main window's pages show it: every view of a still (the trimmed thumbnail
// of the cards and lists, the standing picture, the live thumbnail of the Market and the Adoption
// Hall, the workbench's grounded card) shows the dark picture beside the still in the dark scheme
// of the engine that made it, the still in the light one, and turns with the appearance. The
// thumbnails kept in the art cache never hand the other scheme's picture.
#include "QmlHarness.h"
#include "life/Figure.h"
#include "life/GroundedPreview.h"
#include "life/ObjectArt.h"
#include "life/ObjectPictures.h"
#include "life/ToolStill.h"
#include "ui/DS.h"

#include "LocalizedText.h"
#include "ObjectManifest.h"
#include "TempFolder.h"

#include <QDir>
#include <QTest>
#include "Stills.h"

#include <gtest/gtest.h>

using TarvelKit::ObjectPackage;

namespace {

const QColor kStillLightInk(235, 230, 220);
const QColor kStillDarkInk(25, 30, 60);

// A tool as the tool service writes it: a still and, beside it, the same picture in the dark
// scheme (solid colours, so any pixel of either tells which one shows).
ObjectPackage writeSchemedTool(const QString& library, const QString& name)
{
    using namespace TarvelKit;
    const QString root = library + u'/' + name;
    QDir().mkpath(root);
    QImage picture(QSize(60, 60), QImage::Format_ARGB32);
    picture.fill(kStillLightInk);
    picture.save(root + QStringLiteral("/still.png"));
    picture.fill(kStillDarkInk);
    picture.save(root + QStringLiteral("/still-dark.png"));
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("local/") + name),
                                                  LocalizedText{{QStringLiteral("en"), name}}, QStringLiteral("stand"),
                                                  1, 0);
    manifest.tags = {QStringLiteral("local-tool")};
    manifest.look.still = QStringLiteral("still.png");
    manifest.look.poses.clear();
    manifest.look.motion.clear();
    ObjectPackage(root, manifest).save();
    return ObjectPackage::load(root);
}

// Which of the two inks a colour is: "light", "dark", or "neither" (the view's ground).
std::string stillInkOf(const QColor& c)
{
    const auto near = [&](const QColor& ink) {
        return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) <= 12;
    };
    return near(kStillDarkInk) ? "dark" : near(kStillLightInk) ? "light" : "neither";
}

// Puts both appearances back as they were.
struct StillSchemeRestore {
    bool app = DS::shared().dark(), appFollows = DS::shared().followsDesktop();
    bool ledge = DS::ledge().dark(), ledgeFollows = DS::ledge().followsDesktop();
    ~StillSchemeRestore()
    {
        for (auto [ds, dark, follows] :
             {std::tuple{&DS::shared(), app, appFollows}, std::tuple{&DS::ledge(), ledge, ledgeFollows}})
            follows ? ds->followDesktop() : ds->setDark(dark);
    }
};

} // namespace

TEST(StillScheme, EveryViewOfAStillShowsThePictureOfItsEnginesScheme)
{
    StillSchemeRestore restore;
    TempFolder folder;
    const ObjectPackage tool = writeSchemedTool(folder.path(), QStringLiteral("clock"));
    const QString root = tool.root();
    // Each view, made by QML (or, for the workbench's card, in C++ inside an item QML made).
    const struct {
        const char* what;
        QByteArray qml;
        bool grounded = false;
    } places[] = {
        {"trimmed thumbnail (cards, lists, studio)", "ObjectThumbnail"},
        {"standing picture", "ObjectFigure"},
        {"live thumbnail (Market, Adoption Hall)", "LiveThumb"},
        {"grounded card (workbench)", "Item", true},
    };
    for (const auto& place : places) {
        for (const bool ledgeEngine : {false, true}) {
            SCOPED_TRACE(std::string(place.what) + (ledgeEngine ? ", ledge's engine" : ", app's engine"));
            DS& own = ledgeEngine ? DS::ledge() : DS::shared();
            DS& other = ledgeEngine ? DS::shared() : DS::ledge();
            own.setDark(true);
            other.setDark(false);
            QmlHarness h;
            if (ledgeEngine)
                DS::useLedgeAppearance(h.engine());
            ASSERT_TRUE(h.loadText("import QtQuick\nimport TarvelPet\nItem { width: 80; height: 80\n" + place.qml
                                   + " { objectName: \"view\"; width: 80; height: 80 } }"))
                << h.errors().toStdString();
            QQuickItem* view = h.item(QStringLiteral("view"));
            ASSERT_TRUE(view);
            QPoint middle(40, 40);
            if (place.grounded) {
                auto* card = new GroundedPreview(tool, nullptr, view);
                card->setSize(QSizeF(80, 80));
                middle = card->layout().box.center().toPoint();
            } else {
                view->setProperty("folder", root);
            }
            // Where the picture lies in every one of them. A live figure shows a new picture on the
            // next frame of the figures' shared grid, so each look waits for it a while.
            const auto shown = [&] { return stillInkOf(h.grab().pixelColor(middle)); };
            const auto settlesOn = [&](const char* ink) {
                (void)QTest::qWaitFor([&] { return shown() == ink; }, 60000); // the caller checks what shows
                return shown();
            };

            EXPECT_EQ(settlesOn("dark"), "dark") << "made in its own appearance's scheme";
            own.setDark(false);
            EXPECT_EQ(settlesOn("light"), "light") << "turns with its own appearance";
            other.setDark(true);
            // The other appearance turning must not turn it: a wrong turn would show by the second
            // line of the grid from now.
            for (int line = 0; line < 2; ++line) {
                bool passed = false;
                Figure::atNextGridLine(view, [&passed] { passed = true; });
                ASSERT_TRUE(QTest::qWaitFor([&passed] { return passed; }, 60000));
            }
            EXPECT_EQ(shown(), "light") << "the other appearance is not its own";
            own.setDark(true);
            other.setDark(false);
            EXPECT_EQ(settlesOn("dark"), "dark");
        }
    }
}

TEST(StillScheme, AThumbnailTurningGetsTheOtherPictureFromTheCache)
{
    StillSchemeRestore restore;
    TempFolder folder;
    const ObjectPackage tool = writeSchemedTool(folder.path(), QStringLiteral("timer"));
    DS::shared().setDark(false);
    // The light thumbnail is kept before any view asks: a dark view must not be handed it.
    const QImage lightThumb = Stills::arrivedThumbnail(*ToolStill::shown(tool, false));
    ASSERT_FALSE(lightThumb.isNull());
    EXPECT_EQ(stillInkOf(lightThumb.pixelColor(10, 10)), "light");

    ObjectThumbnail thumbnail;
    DS::shared().setDark(true);
    thumbnail.setTemplate(tool);
    ASSERT_TRUE(Stills::waitForArrivals());
    ASSERT_TRUE(thumbnail.hasPicture());
    EXPECT_TRUE(thumbnail.dark());
    EXPECT_EQ(stillInkOf(thumbnail.picture().pixelColor(10, 10)), "dark");
    EXPECT_NE(thumbnail.picture().cacheKey(), lightThumb.cacheKey());

    DS::shared().setDark(false);
    EXPECT_FALSE(thumbnail.dark());
    EXPECT_EQ(thumbnail.picture().cacheKey(), lightThumb.cacheKey()) << "the kept light thumbnail again";
    DS::shared().setDark(true);
    const QImage darkAgain = thumbnail.picture();
    EXPECT_EQ(stillInkOf(darkAgain.pixelColor(10, 10)), "dark");

    // The dark picture rewritten (a new snapshot) and the package evicted: the new one shows.
    QImage newer(QSize(60, 60), QImage::Format_ARGB32);
    newer.fill(kStillLightInk);
    ASSERT_TRUE(newer.save(tool.root() + QStringLiteral("/still-dark.png")));
    ObjectArt::evict(tool.root());
    thumbnail.setTemplate(tool);
    ASSERT_TRUE(Stills::waitForArrivals());
    EXPECT_EQ(stillInkOf(thumbnail.picture().pixelColor(10, 10)), "light");
}
