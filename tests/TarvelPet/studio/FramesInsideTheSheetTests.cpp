// A clip's frames lie inside their sheet, as the decoder measures it, or the package is refused at
// install, by every way a package comes in: staged from a folder, an archive, a drop on the Studio
// (a folder or an archive), a Market download and the sticker maker, each saying which clip.
#include "../market/MarketRig.h"
#include "HostilePictures.h"
#include "StudioFixture.h"
#include "base/ErrorText.h"
#include "pictures/Raster.h"
#include "studio/Stickers.h"

#include <ObjectArchive.h>
#include <QDir>
#include <PictureHeader.h>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace studiotest;
using TarvelKit::Clip;
using TarvelKit::FrameRect;
using TarvelKit::ObjectID;
using TarvelKit::PackageError;

namespace {

// Only the size varies between callers, so the sheet's true measure is what the frames are held
// against; depth 8 with colour type 6 is PNG's 8-bit RGBA.
QByteArray png(QSize size)
{
    return HostilePictures::png({.size = size, .depth = 8, .colour = 6});
}

// A copy of a cat whose four walking frames are 16384 × 16384 on its 256 × 64 sheet, or, `sound`,
// 64 × 64 side by side on it.
QString writeCat(const QString& folder, const QString& id, bool sound)
{
    // The look starts empty and is filled in below; picture paths in the manifest are relative to
    // the package folder, which is why the files are written under the same names.
    TarvelKit::ObjectManifest manifest(ObjectID(id), TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Cat")}},
                                       TarvelKit::Look());
    manifest.look.still = QStringLiteral("look/still.png");
    manifest.look.poses = {{QStringLiteral("stand"), QStringLiteral("look/poses/stand.png")}};
    Clip walk;
    walk.sheet = QStringLiteral("look/walk.png");
    walk.fps = 8;
    walk.span = Clip::Span::loop(QStringLiteral("stand"));
    // Sound frames start at x = 0, 64, 128 and 192, so the last ends at 192 + 64 = 256, exactly on
    // the sheet's right edge. The others start at the origin and run past both the right and the
    // bottom edge.
    for (int i = 0; i < 4; ++i)
        walk.frames.push_back(sound ? FrameRect(i * 64, 0, 64, 64) : FrameRect(0, 0, 16384, 16384));
    manifest.look.clips = {{QStringLiteral("walk"), walk}};
    // Makes look as well as look/poses, so both levels exist before the pictures are written into
    // them.
    QDir().mkpath(folder + QStringLiteral("/look/poses"));
    TarvelKit::writeFileAtomically(folder + QStringLiteral("/look/still.png"), png({64, 64}));
    TarvelKit::writeFileAtomically(folder + QStringLiteral("/look/poses/stand.png"), png({64, 64}));
    TarvelKit::writeFileAtomically(folder + QStringLiteral("/look/walk.png"), png({256, 64}));
    TarvelKit::ObjectPackage(folder, manifest).save();
    return folder;
}

// Puts the archive beside the folder, so cat becomes cat.tarvel. The folder must already hold a
// saved package, because it is loaded from there first.
QString packed(const QString& folder)
{
    const QString archive = folder + QStringLiteral(".tarvel");
    TarvelKit::ObjectArchive::pack(TarvelKit::ObjectPackage::load(folder), archive, false);
    return archive;
}

// What a route says and whether the piece came in.
struct Brought {
    QString said; // empty: nothing refused
    bool installed = false;
};

// Turns a thrown refusal into a value the test can compare. Only PackageError is caught; an
// exception of another type leaves this function and fails the test.
Brought throughLibrary(const std::function<void(const TarvelKit::ObjectLibrary&)>& bring, const TarvelKit::ObjectLibrary& library,
                       const ObjectID& id)
{
    Brought out;
    try {
        bring(library);
    } catch (const PackageError& error) {
        out.said = error.detail();
    }
    // Asked after a refusal too, so a package that was refused and yet left in the library would
    // show.
    out.installed = library.package(id).has_value();
    return out;
}

// Drops the cat on a Studio of its own and reads the outcome from the notes it gives and from the
// shelf.
Brought dropped(bool archive, const QString& id, bool sound)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const QString folder = writeCat(rig.folder.file(QStringLiteral("cat")), id, sound);
    std::vector<Note> notes;
    studio.acceptFile(archive ? packed(folder) : folder, [&](const Note& note) { notes.push_back(note); });
    // The Studio takes the file in while events are processed, so notes and shelf are read only
    // once it has finished. EXPECT is used because ASSERT cannot return from a function that has a
    // value to return.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !studio.takingIn(); }, 60000));
    Brought out;
    // A first note that is not a problem leaves `said` empty, which the test reads as nothing
    // refused.
    if (!notes.empty() && notes.front().isProblem)
        out.said = notes.front().text;
    out.installed = rig.shelf->installed().package(ObjectID(id)).has_value();
    return out;
}

// Signs in, offers the cat, then installs it as listed. The install is expected to finish for both
// kinds of cat, so a refusal is read from the store's problem and not from the outcome.
Brought downloaded(const QString& id, bool sound)
{
    MarketRig rig(false, 0);
    rig.signIn();
    rig.offer(QStringLiteral("w-cat"), writeCat(rig.home.file(QStringLiteral("packages/w-cat-v1")), id, sound));
    const auto outcome = run(rig.store->install(rig.listed(QStringLiteral("w-cat")), true));
    EXPECT_TRUE(outcome.finished);
    Brought out;
    out.said = rig.store->problem().value_or(QString());
    out.installed = rig.shelf->installed().package(ObjectID(id)).has_value();
    return out;
}

// The sticker maker's strip of four frames, on a sheet of 256 × 64.
Brought made(bool sound)
{
    // No package folder is written by hand here: the still and strip are handed over in memory,
    // with the same frame rectangles as writeCat uses.
    TempFolder folder;
    const TarvelKit::ObjectLibrary library(folder.file(QStringLiteral("library")));
    Stickers::Piece piece;
    piece.still = QImage(64, 64, QImage::Format_ARGB32);
    piece.still.fill(QColor(200, 60, 60));
    FrameStripResult strip;
    strip.sheet = png({256, 64});
    for (int i = 0; i < 4; ++i)
        strip.frames.push_back(sound ? FrameRect(i * 64, 0, 64, 64) : FrameRect(0, 0, 16384, 16384));
    strip.fps = 8;
    strip.first = piece.still;
    piece.strip = strip;
    Brought out;
    try {
        // Staging and putting share one try, so a refusal at either step is reported and leaves
        // `installed` false. The id comes from the stored package, as none is chosen here.
        const TarvelKit::StagedPackage staged = Stickers::stagePackage(piece, QStringLiteral("Cat"), TarvelKit::PieceKind::ornament,
                                                                       false, library, folder.path());
        out.installed = library.package(library.put(staged).manifest.id).has_value();
    } catch (const PackageError& error) {
        out.said = error.detail();
    }
    return out;
}

} // namespace

TEST(FramesInsideTheSheet, EveryRouteRefusesFramesPastTheirSheetAndTakesSoundOnes)
{
    // As in the app, the pictures are measured by the decoder (on the routes' workers).
    Raster::checkPackagePicturesInDecoder();
    // The picture check outlasts this test unless cleared; the guard clears it however the test
    // body is left.
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    // The clip name, sheet path and size repeat what writeCat writes, so they must change
    // together.
    const QString refusal =
        QStringLiteral("Its clip walk has a frame reaching past its picture look/walk.png, which is 256 × 64 pixels.");
    // The same refusal is expected in different wordings: the bare detail from the library, this
    // sentence from the Studio, and describeFailure's text from the Market.
    const QString sentence = errorSentence(PackageError::pictureRefused(refusal));
    struct Route {
        const char* name;
        std::function<Brought(bool sound)> bring;
        QString says; // what it says of the frames past their sheet
    };
    // `archive` is captured by value because the returned function runs after this call has ended.
    // The inner lambda may capture by reference, since throughLibrary calls it before returning.
    const auto library = [](bool archive) {
        return [archive](bool sound) {
            TempFolder tmp;
            const ObjectID id(QStringLiteral("me/cat"));
            const QString folder = writeCat(tmp.file(QStringLiteral("cat")), id.rawValue, sound);
            const TarvelKit::ObjectLibrary library(tmp.file(QStringLiteral("library")));
            return throughLibrary([&](const TarvelKit::ObjectLibrary& l) {
                if (archive)
                    l.install(packed(folder));
                else
                    l.put(l.stage(folder));
            }, library, id);
        };
    };
    const std::vector<Route> routes = {
        {"staged from a folder", library(false), refusal},
        {"an archive installed", library(true), refusal},
        {"a folder dropped on the Studio", [](bool sound) { return dropped(false, QStringLiteral("me/cat"), sound); }, sentence},
        {"an archive dropped on the Studio", [](bool sound) { return dropped(true, QStringLiteral("me/cat"), sound); },
         sentence},
        {"a Market download", [](bool sound) { return downloaded(QStringLiteral("bo/cat"), sound); },
         describeFailure(std::make_exception_ptr(PackageError::pictureRefused(refusal)))},
        {"the sticker maker", [](bool sound) { return made(sound); },
         QStringLiteral("Its clip loop has a frame reaching past its picture look/sheet.png, which is 256 × 64 pixels.")},
    };
    // The sound cat shows that a route does not simply refuse everything. Each call builds its own
    // folders and library, so the same id can be used for both without one run affecting the
    // other.
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        const Brought past = route.bring(false);
        EXPECT_EQ(past.said, route.says);
        EXPECT_FALSE(past.installed);
        const Brought sound = route.bring(true);
        EXPECT_EQ(sound.said, QString());
        EXPECT_TRUE(sound.installed);
    }
}
