/*
 * Tests how an avatar is derived from a name and a picture address, first as a plain function and
 * then as a drawn QML item. The view tests build a small scene with avatarQml, load it into a
 * fresh QmlHarness for each case and look its parts up by object name. The icon provider is
 * registered before the scene loads. The picture test also runs a local HTTP server and judges the
 * result by pixels of the grabbed window.
 */
#include "ui/AvatarInitial.h"
#include "ui/TarvelIconProvider.h"

#include "QmlHarness.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

struct InitialCase {
    const char* name;
    QString input;
    QString initial; // empty: the paw
};

TEST(AvatarInitial, isTheFirstGraphemeUpperCasedOrNothingForThePaw)
{
    // The combining accent makes a grapheme of two code points, and U+1D4B6 takes two UTF-16
    // units, so taking just the first QChar would fail both rows. U+1D4B6 has no upper-case form
    // and comes back unchanged.
    const InitialCase cases[] = {
        {.name = "plain", .input = "mia", .initial = "M"},
        {.name = "leading spaces and tabs", .input = "  \t lena  ", .initial = "L"},
        {.name = "digit", .input = "7 cats", .initial = "7"},
        {.name = "non-Latin letter", .input = "ørjan", .initial = "Ø"},
        {.name = "letter with a combining accent is one grapheme", .input = u"e\u0301mile"_qs, .initial = u"E\u0301"_qs},
        {.name = "letter outside the BMP", .input = u"\U0001D4B6bc"_qs, .initial = u"\U0001D4B6"_qs},
        {.name = "emoji", .input = u"\U0001F431 Tom"_qs, .initial = ""},
        {.name = "punctuation", .input = "@handle", .initial = ""},
        {.name = "empty", .input = "", .initial = ""},
        {.name = "only blanks", .input = " \t ", .initial = ""},
        {.name = "line break is not trimmed", .input = "\nanna", .initial = ""},
    };
    for (const InitialCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A null QString equals an empty one here, so either passes where no initial is expected.
        EXPECT_EQ(avatarInitial(c.input), c.initial);
    }
}

namespace {

QImage picture()
{
    // The red of 200 and green of 30 clear the limits (above 150, below 80) by which the picture
    // test recognises it.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

// The values go into the QML source unescaped and one after another, so a name must hold no quote,
// backslash or %2-style marker. With the 10 px offset, sizes up to 110 fit the 120 px scene.
QString avatarQml(const QString& name, double size, const QString& url)
{
    return QStringLiteral(R"(
import QtQuick
import TarvelPet
Item {
    width: 120; height: 120
    Avatar { objectName: "subject"; x: 10; y: 10; name: "%1"; size: %2; url: "%3" }
}
)").arg(name).arg(size).arg(url);
}

} // namespace

struct AvatarViewCase {
    const char* name;
    QString person;
    double size;
    int fontPixelSize; // 0: the paw shows
};

TEST(Avatar, showsTheInitialInTwoTextSizesOrThePaw)
{
    const AvatarViewCase cases[] = {
        {.name = "40 takes the larger text", .person = "mia", .size = 40, .fontPixelSize = 17},
        {.name = "39 takes the smaller text", .person = "mia", .size = 39, .fontPixelSize = 13},
        {.name = "larger avatars keep 17", .person = "mia", .size = 96, .fontPixelSize = 17},
        {.name = "no letter: the paw", .person = "", .size = 40, .fontPixelSize = 0},
    };
    for (const AvatarViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(avatarQml(c.person, c.size, {}).toUtf8())) << harness.errors().toStdString();
        QQuickItem* subject = harness.item("subject");
        ASSERT_TRUE(subject);
        EXPECT_EQ(subject->width(), c.size);
        QQuickItem* initial = harness.item("avatarInitial");
        QQuickItem* paw = harness.item("avatarPaw");
        ASSERT_TRUE(initial && paw);
        // Exactly one of the two items may show: the letter or the paw.
        EXPECT_EQ(initial->isVisible(), c.fontPixelSize != 0);
        EXPECT_EQ(paw->isVisible(), c.fontPixelSize == 0);
        if (c.fontPixelSize != 0) {
            EXPECT_EQ(initial->property("text").toString(), "M");
            EXPECT_EQ(initial->property("font").value<QFont>().pixelSize(), c.fontPixelSize);
        } else {
            // At size 40 the paw is 18 px wide; the tolerance absorbs floating-point rounding.
            EXPECT_NEAR(paw->width(), c.size * 0.45, 0.01);
            EXPECT_TRUE(QTest::qWaitFor([&] { return paw->property("status").toInt() == 1; }, 60000)); // Ready
        }
        harness.grab(QCoreApplication::applicationDirPath()
                     + QStringLiteral("/avatar-initial-%1-%2.png").arg(c.size).arg(c.fontPixelSize));
    }
}

TEST(Avatar, drawsTheRemotePictureInACircleAndFallsBackOnAFailedOne)
{
    QHttpServer server;
    // Port 0 lets the system pick a free port, and listen returns the one chosen.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // This is the sole route, so /nobody.png gets the server's 404.
    server.route("/me.png", [] { return QHttpServerResponse("image/png", pngBytes(picture())); });

    struct Case {
        const char* name;
        QString url;
        bool picture;
    };
    const Case cases[] = {
        {"picture", base + "/me.png", true},
        {"404", base + "/nobody.png", false},
        {"not an address", "::", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(avatarQml("mia", 100, c.url).toUtf8())) << harness.errors().toStdString();
        QObject* remote = harness.find("avatarPicture");
        ASSERT_TRUE(remote);
        // Success and failure both have to move the phase off 0. The wait also runs the event
        // loop, which the server in this thread needs to answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return remote->property("phase").toInt() != 0; }, 60000));
        EXPECT_EQ(harness.item("avatarPicture")->isVisible(), c.picture);
        EXPECT_EQ(harness.item("avatarPlaceholder")->isVisible(), !c.picture);

        const QImage shot = harness.grab(QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/avatar-%1.png").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        // Inside the circle: the picture's red, or the placeholder's soft accent.
        const QColor middle = shot.pixelColor(60, 40);
        // The circle is centred on (60, 60) with radius 50, so this point, 20 px above the centre,
        // lies inside it but clear of the 17 px initial.
        EXPECT_EQ(middle.red() > 150 && middle.green() < 80, c.picture) << middle.name().toStdString();
        // Outside the circle (the square's corner) the window shows through either way.
        const QColor corner = shot.pixelColor(12, 12);
        // (12, 12) is about 68 px from the centre, beyond the radius of 50; red here would mean
        // the picture was not clipped.
        EXPECT_FALSE(corner.red() > 150 && corner.green() < 80) << corner.name().toStdString();
    }
}
