// Why a picture brought into the Studio is refused, one sentence per cause: what each kind of file
// gives in the sticker maker and the sentence that says why.
#include "HostilePictures.h"
#include "StudioFixture.h"
#include "studio/PictureRefusal.h"

#include <Files.h>

#include <QBuffer>
#include <gtest/gtest.h>

using namespace studiotest;

namespace {

QByteArray palettePng(QSize size, bool interlaced)
{
    HostilePictures::Png spec;
    spec.size = size;
    spec.depth = 1;
    spec.colour = 3;
    spec.interlaced = interlaced;
    return HostilePictures::png(spec);
}

QByteArray smallPng()
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(PictureRefusal, EachKindOfFileIsRefusedForItsOwnCause)
{
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes; // none: no file is written
        PictureRefusal refusal;
    };
    const QByteArray png = smallPng();
    const Case cases[] = {
        {"a progressive JPEG of 9000 × 9000", "big.jpg", progressiveJpeg(QSize(9000, 9000)), PictureRefusal::tooLarge},
        {"a PNG wider than any picture may be", "wide.png", palettePng(QSize(17000, 100), false), PictureRefusal::tooLarge},
        {"an interlaced PNG over the budget", "woven.png", palettePng(QSize(5000, 4000), true), PictureRefusal::tooLarge},
        {"an SVG", "drawing.svg",
         "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
         "<circle cx=\"32\" cy=\"32\" r=\"20\" fill=\"red\"/></svg>",
         PictureRefusal::notAPicture},
        {"an SVG named as a PNG", "drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"/>",
         PictureRefusal::notAPicture},
        {"a BMP named as a PNG", "still.png", QByteArray("BM") + QByteArray(60, '\0'), PictureRefusal::notAPicture},
        {"a TIFF", "scan.tiff", QByteArray("II*\0", 4) + QByteArray(60, '\0'), PictureRefusal::notAPicture},
        {"text named as a JPEG", "fake.jpg", "hello", PictureRefusal::unreadable},
        {"a PNG cut short", "cut.png", png.left(png.size() / 2), PictureRefusal::unreadable},
        {"a file that is gone", "gone.png", QByteArray(), PictureRefusal::unreadable},
        {"text named as a movie", "clip.mp4", "hello", PictureRefusal::unreadableVideo},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.file));
        QFile::remove(path);
        if (!c.bytes.isEmpty())
            TarvelKit::writeFileAtomically(path, c.bytes);
        EXPECT_FALSE(Stickers::read(path)) << "the sticker maker gives nothing";
        EXPECT_EQ(pictureRefusal(path), c.refusal);
    }
    // What a reading threw counts first.
    const QString fine = folder.file(QStringLiteral("fine.png"));
    TarvelKit::writeFileAtomically(fine, png);
    const RasterError tooLarge(RasterError::Kind::tooLarge);
    EXPECT_EQ(pictureRefusal(fine, &tooLarge), PictureRefusal::tooLarge);
    EXPECT_TRUE(isKnownPictureFormat(fine));
    EXPECT_FALSE(isKnownPictureFormat(folder.file(QStringLiteral("drawing.png"))));
}

TEST(PictureRefusal, EachCauseHasItsPlainSentence)
{
    const std::pair<PictureRefusal, QString> sentences[] = {
        {PictureRefusal::tooLarge,
         QStringLiteral("That picture is too large to open. Pictures can be at most 4096 × 4096 pixels.")},
        {PictureRefusal::notAPicture,
         QStringLiteral("That file isn't a picture TarvelPet reads. Choose a PNG, JPEG, HEIC, GIF or WebP picture.")},
        {PictureRefusal::unreadable, QStringLiteral("That picture could not be read.")},
        {PictureRefusal::unreadableVideo, QStringLiteral("That video could not be read.")},
    };
    for (const auto& [refusal, sentence] : sentences)
        EXPECT_EQ(pictureRefusalSentence(refusal), sentence);
}
