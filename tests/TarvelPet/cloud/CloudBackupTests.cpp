// The saved copies of pets against the fake backend: a signed-in account, a shelf on a temporary
// data folder with a small pet ("Kit": a 1024 × 600 still, two poses, photos), timers on a virtual
// clock, and the backend's requests read back from its log.

#include "CloudAccountRig.h"
#include "FakeBackupBackend.h"
#include "FakeGenerationBackend.h"

#include "backup/CloudBackup.h"
#include "base/CloudError.h"
#include "base/ErrorText.h"
#include "cloud/CloudPet.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <Crypto.h>
#include <Files.h>
#include <GenerationProfile.h>
#include <JSONCoding.h>
#include <ObjectArchive.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <PictureHeader.h>
#include <Unzip.h>
#include <ZipWriter.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

using namespace TarvelKit;

namespace {

// Timers of the scheduled backups on a clock the test moves.
struct VirtualTimers {
    // One armed timer, shared by the list below and the Timer that armed it. An empty `fire` marks
    // it as stopped or already run; such entries stay in the list and are skipped.
    struct Entry {
        double due = 0;
        std::function<void()> fire;
    };
    // Virtual seconds since the struct was made. Real time does not touch it, so a delay of twenty
    // seconds costs a test nothing.
    double now = 0;
    // Kept in the order the timers were started, which settles ties between equal due times.
    // Nothing is erased during a test, since a callback may add entries while the list is in use.
    std::vector<std::shared_ptr<Entry>> entries;

    // The timer handed to the store under test. It keeps a reference to the clock, so the
    // VirtualTimers must outlive every Timer made on it; its destructor disarms it, so a destroyed
    // owner gets no late callback.
    class Timer final : public CloudAccountTimer {
    public:
        Timer(VirtualTimers& timers) : m_timers(timers) {}
        ~Timer() override { stop(); }
        // Starting an armed timer again replaces the earlier start, so one Timer has at most one
        // live entry. The due time counts from the virtual present: start(20) with the clock at 10
        // falls due at 30.
        void start(double seconds, std::function<void()> fire) override
        {
            stop();
            m_entry = std::make_shared<Entry>(Entry{m_timers.now + seconds, std::move(fire)});
            m_timers.entries.push_back(m_entry);
        }
        void stop() override
        {
            // The list holds the same entry through its shared pointer, so emptying the callback
            // here is what disarms it there. Resetting m_entry alone would leave the list's copy
            // ready to fire.
            if (m_entry)
                m_entry->fire = nullptr;
            m_entry.reset();
        }

    private:
        VirtualTimers& m_timers;
        // Null until the first start and after stop. After firing it still points at the spent
        // entry, whose callback is already empty, so a later stop changes nothing.
        std::shared_ptr<Entry> m_entry;
    };

    // Moves the clock to `time`, firing what falls due by then in order.
    void advanceTo(double time)
    {
        // Searches the whole list again after each callback, because a callback may start or stop
        // timers. With advanceTo(20), a callback run at 10 that starts a five-second timer has
        // that one run too, at 15.
        for (;;) {
            std::shared_ptr<Entry> next;
            // Picks the earliest live entry that is due. The strict comparison leaves the first
            // one found in place when two are due together, so they run in the order they were
            // started.
            for (const auto& e : entries)
                if (e->fire && e->due <= time && (!next || e->due < next->due))
                    next = e;
            if (!next)
                break;
            // The clock stands at the entry's own due time while it runs, not at the target, so a
            // timer started by the callback counts its delay from the right moment.
            now = next->due;
            // The callback is moved out before it is called: the entry counts as spent and cannot
            // be picked again, and the callback may restart or destroy its own timer without
            // destroying the function that is running.
            auto fire = std::exchange(next->fire, nullptr);
            fire();
        }
        // Covers the stretch after the last callback, or the whole way when nothing was due.
        // Callers pass times that do not go backwards.
        now = time;
    }
};

// Reads a whole file. One that cannot be opened gives the same empty array as an empty file, so a
// comparison with expected text fails instead of crashing.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small picture of one colour (a fresh QImage holds whatever memory held, and its PNG size with it).
QImage posePicture()
{
    // Eight by eight is relied on further down: a clip frame of FrameRect(0, 0, 8, 8) covers this
    // picture exactly, and anything larger reaches past it.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(QColor(90, 60, 30));
    return image;
}

// The pet's main picture, filled for the same reason. Its sides are twice those of the portrait a
// backup is expected to store, 512 × 300.
QImage stillPicture()
{
    QImage image(1024, 600, QImage::Format_ARGB32);
    image.fill(QColor(200, 120, 40));
    return image;
}

// Every file under a folder, relative.
std::set<QString> tree(const QString& folder)
{
    // A sorted set, so two trees compare equal whatever order the file system lists them in.
    // Folders are not recorded, so an empty one left behind does not show here; workFolders()
    // covers the temporary folder for that.
    std::set<QString> out;
    // Hidden files are included so that a stray dot file counts as a difference as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.insert(QDir(folder).relativeFilePath(it.next()));
    return out;
}

// What installPet does with the main picture: a real PNG, text under a PNG's name, a file removed
// after the install, or a real PNG kept under "source", the folder that visiting copies lose.
enum class Still { picture, unreadable, missing, underSource };

// Everything a test needs around one CloudBackup. The order of the members matters: later ones are
// built from earlier ones, and destruction runs backwards, so the store goes before the timers,
// shelf and account it was given.
struct BackupRig {
    AccountRig account;
    FakeBackupBackend backend{account.rig.cloud, &account.backend};
    FakeGenerationBackend generation{account.rig.cloud};
    TempFolder folder;
    // Both paths lie inside `folder`, which removes the need for separate clean-up and lets a test
    // compare the tree of the whole folder to see whether anything was written anywhere in it.
    QString data = folder.file(QStringLiteral("data"));
    QString temporary = folder.file(QStringLiteral("tmp"));
    // Shares its settings object with the account and the store, so a value a test sets there is
    // seen through the same object by the others.
    Shelf shelf{data, QString(), account.rig.clock, account.settings};
    // Must outlive the store, whose timers refer to it; declared ahead of `store` for that reason.
    VirtualTimers timers;
    // The card that the environment gives for any package. Its dates are in UTC, so the seconds
    // expected in the upload do not depend on the time zone of the machine running the tests.
    PetCard card{QStringLiteral("cat"),
                 QStringLiteral("Tabby"),
                 {QStringLiteral("orange")},
                 PetCard::Sex::female,
                 QDateTime(QDate(2020, 3, 1), QTime(12, 0), Qt::UTC),
                 true,
                 QDateTime(QDate(2020, 6, 1), QTime(0, 0), Qt::UTC)};
    // Built last by the constructor, and built again by makeStore when a test changes the profile.
    std::unique_ptr<CloudBackup> store;
    // The generation profile the archives look at; none when unset. Read when the store is made.
    std::optional<GenerationProfile> profile;

    // The fakes are installed before signing in, and the store is made after it, so the store
    // starts with the account already in the state the test asked for. A small `cap` lets a test
    // reach the size limit with a small pet.
    explicit BackupRig(qint64 cap = CloudBackup::keptPackageCap, bool signIn = true)
    {
        backend.install();
        generation.install();
        QDir().mkpath(temporary);
        if (signIn) {
            // An EXPECT, because the ASSERT macros of GoogleTest return from the function and
            // cannot be used in a constructor. A failed sign-in is reported here and the test goes
            // on.
            EXPECT_TRUE(account.signIn());
        }
        makeStore(cap);
    }

    // Gathers what a CloudBackup needs from outside. Without `on` it serves the rig's own shelf; a
    // test that plays a second computer passes that computer's shelf, so that kept videos go under
    // its data folder and not under the rig's.
    CloudBackup::Environment environment(qint64 cap, Shelf* on = nullptr)
    {
        CloudBackup::Environment e;
        // Captures the rig itself, so a store made with this environment must not outlive it. All
        // stores of one rig run on the same virtual clock.
        e.makeTimer = [this] { return std::make_unique<VirtualTimers::Timer>(timers); };
        const QString videos = (on ? on->dataFolder() : data) + QStringLiteral("/Videos");
        const QString temp = temporary;
        // Copied at this moment. Setting `profile` later has no effect on a store that already
        // exists, which is why the tests that need one set it and then call makeStore.
        const std::optional<GenerationProfile> moves = profile;
        // The folders and the profile are captured by value, so this function stays valid for
        // another shelf's store and gives the same answer at each call.
        e.archives = [videos, temp, moves] {
            KeepArchives::Environment s;
            s.videosFolder = videos;
            // With no profile the member is left as it was made, rather than set to a function
            // that would read an empty optional.
            s.temporaryFolder = temp;
            if (moves)
                s.profile = [moves] { return *moves; };
            return s;
        };
        // A copy, so the card a store sends is the one the rig had when the store was made,
        // whichever package it is asked about.
        const PetCard fixed = card;
        e.card = [fixed](const ObjectPackage&) { return fixed; };
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        // A plain pointer into the rig's account; the rig keeps ownership. The registrar gets the
        // same card and languages as the store, so a registration and a later update describe the
        // pet alike.
        e.registrar.client = account.rig.client.get();
        e.registrar.card = e.card;
        e.registrar.languages = e.languages;
        // The same temporary folder for each store of the rig, so one look at workFolders() shows
        // what any of them left behind.
        e.temporaryFolder = temporary;
        e.cap = cap;
        return e;
    }

    // Replaces the store. The old one is destroyed first; assigning directly would build the new
    // one while the old was still alive, with two stores on one account and shelf.
    void makeStore(qint64 cap)
    {
        store.reset();
        store = std::make_unique<CloudBackup>(*account.rig.client, *account.account, shelf, account.settings,
                                              environment(cap));
    }

    // Forwarded for the storage paths, which begin with the user's id: "<user>/<pet>/package.zip".
    QString userId() { return account.userId(); }

    // Installs "me/<slug>" named "Kit".
    ObjectPackage installPet(const QString& slug = QStringLiteral("kit-a1b2c3"),
                             std::optional<std::vector<QString>> tags = std::nullopt, Still still = Still::picture,
                             bool cloudRecord = false)
    {
        // The pet is put together in a staging folder, installed from there, and the staging
        // folder removed. The returned package therefore points at the shelf's own copy, which is
        // the one tests may read and change.
        const QString staging = folder.file(QStringLiteral("staging/") + slug);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + slug),
                                                      LocalizedText{{QStringLiteral("en"), QStringLiteral("Kit")}},
                                                      QStringLiteral("sit"), 0.6, 0.08);
        // Adds the second pose to the manifest; its picture is written further down with the
        // others.
        manifest.look.poses[QStringLiteral("stand")] = QStringLiteral("look/poses/stand.png");
        // No value leaves the tags that ObjectManifest::pet gives, while an empty list clears
        // them. The test for untagged pets depends on that difference.
        if (tags)
            manifest.tags = *tags;
        // Changed before the files are written, so the picture below lands at the new path and the
        // installed pet is whole. The still goes missing later, in a copy that drops "source".
        if (still == Still::underSource)
            manifest.look.still = QStringLiteral("source/still.png");
        const QByteArray picture = pngBytes(stillPicture());
        // Uses the path in the manifest rather than a fixed one, so it follows the change above.
        // The unreadable variant has a file in the right place whose bytes are not a picture.
        writeTestFile(staging + u'/' + manifest.look.still, still == Still::unreadable ? QByteArray("not a picture") : picture);
        writeTestFile(staging + QStringLiteral("/look/poses/sit.png"), pngBytes(posePicture()));
        writeTestFile(staging + QStringLiteral("/look/poses/stand.png"), pngBytes(posePicture()));
        // Two photos the saved package is expected to leave out, while the cloud record in the
        // same folder must stay.
        writeTestFile(staging + QStringLiteral("/source/photo.png"), "photo");
        writeTestFile(staging + QStringLiteral("/source/photo-2.png"), "photo 2");
        // Registered here by the account the rig signs in with.
        if (cloudRecord)
            CloudPet::write(CloudPet{QStringLiteral("cloud-kit"), QStringLiteral("KIT"), std::nullopt, userId()}, staging);
        // install is given nothing but the folder, so the manifest has to be saved into it first.
        ObjectPackage(staging, manifest).save();
        ObjectPackage installed = shelf.install(staging);
        removeTree(staging);
        // Removed from the installed copy, so the install itself still sees a complete pet and the
        // loss shows first in the backup.
        if (still == Still::missing)
            QFile::remove(installed.root() + QStringLiteral("/look/still.png"));
        return installed;
    }

    // Runs a backup to its end and drops its outcome. Tests that care about the returned sentence
    // call run() on the store's task themselves.
    void backUp(const ObjectID& id) { run(store->backUp(id)); }

    // The backend calls of the saved copies since the log was last cleared, in order:
    // "register_pet", "set_pet_file:<kind>", "update_pet", "my_pets", "delete_pet",
    // "upload:<bucket>/<file>", "download:<bucket>", "delete:<bucket>".
    QStringList calls() const
    {
        // Requests outside these two prefixes, and procedures other than those listed, are
        // skipped, so signing in or registering other things does not disturb the expected lists.
        static const QString rpc = QStringLiteral("rest/v1/rpc/");
        static const QString storage = QStringLiteral("storage/v1/object/");
        QStringList out;
        for (const FakeCloud::Request& r : account.rig.cloud.requests()) {
            if (r.path.startsWith(rpc)) {
                const QString name = r.path.mid(rpc.size());
                // The kind is taken from the body, since the three calls share one path: a body
                // with p_kind "package" gives "set_pet_file:package".
                if (name == u"set_pet_file")
                    out.append(name + u':' + r.json().value(QStringLiteral("p_kind")).toString());
                else if (QStringList{"register_pet", "update_pet", "my_pets", "delete_pet"}.contains(name))
                    out.append(name);
            } else if (r.path.startsWith(storage)) {
                // For an upload this is "pet-vault/<user>/cloud-kit/package.zip": the first
                // section gives the bucket and the last one the file, so the entry reads
                // "upload:pet-vault/package.zip" and holds no user id.
                const QString rest = r.path.mid(storage.size());
                // The three methods carry the bucket in different places. A DELETE path ends with
                // it, the files being named in the body; a GET has one segment before it, so the
                // second section is taken.
                if (r.method == "DELETE")
                    out.append(QStringLiteral("delete:") + rest);
                else if (r.method == "GET")
                    out.append(QStringLiteral("download:") + rest.section(u'/', 1, 1));
                else
                    out.append(QStringLiteral("upload:") + rest.section(u'/', 0, 0) + u'/' + rest.section(u'/', -1));
            }
        }
        // Still in the order the requests were logged, which is what lets a test check the
        // sequence as well as the set of calls.
        return out;
    }

    // The JSON bodies sent to one procedure, in the order they were logged. The path must match in
    // full, so one procedure's name being the start of another's does no harm.
    std::vector<QJsonObject> bodies(const QString& procedure) const
    {
        std::vector<QJsonObject> out;
        for (const FakeCloud::Request& r : account.rig.cloud.requests())
            if (r.path == QStringLiteral("rest/v1/rpc/") + procedure)
                out.push_back(r.json());
        return out;
    }

    // The names of whatever lies directly in the temporary folder, hidden entries and empty
    // folders included. Tests expect it empty after success and failure alike, as each run must
    // remove its own work folder.
    QStringList workFolders() const
    {
        return QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// The calls of a complete backup of a pet that already has a cloud record. Each file is recorded
// directly after its own upload, so the backend is not told of a file that has not arrived, and
// the details come last.
const QStringList fullBackup = {"upload:pet-vault/package.zip", "set_pet_file:package", "upload:pet-media/portrait.png",
                                "set_pet_file:portrait",        "upload:pet-media/visitor.zip", "set_pet_file:visitor",
                                "update_pet"};

// Takes its list by value, so prepending changes the copy and leaves the shared fullBackup as it
// is.
QStringList withRegistration(QStringList calls)
{
    calls.prepend(QStringLiteral("register_pet"));
    return calls;
}

// ---- backing up ----

TEST(CloudBackupTests, FullBackupRegistersThePetThenStoresEachFileInOrder)
{
    // The pet is installed without a cloud record, so this backup has to register it first. The
    // fake backend names it "cloud-pet-1", the id expected in everything that follows.
    BackupRig r;
    const ObjectPackage pet = r.installPet();
    // calls() reads the log since it was last cleared, so what signing in or installing sent is
    // not counted against the backup.
    r.account.rig.cloud.clearLog();

    r.backUp(pet.manifest.id);

    EXPECT_EQ(r.calls(), withRegistration(fullBackup));
    // Stored files lie under the user's id and then the pet's, with fixed names, so a later backup
    // of the same pet goes to the same paths.
    const QString base = r.userId() + QStringLiteral("/cloud-pet-1");
    const auto files = r.bodies(QStringLiteral("set_pet_file"));
    // Must stop the test when it fails, since the loop below reads files[0] to files[2].
    ASSERT_EQ(files.size(), 3u);
    struct Expected {
        const char* kind;
        const char* bucket;
        QString path;
    };
    const std::vector<Expected> expected = {{"package", "pet-vault", base + QStringLiteral("/package.zip")},
                                            {"portrait", "pet-media", base + QStringLiteral("/portrait.png")},
                                            {"visitor", "pet-media", base + QStringLiteral("/visitor.zip")}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].kind);
        const QJsonObject& body = files[i];
        EXPECT_EQ(body.value("p_pet").toString(), QStringLiteral("cloud-pet-1"));
        EXPECT_EQ(body.value("p_kind").toString(), QLatin1String(expected[i].kind));
        // The store's name joins the service and the bucket, "supabase:pet-vault" for the package.
        // The listing and restore tests use the same form.
        EXPECT_EQ(body.value("p_store").toString(), QStringLiteral("supabase:") + QLatin1String(expected[i].bucket));
        EXPECT_EQ(body.value("p_path").toString(), expected[i].path);
        // Looks the object up at the path the backend was told, so a file recorded under one path
        // and uploaded to another fails here.
        const std::optional<QByteArray> stored = r.account.rig.cloud.object(QLatin1String(expected[i].bucket), expected[i].path);
        ASSERT_TRUE(stored.has_value());
        // Ties the recorded size to the bytes that really arrived, not to a number worked out in
        // the test.
        EXPECT_EQ(body.value("p_bytes").toInteger(), stored->size());
        // The hash travels for the package only.
        EXPECT_EQ(body.contains("p_sha256"), i == 0);
        // Index 0 is the package; the hash is recomputed from the stored bytes.
        if (i == 0) {
            EXPECT_EQ(body.value("p_sha256").toString(), sha256Hex(*stored));
        }
    }

    // The pet's details, its card with dates as seconds since 1 January 2001.
    const auto updates = r.bodies(QStringLiteral("update_pet"));
    // One update for the whole backup, not one for each file.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].value("p_pet").toString(), QStringLiteral("cloud-pet-1"));
    const QJsonObject patch = updates[0].value("p_patch").toObject();
    EXPECT_EQ(patch.value("name").toString(), QStringLiteral("Kit"));
    EXPECT_EQ(patch.value("status").toString(), QStringLiteral("kept"));
    // The id the pet has on the shelf. It travels with the details, so the list can later say
    // which local pet a saved copy belongs to.
    EXPECT_EQ(patch.value("local_object_id").toString(), QStringLiteral("me/kit-a1b2c3"));
    EXPECT_EQ(patch.value("species").toString(), QStringLiteral("cat"));
    EXPECT_EQ(patch.value("breed").toString(), QStringLiteral("Tabby"));
    EXPECT_EQ(patch.value("sex").toString(), QStringLiteral("female"));
    const QJsonObject card = patch.value("card").toObject();
    // Counted from midnight UTC. The birthday, 1 March 2020 at 12:00, is 6999 days and 43,200
    // seconds later, so 604,756,800; the day it came home, 1 June 2020, is 7091 days later, so
    // 612,662,400.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(card.value("birthday").toDouble(), double(reference.secsTo(*r.card.birthday)));
    EXPECT_EQ(card.value("cameHome").toDouble(), double(reference.secsTo(*r.card.cameHome)));
    EXPECT_TRUE(card.value("birthdayIsApproximate").toBool());
    EXPECT_EQ(card.value("looks").toArray(), QJsonArray{"orange"});

    // The pet keeps its registered identity; nothing is left in the temporary folder.
    EXPECT_EQ(CloudPet::read(*r.shelf.templateFor(pet.manifest.id))->id, QStringLiteral("cloud-pet-1"));
    // The work folder, the mark that the pet is being worked on and the sentence must all be clear
    // once a backup has ended well.
    EXPECT_TRUE(r.workFolders().isEmpty());
    EXPECT_TRUE(r.store->working().empty());
    EXPECT_FALSE(r.store->problem().has_value());
}

TEST(CloudBackupTests, StoredFilesAreTheSlimmedPackageASmallPortraitAndAVisitingPet)
{
    // Here the pet comes with its record, "cloud-kit", so the stored paths use that id and no
    // registration is expected.
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    r.account.rig.cloud.clearLog();
    r.backUp(pet.manifest.id);
    EXPECT_EQ(r.calls(), fullBackup); // a pet with a cloud record is not registered again

    const QString base = r.userId() + QStringLiteral("/cloud-kit");
    TempFolder out;
    // Fetches a stored zip, unpacks it and loads the pet inside. An object that was not stored
    // becomes an empty file here, so the helper does not read an empty optional.
    const auto unpack = [&](const QString& bucket, const QString& file, const QString& into) {
        writeTestFile(out.file(into + QStringLiteral(".zip")), r.account.rig.cloud.object(bucket, base + file).value_or(""));
        Unzip::extract(out.file(into + QStringLiteral(".zip")), out.file(into), Unzip::Limits::pet);
        // The archive must hold exactly one top folder, named after the pet's id with the slash
        // replaced: "me/kit-a1b2c3" becomes "me__kit-a1b2c3".
        EXPECT_EQ(QDir(out.file(into)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("me__kit-a1b2c3")});
        return ObjectPackage::load(ObjectArchive::packageRoot(out.file(into)));
    };
    const ObjectPackage kept = unpack(QStringLiteral("pet-vault"), QStringLiteral("/package.zip"), QStringLiteral("kept"));
    EXPECT_EQ(kept.manifest.id, pet.manifest.id);
    const std::set<QString> keptFiles = tree(kept.root());
    // The photos the pet was made from stay off the saved copy, but the record in the same
    // "source" folder goes along: without it a restored copy could not tell which cloud pet it is.
    EXPECT_FALSE(keptFiles.count(QStringLiteral("source/photo.png")));
    EXPECT_FALSE(keptFiles.count(QStringLiteral("source/photo-2.png")));
    EXPECT_TRUE(keptFiles.count(QStringLiteral("source/cloud.json")));
    EXPECT_TRUE(keptFiles.count(QStringLiteral("look/still.png")));

    // The copy other people may receive. It is marked by its tag and must carry nothing at all
    // from "source", so neither photos nor the owner's cloud record.
    const ObjectPackage visiting = unpack(QStringLiteral("pet-media"), QStringLiteral("/visitor.zip"), QStringLiteral("visitor"));
    EXPECT_TRUE(visiting.manifest.hasTag(QStringLiteral("visitor")));
    for (const QString& file : tree(visiting.root()))
        EXPECT_FALSE(file.startsWith(QStringLiteral("source/"))) << qPrintable(file);

    QImage portrait;
    // Must stop here on failure, as the size of a picture that did not load says nothing about the
    // portrait.
    ASSERT_TRUE(portrait.loadFromData(r.account.rig.cloud.object(QStringLiteral("pet-media"), base + QStringLiteral("/portrait.png")).value_or(""), "PNG"));
    // The still is 1024 × 600. Bringing its width to 512 halves both sides, 600 × 512 / 1024 =
    // 300, so the proportions are kept.
    EXPECT_EQ(portrait.size(), QSize(512, 300));
}

TEST(CloudBackupTests, PackageAtTheCapIsKeptAndOneByteMoreIsSkippedWithASentenceNamingThePet)
{
    // The pet's record is the same bytes in every rig (the account's user id is not): one of
    // before owners were kept, which the cloud lists as the account's.
    const auto installListedPet = [](BackupRig& rig) {
        // Puts the pet on the account's list in the fake backend, and the refresh makes the
        // account read it. A record without an owner counts as the account's own through this
        // list.
        rig.account.user().pets[QStringLiteral("cloud-kit")] = std::nullopt;
        rig.account.refresh();
        // Installed without a record, because the one installPet writes holds the user's id and
        // would change the zip from rig to rig. The ownerless record is then written straight into
        // the installed package.
        const ObjectPackage pet = rig.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture);
        CloudPet::write(CloudPet{QStringLiteral("cloud-kit"), QStringLiteral("KIT"), std::nullopt, std::nullopt}, pet.root());
        return pet;
    };
    // The zip's size, from a backup with room to spare.
    qint64 size = 0;
    {
        // Measures the package with the normal cap. The size has to come from a real backup, since
        // it depends on how the pictures and the zip are packed. The rig ends with this block,
        // before the cases build theirs.
        BackupRig probe;
        probe.backUp(installListedPet(probe).manifest.id);
        ASSERT_FALSE(probe.bodies(QStringLiteral("set_pet_file")).empty());
        // The package is the first file recorded, so entry 0 holds its size.
        size = probe.bodies(QStringLiteral("set_pet_file"))[0].value("p_bytes").toInteger();
        ASSERT_GT(size, 0);
    }
    // `calls` is the sequence expected, and `tooLarge` tells whether the package is skipped with a
    // sentence.
    struct Case {
        const char* name;
        qint64 cap;
        QStringList calls;
        bool tooLarge;
    };
    // Skipping the package drops its upload and its record and nothing else: the portrait, the
    // visiting copy and the details are still sent.
    QStringList withoutPackage = fullBackup;
    withoutPackage.removeAll(QStringLiteral("upload:pet-vault/package.zip"));
    withoutPackage.removeAll(QStringLiteral("set_pet_file:package"));
    // With a zip of N bytes, a cap of N must let it through and a cap of N - 1 must not, so the
    // limit itself is still allowed.
    const std::vector<Case> cases = {
        {"exactly the cap", size, fullBackup, false},
        {"one byte over", size - 1, withoutPackage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so neither stored objects nor a sentence from the case before
        // can decide the result.
        BackupRig r(c.cap);
        const ObjectPackage pet = installListedPet(r);
        r.account.rig.cloud.clearLog();
        r.backUp(pet.manifest.id);
        EXPECT_EQ(r.calls(), c.calls);
        // Checks the bucket too: no upload in the log and no object at the path have to agree.
        const bool stored = r.account.rig.cloud.object(QStringLiteral("pet-vault"),
                                                       r.userId() + QStringLiteral("/cloud-kit/package.zip")).has_value();
        EXPECT_EQ(stored, !c.tooLarge);
        if (c.tooLarge) {
            // Has to hold before the sentence is read. Only parts of it are compared, so its
            // wording may change as long as it names the pet and the reason.
            ASSERT_TRUE(r.store->problem().has_value());
            EXPECT_TRUE(r.store->problem()->contains(QStringLiteral("Kit")));
            EXPECT_TRUE(r.store->problem()->contains(QStringLiteral("too large")));
        } else {
            EXPECT_FALSE(r.store->problem().has_value());
        }
        // The zip that turned out too large was made in a work folder as well, and that must be
        // gone in both cases.
        EXPECT_TRUE(r.workFolders().isEmpty());
    }
}

TEST(CloudBackupTests, DemoVisitorAndUntaggedPetsAreNeverBackedUp)
{
    struct Case {
        const char* name;
        std::vector<QString> tags;
    };
    // The tags are passed as a value, so the empty list really clears them and the pet lacks the
    // "pet" tag. The first two rows show that having the tag is not enough when "demo" or
    // "visitor" stands beside it.
    const std::vector<Case> cases = {
        {"demo", {"pet", "demo"}},
        {"visitor", {"pet", "visitor"}},
        {"untagged", {}},
        {"not a pet", {"plant"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupRig r;
        const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), c.tags);
        r.account.rig.cloud.clearLog();
        // Tries both ways in, the direct call and the schedule. Sixty virtual seconds are well
        // past the twenty that a schedule waits.
        r.backUp(pet.manifest.id);
        r.store->scheduleBackUp(pet.manifest.id);
        r.timers.advanceTo(60);
        // Gives anything that did start the chance to finish, so that its calls would be in the
        // log checked next.
        spinUntil([&] { return r.store->working().empty(); });
        EXPECT_TRUE(r.calls().isEmpty()) << qPrintable(r.calls().join(u' '));
        // The pet must not have been registered on the way either, which would have left a record
        // in its package.
        EXPECT_FALSE(CloudPet::read(*r.shelf.templateFor(pet.manifest.id)).has_value());
    }
}

TEST(CloudBackupTests, OnlyThePetsTheRuleGivesTheSignedInAccountAreBackedUp)
{
    // The signed-in user's id is known only once the rig exists, so the table says with a flag
    // where to fill it in, and `owner` serves the other rows.
    struct Case {
        const char* name;
        bool ownedBySignedIn; // else `owner`
        std::optional<QString> owner;
        bool backedUp;
    };
    // The first two rows hold the same missing owner and differ only in whether the account lists
    // the pet, which is arranged below. Their opposite results show that the list decides for
    // records without an owner.
    const Case cases[] = {
        {"before owners were kept, listed as the account's", false, std::nullopt, true},
        {"before owners were kept, listed for nobody", false, std::nullopt, false},
        {"the signed-in account's", true, std::nullopt, true},
        {"another account's", false, QStringLiteral("user-someone-else"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupRig r;
        // The row is recognised by its text, so a new wording in the table must be repeated here
        // or the pet is no longer listed. The std::string makes this compare characters and not
        // pointers.
        if (c.name == std::string("before owners were kept, listed as the account's")) {
            r.account.user().pets[QStringLiteral("cloud-kit")] = std::nullopt;
            r.account.refresh();
        }
        const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
        // Overwrites the record that installPet wrote for the signed-in account with the owner the
        // case asks for.
        CloudPet::write(CloudPet{QStringLiteral("cloud-kit"), QStringLiteral("KIT"), std::nullopt,
                                 c.ownedBySignedIn ? std::optional<QString>(r.userId()) : c.owner},
                        pet.root());
        r.account.rig.cloud.clearLog();
        const auto outcome = run(r.store->backUp(pet.manifest.id));
        // There are two layers: the outer optional says that the task returned, the inner one
        // holds the sentence and is empty after a success.
        ASSERT_TRUE(outcome.value.has_value());
        if (c.backedUp) {
            EXPECT_FALSE(outcome.value->has_value()) << qPrintable(outcome.value->value_or(QString()));
            EXPECT_TRUE(r.calls().contains(QStringLiteral("update_pet"))) << qPrintable(r.calls().join(u' '));
        } else {
            // The refusal comes before any request, so not even a registration is sent for someone
            // else's pet.
            EXPECT_EQ(*outcome.value, QStringLiteral("Only your own pets can be saved to your account."));
            EXPECT_TRUE(r.calls().isEmpty()) << qPrintable(r.calls().join(u' '));
        }
    }
}

TEST(CloudBackupTests, NothingHappensSignedOutOrForAnUninstalledPet)
{
    // The pet here is one that could be saved; being signed out is the single thing in the way.
    BackupRig signedOut(CloudBackup::keptPackageCap, false);
    const ObjectPackage pet = signedOut.installPet();
    signedOut.account.rig.cloud.clearLog();
    signedOut.backUp(pet.manifest.id);
    signedOut.store->scheduleBackUp(pet.manifest.id);
    // Nothing is armed at all while signed out, so no old schedule is waiting to run when somebody
    // signs in later.
    EXPECT_FALSE(signedOut.store->isScheduled(pet.manifest.id));
    EXPECT_TRUE(signedOut.calls().isEmpty());

    // The other half: signed in, with an id that no installed pet has.
    BackupRig r;
    r.account.rig.cloud.clearLog();
    r.backUp(ObjectID(QStringLiteral("me/nobody-000000")));
    EXPECT_TRUE(r.calls().isEmpty());
}

TEST(CloudBackupTests, APetBeingBackedUpIsNotBackedUpASecondTimeAndTheSecondCallerHearsHowItEnded)
{
    // Run twice, so that the second caller is shown to hear of a failure as well as of a success.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        BackupRig r;
        const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
        // Fails the last call of a backup. All the others have been made by then, so the same list
        // of calls is expected whether it fails or not.
        if (failing)
            r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_pet"), FakeCloud::Script{.status = 500});
        r.account.rig.cloud.clearLog();
        // start() leaves the task running where run() would wait for its end, so the second call
        // can be made in between.
        auto first = start(r.store->backUp(pet.manifest.id));
        // Waits until the store counts the pet as being worked on; a second call before that would
        // not be testing the overlap.
        ASSERT_TRUE(spinUntil([&] { return r.store->working().count(pet.manifest.id) == 1; }));
        auto second = start(r.store->backUp(pet.manifest.id));
        // The second task has to wait for the first to end, not return at once with nothing to
        // say.
        EXPECT_FALSE(second->finished);
        ASSERT_TRUE(spinUntil([&] { return first->finished && second->finished; }));
        // One full sequence for two callers, so the second one sent nothing of its own.
        EXPECT_EQ(r.calls(), fullBackup);
        EXPECT_TRUE(r.store->working().empty());
        // Both tasks must have returned before their outcomes are compared: the same for both, a
        // sentence exactly when the script failed the update, and equal to the one the store
        // shows.
        ASSERT_TRUE(first->value && second->value);
        EXPECT_EQ(*second->value, *first->value);
        EXPECT_EQ(first->value->has_value(), failing);
        EXPECT_EQ(*first->value, r.store->problem());
    }
}

TEST(CloudBackupTests, ABackupThatCouldNotRunSaysWhyWhileAnotherPetsSentenceStays)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    const ObjectPackage demo = r.installPet(QStringLiteral("demo-d1"), std::vector<QString>{"pet", "demo"});
    // Fails one time only, so the pet's first backup leaves a sentence and the last one in this
    // part can succeed.
    r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_pet"), FakeCloud::Script{.status = 500, .times = 1});
    const auto failed = run(r.store->backUp(pet.manifest.id));
    ASSERT_TRUE(failed.value && failed.value->has_value());
    // The sentence on display. The refused calls below hand their own reason to their caller and
    // must leave this one standing, since it concerns another pet.
    const std::optional<QString> left = r.store->problem();
    ASSERT_TRUE(left.has_value());
    // A demo pet, which is not backed up, and an id that is not installed: two different reasons
    // for doing nothing.
    for (const ObjectID& id : {demo.manifest.id, ObjectID(QStringLiteral("me/nobody-000000"))}) {
        const auto skipped = run(r.store->backUp(id));
        ASSERT_TRUE(skipped.value.has_value());
        EXPECT_TRUE(skipped.value->has_value());
        EXPECT_NE(skipped.value->value_or(QString()), *left);
    }
    EXPECT_EQ(r.store->problem(), left);
    // The script is used up, so the same pet now goes through and the outcome holds no sentence.
    const auto done = run(r.store->backUp(pet.manifest.id));
    ASSERT_TRUE(done.value.has_value());
    EXPECT_FALSE(done.value->has_value());

    // Signed out, the caller gets the account's own message for that state, not silence that could
    // pass for success.
    BackupRig signedOut(CloudBackup::keptPackageCap, false);
    const ObjectPackage theirs = signedOut.installPet();
    const auto out = run(signedOut.store->backUp(theirs.manifest.id));
    EXPECT_EQ(out.value.value_or(std::nullopt), CloudError(CloudError::Kind::notSignedIn).message());
}

TEST(CloudBackupTests, TwoSchedulesTenSecondsApartGiveOneBackupTwentySecondsAfterTheSecond)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    r.account.rig.cloud.clearLog();
    // Armed at 0 for 20. The second request at 10 starts the wait over, so the backup is due at
    // 30.
    r.store->scheduleBackUp(pet.manifest.id);
    r.timers.advanceTo(10);
    r.store->scheduleBackUp(pet.manifest.id);
    // Past 20 and short of 30. If the second request had added a timer instead of moving the
    // first, the backup would have begun by now.
    r.timers.advanceTo(29.9);
    // Lets the event loop run once, so that a backup begun by a timer would show in the calls
    // checked next.
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.calls().isEmpty());
    EXPECT_TRUE(r.store->working().empty());
    r.timers.advanceTo(30);
    // Waits for the end of the backup and not just its last request, because the pet leaves the
    // working set after that.
    ASSERT_TRUE(spinUntil([&] { return r.bodies(QStringLiteral("update_pet")).size() == 1 && r.store->working().empty(); }));
    EXPECT_FALSE(r.store->isScheduled(pet.manifest.id));
    // Far beyond any further wait of twenty seconds, so a second backup still armed would run and
    // spoil the list below.
    r.timers.advanceTo(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.calls(), fullBackup);
}

TEST(CloudBackupTests, ABackupAskedForWhileOneRunsComesAgainAfterIt)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    r.account.rig.cloud.clearLog();
    // Due at 20 on the virtual clock, which stands still while the direct backup below begins.
    r.store->scheduleBackUp(pet.manifest.id);
    // A backup of the pet is under way when the schedule falls due.
    QCoro::Task<CloudBackup::Outcome> running = r.store->backUp(pet.manifest.id);
    // A QCoro task starts running as soon as it is called, so the pet is already marked before
    // anything waits for the task.
    ASSERT_FALSE(r.store->working().empty());
    // The schedule falls due in the middle of the running backup, which is the overlap under test.
    r.timers.advanceTo(20);
    run(std::move(running));
    // The timer did not start a second backup beside the first; the request was put off, not
    // dropped.
    EXPECT_EQ(r.bodies(QStringLiteral("update_pet")).size(), 1u);
    // The asked-for one follows twenty seconds after the first ends.
    EXPECT_TRUE(r.store->isScheduled(pet.manifest.id));
    // The clock still stood at 20 when the first backup ended, so the wait begun then is over at
    // 20 + 20 = 40.
    r.timers.advanceTo(40);
    ASSERT_TRUE(spinUntil([&] { return r.bodies(QStringLiteral("update_pet")).size() == 2 && r.store->working().empty(); }));
}

TEST(CloudBackupTests, DemoModeSchedulesNothingButADirectBackupStillRuns)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    // Set through the settings object that the store was given too. The pet itself is an ordinary
    // one, so the mode is the single reason for not scheduling.
    r.account.settings.setValue(QStringLiteral("demoMode"), true);
    r.account.rig.cloud.clearLog();
    r.store->scheduleBackUp(pet.manifest.id);
    // Turned down when it is asked for, not when the time comes, so no timer is left waiting.
    EXPECT_FALSE(r.store->isScheduled(pet.manifest.id));
    r.timers.advanceTo(60);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.calls().isEmpty());
    // The mode stops the automatic backups; a backup asked for directly makes the usual calls.
    r.backUp(pet.manifest.id);
    EXPECT_EQ(r.calls(), fullBackup);
}

TEST(CloudBackupTests, PortraitAndVisitorArchiveAreLeftOutWhenTheyCannotBeMade)
{
    struct Case {
        const char* name;
        Still still;
        QStringList calls;
    };
    // In these lists a missing file takes its upload and its record with it, while the rest keep
    // their order and update_pet still closes the backup.
    const QStringList noPortrait = {"upload:pet-vault/package.zip", "set_pet_file:package",
                                    "upload:pet-media/visitor.zip", "set_pet_file:visitor", "update_pet"};
    const QStringList noVisitor = {"upload:pet-vault/package.zip", "set_pet_file:package",
                                   "upload:pet-media/portrait.png", "set_pet_file:portrait", "update_pet"};
    // Without a still neither the portrait nor a valid visiting copy can be made, yet the package
    // is stored.
    const QStringList neither = {"upload:pet-vault/package.zip", "set_pet_file:package", "update_pet"};
    // An unreadable still stops the portrait, which has to decode it, but not the visiting copy,
    // where the file is merely carried along.
    const std::vector<Case> cases = {
        {"an unreadable still", Still::unreadable, noPortrait},
        // The visiting pet loses "source", and with it its still: it does not validate.
        {"a still the visiting pet cannot keep", Still::underSource, noVisitor},
        {"no still at all", Still::missing, neither},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupRig r;
        const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, c.still, true);
        r.account.rig.cloud.clearLog();
        r.backUp(pet.manifest.id);
        EXPECT_EQ(r.calls(), c.calls);
        // Leaving out a file that cannot be made is not a failure, so the person is shown no
        // sentence, unlike with a package over the cap.
        EXPECT_FALSE(r.store->problem().has_value());
        EXPECT_TRUE(r.workFolders().isEmpty());
    }
}

TEST(CloudBackupTests, AFailedUploadEndsTheBackupWithItsSentenceAndCleansUp)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    // The script is tied to the full path of the portrait, so the package goes through before it
    // and the backup breaks off halfway.
    r.account.rig.cloud.script(QStringLiteral("storage/v1/object/pet-media/") + r.userId()
                                   + QStringLiteral("/cloud-kit/portrait.png"),
                               FakeCloud::Script{.status = 500, .body = R"({"error":"boom"})"});
    r.account.rig.cloud.clearLog();
    r.backUp(pet.manifest.id);
    // The failed upload is logged, but nothing after it: the portrait is not recorded as stored,
    // and neither the visiting copy nor the details are sent.
    EXPECT_EQ(r.calls(), (QStringList{"upload:pet-vault/package.zip", "set_pet_file:package", "upload:pet-media/portrait.png"}));
    ASSERT_TRUE(r.store->problem().has_value());
    EXPECT_FALSE(r.store->problem()->isEmpty());
    // A pet left in the working set would keep later backups of it waiting, so the mark has to go
    // on failure too, as does the work folder.
    EXPECT_TRUE(r.store->working().empty());
    EXPECT_TRUE(r.workFolders().isEmpty());

    // The next backup that succeeds clears it.
    r.account.rig.cloud.clearScripts();
    // With the scripts gone the same pet is saved in full, and its earlier sentence disappears.
    r.backUp(pet.manifest.id);
    EXPECT_FALSE(r.store->problem().has_value());
}

// ---- listing ----

QJsonObject keptPet(const char* id, const char* status, QJsonArray files)
{
    // One entry of a my_pets reply. The id doubles as the name; the tests tell the pets apart by
    // id.
    return QJsonObject{{"id", id}, {"code", "C"}, {"name", id}, {"status", status}, {"files", files}};
}

// The path only has to be there: the listing test does not fetch any file.
QJsonObject fileOf(const char* kind, const char* bucket)
{
    return QJsonObject{{"kind", kind}, {"store", QStringLiteral("supabase:") + bucket}, {"path", QStringLiteral("u/p/") + kind}};
}

// Keeps the order of the list, so a comparison checks the order along with the pets.
std::vector<QString> ids(const std::vector<CloudKeptPet>& pets)
{
    std::vector<QString> out;
    for (const CloudKeptPet& p : pets)
        out.push_back(p.id);
    return out;
}

TEST(CloudBackupTests, RefreshListsPetsWithAPackageNotDeletedInTheBackendsOrder)
{
    BackupRig r;
    // Five entries of which two remain. "media-only" and "bare" have no package to restore and
    // "gone" is deleted. "zed" stays because its status is spelt "Deleted", which does not match
    // the exact word "deleted".
    const QJsonArray reply{
        keptPet("zed", "Deleted", {fileOf("package", "pet-vault")}),
        keptPet("media-only", "kept", {fileOf("portrait", "pet-media"), fileOf("visitor", "pet-media")}),
        keptPet("gone", "deleted", {fileOf("package", "pet-vault")}),
        keptPet("amy", "kept", {fileOf("portrait", "pet-media"), fileOf("package", "pet-vault")}),
        keptPet("bare", "kept", {}),
    };
    const QString path = QStringLiteral("rest/v1/rpc/my_pets");
    r.account.rig.cloud.script(path, FakeCloud::Script{.status = 200, .body = QJsonDocument(reply).toJson()});
    run(r.store->refresh());
    // "zed" stands before "amy" as in the reply, so the store does not sort by name.
    EXPECT_EQ(ids(r.store->kept()), (std::vector<QString>{"zed", "amy"}));

    struct Case {
        const char* name;
        FakeCloud::Script script;
        std::vector<QString> kept;
    };
    // Run in this order on the one store: the first row expects the list from above to survive,
    // and the second then starts from those two pets and must end with none.
    const std::vector<Case> after = {
        {"a failed request leaves the list", FakeCloud::Script{.status = 500, .body = R"({"message":"x"})"}, {"zed", "amy"}},
        {"a reply that is not a list empties it", FakeCloud::Script{.status = 200, .body = R"({"pets":[]})"}, {}},
    };
    for (const Case& c : after) {
        SCOPED_TRACE(c.name);
        r.account.rig.cloud.script(path, c.script);
        run(r.store->refresh());
        EXPECT_EQ(ids(r.store->kept()), c.kept);
    }
    // A listing that fails or makes no sense is passed over quietly, with no sentence for the
    // person.
    EXPECT_FALSE(r.store->problem().has_value());
}

TEST(CloudBackupTests, SigningOutForgetsTheListAndCancelsScheduledBackups)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    // A real backup gives the backend something to list, so the empty list after signing out means
    // that it was forgotten.
    r.backUp(pet.manifest.id);
    run(r.store->refresh());
    ASSERT_EQ(r.store->kept().size(), 1u);
    r.store->scheduleBackUp(pet.manifest.id);
    // Both conditions must hold beforehand, or the checks after signing out would pass without
    // proving anything.
    ASSERT_TRUE(r.store->isScheduled(pet.manifest.id));

    run(r.account.account->signOut());
    // Cleared after signing out, so the requests of the backup, the listing and the sign-out
    // itself are not counted.
    r.account.rig.cloud.clearLog();
    EXPECT_TRUE(r.store->kept().empty());
    EXPECT_FALSE(r.store->isScheduled(pet.manifest.id));
    // The cancelled backup was due at 20. Moving to 60 would run it if its timer were still armed.
    r.timers.advanceTo(60);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.calls().isEmpty());
    // Asking for the list while signed out sends no request.
    run(r.store->refresh());
    EXPECT_TRUE(r.calls().isEmpty());
}

// The last person's saved-pets list, answered after that person signed out and another signed
// in, is nobody's; nor does the last person's failure sentence stay.
TEST(CloudBackupTests, TheLastPersonsLateListAndSentenceReachNobody)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    // Breaks the first person's backup once, after its package has been recorded. That leaves both
    // things under test: a sentence on display and a pet on the backend's list.
    r.account.rig.cloud.script(QStringLiteral("storage/v1/object/pet-media/") + r.userId()
                                   + QStringLiteral("/cloud-kit/portrait.png"),
                               FakeCloud::Script{.status = 500, .body = R"({"error":"boom"})", .times = 1});
    r.backUp(pet.manifest.id);
    ASSERT_TRUE(r.store->problem().has_value());
    // The held reply must have something in it, or an empty list at the end would be no proof.
    ASSERT_FALSE(r.backend.pets(r.userId()).empty());

    // The backend holds the answer back until the test lets it go, so the account can change while
    // the request is under way.
    r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/my_pets"), {.hold = true, .times = 1});
    auto listing = start(r.store->refresh());
    // Signing out before the request has arrived would test something else, so wait until the
    // backend really holds it.
    ASSERT_TRUE(spinUntil([&] { return r.account.rig.cloud.heldCount() == 1; }));
    run(r.account.account->signOut());
    // The sentence belongs to the person who left and must be gone at once, before anybody else
    // signs in.
    EXPECT_FALSE(r.store->problem().has_value());
    // A second account, so the late answer arrives with somebody signed in. Checking just that the
    // store has a user would let it through.
    ASSERT_TRUE(r.account.signIn(QStringLiteral("dog@example.com")));
    r.account.rig.cloud.releaseHeld();
    // The old task has to finish by itself, though its answer is no longer wanted.
    ASSERT_TRUE(spinUntil([&] { return listing->finished; }));
    EXPECT_TRUE(r.store->kept().empty()) << "the cat's saved pets are listed for the dog";
    EXPECT_FALSE(r.store->problem().has_value());
}

// ---- restoring ----

// A kept pet whose package lies at `path` in "pet-vault".
CloudKeptPet keptAt(const QString& path)
{
    // Built by hand, so a restore can be tested without a backup and a listing before it. It gives
    // no local id; tests that need one, or a listed size, fill it in.
    CloudKeptPet pet;
    pet.id = QStringLiteral("cloud-kit");
    pet.code = QStringLiteral("KIT");
    pet.name = QStringLiteral("Kit");
    pet.status = QStringLiteral("kept");
    pet.files.push_back(CloudKeptPetFile{QStringLiteral("package"), QStringLiteral("supabase:pet-vault"), path, std::nullopt});
    return pet;
}

TEST(CloudBackupTests, RestoringBringsTheSavedPetOntoAnotherComputersLedge)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    r.backUp(pet.manifest.id);
    run(r.store->refresh());
    ASSERT_EQ(r.store->kept().size(), 1u);

    // Another computer: a fresh data folder, signed in to the same account.
    TempFolder elsewhere;
    // A new data folder but the rig's settings and account: to the backend this is the same
    // person, while the shelf knows no pet yet.
    Shelf shelf(elsewhere.file(QStringLiteral("data")), QString(), r.account.rig.clock, r.account.settings);
    // The environment is made for the new shelf, so kept videos go there, but it uses the rig's
    // temporary folder, which is looked at below.
    CloudBackup other(*r.account.rig.client, *r.account.account, shelf, r.account.settings, r.environment(CloudBackup::keptPackageCap, &shelf));
    // The pet must be unknown here, or finding it afterwards would prove nothing.
    ASSERT_FALSE(shelf.templateFor(pet.manifest.id).has_value());
    // As in the app, staging checks the copy's pictures in the decoder: on a worker, never here.
    Raster::checkPackagePicturesInDecoder();
    // The picture check is set for the whole process. The guard takes it away even when an ASSERT
    // leaves the test early, so later tests do not run with it.
    const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
    // Compared with itself before and after and not with zero, since the counter may already have
    // moved in this process.
    const qint64 decodedHere = Raster::mainThreadDecodes();
    const auto outcome = run(other.restore(r.store->kept()[0]));
    EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);

    EXPECT_FALSE(other.problem().has_value()) << qPrintable(other.problem().value_or(QString()));
    ASSERT_TRUE(outcome.value.has_value());
    // An empty inner value means success: the restore returns the same kind of outcome as a
    // backup.
    EXPECT_FALSE(outcome.value->has_value());
    const std::optional<ObjectPackage> restored = shelf.templateFor(pet.manifest.id);
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->manifest.name, pet.manifest.name);
    // The record came along inside the archive, so a later backup from this computer goes to the
    // same cloud pet.
    EXPECT_EQ(CloudPet::read(*restored)->id, QStringLiteral("cloud-kit"));
    // Brought back, the pet is the account's own: another account here neither sends nor keeps it.
    EXPECT_EQ(CloudPet::read(*restored)->owner, r.userId());
    // Restoring also places the pet: this shelf had no instance of it and nothing here called
    // place().
    EXPECT_EQ(shelf.instancesOf(pet.manifest.id).size(), 1u);
    EXPECT_TRUE(r.workFolders().isEmpty());

    // Signed out there, the same restore does nothing and says so instead of passing for done.
    const CloudKeptPet kept = r.store->kept()[0];
    // `kept` is a copy taken before this line, since signing out empties the list it came from.
    run(r.account.account->signOut());
    TempFolder third;
    Shelf empty(third.file(QStringLiteral("data")), QString(), r.account.rig.clock, r.account.settings);
    CloudBackup signedOut(*r.account.rig.client, *r.account.account, empty, r.account.settings,
                          r.environment(CloudBackup::keptPackageCap, &empty));
    // The caller gets the sentence for being signed out, and the pet must not have been installed.
    const auto nothing = run(signedOut.restore(kept));
    EXPECT_EQ(nothing.value.value_or(std::nullopt), CloudError(CloudError::Kind::notSignedIn).message());
    EXPECT_FALSE(empty.templateFor(pet.manifest.id).has_value());
}

TEST(CloudBackupTests, RestoringAnInstalledPetReplacesItAndPlacesOneMoreInstance)
{
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    // Puts one instance out first, so the restore's own instance can be told from it.
    r.shelf.place(pet.manifest.id);
    r.backUp(pet.manifest.id);
    run(r.store->refresh());
    ASSERT_EQ(r.store->kept().size(), 1u);
    // A change made after the backup goes with the restore.
    writeTestFile(pet.root() + QStringLiteral("/look/poses/extra.png"), "later");

    // The package on the shelf is replaced by the saved one while instances are added to: one from
    // before and one from the restore make two.
    run(r.store->restore(r.store->kept()[0]));

    EXPECT_FALSE(r.store->problem().has_value());
    EXPECT_EQ(r.shelf.instancesOf(pet.manifest.id).size(), 2u);
    // The file added after the backup must be gone, which shows that the folder was replaced and
    // not merged. The package is asked for again, as the restore may have given it another root.
    EXPECT_FALSE(QFileInfo::exists(r.shelf.templateFor(pet.manifest.id)->root() + QStringLiteral("/look/poses/extra.png")));
    EXPECT_TRUE(r.workFolders().isEmpty());
}

TEST(CloudBackupTests, RestoreFailuresShowTheirSentenceAndInstallNothing)
{
    BackupRig r;
    // The path a restore accepts: the signed-in user's folder, then the pet, then the file.
    const QString own = r.userId() + QStringLiteral("/cloud-kit/package.zip");
    struct Case {
        const char* name;
        QString path;
        std::optional<QByteArray> stored; // put at `path` first
        QString problem;
        // Whether a request goes out at all. It separates paths refused beforehand from downloads
        // that end badly.
        bool downloads;
    };
    // The first three paths leave the user's folder, climb with ".." or have an empty segment, and
    // are refused without a request. The last two share one path in one rig, so the row without an
    // object must come before the one that stores something there.
    const std::vector<Case> cases = {
        {"another user's folder", QStringLiteral("someone-else/cloud-kit/package.zip"), QByteArray("zip"),
         CloudError::server(QStringLiteral("bad_path")).message(), false},
        {"a way out of the user's folder", r.userId() + QStringLiteral("/../someone-else/package.zip"), QByteArray("zip"),
         CloudError::server(QStringLiteral("bad_path")).message(), false},
        {"an empty segment", r.userId() + QStringLiteral("//package.zip"), QByteArray("zip"),
         CloudError::server(QStringLiteral("bad_path")).message(), false},
        {"no stored object", own, std::nullopt, CloudError::server(QStringLiteral("http_404")).message(), true},
        {"not an archive", own, QByteArray("plain text, not a zip"), PackageError::unsafeArchive().describe(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An object is put even at the paths to be refused, so the refusal cannot come from the
        // file being absent.
        if (c.stored)
            r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), c.path, *c.stored);
        r.account.rig.cloud.clearLog();
        // Counted anew for each case, as all the cases share this rig and its shelf.
        const int templates = r.shelf.templateCount();
        const size_t instances = r.shelf.instances().size();
        const auto restored = run(r.store->restore(keptAt(c.path)));
        // The sentence shown by the store and the one returned to the caller must be the same.
        EXPECT_EQ(r.store->problem().value_or(QString()), c.problem);
        EXPECT_EQ(restored.value.value_or(std::nullopt), c.problem);
        EXPECT_EQ(r.calls(), c.downloads ? QStringList{QStringLiteral("download:pet-vault")} : QStringList{});
        EXPECT_EQ(r.shelf.templateCount(), templates);
        EXPECT_EQ(r.shelf.instances().size(), instances);
        EXPECT_TRUE(r.workFolders().isEmpty());
    }
}

TEST(CloudBackupTests, ACopyListedAsTooLargeIsNotFetched)
{
    // A cap of 1000 bytes against a listed size of 1001, one more than allowed.
    BackupRig r(1000);
    const QString path = r.userId() + QStringLiteral("/cloud-kit/package.zip");
    // The stored object is three bytes long and would fit, so the refusal can come only from the
    // size in the list, before anything is fetched.
    r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), path, QByteArray("zip"));
    CloudKeptPet pet = keptAt(path);
    pet.files[0].bytes = 1001;
    r.account.rig.cloud.clearLog();
    run(r.store->restore(pet));
    EXPECT_EQ(r.calls(), QStringList{});
    EXPECT_EQ(r.store->problem().value_or(QString()), PackageError::tooLarge().describe());
    EXPECT_TRUE(r.workFolders().isEmpty());
}

TEST(CloudBackupTests, RestoreAcceptsAnArchiveAtTheCapAndRefusesOneByteMore)
{
    qint64 size = 0;
    QByteArray zip;
    {
        // Takes a real package from a backup in a rig of its own. The cases then put those bytes
        // into their own backend, so the size they measure is the size they restore.
        BackupRig probe;
        probe.backUp(probe.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true).manifest.id);
        zip = probe.account.rig.cloud.object(QStringLiteral("pet-vault"), probe.userId() + QStringLiteral("/cloud-kit/package.zip")).value_or("");
        size = zip.size();
        ASSERT_GT(size, 0);
    }
    struct Case {
        const char* name;
        qint64 cap;
        bool restored;
    };
    for (const Case& c : std::vector<Case>{{"exactly the cap", size, true}, {"one byte over", size - 1, false}}) {
        SCOPED_TRACE(c.name);
        // A zip of N bytes must come back with a cap of N and be refused with N - 1, the same
        // limit as when saving.
        BackupRig r(c.cap);
        const QString path = r.userId() + QStringLiteral("/cloud-kit/package.zip");
        r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), path, zip);
        const size_t instances = r.shelf.instances().size();
        // keptAt lists no size here, so the cap has to be applied to what actually arrives, not to
        // the number in the list.
        run(r.store->restore(keptAt(path)));
        EXPECT_EQ(r.shelf.templateFor(ObjectID(QStringLiteral("me/kit-a1b2c3"))).has_value(), c.restored);
        // A success adds exactly one instance, and a refusal leaves the count as it was.
        EXPECT_EQ(r.shelf.instances().size(), instances + (c.restored ? 1u : 0u));
        EXPECT_EQ(r.store->problem().has_value(), !c.restored);
        if (!c.restored) {
            EXPECT_EQ(*r.store->problem(), PackageError::tooLarge().describe());
        }
        EXPECT_TRUE(r.workFolders().isEmpty());
    }
}

// A kept zip of a package folder "kit" whose manifest the test changes, optionally with one entry
// renamed after writing (to a name the writer itself refuses).
QByteArray hostileZip(const TempFolder& folder, const std::function<void(ObjectManifest&)>& change,
                      std::optional<std::pair<QByteArray, QByteArray>> rename = std::nullopt)
{
    // The zip is made of `parent`, so its entries begin with "kit/", the one top folder expected
    // in an archive.
    const QString parent = folder.file(QStringLiteral("hostile"));
    const QString root = parent + QStringLiteral("/kit");
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/kit-a1b2c3")),
                                                  LocalizedText{{QStringLiteral("en"), QStringLiteral("Kit")}},
                                                  QStringLiteral("sit"), 0.6, 0.08);
    // Applied before the manifest is saved, so the change is inside the zip. The files below are
    // sound; what is wrong lies in the manifest or in the renamed entry.
    change(manifest);
    writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(stillPicture()));
    writeTestFile(root + QStringLiteral("/look/poses/sit.png"), pngBytes(posePicture()));
    // Gives the renaming something to work on. Its name is chosen to be as long as the one that
    // replaces it.
    writeTestFile(root + QStringLiteral("/xx/escape.txt"), "escaped");
    ObjectPackage(root, manifest).save();
    const QString zip = folder.file(QStringLiteral("hostile.zip"));
    ZipWriter::writeFolder(parent, zip);
    QByteArray bytes = bytesOf(zip);
    // Both the folder and the zip are removed, because the tests compare the tree of this same
    // folder before and after a restore.
    removeTree(parent);
    QFile::remove(zip);
    // Changes the name in the raw bytes, in both places where a zip keeps it. Old and new must be
    // equally long, as the zip stores name lengths and offsets: "kit/xx/escape.txt" and
    // "../../escapes.txt" are 17 characters each.
    if (rename)
        bytes.replace(rename->first, rename->second);
    return bytes;
}

TEST(CloudBackupTests, HostileArchivesWriteNothingOutsideTheirWorkFolder)
{
    // Each case has one thing that points out of its folder: the name of an entry, a clip's sheet
    // or the pet's own id. The other two parts stay sound, so each check is tested by itself.
    struct Case {
        const char* name;
        std::function<void(ObjectManifest&)> change;
        std::optional<std::pair<QByteArray, QByteArray>> rename;
    };
    const auto none = [](ObjectManifest&) {};
    const std::vector<Case> cases = {
        {"an entry that climbs out", none, std::pair<QByteArray, QByteArray>{"kit/xx/escape.txt", "../../escapes.txt"}},
        {"a sheet that climbs out",
         [](ObjectManifest& m) {
             // A well-formed clip except for its sheet, which climbs two folders up; the frame and
             // the span give no other reason to refuse it.
             m.look.clips[QStringLiteral("walk")] = Clip(QStringLiteral("../../escape.png"), {FrameRect(0, 0, 8, 8)},
                                                         std::nullopt, std::nullopt, 10, Clip::Span::loop(QStringLiteral("sit")),
                                                         std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
         },
         std::nullopt},
        {"an id that climbs out", [](ObjectManifest& m) { m.id = ObjectID(QStringLiteral("..")); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupRig r;
        const QString path = r.userId() + QStringLiteral("/cloud-kit/package.zip");
        r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), path, hostileZip(r.folder, c.change, c.rename));
        // Taken after the zip was made and cleared away, so it shows the state just before the
        // restore. The folder holds both the data and the temporary folder, so a file written to
        // either counts.
        const std::set<QString> before = tree(r.folder.path());
        const int templates = r.shelf.templateCount();
        const size_t instances = r.shelf.instances().size();
        run(r.store->restore(keptAt(path)));
        EXPECT_TRUE(r.store->problem().has_value());
        // Covers both demands at once: nothing escaped into the rig's folder, and the work
        // folder's files were removed.
        EXPECT_EQ(tree(r.folder.path()), before);
        EXPECT_EQ(r.shelf.templateCount(), templates);
        EXPECT_EQ(r.shelf.instances().size(), instances);
    }
}

// One move, the walk "walk" on "stand".
GenerationProfile walkProfile()
{
    // The parts have to agree with each other: the move stands on the listed pose "stand", and the
    // pack names the move. The archives can then recognise "walk.mp4" as the video of a known
    // move.
    return decodeJSON<GenerationProfile>(R"({
      "prompts": {"background": "green"},
      "basePose": {"id": "sit"},
      "poses": [{"id": "stand"}],
      "moves": [{"name": "walk", "kind": "gait", "pose": "stand", "as": "tarvel:walk", "seconds": 5}],
      "packs": [{"id": "walks", "title": {"en": "Walks"}, "symbol": "footprints", "moves": ["walk"]}]
    })");
}

// A kept zip of the pet "Kit" whose manifest names `id`, whose cloud record names `cloudId` and
// which carries a walk video holding `walk`; `change` edits the manifest before it is written.
QByteArray keptZip(const TempFolder& folder, const QString& id, const QString& cloudId, const QByteArray& walk,
                   const std::function<void(ObjectManifest&)>& change = {}, const QByteArray& record = {})
{
    // Like hostileZip, but with a walk video and a cloud record inside, so tests can see what
    // becomes of both when the copy is restored.
    const QString parent = folder.file(QStringLiteral("kept"));
    const QString root = parent + QStringLiteral("/kit");
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), QStringLiteral("Kit")}},
                                                  QStringLiteral("sit"), 0.6, 0.08);
    // The default is an empty function, and calling one throws std::bad_function_call.
    if (change)
        change(manifest);
    writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(stillPicture()));
    writeTestFile(root + QStringLiteral("/look/poses/sit.png"), pngBytes(posePicture()));
    // In an archive the videos travel under "source/videos"; on a computer they are kept outside
    // the package, under "Videos".
    writeTestFile(root + QStringLiteral("/source/videos/walk.mp4"), walk);
    // Normally the record is written from `cloudId`, without an owner. Raw bytes can be given to
    // store a record that CloudPet::write could not produce, one that does not read back.
    if (record.isEmpty())
        CloudPet::write(CloudPet{cloudId, QStringLiteral("KIT"), std::nullopt}, root);
    else
        writeTestFile(root + QStringLiteral("/source/cloud.json"), record);
    ObjectPackage(root, manifest).save();
    const QString zip = folder.file(QStringLiteral("kept.zip"));
    ZipWriter::writeFolder(parent, zip);
    const QByteArray bytes = bytesOf(zip);
    // Leaves the rig's folder as it was, so no trace of the making can be taken for something a
    // restore wrote.
    removeTree(parent);
    QFile::remove(zip);
    return bytes;
}

// Installs a pet under `id` with the cloud record `cloudId`, and keeps a walk video for it.
ObjectPackage installKeptPet(BackupRig& r, const QString& id, const QString& cloudId, const QByteArray& walk)
{
    // A pet already on the shelf, named "Black Cat" and owned by the signed-in account, so its
    // name and files tell it apart from the pet called "Kit" in the archives.
    const QString staging = r.folder.file(QStringLiteral("staging/other"));
    const ObjectManifest manifest = ObjectManifest::pet(
        ObjectID(id), LocalizedText{{QStringLiteral("en"), QStringLiteral("Black Cat")}}, QStringLiteral("sit"), 0.6, 0.08);
    writeTestFile(staging + QStringLiteral("/look/still.png"), pngBytes(stillPicture()));
    writeTestFile(staging + QStringLiteral("/look/poses/sit.png"), pngBytes(posePicture()));
    CloudPet::write(CloudPet{cloudId, QStringLiteral("BLACK"), std::nullopt, r.userId()}, staging);
    ObjectPackage(staging, manifest).save();
    const ObjectPackage installed = r.shelf.install(staging);
    removeTree(staging);
    // Puts the video where the store's environment keeps them, in a folder named after the id:
    // "tarvel/black-cat" needs a folder name without the slash, as "me/kit-a1b2c3" becomes
    // "me__kit-a1b2c3".
    writeTestFile(r.data + QStringLiteral("/Videos/") + *ObjectID(id).safeFolderName() + QStringLiteral("/walk.mp4"), walk);
    return installed;
}

// Every file under a folder with its bytes (as standard strings, which failures print readably).
std::map<std::string, std::string> contents(const QString& folder)
{
    // A snapshot to compare before and after: a file added, removed or changed by a single byte
    // makes two maps differ.
    std::map<std::string, std::string> out;
    for (const QString& file : tree(folder))
        out[file.toStdString()] = bytesOf(folder + u'/' + file).toStdString();
    return out;
}

TEST(CloudBackupTests, ARestoredCopyClaimingAnotherPetIsRefusedAndLeavesThatPetAlone)
{
    const QString blackCat = QStringLiteral("tarvel/black-cat");
    const QString kit = QStringLiteral("me/kit-a1b2c3");
    // Three identities can disagree here: the id in the archived manifest, the id in the archived
    // cloud record and the local id the list gives. The listed pet itself is "cloud-kit" in each
    // row.
    struct Case {
        const char* name;
        QString claimedId;                  // the archived manifest's id
        QString cloudId;                    // the archived cloud record's id
        std::optional<QString> listedLocal; // the local id the list gives for the kept pet
    };
    // Row by row the contradiction sits elsewhere: the manifest against the listed id; the
    // manifest naming an installed pet whose cloud record is another; a claim that fits that pet
    // but not the listed "cloud-kit"; and a matching manifest whose cloud record is foreign.
    const std::vector<Case> cases = {
        {"another pet's id, not the listed one", blackCat, QStringLiteral("cloud-kit"), kit},
        {"another installed pet's id, the list giving none", blackCat, QStringLiteral("cloud-kit"), std::nullopt},
        {"another pet's id and cloud record", blackCat, QStringLiteral("cloud-black"), std::nullopt},
        {"the listed id with another pet's cloud record", kit, QStringLiteral("cloud-black"), kit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupRig r;
        r.profile = walkProfile();
        // The constructor already made a store without a profile; it has to be made again for the
        // archives to know the walk.
        r.makeStore(CloudBackup::keptPackageCap);
        const ObjectPackage other = installKeptPet(r, blackCat, QStringLiteral("cloud-black"), "the black cat's walk");
        // Places the threatened pet, so the check below would also notice an instance of it being
        // lost.
        r.shelf.place(other.manifest.id);
        const QString path = r.userId() + QStringLiteral("/cloud-kit/package.zip");
        r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), path,
                                      keptZip(r.folder, c.claimedId, c.cloudId, "a claimed walk"));
        CloudKeptPet pet = keptAt(path);
        pet.localObjectId = c.listedLocal;
        // Taken as one value from both places a restore writes to, so a changed pet and a changed
        // video are caught by the same comparison.
        const auto petsAndVideos = [&] {
            return std::pair{contents(r.data + QStringLiteral("/Objects")), contents(r.data + QStringLiteral("/Videos"))};
        };
        const auto before = petsAndVideos();
        const int templates = r.shelf.templateCount();
        const size_t instances = r.shelf.instances().size();

        run(r.store->restore(pet));

        // All four cases end in the same sentence; it does not depend on which identity was wrong.
        EXPECT_EQ(r.store->problem().value_or(QString()).toStdString(), RestoredAnotherPet().message().toStdString());
        // The archive carried "a claimed walk", so these folders would differ if its video had
        // been kept under the other pet's id.
        EXPECT_EQ(petsAndVideos(), before) << "a pet or a kept video changed";
        EXPECT_EQ(r.shelf.templateCount(), templates);
        EXPECT_EQ(r.shelf.instances().size(), instances);
        EXPECT_EQ(r.shelf.templateFor(other.manifest.id)->manifest.name, other.manifest.name);
        EXPECT_TRUE(r.workFolders().isEmpty());
    }
}

// A saved copy whose clip's frames reach past their sheet (8 × 8 pixels here, frames of 16384 ×
// 16384) is refused as any other route refuses it, naming the clip, and nothing of it comes in; the
// same copy with its frames inside the sheet comes back.
TEST(CloudBackupTests, ARestoredCopyWithFramesPastItsSheetIsRefused)
{
    // The sound run is there to show that the frames alone decide: the two archives are otherwise
    // made in the same way.
    for (const bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "frames inside the sheet" : "frames past the sheet");
        BackupRig r;
        r.profile = walkProfile();
        r.makeStore(CloudBackup::keptPackageCap);
        Raster::checkPackagePicturesInDecoder();
        // Takes the process-wide picture check off again at the end of each round.
        const auto unchecked = qScopeGuard([] { TarvelKit::setPackagePictureCheck({}); });
        const QString path = r.userId() + QStringLiteral("/cloud-kit/package.zip");
        // Uses the pose picture as the clip's sheet, so the sheet exists and measures 8 × 8. One
        // frame of 8 × 8 fills it, while one of 16384 × 16384 starts inside and ends far outside.
        const auto withSitting = [sound](ObjectManifest& manifest) {
            Clip sitting;
            sitting.sheet = QStringLiteral("look/poses/sit.png");
            sitting.fps = 8;
            sitting.span = Clip::Span::loop(QStringLiteral("sit"));
            sitting.frames = {sound ? FrameRect(0, 0, 8, 8) : FrameRect(0, 0, 16384, 16384)};
            manifest.look.clips[QStringLiteral("sitting")] = sitting;
        };
        r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), path,
                                      keptZip(r.folder, QStringLiteral("me/kit-a1b2c3"), QStringLiteral("cloud-kit"),
                                              "a walk", withSitting));
        run(r.store->restore(keptAt(path)));
        const ObjectID kit(QStringLiteral("me/kit-a1b2c3"));
        // The control: this copy must be installed, or the refusal in the other round could have
        // another cause. The checks after this block are for the refused copy alone.
        if (sound) {
            EXPECT_FALSE(r.store->problem().has_value()) << qPrintable(r.store->problem().value_or(QString()));
            EXPECT_TRUE(r.shelf.templateFor(kit).has_value());
            continue;
        }
        // Compared with the wording of the general failure text, so the person reads the same
        // sentence as for a pet refused on any other way in.
        EXPECT_EQ(r.store->problem().value_or(QString()),
                  describeFailure(std::make_exception_ptr(PackageError::pictureRefused(QStringLiteral(
                      "Its clip sitting has a frame reaching past its picture look/poses/sit.png, which is 8 × 8 pixels.")))));
        EXPECT_FALSE(r.shelf.templateFor(kit).has_value());
        EXPECT_TRUE(r.workFolders().isEmpty());
    }
}

// A saved copy whose record does not read (an owner of another shape) comes back with the record
// of the pet the list names, owned by the account that brought it back: whose it is never stays
// unknown, and another person here gets no door to it.
TEST(CloudBackupTests, ACopyWhoseRecordDoesNotReadComesBackNamingTheAccount)
{
    // The record in the archive is valid JSON, but its owner is an object where a string is
    // expected, so it cannot be read as a CloudPet.
    BackupRig r;
    r.profile = walkProfile();
    r.makeStore(CloudBackup::keptPackageCap);
    const QString path = r.userId() + QStringLiteral("/cloud-kit/package.zip");
    r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), path,
                                  keptZip(r.folder, QStringLiteral("me/kit-a1b2c3"), QStringLiteral("cloud-kit"), "a walk", {},
                                          R"({"id": "cloud-kit", "code": "KIT", "owner": {"id": "user-bo"}})"));
    run(r.store->restore(keptAt(path)));
    // The unreadable record alone is no reason to refuse the copy.
    EXPECT_FALSE(r.store->problem().has_value()) << qPrintable(r.store->problem().value_or(QString()));
    const std::optional<ObjectPackage> restored = r.shelf.templateFor(ObjectID(QStringLiteral("me/kit-a1b2c3")));
    ASSERT_TRUE(restored.has_value());
    // Compares the whole record: the id and code are those of keptAt, the listed pet, and the
    // owner is the signed-in user, not the name found in the archive.
    EXPECT_EQ(CloudPet::read(*restored),
              std::optional<CloudPet>(CloudPet{QStringLiteral("cloud-kit"), QStringLiteral("KIT"), std::nullopt, r.userId()}));
    // The account agrees that the pet is its own, as it would not surely do with a record that has
    // no owner.
    EXPECT_TRUE(r.account.account->ownsPackage(*restored));
}

TEST(CloudBackupTests, ACopysVideosReplaceTheKeptOnesOnlyOnceItsPetIsInstalled)
{
    const QString kit = QStringLiteral("me/kit-a1b2c3");
    // The same restore over an installed pet with a kept video, once going through and once
    // breaking at the install, to show that the videos are swapped after the install and not
    // before.
    for (const bool installs : {true, false}) {
        SCOPED_TRACE(installs ? "the install succeeds" : "the install fails");
        BackupRig r;
        r.profile = walkProfile();
        r.makeStore(CloudBackup::keptPackageCap);
        // The installed pet and the archive share both ids, so the restore is not refused for
        // claiming another pet.
        const ObjectPackage pet = installKeptPet(r, kit, QStringLiteral("cloud-kit"), "the walk kept before");
        const QString keptWalk = r.data + QStringLiteral("/Videos/me__kit-a1b2c3/walk.mp4");
        // A clip whose sheet the copy left out and cannot cut again (no canvas record): the
        // completed package does not validate, so the install fails.
        const auto unfinished = [](ObjectManifest& m) {
            // The manifest names a sheet that the archive does not contain. This shows up when the
            // package is checked for the install, after the archive has been fetched and unpacked.
            m.look.clips[QStringLiteral("nap")] =
                Clip(QStringLiteral("look/clips/nap.png"), {FrameRect(0, 0, 8, 8)}, std::nullopt, std::nullopt, 10,
                     Clip::Span::loop(QStringLiteral("sit")), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
        };
        const QString path = r.userId() + QStringLiteral("/cloud-kit/package.zip");
        r.account.rig.cloud.putObject(QStringLiteral("pet-vault"), path,
                                      keptZip(r.folder, kit, QStringLiteral("cloud-kit"), "the restored walk",
                                              installs ? std::function<void(ObjectManifest&)>() : unfinished));
        CloudKeptPet kept = keptAt(path);
        kept.localObjectId = kit;
        // The installed files as they were, for the round in which nothing may change.
        const auto installedBefore = contents(pet.root());

        run(r.store->restore(kept));

        EXPECT_EQ(r.store->problem().has_value(), !installs) << qPrintable(r.store->problem().value_or(QString()));
        // After a failed install the old video must still be there, as it belongs to the pet that
        // stayed. Replacing it earlier would have lost it with nothing to show for it.
        EXPECT_EQ(bytesOf(keptWalk).toStdString(), installs ? "the restored walk" : "the walk kept before");
        const ObjectPackage now = *r.shelf.templateFor(pet.manifest.id);
        // Either way the videos must not remain in the package; after a success they have moved to
        // the folder of kept ones.
        EXPECT_FALSE(QFileInfo::exists(now.root() + QStringLiteral("/source/videos"))) << "the package carries videos";
        if (!installs) {
            // The old pet is untouched byte for byte, not merely still present.
            EXPECT_EQ(contents(now.root()), installedBefore);
        }
        EXPECT_TRUE(r.workFolders().isEmpty());
    }
}

// ---- removing ----

TEST(CloudBackupTests, RemovingDeletesEachBucketsFilesAndDropsThePet)
{
    // Saves a pet in full first, so there are three stored files in two buckets to be removed.
    BackupRig r;
    const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
    r.backUp(pet.manifest.id);
    run(r.store->refresh());
    ASSERT_EQ(r.store->kept().size(), 1u);
    r.account.rig.cloud.clearLog();

    run(r.store->remove(r.store->kept()[0]));

    const QString base = r.userId() + QStringLiteral("/cloud-kit");
    QStringList calls = r.calls();
    // One call for the backend's record and one for each bucket. It must stop here if the count is
    // off, since the first entry is read next.
    ASSERT_EQ(calls.size(), 3);
    // The record goes first. The two bucket deletions may come in either order, so the rest is
    // sorted before it is compared.
    EXPECT_EQ(calls[0], QStringLiteral("delete_pet"));
    calls.removeFirst();
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"delete:pet-media", "delete:pet-vault"}));
    // The files to delete are named in the body, not in the path, so each request's body is read
    // here.
    for (const FakeCloud::Request& request : r.account.rig.cloud.requests()) {
        if (request.method != "DELETE")
            continue;
        QStringList prefixes;
        for (const QJsonValue& v : request.json().value("prefixes").toArray())
            prefixes.append(v.toString());
        // Sorted for the same reason: the order of the files within one request is not promised.
        prefixes.sort();
        if (request.path.endsWith(QStringLiteral("pet-vault")))
            EXPECT_EQ(prefixes, QStringList{base + QStringLiteral("/package.zip")});
        else
            EXPECT_EQ(prefixes, (QStringList{base + QStringLiteral("/portrait.png"), base + QStringLiteral("/visitor.zip")}));
    }
    // The objects must really be gone from the fake storage, not just asked for.
    EXPECT_FALSE(r.account.rig.cloud.object(QStringLiteral("pet-vault"), base + QStringLiteral("/package.zip")).has_value());
    EXPECT_FALSE(r.account.rig.cloud.object(QStringLiteral("pet-media"), base + QStringLiteral("/portrait.png")).has_value());
    EXPECT_TRUE(r.store->kept().empty());
    EXPECT_FALSE(r.store->problem().has_value());
}

// The script answers in place of the backend, so what the store does depends on the reply alone:
// an empty list of files, a reply without the expected field, and a plain failure.
TEST(CloudBackupTests, RemovalRepliesWithoutFilesAndFailedRemovals)
{
    struct Case {
        const char* name;
        FakeCloud::Script script;
        bool leaves;             // the pet leaves `kept`
        std::optional<QString> problem;
    };
    // A reply that cannot be read still counts as a removal, because the request itself succeeded;
    // it merely names no files to delete. Only the failed request keeps the pet on the list, with
    // a sentence asking to try again.
    const std::vector<Case> cases = {
        {"no files", FakeCloud::Script{.status = 200, .body = R"({"files":[]})"}, true, std::nullopt},
        {"a reply that does not decode", FakeCloud::Script{.status = 200, .body = R"({"gone":true})"}, true, std::nullopt},
        {"a failed delete_pet", FakeCloud::Script{.status = 500, .body = R"({"message":"boom"})"}, false,
         QStringLiteral("The saved copy could not be removed. Try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupRig r;
        const ObjectPackage pet = r.installPet(QStringLiteral("kit-a1b2c3"), std::nullopt, Still::picture, true);
        r.backUp(pet.manifest.id);
        run(r.store->refresh());
        ASSERT_EQ(r.store->kept().size(), 1u);
        r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/delete_pet"), c.script);
        r.account.rig.cloud.clearLog();
        run(r.store->remove(r.store->kept()[0]));
        // No bucket deletion follows in any of the cases, as no reply named a file.
        EXPECT_EQ(r.calls(), QStringList{QStringLiteral("delete_pet")});
        EXPECT_EQ(r.store->kept().empty(), c.leaves);
        EXPECT_EQ(r.store->problem(), c.problem);
        // The package is therefore still stored each time: files are deleted by what the reply
        // names, not by what the list knew.
        EXPECT_TRUE(r.account.rig.cloud.object(QStringLiteral("pet-vault"),
                                               r.userId() + QStringLiteral("/cloud-kit/package.zip")).has_value());
    }
}

} // namespace
