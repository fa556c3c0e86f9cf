// Why a picture brought into the Studio is refused, one sentence per cause: what each kind of file
// gives in the sticker maker and the sentence that says why.
#include "HostilePictures.h"
#include "StudioFixture.h"
#include "pictures/Cutout.h"
#include "TestVideo.h"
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
        {"a progressive JPEG of 9000 × 9000", "big.jpg", progressiveJpeg(QSize(9000, 9000)), PictureRefusal::tooLargeInPasses},
        {"a PNG wider than any picture may be", "wide.png", palettePng(QSize(17000, 100), false), PictureRefusal::tooLong},
        {"a PNG of more pixels than any picture may have", "many.png", palettePng(QSize(12000, 11000), false),
         PictureRefusal::tooManyPixels},
        {"an interlaced PNG over the budget", "woven.png", palettePng(QSize(5000, 4000), true),
         PictureRefusal::tooLargeInterlaced},
        {"a GIF over the budget", "wide.gif", HostilePictures::gif(QSize(5000, 4000), 1), PictureRefusal::tooLargeFormat},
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
        std::optional<PictureRefusal> told;
        EXPECT_FALSE(Stickers::read(path, {}, Cutout::defaultSegmenter(), &told)) << "the sticker maker gives nothing";
        EXPECT_EQ(told, c.refusal) << "the sticker maker says why";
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
    EXPECT_TRUE(Raster::describe(Raster::PictureFile::open(fine)).isKnownPicture());
    EXPECT_FALSE(Raster::describe(Raster::PictureFile::open(folder.file(QStringLiteral("drawing.png")))).isKnownPicture());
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
        {PictureRefusal::tooLargeInPasses,
         QStringLiteral("That picture is too large to open. A JPEG saved in passes (progressive) can be at most 4096 × 4096 "
                        "pixels; a standard JPEG or a PNG can be larger.")},
        {PictureRefusal::tooLargeInterlaced,
         QStringLiteral("That picture is too large to open. An interlaced PNG can be at most 4096 × 4096 pixels; a PNG "
                        "that is not interlaced can be larger.")},
        {PictureRefusal::tooLargeFormat,
         QStringLiteral("That picture is too large to open. GIF, WebP, HEIC and animated pictures can be at most 4096 × "
                        "4096 pixels; a PNG or a standard JPEG can be larger.")},
        {PictureRefusal::videoTooLarge,
         QStringLiteral("That video is too large to open. Videos can be at most 4096 × 4096 pixels.")},
        {PictureRefusal::empty, QStringLiteral("That picture has nothing to show: every frame is empty.")},
        {PictureRefusal::tooThin,
         QStringLiteral("That picture has nothing to show: at a sticker's size it is less than 3 pixels wide or high.")},
        {PictureRefusal::videoFormat,
         QStringLiteral("That video isn't in a format TarvelPet reads. Choose an MP4 or MOV video in H.264 or HEVC.")},
    };
    for (const auto& [refusal, sentence] : sentences)
        EXPECT_EQ(pictureRefusalSentence(refusal), sentence);
}

// The sticker maker tells why it gives nothing when the reading can: a picture or an animation that
// shows nothing is refused as empty, never made into an invisible piece, and so is one whose cells
// would be too thin to show anything (a video of 16 × 4096: cells a pixel wide); a picture the
// decoder finds too large says which rule, and a video whose header tells a size past what a
// sticker reads is refused on it, before any frame is decoded. A ball on a transparent ground whose
// background colour is the ball's own comes in with the ball in every frame, and an animation whose
// first frame is empty stands still on its first frame that shows the ball.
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
    std::vector<GifFrame> balls, nothing, lateBalls, needles;
    for (int i = 0; i < 6; ++i) {
        balls.push_back({QRect(0, 0, 48, 32), 0, 2, 0, ball(i)});
        nothing.push_back({QRect(0, 0, 48, 32), 0, 2, 0, [](QPoint) { return 0; }});
        lateBalls.push_back({QRect(0, 0, 48, 32), 0, 2, 0, i < 2 ? std::function<int(QPoint)>([](QPoint) { return 0; }) : ball(i)});
        // A needle a pixel wide and some 1,800 high on a transparent ground: cells a pixel wide.
        needles.push_back({QRect(0, 0, 8, 2000), 0, 2, 0,
                           [i](QPoint at) { return at.x() == 3 && at.y() >= 50 && at.y() < 1800 + 10 * i ? 1 : 0; }});
    }
    TempFolder videos;
    // 16 × 4096, a red bar down a white ground: every cell a pixel or two wide.
    const QString tall = videos.file(QStringLiteral("tall.mp4"));
    {
        TestVideo video;
        video.size = QSize(16, 4096);
        video.frameCount = 12;
        video.fpsNumerator = 12;
        video.frame = [](int i) {
            QImage image(16, 4096, QImage::Format_RGB888);
            image.fill(Qt::white);
            for (int y = 400 + 50 * i; y < 3000; ++y)
                for (int x = 6; x < 10; ++x)
                    image.setPixelColor(x, y, QColor(200, 40, 40));
            return image;
        };
        video.write(tall);
    }
    // A movie whose header says 8K (its frames are small): refused on the header.
    const QString eightK = videos.file(QStringLiteral("eight-k.mp4"));
    writeMovieClaimingSize(eightK, QSize(8192, 4320));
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
         PictureRefusal::tooLargeInPasses},
        {"an animation whose first two frames are empty", "late.gif",
         HostilePictures::framesGif({48, 32}, colours, 1, lateBalls), std::nullopt},
        {"an animation of a needle a pixel wide", "needles.gif", HostilePictures::framesGif({8, 2000}, colours, 1, needles),
         PictureRefusal::tooThin},
        {"a video of 16 × 4096", "tall.mp4", {}, PictureRefusal::tooThin},
        {"a video whose header says 8192 × 4320", "eight-k.mp4", {}, PictureRefusal::videoTooLarge},
    };
    TempFolder folder;
    const NoSubject noSubject;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = videos.file(QString::fromLatin1(c.file));
        if (!c.bytes.isEmpty()) {
            path = folder.file(QString::fromLatin1(c.file));
            TarvelKit::writeFileAtomically(path, c.bytes);
        }
        std::optional<PictureRefusal> refusal;
        const std::optional<Stickers::Piece> piece = Stickers::read(path, {}, noSubject, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(piece.has_value(), !c.refusal);
        if (piece) {
            ASSERT_TRUE(piece->strip);
            EXPECT_EQ(piece->strip->frames.size(), balls.size());
            EXPECT_TRUE(piece->ink);
            const std::optional<QRect> still = Raster::opaqueBounds(piece->still, 16);
            ASSERT_TRUE(still) << "the still shows nothing";
            // The still is a cell as the sheet holds it: the first that shows the ball.
            const QImage sheet = QImage::fromData(piece->strip->sheet, "PNG");
            const TarvelKit::FrameRect& first = piece->strip->frames.front();
            EXPECT_EQ(piece->still.size(), QSize(int(first.width), int(first.height)));
            for (const TarvelKit::FrameRect& cell : piece->strip->frames) {
                const QImage shown = sheet.copy(int(cell.x), int(cell.y), int(cell.width), int(cell.height));
                if (!Raster::opaqueBounds(shown, 16))
                    continue;
                EXPECT_EQ(Raster::opaqueBounds(shown, 16), still);
                break;
            }
        }
    }
}
