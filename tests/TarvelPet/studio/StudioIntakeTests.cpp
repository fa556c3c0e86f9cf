// Files taken in by the Studio (dropped on the main window or chosen): packages, cut-out pictures,
// photos and everything else, on files the tests make.
#include "HugePicture.h"
#include "NamedPipe.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"
#include "StudioFixture.h"
#include "HostilePictures.h"
#include "studio/PictureRefusal.h"
#include "world/PetMaker.h"
#include "shell/FileIntake.h"
#include "shell/MainWindowModel.h"

#include <ObjectArchive.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>
#include <PictureHeader.h>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace studiotest;
using Route = StudioRoute;
using TarvelKit::ObjectID;

namespace {

struct Said {
    std::vector<Note> notes;
    std::function<void(const Note&)> say()
    {
        return [this](const Note& note) { notes.push_back(note); };
    }
};

// Hands the file to the intake and waits until it is taken in (it is looked at off the main
// thread; the note, the route and any question come on the main thread once it has been).
void takeIn(Studio& studio, const QString& path, const std::function<void(const Note&)>& say)
{
    studio.acceptFile(path, say);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !studio.takingIn(); }, 60000));
}

// A ".tarvel" archive of a small package.
QString writeArchive(StudioRig& rig, const QString& file, const QString& name)
{
    const TarvelKit::ObjectPackage package =
        writePackage(rig.folder.file(QStringLiteral("packages")), ObjectID(QStringLiteral("me/") + name.toLower()), name);
    const QString path = rig.folder.file(file);
    TarvelKit::ObjectArchive::pack(package, path, false);
    return path;
}

// A ".tarvel" archive of a package with that id and name, tagged as given.
QString writeArchiveOf(StudioRig& rig, const QString& file, const QString& id, const QString& name,
                       std::vector<QString> tags = {})
{
    TarvelKit::ObjectPackage package =
        writePackage(rig.folder.file(QStringLiteral("packages/") + file), ObjectID(id), name);
    package.manifest.tags = std::move(tags);
    package.save();
    const QString path = rig.folder.file(file);
    TarvelKit::ObjectArchive::pack(package, path, false);
    return path;
}

// A pet the user made: installed, on the ledge, with its source photo.
ObjectID installMiso(StudioRig& rig)
{
    TarvelKit::ObjectPackage pet =
        writePackage(rig.folder.file(QStringLiteral("made")), ObjectID(QStringLiteral("me/kit-0a1b2c")), QStringLiteral("Miso"));
    pet.manifest.tags = {QStringLiteral("pet"), QStringLiteral("cat")};
    pet.save();
    writePicture(pet.root() + QStringLiteral("/source/face.jpg"));
    const ObjectID id = rig.shelf->install(pet.root()).manifest.id;
    rig.shelf->place(id);
    return id;
}

std::optional<QString> nameOf(StudioRig& rig, const ObjectID& id)
{
    const std::optional<TarvelKit::ObjectPackage> package = rig.shelf->installed().package(id);
    if (!package)
        return std::nullopt;
    return package->manifest.name.resolved({QStringLiteral("en")});
}

} // namespace

TEST(StudioIntake, WhatEachFileBecomes)
{
    struct Case {
        const char* name;
        // Makes the file; photos already chosen first.
        std::function<QString(StudioRig&)> file;
        int photosBefore;
        Route route;
        std::optional<Note> note;
        std::vector<StudioSlot> filled; // slots holding a photo afterwards
        bool newFaceCopy = false;      // the face slot holds a new copy
    };
    const Note wrongKind{Studio::wrongKindSentence(), true};
    const Note unreadable{Studio::unreadablePhotoSentence(), true};
    const std::vector<Case> cases = {
        {"an archive named in capitals",
         [](StudioRig& rig) { return writeArchive(rig, QStringLiteral("Mochi.TARVEL"), QStringLiteral("Mochi")); }, 0,
         Route::home(), Note{QStringLiteral("\u2068Mochi\u2069 is on the Tarvel."), false}, {}},
        {"a folder named like a picture is a package",
         [](StudioRig& rig) {
             return writePackage(rig.folder.file(QStringLiteral("x.png")), ObjectID(QStringLiteral("me/kiki")),
                                 QStringLiteral("Kiki"))
                 .root();
         },
         0, Route::home(), Note{QStringLiteral("\u2068Kiki\u2069 is on the Tarvel."), false}, {}},
        {"a broken archive", [](StudioRig& rig) { return rig.folder.write(QStringLiteral("b.tarvel"), "PK no"); }, 0,
         Route::home(), Note{Studio::notAPackageSentence(), true}, {}},
        {"a JPEG with both slots free", [](StudioRig& rig) { return rig.photo(QStringLiteral("a.jpg")); }, 0,
         Route::petStart(), std::nullopt, {StudioSlot::face}},
        {"a JPEG with the side slot free", [](StudioRig& rig) { return rig.photo(QStringLiteral("a.jpg")); }, 1,
         Route::petStart(), std::nullopt, {StudioSlot::face, StudioSlot::side}},
        {"a JPEG with no slot free replaces the face", [](StudioRig& rig) { return rig.photo(QStringLiteral("a.jpg")); },
         2, Route::petStart(), std::nullopt, {StudioSlot::face, StudioSlot::side}, true},
        {"a text file", [](StudioRig& rig) { return rig.folder.write(QStringLiteral("notes.txt"), "hello"); }, 0,
         Route::home(), wrongKind, {}},
        {"a JPEG that holds text", [](StudioRig& rig) { return rig.folder.write(QStringLiteral("fake.jpg"), "hello"); }, 0,
         Route::home(), unreadable, {}},
        // Refused for what they are, never as unreadable or by a manifest rule.
        {"a progressive JPEG of 9000 × 9000",
         [](StudioRig& rig) { return rig.folder.write(QStringLiteral("huge.jpg"), progressiveJpeg(QSize(9000, 9000))); },
         0, Route::home(), Note{pictureRefusalSentence(PictureRefusal::tooLargeInPasses), true}, {}},
        // Within the limits by its header, too large only to the decoder: every component in a scan
        // of its own keeps the whole picture while it is read.
        {"a JPEG of 16000 × 7000, a scan per component",
         [](StudioRig& rig) {
             return rig.folder.write(QStringLiteral("scans.jpg"), HostilePictures::separateScansJpeg({16000, 7000}));
         },
         0, Route::home(), Note{pictureRefusalSentence(PictureRefusal::tooLargeInPasses), true}, {}},
        {"an SVG",
         [](StudioRig& rig) {
             return rig.folder.write(QStringLiteral("ball.svg"),
                                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                     "<circle cx=\"32\" cy=\"20\" r=\"10\" fill=\"red\"/></svg>");
         },
         0, Route::home(), Note{pictureRefusalSentence(PictureRefusal::notAPicture), true}, {}},
        {"a BMP named as a PNG",
         [](StudioRig& rig) {
             QImage bmp(32, 32, QImage::Format_RGB32);
             bmp.fill(Qt::red);
             const QString path = rig.folder.file(QStringLiteral("red.png"));
             bmp.save(path, "BMP");
             return path;
         },
         0, Route::home(), Note{pictureRefusalSentence(PictureRefusal::notAPicture), true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        Studio& studio = rig.makeStudio();
        if (c.photosBefore >= 1) {
            ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("f.jpg")), StudioSlot::face));
        }
        if (c.photosBefore >= 2) {
            ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("s.jpg")), StudioSlot::side));
        }
        const std::map<StudioSlot, QString> before = studio.photos();
        const std::size_t placedBefore = rig.shelf->instances().size();
        studio.setRoute(Route::home());
        Said said;
        takeIn(studio, c.file(rig), said.say());
        EXPECT_EQ(studio.route(), c.route);
        if (c.note) {
            ASSERT_EQ(said.notes.size(), 1u);
            EXPECT_EQ(said.notes[0].text, c.note->text);
            EXPECT_EQ(said.notes[0].isProblem, c.note->isProblem);
        } else {
            EXPECT_TRUE(said.notes.empty());
        }
        std::vector<StudioSlot> filled;
        for (const auto& [slot, path] : studio.photos())
            filled.push_back(slot);
        EXPECT_EQ(filled, c.filled);
        if (c.newFaceCopy) {
            EXPECT_NE(studio.photos().at(StudioSlot::face), before.at(StudioSlot::face));
            EXPECT_EQ(studio.photos().at(StudioSlot::side), before.at(StudioSlot::side));
        }
        if (c.note && c.note->text.endsWith(QStringLiteral("is on the Tarvel."))) {
            EXPECT_EQ(rig.shelf->instances().size(), placedBefore + 1);
        }
        if (c.note == unreadable) {
            EXPECT_EQ(studio.photoProblem(), Studio::unreadablePhotoSentence()) << "the start screen shows it too";
        }
    }
}

TEST(StudioIntake, ACutOutPictureBecomesASticker)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    Said said;
    // As in the app, taking a package in decodes its pictures: the sticker's, on a worker.
    Raster::checkPackagePicturesInDecoder();
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    const QString picture = writePicture(rig.folder.file(QStringLiteral("Red Block.png")), true, QSize(900, 600));
    const qint64 decodedHere = Raster::mainThreadDecodes();
    takeIn(studio, picture, said.say());
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere) << "a picture was decoded on the main thread";
    EXPECT_TRUE(said.notes.empty());
    ASSERT_EQ(studio.route().kind, Route::Kind::workbench);
    const std::optional<TarvelKit::ObjectPackage> sticker = rig.shelf->templateFor(*studio.route().id);
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Red Block"));
    EXPECT_EQ(sticker->manifest.tags, std::vector<QString>{QStringLiteral("ornament")});
    EXPECT_EQ(sticker->manifest.look.motion, std::vector<TarvelKit::Motion>{TarvelKit::Motion::breathe});
    const QImage still(sticker->root() + QStringLiteral("/look/still.png"));
    EXPECT_LE(std::max(still.width(), still.height()), 512) << "scaled down to 512 before trimming";
    EXPECT_EQ(rig.shelf->instancesOf(sticker->manifest.id).size(), 1u);
    EXPECT_TRUE(studio.photos().empty());
}

// Qt's allowance for one decoded picture, lowered for a while.
struct DecodingAllowance {
    int before;
    explicit DecodingAllowance(int mebibytes)
    {
        Raster::limitAllocation(); // set once per process: not again under the test
        before = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(mebibytes);
    }
    ~DecodingAllowance() { QImageReader::setAllocationLimit(before); }
};

// A cut-out at the largest size taken in (120 megapixels in a small PNG) is judged and made into
// a sticker from reductions, never decoded whole: under the app's own allowance a picture (a whole
// decode would need 458 MiB) still becomes a sticker, as a small one does.
TEST(StudioIntake, AHugeCutOutIsJudgedOnAReduction)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const QString path = rig.folder.file(QStringLiteral("Huge.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(HugePicture::png(QSize(12000, 10000), QRect(3000, 2500, 6000, 5000)));
    file.close();
    const DecodingAllowance allowance(Raster::appAllocationLimitMiB);
    EXPECT_TRUE(Raster::image(path, 64).width() == 64);
    // Asked for whole, it comes as large as the decoding budget allows, never whole.
    const QImage whole = Raster::image(path);
    EXPECT_LE(qint64(whole.width()) * whole.height(), qint64(4096) * 4096) << "a whole decode is over the budget";
    EXPECT_TRUE(Cutout::hasTransparentMargins(path));
    Said said;
    takeIn(studio, path, said.say());
    EXPECT_TRUE(said.notes.empty()) << said.notes.front().text.toStdString();
    ASSERT_EQ(studio.route().kind, Route::Kind::workbench);
    EXPECT_TRUE(studio.photos().empty());
    const QImage still(rig.shelf->templateFor(*studio.route().id)->root() + QStringLiteral("/look/still.png"));
    EXPECT_LE(std::max(still.width(), still.height()), 512);
}

// A photo dropped on a creation whose making started begins a new attempt: the next start never
// continues the old photos' generation.
TEST(StudioIntake, APhotoDroppedAfterMakingStartedForgetsTheAttempt)
{
    StudioRig rig;
    rig.settings.setValue(QStringLiteral("demoMode"), true);
    Studio& studio = rig.makeStudio();
    ASSERT_TRUE(studio.setPhoto(rig.photo(), StudioSlot::face));
    rig.generator->recognitions.back()->resolve(catRecognition());
    studio.startMaking();
    const QString attempt = studio.attemptFolder();
    QDir().mkpath(attempt);
    studio.pauseMaking();
    Said said;
    takeIn(studio, rig.photo(QStringLiteral("better.jpg")), said.say());
    EXPECT_EQ(studio.route(), Route::petStart());
    EXPECT_FALSE(studio.savedCreation().making);
    EXPECT_EQ(studio.savedCreation().demo, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(attempt));
    EXPECT_EQ(studio.photos().size(), 2u);
    rig.generator->recognitions.back()->resolve(catRecognition());
    studio.startMaking();
    EXPECT_NE(*rig.generator->requests.back().keepingIn, attempt);
    EXPECT_EQ(rig.generator->requests.back().photos.size(), 2);
}

// On a world that cannot be saved nothing is placed: the note says so instead of claiming it.
TEST(StudioIntake, ReadOnlyWorldIsNotReportedAsPlaced)
{
    StudioRig rig;
    writeTestFile(rig.data + QStringLiteral("/world.json"), "{ not a world");
    rig.shelf = std::make_unique<Shelf>(rig.data, QString(), rig.clock, rig.settings);
    ASSERT_FALSE(rig.shelf->canSave());
    Studio& studio = rig.makeStudio();
    Said said;
    takeIn(studio, writeArchive(rig, QStringLiteral("m.tarvel"), QStringLiteral("Mochi")), said.say());
    ASSERT_EQ(said.notes.size(), 1u);
    EXPECT_EQ(said.notes[0].text, QStringLiteral("\u2068Mochi\u2069 was installed but could not be put on the Tarvel."));
    EXPECT_TRUE(said.notes[0].isProblem);
    EXPECT_TRUE(rig.shelf->templateFor(ObjectID(QStringLiteral("me/mochi"))));
}

// One drop on the main window reaches the intake once per file, after turning to the Studio page.
TEST(StudioIntake, ADropOnTheMainWindow)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    int calls = 0;
    FileIntake::Intake& slot = FileIntake::slot();
    const FileIntake::Intake before = slot;
    slot = [&](const QUrl& file, FileIntake::Say say) {
        ++calls;
        takeIn(studio, file.toLocalFile(), say);
    };
    MainWindowModel window(rig.settings, MainWindowEnvironment{});
    window.dropFiles({QUrl::fromLocalFile(rig.photo(QStringLiteral("cat.jpg"))),
                      QUrl::fromLocalFile(writeArchive(rig, QStringLiteral("m.tarvel"), QStringLiteral("Mochi")))});
    slot = before;
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(window.page(), QStringLiteral("studio"));
    EXPECT_EQ(studio.photos().size(), 1u);
    EXPECT_EQ(rig.shelf->instancesOf(ObjectID(QStringLiteral("me/mochi"))).size(), 1u);
    EXPECT_EQ(window.notes()->note().text, QStringLiteral("\u2068Mochi\u2069 is on the Tarvel."));
}

// Whose a pet is, is only recorded here when it is made: a dropped package that says who made it
// (as one written to be kept from its bringer would) comes in without that record, and is the
// bringer's to change and remove like any other never-registered pet; the dropped folder itself
// keeps what it had.
TEST(StudioIntake, ADroppedPackageBringsNoMakerOfItsOwn)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const ObjectID id(QStringLiteral("acme/stray-cat"));
    const TarvelKit::ObjectPackage dropped = writePackage(rig.folder.file(QStringLiteral("outside")), id, QStringLiteral("Stray"));
    PetMaker::write(PetMaker{QStringLiteral("someone-else")}, dropped.root());
    Said said;
    takeIn(studio, dropped.root(), said.say());
    ASSERT_EQ(said.notes.size(), 1u);
    EXPECT_FALSE(said.notes[0].isProblem) << said.notes[0].text.toStdString();
    const std::optional<TarvelKit::ObjectPackage> installed = rig.shelf->installed().package(id);
    ASSERT_TRUE(installed);
    EXPECT_FALSE(PetMaker::hasFile(*installed));
    EXPECT_TRUE(rig.shelf->mayChange(*installed));
    EXPECT_TRUE(PetMaker::hasFile(dropped)) << "the dropped folder is left as it was";
}

// A drop over a pet keeps whose the pet is: the maker record it had stays, whoever drops it (here
// nobody is signed in, on a computer without the cloud, where anyone may replace it), and the
// dropped file's own record never counts.
TEST(StudioIntake, ADropOverAPetKeepsItsMaker)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const ObjectID id(QStringLiteral("acme/stray-cat"));
    const TarvelKit::ObjectPackage first = writePackage(rig.folder.file(QStringLiteral("first")), id, QStringLiteral("Stray"));
    PetMaker::write(PetMaker{QStringLiteral("its-maker")}, first.root());
    rig.shelf->install(first.root());
    const TarvelKit::ObjectPackage dropped =
        writePackage(rig.folder.file(QStringLiteral("outside")), id, QStringLiteral("Stray Again"));
    PetMaker::write(PetMaker{QStringLiteral("someone-else")}, dropped.root());
    Said said;
    takeIn(studio, dropped.root(), said.say());
    ASSERT_TRUE(studio.asksToReplace());
    studio.answerReplace(true);
    ASSERT_EQ(said.notes.size(), 1u);
    EXPECT_FALSE(said.notes[0].isProblem) << said.notes[0].text.toStdString();
    const std::optional<TarvelKit::ObjectPackage> installed = rig.shelf->installed().package(id);
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Stray Again"));
    EXPECT_EQ(PetMaker::read(*installed), std::optional(PetMaker{QStringLiteral("its-maker")}));
}

// A dropped package never takes an identity kept for the app's own pieces, samples, visitors and
// the tools the tool lab makes here, nor that of a piece the app holds apart from the user's: it is
// refused and nothing changes.
TEST(StudioIntake, ADroppedPackageKeepsToTheMarketsIdentityRules)
{
    struct Case {
        const char* name;
        QString id;
        bool refused;
    };
    const Case cases[] = {
        {"the starter cat's identity", QStringLiteral("tarvel/black-cat"), true},
        {"any piece of the app's own", QStringLiteral("tarvel/new-thing"), true},
        {"a sample", QStringLiteral("sample/lamp"), true},
        {"a visitor", QStringLiteral("visitor/bo-cat"), true},
        {"a tool of the tool lab's", QStringLiteral("local/clock"), true},
        {"a starter kept apart under an author's name", QStringLiteral("acme/lamp"), true},
        {"an author's own piece", QStringLiteral("acme/vase"), false},
        {"a look-alike of a kept name", QStringLiteral("tarvels/lamp"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        const QString starters = rig.folder.file(QStringLiteral("starters"));
        writePackage(starters, ObjectID(QStringLiteral("acme/lamp")), QStringLiteral("Starter lamp"));
        writePackage(starters, ObjectID(QStringLiteral("tarvel/black-cat")), QStringLiteral("Black cat"));
        rig.shelf = std::make_unique<Shelf>(rig.data, starters, rig.clock, rig.settings);
        Studio& studio = rig.makeStudio();
        const std::size_t placedBefore = rig.shelf->instances().size();
        Said said;
        takeIn(studio, writeArchiveOf(rig, QStringLiteral("drop.tarvel"), c.id, QStringLiteral("Dropped")), said.say());
        ASSERT_EQ(said.notes.size(), 1u);
        EXPECT_FALSE(studio.asksToReplace());
        if (c.refused) {
            EXPECT_EQ(said.notes[0].text, Studio::takenSentence());
            EXPECT_TRUE(said.notes[0].isProblem);
            EXPECT_FALSE(rig.shelf->installed().package(ObjectID(c.id)));
            EXPECT_EQ(rig.shelf->instances().size(), placedBefore);
            if (const auto shown = rig.shelf->templateFor(ObjectID(c.id))) {
                EXPECT_NE(shown->manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Dropped"));
            }
        } else {
            EXPECT_EQ(said.notes[0].text, QStringLiteral("\u2068Dropped\u2069 is on the Tarvel."));
            EXPECT_EQ(nameOf(rig, ObjectID(c.id)), QStringLiteral("Dropped"));
        }
    }
}

// A file whose package has the identity of the user's pet asks first: until the answer nothing
// changes, "Cancel" keeps the pet with its photo, "Replace" puts the file's piece in its place.
TEST(StudioIntake, ADroppedPackageAsksBeforeReplacingWhatTheUserHas)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "cancel");
        StudioRig rig;
        const ObjectID miso = installMiso(rig);
        const QString photo = rig.shelf->installed().package(miso)->root() + QStringLiteral("/source/face.jpg");
        Studio& studio = rig.makeStudio();
        QSignalSpy asked(&studio, &Studio::replaceQuestionChanged);
        Said said;
        takeIn(studio, writeArchiveOf(rig, QStringLiteral("lamp.tarvel"), miso.rawValue, QStringLiteral("Lamp"),
                                         {QStringLiteral("ornament")}),
                          said.say());
        ASSERT_TRUE(studio.asksToReplace());
        EXPECT_EQ(asked.count(), 1);
        EXPECT_EQ(studio.replaceTitle(), QStringLiteral("Replace “\u2068Miso\u2069”?"));
        EXPECT_TRUE(studio.replaceMessage().contains(QStringLiteral("“\u2068Lamp\u2069”")))
            << studio.replaceMessage().toStdString();
        EXPECT_TRUE(said.notes.empty());
        EXPECT_EQ(nameOf(rig, miso), QStringLiteral("Miso"));
        EXPECT_TRUE(QFileInfo::exists(photo));

        studio.answerReplace(replace);
        EXPECT_FALSE(studio.asksToReplace());
        EXPECT_EQ(studio.replaceTitle(), QString());
        if (replace) {
            EXPECT_EQ(nameOf(rig, miso), QStringLiteral("Lamp"));
            ASSERT_EQ(said.notes.size(), 1u);
            EXPECT_EQ(said.notes[0].text, QStringLiteral("\u2068Lamp\u2069 is on the Tarvel."));
        } else {
            EXPECT_EQ(nameOf(rig, miso), QStringLiteral("Miso"));
            EXPECT_TRUE(QFileInfo::exists(photo)) << "the pet's photo stays";
            EXPECT_TRUE(said.notes.empty());
            EXPECT_EQ(rig.shelf->instancesOf(miso).size(), 1u);
        }
        // Answered once: a second answer does nothing.
        studio.answerReplace(true);
        EXPECT_EQ(nameOf(rig, miso), replace ? QStringLiteral("Lamp") : QStringLiteral("Miso"));
    }
}

// A second drop while the question is open asks about the second file instead; the first is
// dropped unanswered.
TEST(StudioIntake, ALaterDropTakesTheQuestionOver)
{
    StudioRig rig;
    const ObjectID miso = installMiso(rig);
    Studio& studio = rig.makeStudio();
    Said said;
    takeIn(studio, writeArchiveOf(rig, QStringLiteral("lamp.tarvel"), miso.rawValue, QStringLiteral("Lamp")), said.say());
    takeIn(studio, writeArchiveOf(rig, QStringLiteral("miso.tarvel"), miso.rawValue, QStringLiteral("Miso again")),
                      said.say());
    ASSERT_TRUE(studio.asksToReplace());
    EXPECT_TRUE(studio.replaceMessage().contains(QStringLiteral("“\u2068Miso again\u2069”")));
    studio.answerReplace(true);
    EXPECT_EQ(nameOf(rig, miso), QStringLiteral("Miso again"));
    ASSERT_EQ(said.notes.size(), 1u);
    EXPECT_EQ(said.notes[0].text, QStringLiteral("\u2068Miso again\u2069 is on the Tarvel."));
}

// The note after a drop holds a long name cut, as every sentence of ours does: a name of 200
// characters is not repeated whole in the window's banner.
TEST(StudioIntake, TheNoteAfterADropCutsALongName)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    Said said;
    const QString name = QStringLiteral("Lamp") + QString(196, u'x');
    takeIn(studio, writeArchiveOf(rig, QStringLiteral("long.tarvel"), QStringLiteral("acme/long"), name), said.say());
    ASSERT_EQ(said.notes.size(), 1u);
    const QString note = said.notes[0].text;
    EXPECT_EQ(note, QStringLiteral("\u2068Lamp%1\u2026\u2069 is on the Tarvel.").arg(QString(76, u'x')));
    EXPECT_EQ(nameOf(rig, ObjectID(QStringLiteral("acme/long"))), name) << "the piece keeps its whole name";
}

// The question puts the two names into one sentence: a name that would reverse what follows it
// (U+202E, dropped as the package is read) or break the line stays inside its own quotes, set
// apart and on one line.
TEST(StudioIntake, TheReplaceQuestionSetsTheNamesApart)
{
    StudioRig rig;
    const ObjectID miso = installMiso(rig);
    Studio& studio = rig.makeStudio();
    Said said;
    takeIn(studio, writeArchiveOf(rig, QStringLiteral("lamp.tarvel"), miso.rawValue,
                                     QStringLiteral("\u202Edlrow\nReplacing keeps everything")),
                      said.say());
    ASSERT_TRUE(studio.asksToReplace());
    const QString message = studio.replaceMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The file holds “\u2068dlrow Replacing keeps everything\u2069”, "
                                                  "which has the same identity as “\u2068Miso\u2069” in your Tarvel.")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(u'\n'));
    EXPECT_FALSE(message.contains(QChar(0x202E)));
}

// A package refused for what it holds says so: a picture too large for a piece is named, never
// taken for "not a TarvelPet object".
TEST(StudioIntake, APackageWithAPictureTooLargeSaysWhy)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const TarvelKit::ObjectPackage package =
        writePackage(rig.folder.file(QStringLiteral("big")), ObjectID(QStringLiteral("me/big")), QStringLiteral("Big"));
    HostilePictures::Png spec;
    spec.size = QSize(9000, 9000);
    spec.depth = 1;
    spec.colour = 3;
    TarvelKit::writeFileAtomically(package.root() + QStringLiteral("/look/still.png"), HostilePictures::png(spec));
    const QString archive = rig.folder.file(QStringLiteral("big.tarvel"));
    TarvelKit::ObjectArchive::pack(package, archive, false);
    Said said;
    takeIn(studio, archive, said.say());
    ASSERT_EQ(said.notes.size(), 1u);
    EXPECT_NE(said.notes[0].text, Studio::notAPackageSentence());
    EXPECT_TRUE(said.notes[0].text.contains(QStringLiteral("look/still.png"))) << said.notes[0].text.toStdString();
    EXPECT_FALSE(said.notes[0].text.contains(QStringLiteral("manifest")));
    EXPECT_TRUE(said.notes[0].isProblem);
    EXPECT_FALSE(rig.shelf->templateFor(ObjectID(QStringLiteral("me/big"))));
}

// A pipe named like an archive or a photo is refused at once, with the sentence for what its name
// says it is; the photo check (which the open panel's choice goes through too) says the same.
TEST(StudioIntake, APipeNamedLikeAFileIsRefusedWithoutWaiting)
{
    const std::pair<const char*, QString> cases[] = {
        {"piece.tarvel", Studio::notAPackageSentence()},
        {"cat.png", Studio::unreadablePhotoSentence()},
        {"cat.jpg", Studio::unreadablePhotoSentence()},
    };
    for (const auto& [name, sentence] : cases) {
        SCOPED_TRACE(name);
        StudioRig rig;
        Studio& studio = rig.makeStudio();
        const QString pipe = rig.folder.file(QString::fromLatin1(name));
        ASSERT_TRUE(NamedPipe::make(pipe));
        Said said;
        NamedPipe::Watch watch(pipe);
        takeIn(studio, pipe, said.say());
        const bool readable = studio.isReadablePhoto(pipe);
        EXPECT_TRUE(watch.stop()) << "waited for a writer";
        ASSERT_EQ(said.notes.size(), 1u);
        EXPECT_EQ(said.notes[0].text, sentence);
        EXPECT_FALSE(readable);
        EXPECT_TRUE(studio.photos().empty());
    }
}


// A photo slot says why a picture is refused as the decoder found it: one only too large says so,
// with the rule, by the synchronous check and by a taken photo alike; a damaged one is the slots'
// own sentence.
TEST(StudioIntake, APhotoSlotSaysAPictureIsTooLarge)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const struct {
        const char* name;
        QString path;
        QString problem;
    } cases[] = {
        {"a JPEG of 16000 × 7000, a scan per component",
         rig.folder.write(QStringLiteral("scans.jpg"), HostilePictures::separateScansJpeg({16000, 7000})),
         pictureRefusalSentence(PictureRefusal::tooLargeInPasses)},
        {"an interlaced PNG over the budget",
         rig.folder.write(QStringLiteral("woven.png"),
                          HostilePictures::png({.size = {5000, 4000}, .depth = 1, .colour = 3, .interlaced = true})),
         pictureRefusalSentence(PictureRefusal::tooLargeInterlaced)},
        {"a JPEG that holds text", rig.folder.write(QStringLiteral("fake.jpg"), "hello"), Studio::unreadablePhotoSentence()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(studio.setPhoto(c.path, StudioSlot::face));
        EXPECT_EQ(studio.photoProblem(), c.problem);
        studio.reportPhotoProblem(QString());
        QSignalSpy taken(&studio, &Studio::photoTaken);
        studio.takePhoto(c.path, StudioSlot::side);
        ASSERT_TRUE(taken.wait(60000));
        EXPECT_FALSE(taken.front().front().toBool());
        EXPECT_EQ(studio.photoProblem(), c.problem);
        EXPECT_TRUE(studio.photos().empty());
    }
}
