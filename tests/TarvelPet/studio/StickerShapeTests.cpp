// The sticker maker holds what it makes to the ledge's shape rule, the rule an install holds a
// package to: a picture that would be a line on the ledge is refused where it was chosen, with a
// sentence about that picture, before anything is staged; what it does make installs.
#include "HostilePictures.h"
#include "StudioFixture.h"
#include "pictures/Cutout.h"
#include "studio/PictureRefusal.h"

#include <ObjectPackage.h>

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace studiotest;

namespace {

class ShapeNoSubject final : public Segmenter {
public:
    QImage foregroundMask(const QImage&) const override { return {}; }
};

// A bar of ink on a transparent ground.
QString writeBar(const QString& path, QSize size, QRect ink)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            image.setPixelColor(x, y, QColor(40, 90, 200));
    if (!image.save(path))
        throw std::runtime_error("could not write the picture");
    return path;
}

// An animated bar of 5000 × 100 on a transparent ground, growing a little from frame to frame.
QByteArray barGif()
{
    std::vector<HostilePictures::GifFrame> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back({QRect(0, 0, 5000, 100), 0, 2, 0, [i](QPoint at) {
                              return at.y() >= 20 && at.y() < 80 && at.x() >= 60 - 10 * i && at.x() < 4940 ? 1 : 0;
                          }});
    return HostilePictures::framesGif({5000, 100}, {qRgb(255, 255, 255), qRgb(40, 90, 200)}, 0, frames);
}

QString thinSentence(const QString& file, const char* rule)
{
    return QStringLiteral("“\u2068%1\u2069” is too thin to show on the ledge: %2").arg(file, QString::fromUtf8(rule));
}

const char* const tooNarrowRule = "one side is more than 32 times the other.";
const char* const tooSmallRule = "a side would be under 4 pixels at the piece's size.";

} // namespace

// What the maker reads from each file: refused with the sentence about the chosen picture, or a
// piece that installs (the library holds it to the same rule).
TEST(StickerShape, TheMakerRefusesWhatTheLedgeWouldShowAsALine)
{
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const QString&)> write;
        std::optional<PictureRefusal> refusal;
        const char* rule = nullptr;
    };
    const Case cases[] = {
        {"a banner of 4000 × 100 (40 : 1)", "banner.png", [](const QString& path) { writePicture(path, false, {4000, 100}); },
         PictureRefusal::tooNarrow, tooNarrowRule},
        {"a bar of 5000 × 100 that moves", "bar.gif",
         [](const QString& path) { TarvelKit::writeFileAtomically(path, barGif()); }, PictureRefusal::tooNarrow, tooNarrowRule},
        {"a photo of 300 × 8000, a few pixels wide at the piece's height", "tall.png",
         [](const QString& path) { writePicture(path, false, {300, 8000}); }, PictureRefusal::tooSmallOnLedge, tooSmallRule},
        {"a banner of 3000 × 100 (30 : 1)", "long.png", [](const QString& path) { writePicture(path, false, {3000, 100}); },
         std::nullopt},
        {"a cut-out", "block.png", [](const QString& path) { writePicture(path, true, {400, 300}); }, std::nullopt},
    };
    StudioRig rig;
    const ShapeNoSubject noSubject;
    const QString temporary = rig.folder.file(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = rig.folder.file(QString::fromLatin1(c.file));
        c.write(path);
        std::optional<PictureRefusal> refusal;
        const std::optional<Stickers::Piece> piece = Stickers::read(path, {}, noSubject, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal) {
            EXPECT_FALSE(piece);
            EXPECT_EQ(pictureRefusalSentence(*refusal, QString::fromLatin1(c.file)),
                      thinSentence(QString::fromLatin1(c.file), c.rule));
            continue;
        }
        ASSERT_TRUE(piece);
        const TarvelKit::StagedPackage staged = Stickers::stagePackage(
            *piece, QStringLiteral("Made"), TarvelKit::PieceKind::ornament, true, rig.shelf->installed(), temporary);
        EXPECT_EQ(staged.package().manifest.look.still, QStringLiteral("look/still.png"));
    }
}

// A piece made some other way is refused by staging alike, before anything is written: the
// sentence names the piece, not a file inside a package the person never saw.
TEST(StickerShape, StagingRefusesALineBeforeWritingIt)
{
    StudioRig rig;
    Stickers::Piece piece;
    piece.still = QImage(512, 12, QImage::Format_RGBA8888_Premultiplied);
    piece.still.fill(QColor(40, 90, 200));
    const QString temporary = rig.folder.file(QStringLiteral("tmp"));
    QDir().mkpath(temporary);
    try {
        Stickers::stagePackage(piece, QStringLiteral("Bar"), TarvelKit::PieceKind::ornament, true, rig.shelf->installed(),
                               temporary);
        ADD_FAILURE() << "a piece of 512 × 12 was staged";
    } catch (const TarvelKit::PackageError& error) {
        EXPECT_EQ(error.kind(), TarvelKit::PackageError::Kind::pictureRefused);
        EXPECT_EQ(error.describe(), thinSentence(QStringLiteral("Bar"), tooNarrowRule));
    }
    EXPECT_TRUE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "something was written";
    EXPECT_TRUE(rig.shelf->userTemplates().empty());
}

// A thin cut-out dropped on the Studio is refused with the sentence about it: nothing is staged,
// installed or placed, and the Studio stays where it was.
TEST(StickerShape, ADroppedThinCutOutIsRefusedBeforeAnythingIsStaged)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const QString path = writeBar(rig.folder.file(QStringLiteral("banner.png")), {4000, 100}, QRect(20, 20, 3960, 60));
    std::vector<Note> notes;
    studio.acceptFile(path, [&notes](const Note& note) { notes.push_back(note); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !studio.takingIn(); }, 60000));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().text, thinSentence(QStringLiteral("banner.png"), tooNarrowRule));
    EXPECT_TRUE(notes.front().isProblem);
    EXPECT_EQ(studio.route(), StudioRoute::home());
    EXPECT_TRUE(rig.shelf->userTemplates().empty());
    EXPECT_TRUE(QDir(rig.folder.file(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "something was written";
}
