// The artwork of the Studio's doors: the sample cat cut from the demo cat, the shadow blend that
// follows a door's lift, the pictures on each door (with and without a sample cat) drawn in light
// and dark, the lift's spring and Reduce Motion, and the dimming behind the upload sheet.
#include "StudioPageFixture.h"
#include "generation/GenerationResources.h"
#include "studio/view/StudioPaintedItems.h"
#include "studio/view/UploadSheetModel.h"
#include "pictures/Raster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace studiotest;

namespace {

// A transparent picture with one faint pixel (alpha 16, not counted) and a block of alpha 17.
QString faintAndVisiblePicture(const QString& path)
{
    // The canvas is larger than the block on all four sides, so a cut that keeps some margin
    // cannot come out at 5 by 6.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Alpha 16 sits exactly on the limit. If the cut counted it, the box would start at (1, 1) and
    // measure 9 by 11.
    image.setPixelColor(1, 1, QColor(0, 0, 0, 16));
    // Columns 5 to 9 and rows 6 to 11 are filled, which gives the box of 5 by 6 that the tests
    // below expect.
    for (int y = 6; y < 12; ++y)
        for (int x = 5; x < 10; ++x)
            image.setPixelColor(x, y, QColor(200, 10, 10, 17));
    // QImage::save creates no folders, so the path to the file has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // ASSERT_TRUE needs a function returning void, so a failed save is recorded here and the
    // caller carries on with a path that has no file.
    EXPECT_TRUE(image.save(path));
    return path;
}

// Takes one layer out of the variant list. A variant holding another type would give a
// default-made layer and no error, and `at` needs a valid index, so a list that may be empty has
// its size checked first.
DSShadowLayer doorArtLayer(const QVariantList& layers, qsizetype i)
{
    return layers.at(i).value<DSShadowLayer>();
}

// The chosen folder is state of the whole process. Withdrawing it in a destructor also covers a
// test that an ASSERT leaves early.
struct StudioSampleCatReset {
    ~StudioSampleCatReset() { StudioArt::useDemoCatFolder(std::nullopt); }
};

} // namespace

// The shipped picture is checked loosely, as smaller in both directions, because its exact box
// depends on the artwork. The small made picture then pins the size and colour in numbers.
TEST(StudioSampleCat, IsTheStandingDemoCatCutToItsVisiblePixels)
{
    TempFolder folder;
    // The shipped demo cat: cut to the box of its pixels above alpha 16, its pixels untouched.
    const std::optional<QImage> shipped = StudioArt::croppedSampleCat(demoCatFolder());
    // Both optionals are dereferenced further down, so a missing cut has to end the test here.
    ASSERT_TRUE(shipped);
    const QImage standing(demoCatFolder() + QStringLiteral("/look/poses/stand.png"));
    ASSERT_FALSE(standing.isNull());
    EXPECT_LT(shipped->width(), standing.width());
    EXPECT_LT(shipped->height(), standing.height());

    faintAndVisiblePicture(folder.file(QStringLiteral("cut/look/poses/stand.png")));
    const std::optional<QImage> cut = StudioArt::croppedSampleCat(folder.file(QStringLiteral("cut")));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), QSize(5, 6)) << "the faint pixel at (1, 1) lies outside";
    // Stored premultiplied, a red of 200 at alpha 17 becomes 13 and is read back as 195, which the
    // tolerance of 10 allows.
    EXPECT_NEAR(cut->pixelColor(0, 0).red(), 200, 10) << "its colour kept (up to the rounding of so faint a pixel)";

    // No sample cat: no folder, no standing picture (only the still), nothing visible.
    writePicture(folder.file(QStringLiteral("still-only/look/still.png")), true);
    // A file that loads well but whose pixels all sit at alpha 16. It has to count as no cat, not
    // as a picture of size zero.
    QImage clear(16, 16, QImage::Format_ARGB32);
    clear.fill(QColor(0, 0, 0, 16));
    QDir().mkpath(folder.file(QStringLiteral("clear/look/poses")));
    ASSERT_TRUE(clear.save(folder.file(QStringLiteral("clear/look/poses/stand.png"))));
    // A null path is among the cases. The path is printed so that a failure tells which of the
    // four it was.
    for (const QString& missing : {folder.file(QStringLiteral("absent")), folder.file(QStringLiteral("still-only")),
                                   folder.file(QStringLiteral("clear")), QString()})
        EXPECT_FALSE(StudioArt::croppedSampleCat(missing)) << missing.toStdString();
}

// Follows the shared picture through its life: made from one folder, kept after that folder is
// deleted, and made again once another folder is chosen.
TEST(StudioSampleCat, IsMadeOncePerProcessUntilTestsChooseAnotherFolder)
{
    // Declared first and so destroyed last, after `art` and the temporary folder are gone.
    StudioSampleCatReset reset;
    TempFolder folder;
    faintAndVisiblePicture(folder.file(QStringLiteral("cat/look/poses/stand.png")));
    StudioArt::useDemoCatFolder(folder.file(QStringLiteral("cat")));
    // Read on a worker: the main thread decodes nothing, and the doors hear when it has come.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    StudioArt art;
    // Waiting this way keeps the event loop running, which the worker's result needs to reach the
    // main thread. The minute is a limit, not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return art.hasSampleCat(); }, 60000));
    // The counter covers the whole process, so it is compared with its value from before the
    // reading, not with zero.
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
    ASSERT_TRUE(StudioArt::processSampleCat());
    EXPECT_EQ(StudioArt::processSampleCat()->size(), QSize(5, 6));
    EXPECT_TRUE(art.hasSampleCat());
    EXPECT_EQ(art.sampleCat().size(), QSize(5, 6));
    // Removed afterwards, it is still the one made.
    ASSERT_TRUE(QDir(folder.file(QStringLiteral("cat"))).removeRecursively());
    // The files are gone, so a second read would find nothing. A picture here proves that the
    // earlier one was kept.
    EXPECT_TRUE(StudioArt::processSampleCat());
    StudioArt::useDemoCatFolder(folder.file(QStringLiteral("elsewhere")));
    QFuture<std::optional<QImage>> reading = StudioArt::sampleCatReading();
    // Before the worker is done there is no picture either, so the check below means something
    // only once the reading has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading.isFinished(); }, 60000));
    EXPECT_FALSE(StudioArt::processSampleCat()) << "a folder chosen anew is read anew";
}

// The blend is linear in t, with t held between 0 and 1, and has to cope with lists of unequal
// length.
TEST(StudioShadowBlend, MovesEveryLayerFromRestToLift)
{
    // The expected numbers are those of the light appearance, so it is set here whatever ran
    // before.
    DS::shared().setDark(false);
    const QVariantList rest = DS::shared().shadow()->sm();
    const QVariantList lifted = DS::shared().shadow()->md();
    struct Case {
        double t;
        double radius;
        double y;
    };
    // sm: radius 2, 1 down; md: radius 8, 3 down (the light appearance's alphas 23 and 23).
    for (const Case& c : {Case{-1, 2, 1}, Case{0, 2, 1}, Case{0.25, 3.5, 1.5}, Case{0.5, 5, 2}, Case{1, 8, 3}, Case{4, 8, 3}}) {
        // At t = 0.25 the radius is 2 + 0.25 × 6 = 3.5 and the offset 1 + 0.25 × 2 = 1.5. The
        // values -1 and 4 give the two ends.
        const QVariantList blend = StudioArt::shadowBetween(rest, lifted, c.t);
        ASSERT_EQ(blend.size(), 1) << c.t;
        EXPECT_DOUBLE_EQ(doorArtLayer(blend, 0).radius, c.radius) << c.t;
        EXPECT_DOUBLE_EQ(doorArtLayer(blend, 0).y, c.y) << c.t;
        // Both ends have alpha 23, so the blend has to hold it all the way and not dip in between.
        EXPECT_EQ(doorArtLayer(blend, 0).color.alpha(), 23) << c.t;
    }
    // Comparisons with NaN are false, so a plain clamp can let it through into the radius. It has
    // to count as 0.
    EXPECT_DOUBLE_EQ(doorArtLayer(StudioArt::shadowBetween(rest, lifted, std::nan("")), 0).radius, 2) << "NaN rests";

    // A layer on one side only fades in or out in place.
    const QVariantList one = StudioArt::blackShadow(0.5, 4, 2);
    ASSERT_EQ(one.size(), 1);
    // 0.5 × 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(doorArtLayer(one, 0).color.alpha(), 128);
    // rgb() carries an opaque alpha in its top byte, and the mask takes that off before the
    // comparison with black.
    EXPECT_EQ(doorArtLayer(one, 0).color.rgb() & 0xFFFFFF, 0u);
    const QVariantList fading = StudioArt::shadowBetween(one, {}, 0.5);
    ASSERT_EQ(fading.size(), 1);
    // Half of the opacity 0.5 is 0.25. The tolerance is there because alpha started out as the
    // rounded 128 of 255.
    EXPECT_NEAR(doorArtLayer(fading, 0).color.alphaF(), 0.25, 0.01);
    // The radius stays at 4. Blending towards an empty layer would have shrunk it to 2.
    EXPECT_DOUBLE_EQ(doorArtLayer(fading, 0).radius, 4);
    const QVariantList rising = StudioArt::shadowBetween({}, one, 0.5);
    ASSERT_EQ(rising.size(), 1);
    EXPECT_NEAR(doorArtLayer(rising, 0).color.alphaF(), 0.25, 0.01);
    EXPECT_EQ(StudioArt::blackShadow(3, 1, 1).first().value<DSShadowLayer>().color.alpha(), 255) << "opacity is clamped";
}

TEST_F(StudioPageView, EachDoorShowsItsOwnPicture)
{
    load();
    QQuickItem* pet = item(QStringLiteral("petDoor"));
    QQuickItem* tool = item(QStringLiteral("toolDoor"));
    QQuickItem* upload = item(QStringLiteral("uploadDoor"));
    // A picture that was never built and one that is built but hidden both count as not shown. The
    // checks therefore hold whether a door makes just its own pictures or hides the others.
    const auto shows = [](QQuickItem* door, const char* name) {
        QQuickItem* found = UiProbes::findItem(door, QString::fromLatin1(name));
        return found && found->isVisible();
    };
    EXPECT_TRUE(shows(pet, "examplePhoto"));
    EXPECT_TRUE(shows(pet, "exampleArrow"));
    EXPECT_TRUE(shows(pet, "exampleCat"));
    EXPECT_FALSE(shows(pet, "examplePriceScreen"));
    EXPECT_FALSE(shows(pet, "doorUploadSymbol"));
    EXPECT_TRUE(shows(tool, "examplePrompt"));
    EXPECT_TRUE(shows(tool, "examplePriceScreen"));
    EXPECT_FALSE(shows(tool, "examplePhoto"));
    EXPECT_TRUE(shows(upload, "doorUploadSymbol"));
    EXPECT_FALSE(shows(upload, "examplePhoto"));
    EXPECT_FALSE(shows(upload, "examplePrompt"));
    // The cat is the shipped sample cat, and the photo the shipped snapshot.
    const QImage cat = UiProbes::findItem(pet, QStringLiteral("exampleCat"))->property("image").value<QImage>();
    // The expected size comes from a fresh cut of the demo cat, so new artwork needs no change
    // here.
    EXPECT_EQ(cat.size(), StudioArt::croppedSampleCat(demoCatFolder())->size());
    // The photo's size is pinned in numbers, so a snapshot of another size means changing this
    // line too.
    EXPECT_EQ(StudioArt().petPhoto().size(), QSize(180, 200));
}

TEST_F(StudioPageView, WithoutASampleCatThePetDoorShowsThePhotoAndTheArrowOnly)
{
    StudioSampleCatReset reset;
    // Chosen before load(), so the page finds no cat from the start. The folder is never created.
    StudioArt::useDemoCatFolder(rig.folder.file(QStringLiteral("no-demo-cat")));
    load();
    QQuickItem* pet = item(QStringLiteral("petDoor"));
    EXPECT_TRUE(UiProbes::findItem(pet, QStringLiteral("examplePhoto"))->isVisible());
    EXPECT_TRUE(UiProbes::findItem(pet, QStringLiteral("exampleArrow"))->isVisible());
    // The cat's item has to exist even without a picture, since it is dereferenced here. It is
    // hidden, not left out.
    EXPECT_FALSE(UiProbes::findItem(pet, QStringLiteral("exampleCat"))->isVisible());
}

TEST_F(StudioPageView, TheDoorsPicturesInLightAndDark)
{
    load();
    using UiProbes::near;
    using UiProbes::token;
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        // The new colours have to reach the items before the picture is taken.
        settle();
        const QImage shot = harness.grab(UiProbes::shotPath(QStringLiteral("studio-page-shots"),
                                                            QStringLiteral("doors-%1").arg(dark ? "dark" : "light")));
        const std::string side = dark ? " dark" : " light";
        // Reads the shot at a point given in the item's own coordinates. This relies on one
        // picture pixel for each scene unit and on the item being there.
        const auto at = [&](QQuickItem* within, const char* name, QPointF local) {
            QQuickItem* found = UiProbes::findItem(within, QString::fromLatin1(name));
            return shot.pixelColor(found->mapToScene(local).toPoint());
        };
        // How many pixels of an item's box differ from the door's card, how many are nearly black
        // and how many light.
        int light = 0;
        // Sets `marked` and `black` through its parameters but `light` through the capture. The
        // three start again from zero on each call, so they have to be read before the next one.
        const auto count = [&](QQuickItem* within, const char* name, int& marked, int& black) {
            QQuickItem* found = UiProbes::findItem(within, QString::fromLatin1(name));
            marked = black = light = 0;
            for (int y = 0; y < int(found->height()); ++y)
                for (int x = 0; x < int(found->width()); ++x) {
                    const QColor c = shot.pixelColor(found->mapToScene(QPointF(x, y)).toPoint());
                    marked += !near(c, token(ds::ColorToken::surface, dark), 8);
                    black += c.lightness() < 40;
                    light += c.lightness() > 180;
                }
        };
        QQuickItem* pet = item(QStringLiteral("petDoor"));
        QQuickItem* tool = item(QStringLiteral("toolDoor"));
        QQuickItem* upload = item(QStringLiteral("uploadDoor"));

        // The photo's middle is the snapshot, not the card.
        QQuickItem* photo = UiProbes::findItem(pet, QStringLiteral("examplePhoto"));
        EXPECT_FALSE(near(at(pet, "examplePhoto", {photo->width() / 2, photo->height() / 4}), token(ds::ColorToken::surface, dark), 20)) << side;
        int marked = 0;
        int black = 0;
        // The arrow's stroke passes through its tail and its tip.
        QQuickItem* arrow = UiProbes::findItem(pet, QStringLiteral("exampleArrow"));
        // Takes the strongest contrast with the card in a square of 5 by 5 pixels, so a thin
        // stroke is still found when rounding puts the point a pixel or two beside it.
        const auto inked = [&](double fx, double fy) {
            int most = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const QColor c = at(pet, "exampleArrow", {arrow->width() * fx + dx, arrow->height() * fy + dy});
                    most = std::max(most, std::abs(c.lightness() - token(ds::ColorToken::surface, dark).lightness()));
                }
            return most;
        };
        EXPECT_GT(inked(0.87, 0.39), 40) << "the tip" << side;
        EXPECT_GT(inked(0.12, 0.74), 40) << "the tail" << side;
        EXPECT_LT(inked(0.5, 0.9), 10) << "nothing under the curve" << side;
        // The cat stands where a black coat and a white one both show.
        EXPECT_TRUE(UiProbes::coatsShowAround(shot, UiProbes::findItem(pet, QStringLiteral("exampleCat")))) << side;
        count(pet, "exampleCat", marked, black);
        // Each side counts the shade its card lacks: on a light card the card itself would count
        // as light, and on a dark one a black coat hardly stands out.
        if (dark)
            EXPECT_GT(light, 30) << "the demo cat's white chest and yellow eye on the dark card";
        else
            EXPECT_GT(black, 400) << "the black demo cat on the light card";

        // The price screen's dark face, left of the price written on it.
        QQuickItem* screen = UiProbes::findItem(tool, QStringLiteral("examplePriceScreen"));
        // The same colour is expected in both appearances, because the screen does not follow the
        // card.
        EXPECT_TRUE(near(at(tool, "examplePriceScreen", {screen->width() * 0.2, screen->height() * 0.35}), QColor(12, 18, 16), 12)) << side;
        // The price is written in green on it.
        QQuickItem* price = UiProbes::findItem(tool, QStringLiteral("examplePrice"));
        int green = 0;
        for (int y = 0; y < int(price->height()); ++y)
            for (int x = 0; x < int(price->width()); ++x) {
                const QColor c = at(tool, "examplePrice", {double(x), double(y)});
                // Green has to lead red by more than 40 and blue by more than 20. The screen's
                // face, about (12, 18, 16), already fails the floor of 110.
                green += c.green() > 110 && c.green() > c.red() + 40 && c.green() > c.blue() + 20;
            }
        EXPECT_GT(green, 20) << "the price" << side;
        QQuickItem* prompt = UiProbes::findItem(tool, QStringLiteral("examplePrompt"));
        EXPECT_TRUE(near(at(tool, "examplePrompt", {prompt->width() - 10, prompt->height() / 2}),
                         token(ds::ColorToken::surfaceSunken, dark), 6)) << side;

        // The upload symbol's tinted circle at the left of the picture, the card right of it.
        EXPECT_TRUE(near(at(upload, "doorUploadSymbol", {6, 30}), token(ds::ColorToken::accentSoft, dark), 4)) << side;
        QQuickItem* art = UiProbes::findItem(upload, QStringLiteral("doorArtwork"));
        EXPECT_TRUE(near(at(upload, "doorArtwork", {art->width() - 8, art->height() - 8}), token(ds::ColorToken::surface, dark), 4)) << side;
    }
    // The appearance is shared by the whole process, so later tests would otherwise start in dark.
    DS::shared().setDark(false);
}

TEST_F(StudioPageView, ADoorLiftsOnASpringUnlessMotionIsReduced)
{
    load();
    QQuickItem* door = item(QStringLiteral("toolDoor"));

    // Gives -1 when the shadow has no layers, which cannot be mistaken for the resting 2 or the
    // lifted 8.
    const auto radius = [&] {
        const QVariantList layers = UiProbes::findItem(door, QStringLiteral("doorShadow"))->property("layers").toList();
        return layers.isEmpty() ? -1.0 : layers.first().value<DSShadowLayer>().radius;
    };
    const QPoint away(4, harness.window()->height() - 4);
    // The second round begins with the door still lifted from the first, so each round starts by
    // moving the pointer off it.
    for (const bool reduced : {false, true}) {
        DS::shared().motion()->setReduced(reduced);
        QTest::mouseMove(harness.window(), away);
        ASSERT_TRUE(QTest::qWaitFor([&] { return door->property("lift").toDouble() == 0 && radius() == 2; }, 60000));
        // Made only after the door has come to rest, so the way down from the round before is not
        // counted.
        QSignalSpy runs(door, SIGNAL(liftAnimatingChanged()));
        QTest::mouseMove(harness.window(), door->mapToScene({40, 40}).toPoint());
        settle();
        ASSERT_TRUE(door->property("lifted").toBool());
        if (reduced) {
            EXPECT_EQ(door->property("lift").toDouble(), 1.0) << "at once";
            EXPECT_EQ(radius(), 8);
            // With motion reduced the animation must not even start, so the signal stays silent.
            EXPECT_TRUE(runs.isEmpty());
        } else {
            ASSERT_FALSE(runs.isEmpty()) << "the lift is animated";
            // The comparison is exact: a spring that stopped just short of 1 would let this wait
            // run out.
            ASSERT_TRUE(QTest::qWaitFor([&] { return door->property("lift").toDouble() == 1 && radius() == 8; }, 60000));
        }
    }
}
