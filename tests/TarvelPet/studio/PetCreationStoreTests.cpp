// The unfinished creation on disk: draft.json's exact form, the records it refuses, and a creation
// that survives quitting the app at every point where making saves it.
#include "StudioFixture.h"

#include <Files.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace studiotest;
using Route = StudioRoute;
using TarvelKit::ObjectID;

namespace {

// Reads the file itself instead of asking the store to load it, so a mistake made alike in writing
// and reading can't hide from the tests.
QString draftText(const StudioRig& rig)
{
    return QString::fromUtf8(TarvelKit::readFile(rig.creationFolder() + QStringLiteral("/draft.json")));
}

// The folders beside the data folder's creation folder that were set aside.
QStringList setAside(const StudioRig& rig)
{
    // Gives bare folder names, not paths, so callers put rig.data in front before they open
    // anything inside. An empty list means nothing was set aside.
    return QDir(rig.data).entryList({QStringLiteral("PetCreation.unreadable-*")}, QDir::Dirs);
}

} // namespace

// Compares the whole text of the draft, so an added, renamed or reordered key fails here. It then
// changes the card and checks that loading gives back what the Studio holds in memory.
TEST(PetCreationStore, DraftAfterOnePhoto)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("face.JPG")), StudioSlot::face));
    // The Studio hands out a path, but the draft holds only the last part of it; the folder is
    // implied.
    const QString photo = QFileInfo(studio.photos().at(StudioSlot::face)).fileName();
    // The stored name is an upper-case UUID without braces, 32 digits and 4 hyphens making the 36
    // characters, followed by the source's extension with its case kept: face.JPG ends in .JPG,
    // not .jpg.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.JPG$")).match(photo).hasMatch()) << qPrintable(photo);
    const QString generation = studio.savedCreation().generationID;
    EXPECT_FALSE(QUuid::fromString(generation).isNull());
    // Values not yet set have no key at all, so the card shows no birthday or sex and the record
    // no expectedObjectID. The flags are written even when false, and the name even when empty.
    EXPECT_EQ(draftText(rig),
              QStringLiteral(R"({"card":{"birthdayIsApproximate":false,"looks":[]},"editedBreed":false,)"
                             R"("editedLooks":false,"editedSpecies":false,"generationID":"%1","making":false,)"
                             R"("name":"","photos":{"face":"%2"},"preset":[]})")
                  .arg(generation, photo));

    // Card dates are seconds since 2001-01-01 UTC, and read back the same.
    TarvelKit::PetCard card = studio.card();
    // One day is 86400 seconds and the time adds 1.5, which gives the 86401.5 looked for below.
    // The half second shows that fractions are not rounded away.
    card.birthday = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);
    card.sex = TarvelKit::PetCard::Sex::female;
    // No separate save follows: setting the card must write the draft by itself, since the next
    // line reads the file.
    studio.setCard(card);
    EXPECT_TRUE(draftText(rig).contains(QStringLiteral(R"("birthday":86401.5)"))) << qPrintable(draftText(rig));
    const std::optional<PetCreationStore::Saved> read = studio.creationStore().load();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->card, card);
    EXPECT_EQ(*read, studio.savedCreation());
}

// Each case gets its own folder with a photo and a draft already in it, then starts a Studio on
// them. A record is taken whole or not at all, and a refused one is moved aside together with
// everything in the folder.
TEST(PetCreationStore, RefusedRecordsAreSetAside)
{
    struct Refusal {
        const char* name;
        QString json;
        bool refused;
        qint64 photoBytes = 0; // the photo's file made this long (sparse); 0: as written
    };
    // This is the one photo each case puts on disk, so a record naming another file, such as
    // gone.jpg, points at nothing.
    const QString photo = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001.jpg");
    // %1 is the photo's file name, %2 the generation ID and %3 extra members before the closing
    // brace. The keys stand in another order than the store writes them, so accepting this record
    // also shows that their order doesn't matter to the reader.
    const QString good = QStringLiteral(R"({"photos":{"face":"%1"},"card":{"looks":[]},"name":"Mochi","preset":[],)"
                                        R"("editedSpecies":false,"editedBreed":false,"editedLooks":false,)"
                                        R"("generationID":"%2","making":true%3})");
    const QString id = QStringLiteral("0E6B1B4C-9B8D-4C44-9A2B-3E2F8C1D7A10");
    // The refused records that derive from the good one differ from it in a single point, so a
    // refusal has one cause. Where a key is changed, the replacement is made in the template
    // before its places are filled. The last two rows fix the limit as inclusive: a photo of
    // exactly photoByteLimit bytes is accepted and one byte more is refused.
    const std::vector<Refusal> cases = {
        {"a good record", good.arg(photo, id, QString()), false},
        {"demo and expected object are optional", good.arg(photo, id, R"(,"demo":true,"expectedObjectID":"me/x-1")"), false},
        {"generationID abc", good.arg(photo, QStringLiteral("abc"), QString()), true},
        {"a photo key back", QString(good).replace(QStringLiteral(R"("face")"), QStringLiteral(R"("back")")).arg(photo, id, QString()), true},
        {"a folder part", good.arg(QStringLiteral("a/b.jpg"), id, QString()), true},
        {"a dot-dot name", good.arg(QStringLiteral(".."), id, QString()), true},
        {"a missing photo", good.arg(QStringLiteral("gone.jpg"), id, QString()), true},
        {"no preset", QString(good).replace(QStringLiteral(R"("preset":[],)"), QString()).arg(photo, id, QString()), true},
        {"a mistyped flag", QString(good).replace(QStringLiteral(R"("making":true)"), QStringLiteral(R"("making":"yes")")).arg(photo, id, QString()), true},
        {"not JSON", QStringLiteral("{"), true},
        {"a photo at the bound", good.arg(photo, id, QString()), false, PetCreationStore::photoByteLimit},
        {"a photo kept past the bound", good.arg(photo, id, QString()), true, PetCreationStore::photoByteLimit + 1},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        writePicture(rig.creationFolder() + QStringLiteral("/photos/") + photo);
        if (c.photoBytes > 0) {
            ASSERT_TRUE(QFile(rig.creationFolder() + QStringLiteral("/photos/") + photo).resize(c.photoBytes));
        }
        writeTestFile(rig.creationFolder() + QStringLiteral("/draft.json"), c.json.toUtf8());
        // The draft is read while the Studio starts, so the photo, its length and the draft must
        // all be in place before this line.
        Studio& studio = rig.makeStudio();
        if (!c.refused) {
            // The accepted records all say "making":true, yet the drawing isn't simply taken up
            // again: the Studio shows the kept sentence and holds the photo and the name.
            EXPECT_EQ(studio.photos().size(), 1u);
            EXPECT_EQ(studio.name(), QStringLiteral("Mochi"));
            EXPECT_EQ(studio.problem(), Studio::keptSentence());
            EXPECT_TRUE(setAside(rig).isEmpty());
            continue;
        }
        EXPECT_EQ(studio.problem(),
                  QStringLiteral("The file “draft.json” couldn’t be opened because it isn’t in the correct format."));
        // Nothing of a refused record gets through, not even parts that read well on their own,
        // such as the name Mochi.
        EXPECT_TRUE(studio.photos().empty());
        EXPECT_EQ(studio.name(), QString());
        EXPECT_FALSE(QFileInfo::exists(rig.creationFolder())) << "moved aside";
        // This has to stop the test on failure, because the next line takes the first entry of the
        // list.
        ASSERT_EQ(setAside(rig).size(), 1);
        EXPECT_TRUE(QFileInfo::exists(rig.data + u'/' + setAside(rig).constFirst() + QStringLiteral("/photos/") + photo));
    }
}

// An unreadable draft is kept aside: a new creation whose last photo is removed deletes only its
// own folder.
TEST(PetCreationStore, AnUnreadableDraftIsNeverOverwrittenOrDeleted)
{
    StudioRig rig;
    writeTestFile(rig.creationFolder() + QStringLiteral("/draft.json"), "{ damaged");
    // An earlier attempt's folder lies beside the draft, to show that the whole creation folder
    // moves and not just draft.json.
    writeTestFile(rig.creationFolder() + QStringLiteral("/attempt-X/submitted.json"), "{}");
    Studio& studio = rig.makeStudio();
    ASSERT_TRUE(studio.problem());
    ASSERT_EQ(setAside(rig).size(), 1);
    const QString aside = rig.data + u'/' + setAside(rig).constFirst();
    // The suffix is compared in full, which a random ID could not satisfy, so this relies on the
    // rig giving predictable IDs. Asking for one more ID before the move could change the expected
    // ending.
    EXPECT_TRUE(aside.endsWith(QStringLiteral("PetCreation.unreadable-00000000-0000-4000-8000-000000000004")));

    ASSERT_TRUE(studio.setPhoto(rig.photo(), StudioSlot::face));
    // Removing the only photo deletes the creation folder. The damaged draft survives because its
    // new folder lies beside that one, not inside it.
    studio.removePhoto(StudioSlot::face);
    EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
    EXPECT_EQ(TarvelKit::readFile(aside + QStringLiteral("/draft.json")), QByteArray("{ damaged"));
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/attempt-X/submitted.json")));
}

// Set aside, the draft is said once: the first time the Studio is opened, never again.
TEST(PetCreationStore, ASetAsideDraftIsSaidOnce)
{
    StudioRig rig;
    writeTestFile(rig.creationFolder() + QStringLiteral("/draft.json"), "{ damaged");
    Studio& studio = rig.makeStudio();
    ASSERT_EQ(setAside(rig).size(), 1);
    // startNote only looks, so it can be read repeatedly; takeStartNote hands the sentence over
    // and clears it, which is why its second call gives an empty string.
    EXPECT_EQ(studio.startNote(), Studio::setAsideSentence(setAside(rig).constFirst()));
    EXPECT_TRUE(studio.startNote().contains(QStringLiteral("PetCreation.unreadable-"))) << qPrintable(studio.startNote());
    EXPECT_EQ(studio.takeStartNote(), Studio::setAsideSentence(setAside(rig).constFirst()));
    EXPECT_EQ(studio.takeStartNote(), QString());
    // A draft that was moved away leaves the folder free, so new creations may be kept there.
    EXPECT_FALSE(studio.storeBlocked());

    // The next start finds nothing to set aside and says nothing.
    Studio& again = rig.makeStudio();
    EXPECT_EQ(again.startNote(), QString());
}

// A draft that can be neither read nor moved aside stays exactly as it is: the Studio keeps no new
// creation in its folder (no photo, no save, no delete) and says why, once.
TEST(PetCreationStore, AnUnreadableDraftThatCannotBeMovedAsideBlocksTheStore)
{
    StudioRig rig;
    // This must be set before the Studio is made, because the attempt to move the draft happens
    // during its start.
    rig.moveFails = true;
    writeTestFile(rig.creationFolder() + QStringLiteral("/draft.json"), "{ damaged");
    writeTestFile(rig.creationFolder() + QStringLiteral("/attempt-X/submitted.json"), "{}");
    // The photo's bytes are kept for comparison, so that a rewritten file with the same name would
    // be noticed too.
    const QString keptPhoto = writePicture(rig.creationFolder() + QStringLiteral("/photos/kept.jpg"));
    const QByteArray keptBytes = TarvelKit::readFile(keptPhoto);
    Studio& studio = rig.makeStudio();
    EXPECT_TRUE(setAside(rig).isEmpty());
    const QString why = Studio::blockedSentence(QStringLiteral("PetCreation"));
    ASSERT_EQ(studio.storeBlocked(), why);
    EXPECT_EQ(studio.takeStartNote(), why);
    EXPECT_EQ(studio.takeStartNote(), QString());

    // Runs after each refused call, so a failure points at the call that caused it. The exact list
    // of photo files also catches a copy of the new photo left behind.
    const auto untouched = [&] {
        EXPECT_EQ(TarvelKit::readFile(rig.creationFolder() + QStringLiteral("/draft.json")), QByteArray("{ damaged"));
        EXPECT_TRUE(QFileInfo::exists(rig.creationFolder() + QStringLiteral("/attempt-X/submitted.json")));
        EXPECT_EQ(TarvelKit::readFile(keptPhoto), keptBytes);
        EXPECT_EQ(QDir(rig.creationFolder() + QStringLiteral("/photos")).entryList(QDir::Files), QStringList{"kept.jpg"});
    };
    // The reason appears where each action reports: a refused photo sets photoProblem, while
    // refusing to finish sets problem. Both carry the same sentence as the block.
    EXPECT_FALSE(studio.setPhoto(rig.photo(), StudioSlot::face));
    EXPECT_EQ(studio.photoProblem(), why);
    EXPECT_TRUE(studio.photos().empty());
    untouched();
    // Discarding normally means deleting the folder, which here would destroy the draft that could
    // not be read, so it has to leave the disk alone.
    studio.discardCreation();
    untouched();
    EXPECT_FALSE(studio.finishCreation());
    EXPECT_EQ(studio.problem(), why);
    untouched();

    // Once the folder can be moved, the next start sets it aside and starts afresh.
    rig.moveFails = false;
    Studio& again = rig.makeStudio();
    EXPECT_FALSE(again.storeBlocked());
    ASSERT_EQ(setAside(rig).size(), 1);
    EXPECT_TRUE(again.setPhoto(rig.photo(), StudioSlot::face));
}

// A photo chosen through a symbolic link is its target, copied as a plain file; what is not a
// regular file behind the link is refused and leaves no copy.
TEST(PetCreationStore, StorePhotoFollowsLinksToRegularFilesOnly)
{
    TempFolder folder;
    const PetCreationStore store(folder.file(QStringLiteral("PetCreation")));
    const QString target = folder.write(QStringLiteral("real.jpg"), "jpeg bytes");
    QDir().mkpath(folder.file(QStringLiteral("a folder")));
    // Opening a pipe for reading normally waits until something writes to it, and nothing here
    // ever does. A source must therefore be judged before such an open, or this test would hang
    // instead of fail.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file(QStringLiteral("pipe"))).constData(), 0600), 0);
    // Returns the link's path so that rows of the table can create their links in place. It uses
    // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    const auto link = [&](const QString& name, const QString& to) {
        const QString path = folder.file(name);
        EXPECT_TRUE(QFile::link(to, path)) << qPrintable(path);
        return path;
    };
    struct Case {
        const char* name;
        QString source;
        bool copied;
    };
    // Every link ends in .jpg whatever lies behind it, so the refusals must come from the target
    // and not from the name. Links are followed to the end of a chain, as link2.jpg, link.jpg,
    // real.jpg shows.
    const Case cases[] = {
        {"a plain file", target, true},
        {"a link to a file", link(QStringLiteral("link.jpg"), target), true},
        {"a link to a link to a file", link(QStringLiteral("link2.jpg"), folder.file(QStringLiteral("link.jpg"))), true},
        {"a link to a folder", link(QStringLiteral("folder.jpg"), folder.file(QStringLiteral("a folder"))), false},
        {"a link to a pipe", link(QStringLiteral("pipe.jpg"), folder.file(QStringLiteral("pipe"))), false},
        {"a pipe", folder.file(QStringLiteral("pipe")), false},
        {"a dangling link", link(QStringLiteral("gone.jpg"), folder.file(QStringLiteral("nothing.jpg"))), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid name = QUuid::createUuid();
        if (!c.copied) {
            // A refusal is an exception, never an empty path, so callers have to catch FileError.
            EXPECT_THROW(store.storePhoto(c.source, name), TarvelKit::FileError);
            continue;
        }
        const QString copy = store.storePhoto(c.source, name);
        // The copy must stand on its own: were it a link, the draft would lose its photo as soon
        // as the user moved or deleted the original.
        EXPECT_FALSE(QFileInfo(copy).isSymLink());
        EXPECT_TRUE(QFileInfo(copy).isFile());
        EXPECT_EQ(TarvelKit::readFile(copy), QByteArray("jpeg bytes"));
        EXPECT_TRUE(copy.endsWith(QStringLiteral(".jpg")));
    }
    // Three rows are copied, each under a fresh UUID, so exactly three files remain; a leftover
    // from any of the four refusals would raise the count.
    EXPECT_EQ(QDir(store.photosFolder()).entryList(QDir::Files).size(), 3) << "nothing left of the refusals";
}

TEST(PetCreationStore, StorePhotoNamesAndDelete)
{
    TempFolder folder;
    const PetCreationStore store(folder.file(QStringLiteral("PetCreation")));
    // Given in lower case on purpose: the stored file name comes out in upper case.
    const QUuid name = QUuid::fromString(QStringLiteral("0e6b1b4c-9b8d-4c44-9a2b-3e2f8c1d7a10"));
    const QString copy = store.storePhoto(folder.write(QStringLiteral("cat"), "meow"), name);
    // The source "cat" has no extension, but the dot is still written, so the name ends in "7A10."
    // with nothing after it.
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("0E6B1B4C-9B8D-4C44-9A2B-3E2F8C1D7A10."));
    EXPECT_EQ(TarvelKit::readFile(copy), QByteArray("meow"));
    EXPECT_THROW(store.storePhoto(folder.file(QStringLiteral("missing.jpg")), QUuid::createUuid()),
                 TarvelKit::FileError);
    // Removing takes the whole root folder, not only the photos in it, and may be repeated when
    // there is nothing left.
    store.remove();
    EXPECT_FALSE(QFileInfo::exists(store.root()));
    EXPECT_NO_THROW(store.remove()) << "deleting nothing succeeds";
    // No draft at all is an ordinary empty result, distinct from a damaged one, which is set
    // aside.
    EXPECT_EQ(store.load(), std::nullopt);
}

// Quitting at each point where making saves: the next start finds the creation where it was.
TEST(PetCreationStore, QuitAtEachSavePoint)
{
    // Started: kept, continued in the same attempt.
    {
        StudioRig rig;
        rig.settings.setValue(QStringLiteral("demoMode"), true);
        Studio& first = rig.makeStudio();
        ASSERT_TRUE(first.setPhoto(rig.photo(), StudioSlot::face));
        // The test decides when a recognition or drawing finishes by resolving it by hand, so it
        // can quit at an exact point between two steps.
        rig.generator->recognitions.back()->resolve(catRecognition());
        first.startMaking();
        const QString attempt = first.attemptFolder();
        // Puts the attempt's folder on disk before quitting, so the next start has one to go back
        // to.
        QDir().mkpath(attempt);
        rig.quit();
        // With the setting off, the second run can be a demo only because the saved creation says
        // so.
        rig.settings.setValue(QStringLiteral("demoMode"), false);

        Studio& again = rig.makeStudio();
        EXPECT_EQ(again.route(), Route::home()) << "nothing starts by itself";
        EXPECT_FALSE(again.isMaking());
        EXPECT_EQ(again.problem(), Studio::keptSentence());
        // The species came from the recognition, so it must have been saved before the quit.
        EXPECT_EQ(again.card().species, QStringLiteral("cat"));
        again.openPetFlow();
        // Entering the flow shows the pet on its way but doesn't draw by itself; the request comes
        // from startMaking below.
        EXPECT_EQ(again.route(), Route::onTheWay());
        again.startMaking();
        ASSERT_EQ(rig.generator->requests.size(), 2u) << "a demo creation asks for no sign-in";
        // One request came from each run, and the second names the first run's folder, so work
        // kept there is continued and not begun anew.
        EXPECT_EQ(*rig.generator->requests.back().keepingIn, attempt);
        EXPECT_TRUE(rig.generatorsAsked.back());
    }
    // Drawn, not installed (the install failed): restored and continued.
    {
        StudioRig rig;
        rig.settings.setValue(QStringLiteral("demoMode"), true);
        // Makes the install fail, so the drawing is finished but no pet reaches the Shelf.
        rig.installFails = QStringLiteral("/x");
        Studio& first = rig.makeStudio();
        ASSERT_TRUE(first.setPhoto(rig.photo(), StudioSlot::face));
        rig.generator->recognitions.back()->resolve(catRecognition());
        first.startMaking();
        rig.generator->drawings[0]->resolve(rig.draft());
        // The ID is saved although the install failed. It has to be on disk before a quit, since
        // it is what a later start can compare with the Shelf.
        ASSERT_TRUE(first.savedCreation().expectedObjectID);
        rig.quit();
        Studio& again = rig.makeStudio();
        EXPECT_EQ(again.route(), Route::home());
        EXPECT_EQ(again.savedCreation().expectedObjectID, ObjectID(QStringLiteral("me/tofu-abc123")));
        EXPECT_EQ(again.problem(), Studio::keptSentence());
        EXPECT_EQ(again.photos().size(), 1u);
    }
    // Installed, the creation never cleared: arrived, with one instance, the folder gone.
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "installed and placed" : "installed, not placed");
        StudioRig rig;
        rig.settings.setValue(QStringLiteral("demoMode"), true);
        Studio& first = rig.makeStudio();
        ASSERT_TRUE(first.setPhoto(rig.photo(), StudioSlot::face));
        rig.generator->recognitions.back()->resolve(catRecognition());
        first.startMaking();
        rig.removeFails = true; // quitting before the creation was cleared
        rig.generator->drawings[0]->resolve(rig.draft());
        const ObjectID pet(QStringLiteral("me/tofu-abc123"));
        ASSERT_EQ(rig.installs, 1);
        // Taking the instance away imitates a quit between installing the pet and placing it.
        if (!placed)
            rig.shelf->removeInstances(pet);
        rig.quit();
        // The next start must now be able to delete the leftover folder, which is part of
        // finishing the arrival.
        rig.removeFails = false;
        Studio& again = rig.makeStudio();
        EXPECT_EQ(again.route(), Route::arrived(pet));
        // Both cases end with one instance: a missing one is added, and one already there isn't
        // doubled.
        EXPECT_EQ(rig.shelf->instancesOf(pet).size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
        EXPECT_TRUE(again.photos().empty());
        // Still the install of the first run; the second start found the pet and did not install
        // it again.
        EXPECT_EQ(rig.installs, 1);
    }
}

// When clearing fails after the install, going on never draws or installs the pet again.
TEST(PetCreationStore, AnInstalledPetIsNotMadeTwice)
{
    for (const bool throughTheFlow : {false, true}) {
        SCOPED_TRACE(throughTheFlow ? "entering the flow" : "starting again");
        StudioRig rig;
        rig.settings.setValue(QStringLiteral("demoMode"), true);
        Studio& studio = rig.makeStudio();
        ASSERT_TRUE(studio.setPhoto(rig.photo(), StudioSlot::face));
        rig.generator->recognitions.back()->resolve(catRecognition());
        studio.startMaking();
        // Set only now, so that everything before the drawing runs as usual and only the clearing
        // after the install fails.
        rig.removeFails = true;
        rig.generator->drawings[0]->resolve(rig.draft());
        const ObjectID pet(QStringLiteral("me/tofu-abc123"));
        // The pet counts as arrived although its record is still on disk; the failed clearing is
        // reported as a problem and doesn't undo the install.
        EXPECT_EQ(studio.route(), Route::arrived(pet));
        EXPECT_TRUE(studio.savedCreation().making) << "the record could not be cleared";
        EXPECT_TRUE(studio.problem());
        studio.pauseMaking();
        rig.removeFails = false;
        // Both ways of going on meet the same leftover record, so both must notice that its pet is
        // already installed.
        if (throughTheFlow)
            studio.openPetFlow();
        else
            studio.startMaking();
        EXPECT_EQ(studio.route(), Route::arrived(pet));
        // One drawing, one install and one instance in total: going on only completes the
        // clearing, which then removes the folder, the making flag and the reported problem.
        EXPECT_EQ(rig.generator->drawings.size(), 1u);
        EXPECT_EQ(rig.installs, 1);
        EXPECT_EQ(rig.shelf->instancesOf(pet).size(), 1u);
        EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
        EXPECT_FALSE(studio.savedCreation().making);
        EXPECT_EQ(studio.problem(), std::nullopt);
    }
}
