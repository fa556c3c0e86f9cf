// Why a picture brought into the Studio is refused, one sentence per cause: what each kind of file
// gives in the sticker maker and the sentence that says why.
#include "HostilePictures.h"
#include "StudioFixture.h"
#include "pictures/Cutout.h"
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

class NoSubject final : public Segmenter {
public:
    QImage foregroundMask(const QImage&) const override { return {}; }
};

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
        {"a PNG wider than any picture may be", "wide.png", palettePng(QSize(17000, 100), false), PictureRefusal::tooLong},
        {"a PNG of more pixels than any picture may have", "many.png", palettePng(QSize(12000, 11000), false),
         PictureRefusal::tooManyPixels},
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
        {"a WebM", "clip.webm", QByteArray("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01", 9) + QByteArray(40, '\0'),
         PictureRefusal::videoFormat},
        {"an AVI", "clip.avi", QByteArray("RIFF\0\0\0\0AVI LIST", 16) + QByteArray(40, '\0'), PictureRefusal::videoFormat},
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
    // ... and names the rule the picture's header breaks.
    EXPECT_EQ(pictureRefusal(folder.file(QStringLiteral("wide.png")), &tooLarge), PictureRefusal::tooLong);
    EXPECT_EQ(pictureRefusal(folder.file(QStringLiteral("many.png")), &tooLarge), PictureRefusal::tooManyPixels);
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
        {PictureRefusal::tooLong,
         QStringLiteral("That picture is too large to open. Pictures can be at most 16384 pixels on their longer side.")},
        {PictureRefusal::tooManyPixels,
         QStringLiteral("That picture is too large to open. Pictures can have at most 120 million pixels.")},
        {PictureRefusal::empty, QStringLiteral("That picture has nothing to show: every frame is empty.")},
        {PictureRefusal::videoFormat,
         QStringLiteral("That video isn't in a format TarvelPet reads. Choose an MP4 or MOV video in H.264 or HEVC.")},
    };
    for (const auto& [refusal, sentence] : sentences)
        EXPECT_EQ(pictureRefusalSentence(refusal), sentence);
}

// The sticker maker tells why it gives nothing when the reading can: a picture or an animation that
// shows nothing is refused as empty, never made into an invisible piece; a picture the decoder
// finds too large says which rule. A ball on a transparent ground whose background colour is the
// ball's own comes in with the ball in every frame.
TEST(PictureRefusal, ThePieceMakerRefusesWhatShowsNothingAndSaysWhy)
{
    using HostilePictures::GifFrame;
    const std::vector<QRgb> colours{qRgb(255, 255, 255), qRgb(20, 40, 220)};
    const auto ball = [](int i) {
        return [i](QPoint at) {
            const QPoint d = at - QPoint(8 + 4 * i, 16);
            return d.x() * d.x() + d.y() * d.y() <= 36 ? 1 : 0;
        };
    };
    std::vector<GifFrame> balls, nothing;
    for (int i = 0; i < 6; ++i) {
        balls.push_back({QRect(0, 0, 48, 32), 0, 2, 0, ball(i)});
        nothing.push_back({QRect(0, 0, 48, 32), 0, 2, 0, [](QPoint) { return 0; }});
    }
    QImage clear(40, 30, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QByteArray clearPng;
    {
        QBuffer buffer(&clearPng);
        buffer.open(QIODevice::WriteOnly);
        clear.save(&buffer, "PNG");
    }
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        std::optional<PictureRefusal> refusal; // none: a piece that shows something
    };
    const Case cases[] = {
        {"a ball on transparency, background colour the ball's", "ball.gif",
         HostilePictures::framesGif({48, 32}, colours, 1, balls), std::nullopt},
        {"an animation whose every frame is transparent", "nothing.gif",
         HostilePictures::framesGif({48, 32}, colours, 1, nothing), PictureRefusal::empty},
        {"a transparent still", "clear.png", clearPng, PictureRefusal::empty},
        {"a JPEG of 16000 × 7000, a scan per component", "scans.jpg", HostilePictures::separateScansJpeg({16000, 7000}),
         PictureRefusal::tooLarge},
    };
    TempFolder folder;
    const NoSubject noSubject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.file));
        TarvelKit::writeFileAtomically(path, c.bytes);
        std::optional<PictureRefusal> refusal;
        const std::optional<Stickers::Piece> piece = Stickers::read(path, {}, noSubject, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(piece.has_value(), !c.refusal);
        if (piece) {
            ASSERT_TRUE(piece->strip);
            EXPECT_EQ(piece->strip->frames.size(), balls.size());
            EXPECT_TRUE(piece->ink);
            EXPECT_TRUE(Raster::opaqueBounds(piece->still, 16)) << "the still shows nothing";
        }
    }
}
