#include "HostilePictures.h"
#include "ObjectArchive.h"
#include "ObjectLibrary.h"
#include "PackageFixture.h"
#include "PictureShape.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// The first bytes of a PNG of `size`: all a header check reads.
QByteArray pngHeader(QSize size)
{
    QByteArray out = HostilePictures::signature();
    HugePicture::chunk(out, "IHDR", HostilePictures::header(size, 8, 6, false));
    return out;
}

} // namespace

// Installing refuses a still, or the frames of a clip, whose shape the ledge cannot show, by
// every route, with the sentence that names the rule; shapes the ledge shows go in.
TEST(PictureShape, PackagesWithAPictureTooThinToShowAreNotInstalled)
{
    TempFolder tmp;
    const ObjectLibrary library(tmp.file("lib"));
    const QString tooLong = QStringLiteral("one side is more than 32 times the other");
    const QString tooNarrow = QStringLiteral("a side would be under 4 pixels at the piece's size");
    struct Case {
        const char* name;
        QString still;                      // empty: look/still.png
        QByteArray picture;                 // the still's bytes
        double height = 1;                  // the piece's height
        std::optional<Clip> clip = {};      // a clip on a 4096 × 4096 sheet
        QString refusal = {};               // empty: it installs
    };
    const auto clip = [](std::vector<FrameRect> frames, std::optional<FrameSize> box = std::nullopt) {
        Clip c;
        c.sheet = QStringLiteral("look/sheet.png");
        c.fps = 8;
        c.span = Clip::Span::loop(QStringLiteral("stand"));
        if (box) {
            c.box = box;
            c.places = frames;
        }
        c.frames = std::move(frames);
        return c;
    };
    const std::vector<Case> cases = {
        {"a square still", {}, pngHeader({64, 64})},
        {"a bar 32 times as wide as tall", {}, pngHeader({3200, 100})},
        {"a bar past 32 : 1", {}, pngHeader({3300, 100}), 1, {},
         QStringLiteral("Its picture look/still.png is too thin to show: %1.").arg(tooLong)},
        {"a 16384 × 1 PNG three units tall", {}, pngHeader({16384, 1}), 3, {},
         QStringLiteral("Its picture look/still.png is too thin to show: %1.").arg(tooLong)},
        {"a 16384 × 1 GIF", QStringLiteral("look/still.gif"), HostilePictures::gif({16384, 1}, 1), 3, {},
         QStringLiteral("Its picture look/still.gif is too thin to show: %1.").arg(tooLong)},
        {"a 1 × 16384 PNG", {}, pngHeader({1, 16384}), 1, {},
         QStringLiteral("Its picture look/still.png is too thin to show: %1.").arg(tooLong)},
        {"1 : 32 two units tall (8 px wide)", {}, pngHeader({10, 320}), 2},
        {"1 : 32 one unit tall (under 4 px wide)", {}, pngHeader({10, 320}), 1, {},
         QStringLiteral("Its picture look/still.png is too thin to show: %1.").arg(tooNarrow)},
        {"1 : 3 at the smallest height", {}, pngHeader({30, 90}), 0.1},
        {"1 : 4 at the smallest height", {}, pngHeader({30, 120}), 0.1, {},
         QStringLiteral("Its picture look/still.png is too thin to show: %1.").arg(tooNarrow)},
        {"whole frames of a clip", {}, pngHeader({64, 64}), 1, clip({{0, 0, 64, 64}, {64, 0, 64, 64}})},
        {"a whole frame past 32 : 1", {}, pngHeader({64, 64}), 1, clip({{0, 0, 64, 64}, {0, 64, 4000, 100}}),
         QStringLiteral("Its picture look/sheet.png has a frame too thin to show: %1.").arg(tooLong)},
        // A trimmed frame with nothing drawn keeps a single pixel: its box is what must show.
        {"trimmed frames down to a pixel", {}, pngHeader({64, 64}), 1,
         clip({{0, 0, 60, 50}, {60, 0, 1, 1}, {61, 0, 400, 2}}, FrameSize(640, 640))},
        {"trimmed frames in a box past 32 : 1", {}, pngHeader({64, 64}), 1,
         clip({{0, 0, 60, 50}}, FrameSize(16384, 100)),
         QStringLiteral("Its picture look/sheet.png has frames too thin to show: %1.").arg(tooLong)},
        {"trimmed frames in a box under 4 px wide", {}, pngHeader({64, 64}), 0.5,
         clip({{0, 0, 10, 50}}, FrameSize(10, 320)),
         QStringLiteral("Its picture look/sheet.png has frames too thin to show: %1.").arg(tooNarrow)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool archive : {false, true}) {
            const QString folder = tmp.file(QStringLiteral("pkg%1").arg(++n));
            const ObjectID id(QStringLiteral("me/thin-%1").arg(n));
            ObjectManifest manifest = PackageFixture::pet(folder, id.rawValue).manifest;
            const QString still = c.still.isEmpty() ? QStringLiteral("look/still.png") : c.still;
            PackageFixture::writeFile(folder + u'/' + still, c.picture);
            manifest.look.still = still;
            manifest.size.height = c.height;
            if (c.clip) {
                PackageFixture::writeFile(folder + QStringLiteral("/look/sheet.png"), pngHeader({4096, 4096}));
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
