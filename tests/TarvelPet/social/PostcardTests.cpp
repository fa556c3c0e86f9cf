// The visit postcard: where the pets stand, which of the user's pets hosts, and the picture itself
// (its size, sky, ground, stamp and names; written as screenshots/social/postcard*.png beside the
// test executable).

#include "ScopedEnv.h"
#include "SocialRig.h"

#include "social/Postcard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

namespace {

// A package of a pet named `name` with tags in pets/<folder, else name>; its still is `still`
// (none written when null).
ObjectPackage postcardPet(const TempFolder& home, const QString& name, const QStringList& tags, const QImage& still,
                          const QString& folder = {})
{
    const QString root = home.file(QStringLiteral("pets/") + (folder.isEmpty() ? name : folder));
    QDir().mkpath(root);
    if (!still.isNull())
        writeTestFile(root + QStringLiteral("/still.png"), pngBytes(still));
    ObjectManifest manifest(ObjectID(QStringLiteral("me/") + name), TarvelKit::LocalizedText{{"en", name}},
                            TarvelKit::Look());
    manifest.look.still = QStringLiteral("still.png");
    manifest.size.height = 0.5;
    for (const QString& tag : tags)
        manifest.tags.push_back(tag);
    ObjectPackage package(root, manifest);
    package.save();
    return package;
}

QImage postcardStill(QSize size, QColor color)
{
    QImage still(size, QImage::Format_ARGB32);
    still.fill(color);
    return still;
}

bool postcardNear(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

void savePostcardShot(const QImage& image, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/social");
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

const QSizeF postcardStampBox(150, 140);

TEST(PostcardLayout, PetsStandInARowAboveTheGround)
{
    struct LayoutCase {
        const char* name;
        std::optional<QSizeF> host;
        std::optional<QSizeF> guest;
        std::optional<QRectF> hostFrame, guestFrame, hostPicture, guestPicture;
    };
    const LayoutCase cases[] = {
        // Two frames of 480 with 48 between them, centred: 96…576 and 624…1104; bottoms at 704.
        {"both", QSizeF(480, 496), QSizeF(960, 496), QRectF(96, 208, 480, 496), QRectF(624, 208, 480, 496),
         QRectF(96, 208, 480, 496), QRectF(624, 456, 480, 248)},
        // A tall small picture is enlarged to the frame's height and centred across it.
        {"tall", QSizeF(100, 200), QSizeF(30, 31), QRectF(96, 208, 480, 496), QRectF(624, 208, 480, 496),
         QRectF(212, 208, 248, 496), QRectF(624, 208, 480, 496)},
        {"guest alone", std::nullopt, QSizeF(960, 496), std::nullopt, QRectF(360, 208, 480, 496), std::nullopt,
         QRectF(360, 456, 480, 248)},
        {"host alone", QSizeF(240, 496), std::nullopt, QRectF(360, 208, 480, 496), std::nullopt,
         QRectF(480, 208, 240, 496), std::nullopt},
        {"nobody", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Postcard::Layout layout = Postcard::layout(c.host, c.guest, postcardStampBox);
        EXPECT_EQ(layout.hostFrame, c.hostFrame);
        EXPECT_EQ(layout.guestFrame, c.guestFrame);
        EXPECT_EQ(layout.host, c.hostPicture);
        EXPECT_EQ(layout.guest, c.guestPicture);
        // The stamp in the top-right corner and the names in the top-left one, 48 in.
        EXPECT_EQ(layout.stamp, QRectF(1200 - 48 - 150, 48, 150, 140));
        EXPECT_EQ(layout.namesOrigin, QPointF(48, 48));
    }
}

TEST(PostcardHost, TheFirstInstalledPetOnTheLedgeThatIsNotAVisitor)
{
    SocialRig rig;
    const QImage still = postcardStill(QSize(8, 8), Qt::darkGreen);
    auto install = [&](const QString& name, const QStringList& tags) {
        return rig.shelf->install(postcardPet(rig.home, name, tags, still).root()).manifest.id;
    };
    EXPECT_FALSE(Postcard::postcardHost(*rig.shelf)) << "nothing installed";

    const ObjectID guest = install(QStringLiteral("aa-guest"), {QStringLiteral("pet"), QStringLiteral("visitor")});
    const ObjectID resting = install(QStringLiteral("ab-resting"), {QStringLiteral("pet")});
    const ObjectID lamp = install(QStringLiteral("ac-lamp"), {QStringLiteral("ornament")});
    const ObjectID bea = install(QStringLiteral("bea"), {QStringLiteral("pet")});
    const ObjectID cid = install(QStringLiteral("cid"), {QStringLiteral("cat"), QStringLiteral("pet")});
    rig.shelf->place(guest);
    rig.shelf->place(lamp);
    EXPECT_FALSE(Postcard::postcardHost(*rig.shelf)) << "a visitor and an ornament never host";

    rig.shelf->place(cid);
    ASSERT_TRUE(Postcard::postcardHost(*rig.shelf));
    EXPECT_EQ(Postcard::postcardHost(*rig.shelf)->manifest.id, cid);

    rig.shelf->place(bea);
    rig.shelf->place(cid);
    ASSERT_TRUE(Postcard::postcardHost(*rig.shelf));
    EXPECT_EQ(Postcard::postcardHost(*rig.shelf)->manifest.id, bea) << "listed first among the installed";
    EXPECT_NE(Postcard::postcardHost(*rig.shelf)->manifest.id, resting);
}

struct PostcardDrawing {
    TempFolder home;
    QColor hostColor = QColor(0xE0, 0x40, 0x40);
    QColor guestColor = QColor(0x30, 0xA0, 0x50);
    ObjectPackage guest = postcardPet(home, QStringLiteral("Miso"), {QStringLiteral("pet")},
                                      postcardStill(QSize(1024, 768), guestColor));
    ObjectPackage host = postcardPet(home, QStringLiteral("Pip"), {QStringLiteral("pet")},
                                     postcardStill(QSize(1024, 768), hostColor));
    ObjectPackage stillless = postcardPet(home, QStringLiteral("Miso"), {QStringLiteral("pet")}, QImage(),
                                          QStringLiteral("stillless"));
    QDateTime date = QDateTime(QDate(2026, 9, 5), QTime(15, 0), Qt::UTC);
};

TEST(PostcardPicture, SkyGroundStampAndPets)
{
    PostcardDrawing d;
    const std::optional<QImage> card = Postcard::makePostcard(d.guest, d.host, d.date, {QStringLiteral("en")});
    ASSERT_TRUE(card);
    savePostcardShot(*card, QStringLiteral("postcard"));
    EXPECT_EQ(card->size(), QSize(1200, 800));
    EXPECT_EQ(card->devicePixelRatio(), 1.0);

    EXPECT_TRUE(postcardNear(card->pixelColor(2, 2), QColor(0x3D, 0x70, 0xCC))) << card->pixelColor(2, 2).name().toStdString();
    // The ground: white at 60 % over the sky's bottom.
    const QColor ground = card->pixelColor(2, 797);
    EXPECT_TRUE(postcardNear(ground, QColor(0xE9, 0xEF, 0xF7), 4)) << ground.name().toStdString();
    // Above the ground strip the sky shows unwashed.
    EXPECT_LT(card->pixelColor(2, 630).blue(), 0xEB);

    // Host on the left, guest on the right, scaled to fit their frames (480 × 360 at the bottom).
    EXPECT_EQ(card->pixelColor(336, 600), d.hostColor);
    EXPECT_EQ(card->pixelColor(864, 600), d.guestColor);
    EXPECT_NE(card->pixelColor(336, 330), d.hostColor) << "above the fitted picture";
    EXPECT_NE(card->pixelColor(600, 600), d.hostColor) << "the gap between the frames";
    EXPECT_NE(card->pixelColor(600, 600), d.guestColor) << "the gap between the frames";

    // The stamp's dashes and paw are in the accent colour, in the top-right corner only.
    int accent = 0;
    for (int y = 30; y < 260; ++y)
        for (int x = 900; x < 1200; ++x)
            accent += card->pixelColor(x, y) == QColor(0x5A, 0x66, 0xCF);
    EXPECT_GT(accent, 200);
    int accentLeft = 0;
    for (int y = 30; y < 260; ++y)
        for (int x = 0; x < 600; ++x)
            accentLeft += card->pixelColor(x, y) == QColor(0x5A, 0x66, 0xCF);
    EXPECT_EQ(accentLeft, 0);

    // The names in white on the sky, at the top left.
    int white = 0;
    for (int y = 48; y < 110; ++y)
        for (int x = 48; x < 500; ++x)
            white += card->pixelColor(x, y) == QColor(Qt::white);
    EXPECT_GT(white, 100);
}

// A guest whose still cannot be read leaves the row to the host, centred; the names line is the
// same as with both pictures. Without a host the line is shorter.
TEST(PostcardPicture, AMissingStillKeepsTheNames)
{
    PostcardDrawing d;
    const QStringList english{QStringLiteral("en")};
    const std::optional<QImage> both = Postcard::makePostcard(d.guest, d.host, d.date, english);
    const std::optional<QImage> hostOnly = Postcard::makePostcard(d.stillless, d.host, d.date, english);
    const std::optional<QImage> guestOnly = Postcard::makePostcard(d.guest, std::nullopt, d.date, english);
    ASSERT_TRUE(both && hostOnly && guestOnly);
    savePostcardShot(*hostOnly, QStringLiteral("postcard-guest-missing"));
    savePostcardShot(*guestOnly, QStringLiteral("postcard-no-host"));

    EXPECT_EQ(hostOnly->pixelColor(600, 600), d.hostColor) << "the host alone is centred";
    EXPECT_NE(hostOnly->pixelColor(864, 600), d.guestColor);
    EXPECT_EQ(guestOnly->pixelColor(600, 600), d.guestColor) << "the guest alone is centred";

    const QRect names(0, 0, 700, 130);
    EXPECT_EQ(hostOnly->copy(names), both->copy(names)) << "Miso & Pip either way";
    EXPECT_NE(guestOnly->copy(names), both->copy(names)) << "Miso alone";
}

// The host is the same pet on every postcard of the house, so its picture is kept between
// postcards; a still changed on disk (same name, same size) or removed shows on the next one.
TEST(PostcardPicture, TheHostsStillIsReadAgainOnceItChanges)
{
    PostcardDrawing d;
    const QStringList english{QStringLiteral("en")};
    const QString still = d.host.root() + QStringLiteral("/still.png");
    struct Step {
        const char* what;
        QColor written; // invalid: the still is removed
        QColor expected; // at the host's place
    };
    const Step steps[] = {
        {"first", QColor(), d.hostColor},
        {"the same again", QColor(), d.hostColor},
        {"repainted", QColor(0x20, 0x40, 0xE0), QColor(0x20, 0x40, 0xE0)},
        {"repainted once more", QColor(0xF0, 0xC0, 0x20), QColor(0xF0, 0xC0, 0x20)},
    };
    int round = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.written.isValid()) {
            writeTestFile(still, pngBytes(postcardStill(QSize(1024, 768), step.written)));
            // A later time than any before, as a quick rewrite may keep the old one.
            QFile file(still);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(++round),
                                         QFileDevice::FileModificationTime));
        }
        const std::optional<QImage> card = Postcard::makePostcard(d.guest, d.host, d.date, english);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->pixelColor(336, 600), step.expected) << card->pixelColor(336, 600).name().toStdString();
        EXPECT_EQ(card->pixelColor(864, 600), d.guestColor);
    }
    ASSERT_TRUE(QFile::remove(still));
    const std::optional<QImage> hostless = Postcard::makePostcard(d.guest, d.host, d.date, english);
    ASSERT_TRUE(hostless);
    EXPECT_EQ(hostless->pixelColor(600, 600), d.guestColor) << "the guest alone, centred";
}

} // namespace

// In an app drawing at device pixel ratio 2 the postcard is still 1200 × 800 pixels at ratio 1,
// with the same sky, ground and stamp. The check runs in a child started with the scale factor, as
// the ratio is fixed when the application starts.
TEST(PostcardPicture, TheSameAtDevicePixelRatioTwo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts afresh, under the scale factor
    const ScopedEnv scale("QT_SCALE_FACTOR", QByteArray("2"));
    EXPECT_EXIT(
        {
            if (qApp->devicePixelRatio() != 2.0) {
                std::fprintf(stderr, "the app draws at ratio %g\n", qApp->devicePixelRatio());
                std::_Exit(2);
            }
            PostcardDrawing d;
            const std::optional<QImage> card = Postcard::makePostcard(d.guest, d.host, d.date, {QStringLiteral("en")});
            if (!card || card->size() != QSize(1200, 800) || card->devicePixelRatio() != 1.0) {
                std::fprintf(stderr, "postcard %dx%d at %g\n", card ? card->width() : 0, card ? card->height() : 0,
                             card ? card->devicePixelRatio() : 0.0);
                std::_Exit(3);
            }
            const bool sky = postcardNear(card->pixelColor(2, 2), QColor(0x3D, 0x70, 0xCC));
            const bool ground = postcardNear(card->pixelColor(2, 797), QColor(0xE9, 0xEF, 0xF7), 4);
            const bool pets = card->pixelColor(336, 600) == d.hostColor && card->pixelColor(864, 600) == d.guestColor;
            int stamp = 0;
            for (int y = 30; y < 260; ++y)
                for (int x = 900; x < 1200; ++x)
                    stamp += card->pixelColor(x, y) == QColor(0x5A, 0x66, 0xCF);
            if (!sky || !ground || !pets || stamp <= 200) {
                std::fprintf(stderr, "sky %d ground %d pets %d stamp %d\n", sky, ground, pets, stamp);
                std::_Exit(4);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
