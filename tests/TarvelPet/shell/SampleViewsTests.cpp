// The paw coin, the paw amount, the stand-in picture of a sample pet and the "Sample data" tag,
// rendered offscreen in the light and dark appearance (PNGs under the tests folder's
// "sample-views"), probed by pixel and read as assistive technology reads them. Also: every look
// the sample names is a starter piece the shelf loads.

#include "ObjectLibrary.h"
#include "QmlHarness.h"
#include "Stills.h"
#include "TempFolder.h"
#include "Validation.h"
#include "UiProbes.h"
#include "life/ObjectArt.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "papers/SocialSample.h"
#include "papers/StandInPicture.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"
#include "world/Shelf.h"

#include <QAccessible>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

namespace {

// The appearance is shared by the whole process, so the destructor puts light back even when an
// ASSERT leaves the test early. It does not remember what was set before: light is taken as the
// starting state, and these guards are not meant to be nested.
struct SampleAppearance {
    explicit SampleAppearance(bool dark) { DS::shared().setDark(dark); }
    ~SampleAppearance() { DS::shared().setDark(false); }
};

// Sets the default locale for one scope and puts the former one back, so a German case cannot leak
// into the next test.
struct SampleLocale {
    // A default-constructed QLocale is a copy of the current default, and members are initialised
    // before the constructor's body runs, so this holds the old locale by the time setDefault()
    // replaces it.
    QLocale previous;
    explicit SampleLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~SampleLocale() { QLocale::setDefault(previous); }
};

const char* mode(bool dark)
{
    return dark ? "dark" : "light";
}

// `body` on a page-coloured square `side` wide and high.
QByteArray onPage(const QString& body, int width, int height)
{
    // The body is inserted last, so a percent marker inside it could not be mistaken for the place
    // of a later argument.
    return QStringLiteral("import QtQuick\nimport TarvelPet\nRectangle { width: %1; height: %2; color: DS.color.surface\n%3\n}\n")
        .arg(width)
        .arg(height)
        .arg(body)
        .toUtf8();
}

QColor sampleToken(ds::ColorToken t, bool dark)
{
    return UiProbes::token(t, dark);
}

bool waitReady(QQuickItem* image)
{
    // The item is known here as a plain QQuickItem, so its status is read by property name. The
    // event loop keeps running meanwhile, which lets an asynchronous load finish.
    return QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, 60000); // Image.Ready
}

// The shelf of a fresh data folder with the shipped starter pieces; StandIn reads its templates
// while this lives.
struct StarterShelf {
    // Declared in the order of need: settings and shelf both use paths in the folder, and the
    // shelf also takes the clock and the settings, so it comes last and goes first.
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
    Shelf shelf{folder.file(QStringLiteral("data")), Shelf::starterFolder(), clock, settings};
    StarterShelf()
    {
        // The lookup is one shared slot and captures this object, so only one StarterShelf may be
        // alive at a time.
        StandInPicture::templates() = [this](const ObjectID& id) { return shelf.templateFor(id); };
    }
    // The destructor's body runs before the members are destroyed, so the lookup is cleared while
    // the shelf it points to still exists.
    ~StarterShelf() { StandInPicture::templates() = {}; }
};

} // namespace

TEST(PawCoin, DrawsAWhitePawOfSixtyTwoHundredthsOnTheAccentDisc)
{
    struct Case {
        int size;
        int paw;
    };
    for (const bool dark : {false, true}) {
        const SampleAppearance appearance{dark};
        // The paw is 0.62 of the size, rounded to whole pixels: 20 gives 12.4 and so 12, 29 gives
        // 17.98 and so 18, 64 gives 39.68 and so 40.
        for (const Case c : {Case{20, 12}, Case{29, 18}, Case{64, 40}}) {
            SCOPED_TRACE(testing::Message() << mode(dark) << " " << c.size);
            QmlHarness harness;
            // The provider has to be on the engine before the QML loads and its images ask for
            // their sources.
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("PawCoin { objectName: \"subject\"; x: 10; y: 10; size: %1 }")
                                                    .arg(c.size),
                                                c.size + 20, c.size + 20)))
                << harness.errors().toStdString();
            QQuickItem* coin = harness.item(QStringLiteral("subject"));
            QQuickItem* paw = harness.item(QStringLiteral("pawCoinPaw"));
            ASSERT_TRUE(coin && paw);
            EXPECT_EQ(coin->width(), c.size);
            EXPECT_EQ(coin->height(), c.size);
            EXPECT_EQ(paw->width(), c.paw);
            // The icon is requested at exactly the size it is shown, so it is not scaled a second
            // time.
            EXPECT_EQ(paw->property("sourceSize").toSize(), QSize(c.paw, c.paw));
            // Grabbing earlier could catch the disc without its paw.
            ASSERT_TRUE(waitReady(paw));
            // Hidden from assistive technology: the amount beside it speaks for it.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(coin);
            EXPECT_TRUE(!accessible || accessible->role() == QAccessible::NoRole || accessible->state().invisible
                        || accessible->text(QAccessible::Name).isEmpty());

            const QImage shot = harness.grab(
                UiProbes::shotPath(QStringLiteral("sample-views"), QStringLiteral("paw-coin-%1-%2").arg(c.size).arg(mode(dark))));
            // The disc: the accent fill just inside its rim, the page outside it.
            EXPECT_TRUE(UiProbes::near(shot.pixelColor(10 + c.size / 2, 11), sampleToken(ds::ColorToken::accentFill, dark), 8));
            // (11, 11) lies in the corner of the coin's square but outside its circle: at size 20
            // the centre is (20, 20), nearly 13 pixels away, and the radius is 10.
            EXPECT_TRUE(UiProbes::near(shot.pixelColor(11, 11), sampleToken(ds::ColorToken::surface, dark), 8));
            // The paw: its white strokes lighten the disc inside the paw's square (at small sizes
            // the thin strokes blend with the disc), and only there.
            const QColor fill = sampleToken(ds::ColorToken::accentFill, dark);
            // The paw's square in page coordinates. Size 20 gives 10 + 4 = 14 with 12 pixels, so
            // 14 to 25; at size 29 the halved 11 is cut down to 5. QRect's bottom() and right()
            // are the last pixels inside, hence <= in the loops.
            const QRect pawRect(10 + (c.size - c.paw) / 2, 10 + (c.size - c.paw) / 2, c.paw, c.paw);
            int lightened = 0;
            for (int y = pawRect.top(); y <= pawRect.bottom(); ++y)
                for (int x = pawRect.left(); x <= pawRect.right(); ++x)
                    lightened += shot.pixelColor(x, y).red() > fill.red() + 40 ? 1 : 0;
            // More than two full rows of the paw's square: at size 20, over 24 of its 144 pixels.
            EXPECT_GT(lightened, 2 * c.paw);
            // Two pixels above the paw's square, on the middle column, the disc must still be
            // plain: at size 20 that is y = 12, with the disc starting at 10.
            EXPECT_TRUE(UiProbes::near(shot.pixelColor(10 + c.size / 2, pawRect.top() - 2), fill, 8));
        }
    }
}

TEST(PawAmount, GroupsTheAmountForTheLocaleAndSpeaksAsOneElement)
{
    struct Case {
        QLocale locale;
        int amount;
        const char* shown;
        const char* spoken;
    };
    // The shown text follows the locale's grouping, while the spoken one keeps bare digits and the
    // same words for every amount, 1 included.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 1250, "1,250", "1250 paw coins"},
        {QLocale(QLocale::German, QLocale::Germany), 1250, "1.250", "1250 paw coins"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1, "1", "1 paw coins"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 0, "0", "0 paw coins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Declared before the harness, so the locale is in place when the QML loads and is put
        // back after the harness is gone.
        const SampleLocale locale{c.locale};
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("PawAmount { objectName: \"subject\"; x: 8; y: 8; amount: %1; "
                                                           "font: DS.font.body; coin: 20 }")
                                                .arg(c.amount),
                                            140, 40)))
            << harness.errors().toStdString();
        QQuickItem* amount = harness.item(QStringLiteral("subject"));
        QQuickItem* text = harness.item(QStringLiteral("pawAmountText"));
        ASSERT_TRUE(amount && text);
        EXPECT_EQ(text->property("text").toString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(amount->property("spacing").toDouble(), 4);
        // Coin first, then the number, 4 apart.
        QQuickItem* coin = harness.item(QStringLiteral("pawCoin"));
        ASSERT_TRUE(coin);
        EXPECT_EQ(coin->width(), 20);
        // Both positions are relative to the same row, so they can be compared directly.
        EXPECT_EQ(text->x(), coin->x() + coin->width() + 4);

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(amount);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::StaticText);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(c.spoken));
        EXPECT_EQ(accessible->childCount(), 0); // neither the coin nor the number on their own
    }

    // Digits of one width: a row of ones is as wide as a row of eights in the font it is given.
    const SampleLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    // The guards in the loop have restored the locale by now, so this part sets its own. Both
    // amounts are grouped alike, as 1,111 and 8,888, which leaves the digits as the one possible
    // difference in width.
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("PawAmount { objectName: \"ones\"; amount: 1111; font: DS.font.body; coin: 20 }\n"
                                                       "PawAmount { objectName: \"eights\"; y: 30; amount: 8888; font: DS.font.body; coin: 20 }"),
                                        140, 60)))
        << harness.errors().toStdString();
    // In a font with proportional digits the ones would come out narrower.
    EXPECT_EQ(harness.item(QStringLiteral("ones"))->width(), harness.item(QStringLiteral("eights"))->width());
    // Nothing is probed in this picture; the call is made for the PNG it leaves.
    harness.grab(UiProbes::shotPath(QStringLiteral("sample-views"), QStringLiteral("paw-amount")));
}

TEST(StandIn, EveryLookOfTheSampleIsAStarterPetTheShelfLoads)
{
    StarterShelf starter;
    const SocialSample sample{SocialSample::SamplePapers{}};
    // A friend brings a list of pets and an entry of others() a single one; both end up in the
    // same list and face the same checks.
    QList<SamplePet> pets;
    for (const SampleFriend& f : sample.friends())
        pets += f.pets;
    for (const SampleOwnedPet& other : sample.others())
        pets += other.pet;
    for (const SamplePet& pet : pets) {
        SCOPED_TRACE(pet.id.toStdString());
        const auto package = starter.shelf.templateFor(pet.look);
        // Stops at the first look the shelf cannot supply, as the lines below read through the
        // package. The trace names the pet.
        ASSERT_TRUE(package);
        const auto& tags = package->manifest.tags;
        EXPECT_NE(std::find(tags.begin(), tags.end(), QStringLiteral("pet")), tags.end());
        EXPECT_NE(std::find(tags.begin(), tags.end(), pet.species), tags.end());
        EXPECT_TRUE(TarvelKit::errors(package->validate()).empty());
    }
}

TEST(StandIn, TintsTheStillWithTheCoatColourAndKeepsWhiteAsItIs)
{
    StarterShelf starter;
    const auto penguin = starter.shelf.templateFor(ObjectID(QStringLiteral("tarvel/penguin")));
    ASSERT_TRUE(penguin);
    // The still and the tinted pictures are brought to the same format, so that whole images can
    // be compared with ==.
    const QImage original = Stills::arrivedThumbnail(*penguin->url(penguin->manifest.look.still))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(original.isNull());
    // A probe on the belly: the brightest opaque pixel of the still.
    QPoint belly;
    // Starts below zero so that even a black opaque pixel would be taken; of equally bright ones
    // the first found stays.
    int brightest = -1;
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x) {
            const QColor p = original.pixelColor(x, y);
            // Translucent pixels are passed over: stored premultiplied, their colours are rounded,
            // which would blur the exact arithmetic below.
            if (p.alpha() == 255 && p.red() + p.green() + p.blue() > brightest) {
                brightest = p.red() + p.green() + p.blue();
                belly = {x, y};
            }
        }
    // Out of at most 765. A probe this bright shows the coat's colour clearly; it also fails if no
    // opaque pixel was found.
    ASSERT_GT(brightest, 600);

    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("StandIn { objectName: \"subject\"; anchors.fill: parent; look: \"tarvel/penguin\" }"),
                                        96, 96)))
        << harness.errors().toStdString();
    auto* standIn = qobject_cast<StandInPicture*>(harness.item(QStringLiteral("subject")));
    ASSERT_TRUE(standIn);
    // Kept beyond the loop so that the coats can be compared with each other.
    QMap<int, QImage> pictures;
    // 5 and 6 probe the numbers past the end of the coats, which must start over: 5 looks like 0
    // and 6 like 1.
    for (const int coat : {0, 1, 2, 5, 6}) {
        SCOPED_TRACE(coat);
        standIn->setCoat(coat);
        // The still arrives through the event loop, so the picture is read once it is reported
        // present.
        ASSERT_TRUE(QTest::qWaitFor([&] { return standIn->hasPicture(); }, 60000));
        pictures[coat] = standIn->picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QColor colour = SocialSample::coat(coat);
        const QColor seen = pictures[coat].pixelColor(belly);
        const QColor was = original.pixelColor(belly);
        // The tint multiplies channel by channel: a red of 250 under a coat whose red is 204, or
        // 0.8, becomes 200. The tolerance of 1 covers rounding.
        EXPECT_TRUE(UiProbes::near(seen, QColor::fromRgbF(was.redF() * colour.redF(), was.greenF() * colour.greenF(),
                                                          was.blueF() * colour.blueF()),
                                   1));
        EXPECT_EQ(seen.alpha(), was.alpha());
    }
    EXPECT_EQ(pictures[0], original);                 // white leaves it as it is
    EXPECT_EQ(pictures[5], pictures[0]);
    EXPECT_EQ(pictures[6], pictures[1]);
    // Without this, a tint that ignored the coat number could go unnoticed by the equalities
    // above.
    EXPECT_NE(pictures[1].pixelColor(belly), pictures[2].pixelColor(belly));
    // The alpha of every pixel is kept.
    for (int y = 0; y < original.height(); y += 3)
        for (int x = 0; x < original.width(); x += 3)
            ASSERT_EQ(pictures[2].pixelColor(x, y).alpha(), original.pixelColor(x, y).alpha()) << x << "," << y;
}

TEST(StandIn, RendersEachSampleAnimalInItsCoatAndNothingForALookNotInstalled)
{
    StarterShelf starter;
    // The position in this list is also the coat number and the column on the page. The last entry
    // is the look that is not installed.
    const QString looks[] = {QStringLiteral("black-cat"), QStringLiteral("duck"), QStringLiteral("owl"),
                             QStringLiteral("penguin"), QStringLiteral("hedgehog"), QStringLiteral("otter"),
                             QStringLiteral("dodo")};
    QString body;
    // Frames of 64 with gaps of 8, so a step of 72: the last one starts at 8 + 6 * 72 = 440 and
    // ends at 504, on a page 512 wide.
    for (int i = 0; i < 7; ++i)
        body += QStringLiteral("StandIn { objectName: \"look%1\"; x: %2; y: 8; width: 64; height: 64; look: \"tarvel/%3\"; coat: %4 }\n")
                    .arg(i)
                    .arg(8 + i * 72)
                    .arg(looks[i])
                    .arg(i);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(mode(dark));
        const SampleAppearance appearance{dark};
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(onPage(body, 8 + 7 * 72, 80))) << harness.errors().toStdString();
        // Each installed look's thumbnail comes from its worker; the one not installed never does.
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return harness.item(QStringLiteral("look%1").arg(i))->property("hasPicture").toBool(); }, 60000))
                << i;
        // Lets outstanding thumbnails arrive first; otherwise the missing picture below could
        // merely be a late one.
        ASSERT_TRUE(Stills::waitForArrivals());
        EXPECT_FALSE(harness.item(QStringLiteral("look6"))->property("hasPicture").toBool());
        const QImage shot = harness.grab(
            UiProbes::shotPath(QStringLiteral("sample-views"), QStringLiteral("stand-ins-%1").arg(mode(dark))));
        // The frame of the look that is not installed shows the page, all of it.
        const QColor page = sampleToken(ds::ColorToken::surface, dark);
        // The same place and size as look6 in the QML above.
        const QRect empty(8 + 6 * 72, 8, 64, 64);
        for (int y = empty.top(); y <= empty.bottom(); y += 2)
            for (int x = empty.left(); x <= empty.right(); x += 2)
                ASSERT_TRUE(UiProbes::near(shot.pixelColor(x, y), page, 2)) << x << "," << y;
        // Each installed look draws something in its frame.
        for (int i = 0; i < 6; ++i) {
            // Every second pixel in both directions gives 32 * 32 = 1024 samples per frame, of
            // which more than 100 must differ clearly from the page.
            int inked = 0;
            for (int y = 8; y < 72; y += 2)
                for (int x = 8 + i * 72; x < 72 + i * 72; x += 2)
                    inked += UiProbes::near(shot.pixelColor(x, y), page, 12) ? 0 : 1;
            EXPECT_GT(inked, 100) << looks[i].toStdString();
        }
    }
}

TEST(SampleTag, IsASoftAccentCapsuleReadingSampleData)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(mode(dark));
        const SampleAppearance appearance{dark};
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(onPage(QStringLiteral("SampleTag { objectName: \"subject\"; x: 10; y: 10 }"), 140, 40)))
            << harness.errors().toStdString();
        QQuickItem* tag = harness.item(QStringLiteral("subject"));
        QQuickItem* text = harness.item(QStringLiteral("sampleTagText"));
        ASSERT_TRUE(tag && text);
        EXPECT_EQ(text->property("text").toString(), QStringLiteral("Sample data"));
        EXPECT_EQ(tag->height(), DS::shared().size()->controlXS());
        // The words plus a padding of 8 on either side.
        EXPECT_EQ(tag->width(), text->width() + 2 * 8);
        // A radius of half the height turns both ends into half circles, which makes it a capsule.
        EXPECT_EQ(tag->property("radius").toDouble(), tag->height() / 2);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tag);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::StaticText);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Sample data"));

        const QImage shot = harness.grab(
            UiProbes::shotPath(QStringLiteral("sample-views"), QStringLiteral("sample-tag-%1").arg(mode(dark))));
        // Inside the capsule near its left end: the soft accent; beyond its rounded corner: the page.
        const int middle = 10 + int(tag->height() / 2);
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(10 + 5, middle), sampleToken(ds::ColorToken::accentSoft, dark), 6));
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(10, 10), sampleToken(ds::ColorToken::surface, dark), 6));
        // The words in the accent colour: some pixel of the text is close to it.
        const QRect words = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toRect();
        // One pixel is enough, and the tolerance is wide, because thin antialiased strokes blend
        // with the capsule behind them. Both loops stop at the first match.
        bool accentInk = false;
        for (int y = words.top(); y <= words.bottom() && !accentInk; ++y)
            for (int x = words.left(); x <= words.right() && !accentInk; ++x)
                accentInk = UiProbes::near(shot.pixelColor(x, y), sampleToken(ds::ColorToken::accent, dark), 30);
        EXPECT_TRUE(accentInk);
    }
}
