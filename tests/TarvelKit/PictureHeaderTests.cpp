#include "Error.h"
#include "HostilePictures.h"
#include "ObjectArchive.h"
#include "ObjectLibrary.h"
#include "PackageFixture.h"
#include "PictureHeader.h"
#include "TempFolder.h"

#include <QBuffer>
#include <QDir>
#include <gtest/gtest.h>

using namespace TarvelKit;
using Format = PictureHeader::Format;

namespace {

QByteArray be16(int value) { return QByteArray(1, char(value >> 8)) + char(value & 0xff); }

// A JPEG's markers up to its frame header: an APP1 segment of `padding` bytes (EXIF data sits
// there, up to 64 KiB), then a start of frame of the given kind.
QByteArray jpeg(int width, int height, quint8 frameMarker, int padding = 16)
{
    QByteArray out("\xff\xd8", 2);
    out += QByteArray("\xff\xe1", 2) + be16(padding + 2) + QByteArray(padding, 'x');
    out += QByteArray("\xff\xdb", 2) + be16(2 + 65) + QByteArray(65, '\1');
    out += QByteArray(1, char(0xff)) + char(frameMarker) + be16(2 + 15) + char(8) + be16(height) + be16(width)
           + char(3) + QByteArray(9, '\x11');
    out += QByteArray("\xff\xda", 2);
    return out;
}

QByteArray webp(const QByteArray& fourcc, const QByteArray& data)
{
    QByteArray body = "WEBP" + fourcc;
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(data.size()), size.data());
    body += size + data;
    QByteArray riff(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), riff.data());
    return "RIFF" + riff + body;
}

QByteArray little(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

} // namespace

// Each format's size comes from its own header, with what tells how it may be decoded; a header
// that lies, is cut short or names no size is no picture.
TEST(PictureHeader, ReadsEachFormatsSizeAndHowItIsStored)
{
    using namespace HostilePictures;
    struct Expected {
        Format format;
        qint64 width, height;
        bool interlaced = false, animated = false, deep = false;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<Expected> expected;
    };
    const QByteArray plain = png({.size = {300, 200}});
    QByteArray twoHeaders = png({.size = {300, 200}, .before = {{"IHDR", header({300, 200}, 8, 6, false)}}});
    QByteArray longChunk = plain;
    longChunk[8 + 0] = char(0x80); // IHDR's length beyond 2^31 − 1
    const Case cases[] = {
        {"plain PNG", plain, Expected{Format::png, 300, 200}},
        {"interlaced PNG", png({.size = {300, 200}, .interlaced = true}), Expected{Format::png, 300, 200, true}},
        {"16-bit PNG", png({.size = {30, 20}, .depth = 16, .colour = 0}), Expected{Format::png, 30, 20, false, false, true}},
        {"APNG", png({.size = {30, 20}, .before = {animationControl(2)}}), Expected{Format::png, 30, 20, false, true}},
        {"the largest PNG side", png({.size = {1, 1}}).replace(16, 4, QByteArray("\x7f\xff\xff\xff", 4)),
         Expected{Format::png, 0x7fffffff, 1}},
        {"PNG side beyond 2^31 − 1", png({.size = {1, 1}}).replace(16, 4, QByteArray("\x80\x00\x00\x00", 4)), std::nullopt},
        {"PNG of no width", png({.size = {0, 10}}), std::nullopt},
        {"two PNG headers", twoHeaders, std::nullopt},
        {"PNG header of the wrong length", longChunk, std::nullopt},
        {"PNG cut inside its header", plain.left(20), std::nullopt},
        {"sequential JPEG", jpeg(4000, 3000, 0xc0), Expected{Format::jpeg, 4000, 3000}},
        {"progressive JPEG", jpeg(4000, 3000, 0xc2), Expected{Format::jpeg, 4000, 3000, true}},
        {"JPEG behind 60 KiB of EXIF", jpeg(12000, 10000, 0xc1, 60000), Expected{Format::jpeg, 12000, 10000}},
        {"JPEG whose height comes later", jpeg(640, 0, 0xc0), std::nullopt},
        {"JPEG with no frame before its scan", QByteArray("\xff\xd8\xff\xda\x00\x02", 6), std::nullopt},
        {"GIF", gif({640, 480}, 1), Expected{Format::gif, 640, 480}},
        {"animated, interlaced GIF", gif({12000, 10000}, 3, true), Expected{Format::gif, 12000, 10000, true, true}},
        {"lossy WebP", webp("VP8 ", QByteArray("\x00\x00\x00\x9d\x01\x2a", 6) + little(640, 2) + little(480, 2)),
         Expected{Format::webp, 640, 480}},
        {"lossless WebP", webp("VP8L", QByteArray(1, '\x2f') + little((639) | (479u << 14), 4)), Expected{Format::webp, 640, 480}},
        {"animated WebP", webp("VP8X", QByteArray(1, '\x02') + QByteArray(3, '\0') + little(11999, 3) + little(9999, 3)),
         Expected{Format::webp, 12000, 10000, false, true}},
        {"text", QByteArray("not a picture at all"), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PictureHeader> header = PictureHeader::read(c.bytes);
        ASSERT_EQ(header.has_value(), c.expected.has_value());
        if (!header)
            continue;
        EXPECT_EQ(header->format, c.expected->format);
        EXPECT_EQ(header->width, c.expected->width);
        EXPECT_EQ(header->height, c.expected->height);
        EXPECT_EQ(header->interlaced, c.expected->interlaced);
        EXPECT_EQ(header->animated, c.expected->animated);
        EXPECT_EQ(header->deep, c.expected->deep);
    }
}

// The image of a GIF that reaches past its logical screen widens the picture: a decoder makes
// room for it.
TEST(PictureHeader, AGIFImagePastItsScreenWidensIt)
{
    QByteArray bytes = HostilePictures::gif({10, 10}, 1);
    // The image descriptor follows the screen (13 bytes with the colour table's 6) and the
    // graphic control extension (8): its width and height are 5 and 7 bytes into it.
    const int descriptor = 13 + 6 + 8;
    ASSERT_EQ(bytes[descriptor], char(0x2c));
    bytes.replace(descriptor + 5, 4, little(5000, 2) + little(4000, 2));
    const auto header = PictureHeader::read(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 5000);
    EXPECT_EQ(header->height, 4000);
}

// A header is read from the start of its file, whatever follows: a GIF of twenty million one-byte
// sub-blocks after its first image gives its screen after a few thousand small reads, from a device
// and from a file, where a walk to the trailer read all 40 MB.
TEST(PictureHeader, AGIFOfOneByteSubBlocksIsReadOnlyAtItsStart)
{
    // Counts what the reader takes from the device.
    struct CountingBuffer : QBuffer {
        qint64 bytes = 0;
        qint64 reads = 0;
        qint64 readData(char* data, qint64 length) override
        {
            const qint64 got = QBuffer::readData(data, length);
            ++reads;
            bytes += std::max<qint64>(got, 0);
            return got;
        }
    };
    const QByteArray walk = HostilePictures::subBlockGif({640, 480}, 40'000'000);
    ASSERT_GT(walk.size(), 39'000'000);
    CountingBuffer device;
    device.setData(walk);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const auto header = PictureHeader::read(device);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, Format::gif);
    EXPECT_EQ(header->width, 640);
    EXPECT_EQ(header->height, 480);
    EXPECT_LT(device.bytes, 1 << 20);
    EXPECT_LT(device.reads, 10'000);

    TempFolder folder;
    const auto fromFile = PictureHeader::readFile(folder.write(QStringLiteral("walk.gif"), walk));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(QSize(int(fromFile->width), int(fromFile->height)), QSize(640, 480));
}

// A package is installed only when every picture it holds is within the package budget, by every
// route (a folder, an archive), and a refused one leaves the library as it was.
TEST(PictureHeader, PackagesWithAPictureOverTheBudgetAreNotInstalled)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    struct Case {
        const char* name;
        const char* file;
        QSize size;
        bool installs;
    };
    const Case cases[] = {
        {"still at the budget", "look/still.png", {4096, 4096}, true},
        {"still one row over", "look/still.png", {4096, 4097}, false},
        {"120-megapixel pose", "look/poses/stand.png", {12000, 10000}, false},
        {"picture no manifest names", "extra/deep/sheet.png", {8000, 8000}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool archive : {false, true}) {
            const QString folder = tmp.file(QStringLiteral("pkg%1").arg(++n));
            PackageFixture::pet(folder, QStringLiteral("me/cat-%1").arg(n));
            // Only the header is written: nothing needs the pixels to refuse it.
            PackageFixture::writeFile(folder + u'/' + QLatin1String(c.file),
                                      HostilePictures::signature()
                                          + [&] {
                                                QByteArray out;
                                                HugePicture::chunk(out, "IHDR", HostilePictures::header(c.size, 1, 3, false));
                                                return out;
                                            }());
            QString source = folder;
            if (archive) {
                source = folder + QStringLiteral(".tarvel");
                ObjectArchive::pack(ObjectPackage::load(folder), source, false);
            }
            if (c.installs) {
                EXPECT_NO_THROW(library.install(source));
                continue;
            }
            const PackageError error = PackageFixture::packageError([&] { library.install(source); });
            EXPECT_EQ(error.kind(), PackageError::Kind::pictureRefused);
            EXPECT_EQ(error.detail(), QStringLiteral("Its picture %1 is too large to show.").arg(QLatin1String(c.file)));
            EXPECT_FALSE(library.package(ObjectID(QStringLiteral("me/cat-%1").arg(n))));
        }
    }
}
