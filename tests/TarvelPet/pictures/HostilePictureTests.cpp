#include "HostilePictures.h"
#include "TempFolder.h"
#include "pictures/Raster.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <variant>

namespace {

// What a route gives: an image of exactly this size, or this refusal.
using Outcome = std::variant<QSize, RasterError::Kind>;

// Refused by their headers: never decoded, so the size costs nothing here.
const QSize big(12000, 10000);
// Over the budget (20 megapixels) and read row by row: small enough to keep the test quick.
const QSize over(5000, 4000);

// The largest size within the budget with the picture's proportions, as Raster reduces to it.
QSize withinBudget(QSize stored)
{
    const double scale = std::sqrt(double(Raster::budgetPixels) / (double(stored.width()) * stored.height()));
    return {int(stored.width() * scale), int(stored.height() * scale)};
}

std::string describe(const Outcome& outcome)
{
    if (const QSize* size = std::get_if<QSize>(&outcome))
        return std::to_string(size->width()) + " x " + std::to_string(size->height());
    return RasterError(std::get<RasterError::Kind>(outcome)).describe().toStdString();
}

template<typename Decode>
Outcome outcomeOf(Decode decode)
{
    try {
        const QImage image = decode();
        if (image.isNull())
            return RasterError::Kind::unreadable;
        return image.size();
    } catch (const RasterError& error) {
        return error.kind();
    }
}

QByteArray spoiled(QByteArray bytes, qsizetype at, char value)
{
    bytes[at] = value;
    return bytes;
}

} // namespace

// The hostile pictures, through each way a picture from outside is read: a file read small (drops,
// stickers, package stills), a file read whole (sheets, generation), bytes read small (avatars and
// thumbnails from the network). None is ever decoded whole above the budget: it is reduced while
// it is read, or refused before its pixels are decoded.
TEST(HostilePictures, NoRouteDecodesMoreThanTheBudget)
{
    using namespace HostilePictures;
    using K = RasterError::Kind;
    const QByteArray overPlain = png({.size = over, .depth = 1, .colour = 3});
    struct Case {
        const char* name;
        QByteArray bytes;
        Outcome small; // read at 1024 pixels at most, from a file and from bytes
        Outcome whole; // read whole from a file
    };
    const Case cases[] = {
        // The reduced reading holds one row of the stored picture: 12000 × 10000 comes out whole
        // as the largest picture within the budget.
        {"plain, 5000 x 4000", overPlain, QSize(1024, 819), withinBudget(over)},
        {"truncated", overPlain.left(overPlain.size() / 2), K::unreadable, K::unreadable},
        {"bad header CRC", spoiled(overPlain, 8 + 8 + 13, char(overPlain[8 + 8 + 13] ^ 0x55)), K::unreadable, K::unreadable},
        {"huge size, tiny data",
         [] {
             QByteArray out = signature();
             HugePicture::chunk(out, "IHDR", header(big, 1, 3, false));
             HugePicture::chunk(out, "PLTE", QByteArray(6, '\0'));
             HugePicture::chunk(out, "IDAT", qCompress(QByteArray(100, '\0'), 9).mid(4));
             HugePicture::chunk(out, "IEND", {});
             return out;
         }(),
         K::unreadable, K::unreadable},
        // 8.7 megapixels, but 70 MB as Qt decodes 16 bits: read row by row, at 8 bits.
        {"16-bit", png({.size = {3000, 2900}, .depth = 16, .colour = 0}), QSize(1024, 989), QSize(3000, 2900)},
        {"palette without PLTE", png({.size = over, .depth = 1, .colour = 3, .palette = false}), K::unreadable, K::unreadable},
        {"interlaced, 12000 x 10000", png({.size = big, .depth = 1, .colour = 3, .interlaced = true}), K::tooLarge, K::tooLarge},
        {"interlaced, small", png({.size = {300, 200}, .interlaced = true}), QSize(300, 200), QSize(300, 200)},
        {"zero size", png({.size = {0, 10}}), K::unreadable, K::unreadable},
        {"wrong chunk length", spoiled(overPlain, 8 + 3, char(14)), K::unreadable, K::unreadable},
        {"two headers", png({.size = big, .depth = 1, .colour = 3, .before = {{"IHDR", header(big, 1, 3, false)}}}),
         K::unreadable, K::unreadable},
        {"APNG, 5000 x 4000", png({.size = over, .depth = 1, .colour = 3, .before = {animationControl(2)}}),
         QSize(1024, 819), withinBudget(over)},
        {"GIF, 12000 x 10000", gif(big, 1), K::tooLarge, K::tooLarge},
        {"GIF, small", gif({64, 48}, 3), QSize(64, 48), QSize(64, 48)},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.write(QStringLiteral("p%1").arg(++n), c.bytes);
        const Outcome fromFile = outcomeOf([&] { return Raster::image(path, 1024); });
        EXPECT_EQ(fromFile, c.small) << describe(fromFile);
        const Outcome fromBytes = outcomeOf([&] { return Raster::thumbnail(c.bytes, 1024); });
        EXPECT_EQ(fromBytes, c.small) << describe(fromBytes);
        const Outcome whole = outcomeOf([&] { return Raster::image(path); });
        EXPECT_EQ(whole, c.whole) << describe(whole);
        if (const QSize* size = std::get_if<QSize>(&whole)) {
            EXPECT_LE(qint64(size->width()) * size->height(), Raster::budgetPixels);
        }
    }
}

// A picture refused for its size says so, in a sentence of its own.
TEST(HostilePictures, ARefusalForSizeSaysSo)
{
    try {
        Raster::thumbnail(HostilePictures::gif(big, 1), 256);
        ADD_FAILURE() << "decoded";
    } catch (const RasterError& error) {
        EXPECT_EQ(error.kind(), RasterError::Kind::tooLarge);
        EXPECT_EQ(error.describe(), QStringLiteral("That picture is too large to open."));
    }
}

// Sticker frames: an animation is read only when each of its images, composited at the picture's
// whole size, is within the budget.
TEST(HostilePictures, AnimationsOverTheBudgetAreNotOpened)
{
    TempFolder folder;
    struct Case {
        const char* name;
        QByteArray bytes;
        int images; // 0: not read
    };
    const Case cases[] = {
        {"GIF, 12000 x 10000", HostilePictures::gif(big, 3), 0},
        {"GIF at the budget", HostilePictures::gif({4096, 4096}, 2), 2},
        {"GIF one row over", HostilePictures::gif({4096, 4097}, 2), 0},
        {"small GIF", HostilePictures::gif({64, 48}, 3), 3},
        {"PNG", HostilePictures::png({.size = {64, 48}}), 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Raster::Frames> frames = Raster::frames(folder.write(QStringLiteral("a%1").arg(++n), c.bytes), 0, 0, 64);
        EXPECT_EQ(frames.has_value(), c.images > 0);
        if (!frames)
            continue;
        EXPECT_EQ(frames->count, c.images);
        ASSERT_EQ(int(frames->images.size()), c.images);
        EXPECT_LE(qint64(frames->images.front().width()) * frames->images.front().height(), Raster::budgetPixels);
    }
}
