#pragma once

// The shapes an install refuses as too thin to show, as one table for every way a package's pictures
// are measured: the framework's tests run it with the header readers alone, the app's with every
// picture measured by its decoder (Raster::checkPackagePicturesInDecoder). The pictures are real
// ones of a single colour, so that a decoder reads each as a header reader does.

#include "HostilePictures.h"
#include "ObjectArchive.h"
#include "ObjectLibrary.h"
#include "PackageFixture.h"
#include "TempFolder.h"

#include <QSize>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace ThinPictureCases {

// A PNG of `size`, one bit a pixel: it compresses to almost nothing at any size.
inline QByteArray png(QSize size) { return HostilePictures::png({.size = size, .depth = 1, .colour = 3}); }

// A JPEG of `size` whose frame header stands behind `comments` empty comment markers.
inline QByteArray paddedJpeg(QSize size, int comments)
{
    const QByteArray jpeg = HostilePictures::separateScansJpeg(size);
    QByteArray out = jpeg.left(2);
    for (int i = 0; i < comments; ++i)
        out += QByteArray("\xff\xfe\x00\x02", 4);
    return out + jpeg.mid(2);
}

// What a header reader sees of any HEIC: the first box of an ISO media file of the HEIC brand.
inline QByteArray heicStart() { return QByteArray("\x00\x00\x00\x18" "ftypheic\x00\x00\x00\x00mif1heic", 24); }

// Installs a package of each shape by folder and by archive, and expects it refused with the
// sentence that names the rule, or installed. `heic` is a 4096 × 64 HEIC (its first box is all a
// header reader needs); `measured`: the pictures are measured by the app's decoder, else the
// header readers measure alone and refuse what they cannot measure.
inline void expectInstallsAsTheyShow(TempFolder& tmp, const QByteArray& heic, bool measured)
{
    using namespace TarvelKit;
    const ObjectLibrary library(tmp.file("lib"));
    const QString tooLong = QStringLiteral("one side is more than 32 times the other");
    const QString tooNarrow = QStringLiteral("a side would be under 4 pixels at the piece's size");
    const auto thin = [&](const char* still, const QString& rule) {
        return QStringLiteral("Its picture %1 is too thin to show: %2.").arg(QLatin1String(still), rule);
    };
    // What only a decoder measures: without one it is refused as unread.
    const auto thinOrUnread = [&](const char* still, const QString& rule) {
        return measured ? thin(still, rule) : QStringLiteral("Its picture %1 could not be read.").arg(QLatin1String(still));
    };
    struct Case {
        const char* name;
        QString still;                      // empty: look/still.png
        QByteArray picture;                 // the still's bytes
        double height = 1;                  // the piece's height
        std::optional<Clip> clip = {};      // a clip on the sheet
        QString refusal = {};               // empty: it installs
        QByteArray sheet = {};              // empty: a 4096 × 4096 PNG
        QByteArray pose = {};               // the pose picture's bytes; empty: a square PNG
    };
    const auto pastSheet = [](int width, int height) {
        return QStringLiteral("Its clip walk has a frame reaching past its picture look/sheet.png, which is %1 × %2 pixels.")
            .arg(width)
            .arg(height);
    };
    const auto clip = [](std::vector<FrameRect> frames, std::optional<FrameSize> box = std::nullopt) {
        Clip c;
        c.sheet = QStringLiteral("look/sheet.png");
        c.fps = 8;
        c.span = Clip::Span::loop(QStringLiteral("stand"));
        if (box) {
            // Each trimmed frame stands at the top left corner of its box.
            c.box = box;
            c.places.emplace();
            for (const FrameRect& frame : frames)
                c.places->push_back(FrameRect(0, 0, frame.width, frame.height));
        }
        c.frames = std::move(frames);
        return c;
    };
    const std::vector<Case> cases = {
        {"a square still", {}, png({64, 64})},
        {"a bar 32 times as wide as tall", {}, png({3200, 100})},
        {"a bar past 32 : 1", {}, png({3300, 100}), 1, {}, thin("look/still.png", tooLong)},
        {"a 16384 × 1 PNG three units tall", {}, png({16384, 1}), 3, {}, thin("look/still.png", tooLong)},
        {"a 16384 × 1 GIF", QStringLiteral("look/still.gif"), HostilePictures::gif({16384, 1}, 1), 3, {},
         thin("look/still.gif", tooLong)},
        {"a 4096 × 64 HEIC", QStringLiteral("look/still.heic"), heic, 1, {}, thinOrUnread("look/still.heic", tooLong)},
        {"a 4096 × 64 HEIC named as no picture", QStringLiteral("look/still"), heic, 1, {},
         thinOrUnread("look/still", tooLong)},
        {"a 16384 × 1 JPEG behind 5,000 comment markers", QStringLiteral("look/still.jpg"),
         paddedJpeg({16384, 1}, 5000), 3, {}, thinOrUnread("look/still.jpg", tooLong)},
        {"a 1 × 16384 PNG", {}, png({1, 16384}), 1, {}, thin("look/still.png", tooLong)},
        {"1 : 32 two units tall (8 px wide)", {}, png({10, 320}), 2},
        {"1 : 32 one unit tall (under 4 px wide)", {}, png({10, 320}), 1, {}, thin("look/still.png", tooNarrow)},
        {"1 : 3 at the smallest height", {}, png({30, 90}), 0.1},
        {"1 : 4 at the smallest height", {}, png({30, 120}), 0.1, {}, thin("look/still.png", tooNarrow)},
        {"whole frames of a clip", {}, png({64, 64}), 1, clip({{0, 0, 64, 64}, {64, 0, 64, 64}})},
        {"a whole frame past 32 : 1", {}, png({64, 64}), 1, clip({{0, 0, 64, 64}, {0, 64, 4000, 100}}),
         QStringLiteral("Its picture look/sheet.png has a frame too thin to show: %1.").arg(tooLong)},
        // A frame is cut from its sheet at its own numbers: one reaching past the sheet is refused,
        // never judged as the part of it the sheet holds.
        {"a square frame reaching past its sheet", {}, png({64, 64}), 1, clip({{0, 0, 4096, 4096}}),
         pastSheet(4096, 100), png({4096, 100})},
        {"16384 × 16384 frames on a 256 × 64 sheet", {}, png({64, 64}), 1,
         clip({{0, 0, 16384, 16384}, {0, 0, 16384, 16384}}), pastSheet(256, 64), png({256, 64})},
        {"a frame one pixel past the sheet's right edge", {}, png({64, 64}), 1, clip({{0, 0, 64, 64}, {4033, 0, 64, 64}}),
         pastSheet(4096, 4096)},
        {"a frame one pixel past the sheet's bottom edge", {}, png({64, 64}), 1, clip({{0, 4033, 64, 64}}),
         pastSheet(4096, 4096)},
        {"a frame wholly outside its sheet", {}, png({64, 64}), 1, clip({{0, 0, 64, 64}, {5000, 0, 64, 64}}),
         pastSheet(4096, 4096)},
        {"a frame in the sheet's far corner", {}, png({64, 64}), 1, clip({{4032, 4032, 64, 64}})},
        {"a frame the size of its sheet", {}, png({64, 64}), 1, clip({{0, 0, 256, 64}}), {}, png({256, 64})},
        {"trimmed frames past their sheet", {}, png({64, 64}), 1, clip({{0, 0, 60, 50}, {4090, 0, 10, 10}}, FrameSize(640, 640)),
         pastSheet(4096, 4096)},
        // Pose pictures are drawn in the still's box, as whole frames are.
        {"a 16384 × 1 pose picture", {}, png({64, 64}), 3, {}, thin("look/poses/stand.png", tooLong), {}, png({16384, 1})},
        {"a 1 × 4096 pose picture", {}, png({64, 64}), 1, {}, thin("look/poses/stand.png", tooLong), {}, png({1, 4096})},
        {"a pose picture 32 times as wide as tall", {}, png({64, 64}), 1, {}, {}, {}, png({3200, 100})},
        // A trimmed frame with nothing drawn keeps a single pixel: its box is what must show.
        {"trimmed frames down to a pixel", {}, png({64, 64}), 1,
         clip({{0, 0, 60, 50}, {60, 0, 1, 1}, {61, 0, 400, 2}}, FrameSize(640, 640))},
        {"trimmed frames in a box past 32 : 1", {}, png({64, 64}), 1, clip({{0, 0, 1024, 50}}, FrameSize(16384, 100)),
         QStringLiteral("Its picture look/sheet.png has frames too thin to show: %1.").arg(tooLong)},
        {"trimmed frames in a box under 4 px wide", {}, png({64, 64}), 0.5, clip({{0, 0, 10, 50}}, FrameSize(10, 320)),
         QStringLiteral("Its picture look/sheet.png has frames too thin to show: %1.").arg(tooNarrow)},
    };
    const QByteArray square = png({64, 64});
    const QByteArray sheet = png({4096, 4096});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool archive : {false, true}) {
            const QString folder = tmp.file(QStringLiteral("pkg%1").arg(++n));
            const ObjectID id(QStringLiteral("me/thin-%1").arg(n));
            ObjectManifest manifest = PackageFixture::pet(folder, id.rawValue).manifest;
            PackageFixture::writeFile(folder + QStringLiteral("/look/still.png"), square);
            PackageFixture::writeFile(folder + QStringLiteral("/look/poses/stand.png"), c.pose.isEmpty() ? square : c.pose);
            const QString still = c.still.isEmpty() ? QStringLiteral("look/still.png") : c.still;
            PackageFixture::writeFile(folder + u'/' + still, c.picture);
            manifest.look.still = still;
            manifest.size.height = c.height;
            if (c.clip) {
                PackageFixture::writeFile(folder + QStringLiteral("/look/sheet.png"), c.sheet.isEmpty() ? sheet : c.sheet);
                manifest.look.clips = {{QStringLiteral("walk"), *c.clip}};
            }
            PackageFixture::resave(folder, manifest);
            QString source = folder;
            if (archive) {
                source = folder + QStringLiteral(".tarvel");
                ObjectArchive::pack(ObjectPackage::load(folder), source, false);
            }
            if (c.refusal.isEmpty()) {
                EXPECT_NO_THROW(library.install(source)) << (archive ? "archive" : "folder");
                EXPECT_TRUE(library.package(id));
                continue;
            }
            const PackageError error = PackageFixture::packageError([&] { library.install(source); });
            EXPECT_EQ(error.kind(), PackageError::Kind::pictureRefused);
            EXPECT_EQ(error.detail(), c.refusal) << (archive ? "archive" : "folder");
            EXPECT_FALSE(library.package(id));
        }
    }
}

} // namespace ThinPictureCases
