/*
 * Drives a demo pet from drawing through installation to teaching, and checks the outcome on disk,
 * on the shelf and in the history. The fixture's coroutine draws a draft folder, settle runs it to
 * its end, and installDraft turns the folder into a package on the shelf. The tests then read
 * state back, so each step has to be settled before the next one looks at the files. The failure
 * cases check what is left behind: a refused draft keeps its folder, and a refused temperament
 * changes no file.
 */
#include "DemoTestSupport.h"

#include "generation/GenerationResources.h"
#include "pictures/Raster.h"

#include <Crypto.h>
#include <Files.h>
#include <PetHistory.h>

#include <cmath>
#include <limits>

using namespace demotest;
using namespace TarvelKit;

namespace {

struct DraftTest : DemoForgeTest {
    QCoro::Task<PetDraft> draw(QString name, QStringList photos)
    {
        LookRequest request = lookRequest(std::move(photos), card(QStringLiteral("cat")), name, profile);
        // The generator is a named local, so it lives in this coroutine's frame across the
        // co_await and is there until the drawing has ended.
        std::shared_ptr<PetGenerator> generator = std::make_shared<DemoGenerator>(*forge);
        QCoro::Task<PetDraft> drawing = generator->drawLook(std::move(request));
        PetDraft draft = co_await std::move(drawing);
        co_return draft;
    }

    // The width doubles as the green channel, so photos of different widths differ in their pixels
    // too: widths 70 and 71 give green 70 and 71. The remainder keeps the channel in range for
    // wide photos, so 640 becomes 130.
    QString photo(const QString& name, int width, int height)
    {
        const QString path = folder.file(QStringLiteral("photos/") + name);
        writeTestFile(path, pngBytes(picture(width, height, QColor(30, width % 255, 60))));
        return path;
    }

    // The breed is fixed because the install test reads it back from the installed package; only
    // the species varies.
    static PetCard card(const QString& species)
    {
        return PetCard(species, QStringLiteral("Tabby"), {}, std::nullopt, std::nullopt, false, std::nullopt);
    }
};

TEST_F(DraftTest, BringingADraftHomeInstallsPlacesAndWritesItsFirstHistory)
{
    const struct {
        const char* name;
        int photos;
    } cases[] = {{"no photos", 0}, {"two photos", 2}};
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList photos;
        // The two-photo case writes 2-0.png at 70 × 50 and 2-1.png at 71 × 50. Their bytes must
        // differ, or the fingerprint check could not tell one photo from both.
        for (int i = 0; i < c.photos; ++i)
            photos << photo(QStringLiteral("%1-%2.png").arg(c.photos).arg(i), 70 + i, 50);
        const PetDraft draft = settle(draw(QStringLiteral("Drawn"), photos));
        // Drops what earlier steps and the previous case have recorded, so that the check below
        // sees this install's backup alone.
        backups.clear();

        // Staged on a worker: the package's pictures are checked there.
        const qint64 decodedHere = Raster::mainThreadDecodes();
        const ObjectID pet = settle(forge->installDraft(draft, QStringLiteral("Biscuit"), card(QStringLiteral("cat"))));
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);

        // The package keeps the id the draft was given, although it moves to another folder.
        EXPECT_EQ(pet, draft.manifest.id);
        const ObjectPackage installed = current(pet);
        EXPECT_NE(installed.root(), draft.folder);
        EXPECT_FALSE(QFileInfo::exists(draft.folder)) << "the draft folder is removed";
        // The name given at the install replaces "Drawn" in both languages. Comparing the whole
        // map also catches a leftover entry in a third one.
        EXPECT_EQ(installed.manifest.name.values,
                  (std::map<QString, QString>{{QStringLiteral("en"), QStringLiteral("Biscuit")},
                                              {QStringLiteral("zh-Hans"), QStringLiteral("Biscuit")}}));
        EXPECT_EQ(files.card(installed).breed, QStringLiteral("Tabby"));
        EXPECT_EQ(shelf.instancesOf(pet).size(), 1u) << "placed once";
        EXPECT_EQ(backups, std::vector<ObjectID>{pet});
        EXPECT_TRUE(installed.validate().empty());

        // The photos' fingerprint: SHA-256 over their bytes, in order.
        const QStringList kept = sourcePhotos(installed);
        // Fatal, because kept[0] is read further down in the two-photo case.
        ASSERT_EQ(kept.size(), c.photos);
        QByteArray all;
        for (const QString& path : kept)
            all += fileBytes(path);
        const std::vector<PetHistory::Event> events = files.history(installed.root()).events();
        // Exactly two events in a fixed order, photos first and then the arrival; fatal because
        // both are indexed below.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, PetHistory::Kind::photosAdded);
        EXPECT_EQ(events[0].detail.at(QStringLiteral("count")), QString::number(c.photos));
        const QString fingerprint = events[0].detail.at(QStringLiteral("fingerprint"));
        EXPECT_EQ(fingerprint, sha256Hex(all));
        EXPECT_EQ(fingerprint.size(), 64);
        // With no photos `all` stays empty, and a full fingerprint of 64 characters is still
        // recorded. With two, it must differ from the digest of the first photo alone.
        if (c.photos == 0)
            EXPECT_EQ(fingerprint, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        else
            EXPECT_NE(fingerprint, sha256Hex(fileBytes(kept[0]))) << "every photo counts";

        EXPECT_EQ(events[1].kind, PetHistory::Kind::cameToDesk);
        // The event holds a path relative to the package root. It names a separate copy of the
        // still, equal to it byte for byte.
        const QString picture = events[1].detail.at(QStringLiteral("picture"));
        EXPECT_TRUE(picture.startsWith(QStringLiteral("source/history/"))) << picture.toStdString();
        EXPECT_EQ(fileBytes(installed.root() + u'/' + picture),
                  fileBytes(installed.root() + QStringLiteral("/look/still.png")));
    }
}

TEST_F(DraftTest, ADraftThatCannotBeInstalledLeavesNoTrace)
{
    const DemoCat cat(folder.file(QStringLiteral("DemoCat")));
    const PetDraft draft = settle(draw(QStringLiteral("Broken"), {}));
    // The manifest names a still that is no longer there: installing refuses the package.
    QFile::remove(draft.folder + QStringLiteral("/look/still.png"));

    EXPECT_ANY_THROW(settle(forge->installDraft(draft, QStringLiteral("Renamed"), card(QStringLiteral("cat")))));

    // An install would have kept the draft's id, so looking it up shows that nothing reached the
    // shelf, nothing was placed and no backup was asked for.
    EXPECT_FALSE(shelf.templateFor(draft.manifest.id).has_value());
    EXPECT_TRUE(shelf.instancesOf(draft.manifest.id).empty());
    EXPECT_TRUE(backups.empty());
    // The steps before the install stay: the new name and the card are in the draft folder.
    EXPECT_EQ(ObjectPackage::load(draft.folder).manifest.name.values.at(QStringLiteral("en")), QStringLiteral("Renamed"));
    EXPECT_TRUE(QFileInfo::exists(draft.folder + QStringLiteral("/card.json")));
    EXPECT_FALSE(QFileInfo::exists(draft.folder + QStringLiteral("/history.json")));
}

TEST_F(DraftTest, TemperamentIsClampedAndSaved)
{
    const ObjectPackage pet = installPet(QStringLiteral("calm"));
    const struct {
        const char* name;
        double value;
        double stored;
    } cases[] = {
        {"above 1", 1.7, 1.0},
        {"below 0", -0.2, 0.0},
        {"within", 0.35, 0.35},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    // One pet takes the cases in turn, so the order matters: the NaN follows 0.35, and reading 0.0
    // afterwards shows that a value was written and not that the call was ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forge->setTemperament(pet.manifest.id, c.value);
        EXPECT_EQ(current(pet.manifest.id).manifest.temperament, c.stored) << "the shelf was reloaded";
        // Loaded afresh from the package folder, so this checks the saved manifest, where the line
        // above checks the shelf's copy.
        EXPECT_EQ(ObjectPackage::load(pet.root()).manifest.temperament, c.stored);
    }
}

TEST_F(DraftTest, TemperamentOfAPetNotOnTheShelfThrowsAndWritesNothing)
{
    const ObjectPackage pet = installPet(QStringLiteral("other"));
    // Taken after the install, so the comparison covers a folder with real files in it and catches
    // a changed, added or missing one.
    const auto before = snapshot(data);
    EXPECT_THROW(forge->setTemperament(ObjectID(QStringLiteral("tarvel/nobody")), 0.5), RasterError);
    EXPECT_EQ(snapshot(data), before);
    EXPECT_EQ(current(pet.manifest.id).manifest.temperament, std::nullopt);
}

// The whole demo road: recognise, draw, bring home, teach a pack on virtual time, with the app's
// own profile and sample cat.
TEST_F(DraftTest, DemoPetIsDrawnBroughtHomeAndTaught)
{
    useDemoCatFolder(std::nullopt);
    profile = loadGenerationProfile();
    // Has to be set before makeGenerator is called, so that the demo generator comes back, as the
    // cast checks.
    settings.setValue(QStringLiteral("demoMode"), true);
    const std::shared_ptr<PetGenerator> generator = forge->makeGenerator();
    ASSERT_NE(dynamic_cast<DemoGenerator*>(generator.get()), nullptr);

    const Recognition guess = settle(generator->recognize({}, {}));
    const LookRequest request =
        lookRequest({photo(QStringLiteral("cat.png"), 640, 480)}, card(*guess.species), QStringLiteral("Pepper"), profile);
    // The request is const and drawLook takes it by value, so a copy goes in and request.card is
    // still there for the install.
    const PetDraft draft = settle(generator->drawLook(request));
    const ObjectID pet = settle(forge->installDraft(draft, QStringLiteral("Pepper"), request.card));
    EXPECT_FALSE(forge->demoMismatch(current(pet).manifest).has_value());

    const GenerationProfile::PackSpec pack = *profile.pack(QStringLiteral("basics"));
    std::vector<std::optional<QString>> failures; // every state the job was published in
    // Connected before teach, because the first state is published while teach is still running
    // and a later connection would miss it. The slot keeps only the failure, as the job itself is
    // gone once the pet has learned.
    QObject::connect(forge.get(), &PetForge::jobsChanged, [&] {
        if (const std::optional<PetForge::Job> job = forge->job(pet))
            failures.push_back(job->failure);
    });
    forge->teach(pet, {pack.id});
    ASSERT_FALSE(failures.empty()) << "the job was published";
    for (const std::optional<QString>& failure : failures)
        EXPECT_EQ(failure, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !forge->hasTask(pet); }));
    // A finished job disappears; one that is still there has failed, and its message is printed.
    EXPECT_FALSE(forge->job(pet).has_value()) << (forge->job(pet) && forge->job(pet)->failure
                                                      ? forge->job(pet)->failure->toStdString()
                                                      : std::string());

    const ObjectPackage taught = current(pet);
    EXPECT_TRUE(taught.validate().empty());
    for (const QString& move : pack.moves) {
        // A move can have several clips, and each of them has to be in the taught pet's look.
        for (const GenerationProfile::MoveSpec::ClipEntry& clip : profile.move(move)->clips())
            EXPECT_TRUE(taught.manifest.look.clips.contains(clip.name)) << clip.name.toStdString();
    }
    EXPECT_GT(time.now, 6.0) << "the demo waited on virtual time";
    // One such event is enough, wherever it stands among those of the install.
    bool learned = false;
    const PetHistory history = files.history(taught.root());
    for (const PetHistory::Event& event : history.events())
        learned = learned || event.kind == PetHistory::Kind::learned;
    EXPECT_TRUE(learned);
}

} // namespace
