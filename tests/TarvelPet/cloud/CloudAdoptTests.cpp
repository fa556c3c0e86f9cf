// Adopting a pet from the adoption centre: the account store over the fake backend, a real pet
// forge on a temporary data folder (its installs can be made to fail), a small sample cat of the
// test's own, and the system's temporary folder inside the test's folder.

#include "CloudTestSupport.h"
#include "FakeAccountBackend.h"
#include "../generation/DemoTestSupport.h"

#include "cloud/CloudAccount.h"
#include "cloud/models/CloudAdoptable.h"
#include "cloud/CloudPet.h"
#include "generation/DemoGenerator.h"
#include "generation/GenerationResources.h"
#include "pictures/Raster.h"

#include <Error.h>
#include <Files.h>
#include <ISO8601.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <set>

#include <gtest/gtest.h>

// Failure messages show texts as texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace TarvelKit;

// Starting this timer drops the callback, so nothing the account schedules on it ever runs.
// Requests a test counts therefore come from the calls it makes, not from a timer that happened to
// fire.
struct ManualTimer final : CloudAccountTimer {
    void start(double, std::function<void()>) override {}
    void stop() override {}
};

// Goes through JSON bytes and the reply decoder instead of filling the fields by hand, so a row
// that removes or spoils a key also tests how the decoder treats it.
CloudAdoptable adoptable(const QJsonObject& json)
{
    return decodeCloudReply<CloudAdoptable>(QJsonDocument(json).toJson());
}

// The seeded Milo of the fake backend, with a fuller card.
QJsonObject milo()
{
    // The values are chosen to tell sources apart: the looks exist in English only, so a French
    // reader must fall back, and the temperament 0.7 differs from the 0.3 that SetUp gives the
    // sample cat.
    return QJsonObject{{"id", "offer-milo"},
                       {"code", "TP-MILO"},
                       {"name", QJsonObject{{"en", "Milo"}, {"fr", "Milou"}}},
                       {"species", "cat"},
                       {"sex", "male"},
                       {"card", QJsonObject{{"breed", QJsonObject{{"en", "Tabby"}, {"fr", "Tigré"}}},
                                            {"looks", QJsonObject{{"en", "orange, stripes"}}},
                                            {"birthday", "2024-02-02"},
                                            {"temperament", 0.7}}},
                       {"price_usd_cents", 0},
                       {"adopters", 12},
                       {"left", 3}};
}

// Midnight in UTC, so comparing a card's birthday does not depend on the time zone of the machine
// running the tests.
QDateTime day(int year, int month, int date)
{
    return QDateTime(QDate(year, month, date), QTime(0, 0), Qt::UTC);
}

// Members are built in the order written: the backend takes the rig's cloud, and the settings file
// lies in the base's folder. The account comes last because it is given the rig's client and clock
// and the settings, and its environment reads the other members through `this`. Tests steer it by
// changing those members between calls.
struct AdoptTest : demotest::DemoForgeTest {
    CloudRig rig;
    FakeAccountBackend backend{rig.cloud};
    Settings accountSettings{folder.file(QStringLiteral("account.conf"))};
    std::optional<demotest::DemoCat> cat;
    // This is just a path: SetUp does not create the folder, so a test that plants files here has
    // to create the folders above them too.
    QString adoptions = folder.file(QStringLiteral("data/Adoptions"));
    QStringList languages{QStringLiteral("en")};
    // Captured events in the order they were sent, each as its name and its properties. Signing in
    // may add some, so tests that count events clear the list first.
    std::vector<std::pair<QString, QVariantMap>> events;
    int failingInstalls = 0;      // installs that throw before the forge is asked
    QStringList installedFrom;    // the draft folder of every install asked for
    std::unique_ptr<CloudAccount> account;

    void SetUp() override
    {
        demotest::DemoForgeTest::SetUp();
        // The cat must exist before editDemoCat runs, since that reads the folder through this
        // optional.
        cat.emplace(folder.file(QStringLiteral("DemoCat")));
        // The shipped sample cat carries "demo" beside other tags, and a temperament.
        editDemoCat([](ObjectManifest& m) {
            // "demo" stands here twice on purpose: removing just the first match would leave one
            // behind, and the expected tags after an adoption are exactly "pet" and "cat".
            m.tags = {QStringLiteral("pet"), QStringLiteral("demo"), QStringLiteral("cat"), QStringLiteral("demo")};
            m.temperament = 0.3;
        });
        backend.install();

        CloudAccount::Environment environment;
        environment.isPreview = [] { return false; };
        environment.deviceIdentifier = [] { return std::optional<QString>(QStringLiteral("device-1")); };
        environment.capture = [this](const QString& e, const QVariantMap& p) { events.emplace_back(e, p); };
        environment.makeTimer = [] { return std::make_unique<ManualTimer>(); };
        // Finishes at once, so any pause the account makes through this hook costs the test no
        // time.
        environment.sleep = [](double) -> QCoro::Task<> { co_return; };
        // Reads the fixture's list on every call, so a test can change the language between two
        // adoptions without building a new account.
        environment.preferredLanguages = [this] { return languages; };
        environment.adoptionsFolder = [this] { return adoptions; };
        // Follows whatever folder useDemoCatFolder last set, which is how tests swap the sample,
        // edit it or take it away.
        environment.samplePet = [] { return demoCatPackage(); };
        // The folder is noted before the failure is decided, so installedFrom counts failed
        // installs as well. With failingInstalls at 2, the first two calls throw a disk-full error
        // and the third reaches the forge.
        environment.installDraft = [this](const PetDraft& draft, const QString& name, const PetCard& card) {
            installedFrom.append(draft.folder);
            if (failingInstalls > 0) {
                --failingInstalls;
                throw FileError(QStringLiteral("copy"), draft.folder, ENOSPC);
            }
            return forge->installDraft(draft, name, card);
        };
        // The account takes over the environment, whose lambdas point back into this fixture, so
        // the fixture has to outlive it.
        account = std::make_unique<CloudAccount>(*rig.client, accountSettings, rig.clock, std::move(environment));
    }

    void TearDown() override
    {
        // The account goes first, because its lambdas still refer to the forge and folders that
        // the base class looks after.
        account.reset();
        demotest::DemoForgeTest::TearDown();
    }

    // Changes the manifest on disk and then sets the same folder again. Without that last step the
    // next adoption could still see the package loaded before the edit.
    void editDemoCat(const std::function<void(ObjectManifest&)>& edit)
    {
        ObjectPackage package = ObjectPackage::load(cat->folder);
        edit(package.manifest);
        package.save();
        useDemoCatFolder(cat->folder); // forget the loaded one
    }

    // Runs the whole code exchange, taking the code from the fake cloud after it was sent. An
    // ASSERT in here leaves this helper but not the calling test. Calling it again with another
    // address switches the same account to that user.
    void signIn(const QString& email)
    {
        ASSERT_TRUE(run(account->sendCode(email, true)).value.value_or(false));
        ASSERT_TRUE(run(account->verify(email, rig.cloud.code(email))).value.value_or(false));
        ASSERT_EQ(account->state(), CloudAccount::State::active);
    }

    // An empty result means the pet was adopted; a text is the message for the user. The
    // placeholder text keeps a call that produced no result from passing as a success, and the
    // error check demands that failures come back as text instead of being thrown.
    std::optional<QString> adopt(const CloudAdoptable& pet)
    {
        auto outcome = run(account->adopt(pet));
        EXPECT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.error);
        return outcome.value.value_or(QStringLiteral("<no result>"));
    }

    // The bodies the fake received for "adopt".
    std::vector<QJsonObject> adoptRequests() const
    {
        // Bodies keep the order of the cloud's log, so back() is the latest try and an index
        // matches the order of tries since the log was last cleared.
        std::vector<QJsonObject> bodies;
        for (const FakeCloud::Request& r : rig.cloud.requests())
            if (r.path == QLatin1String("rest/v1/rpc/adopt"))
                bodies.push_back(r.json());
        return bodies;
    }

    QStringList temporaryAdoptions() const
    {
        // Lists files and hidden entries as well as folders, so an empty list means no entry with
        // this prefix was left behind in any form.
        return QDir(temporary).entryList({QStringLiteral("tarvel-adopt-*")}, QDir::AllEntries | QDir::Hidden);
    }

    // Where the signed-in user's prepared adoption of `pet` waits.
    QString keptFolder(const QString& pet = QStringLiteral("offer-milo"))
    {
        // Needs a signed-in user, since the stored session is dereferenced. The path follows the
        // current user, so a test that changes user must take the first user's path before it
        // signs in the second.
        return CloudAccount::keptAdoptionFolder(adoptions, rig.client->stored()->userId, pet);
    }

    bool sent(const QString& event) const
    {
        return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.first == event; });
    }
};

// ---- what an adoption makes ----

struct AdoptionCase {
    // One row changes the offer and lists what must come out of it. The name is shown through
    // SCOPED_TRACE when a check in that row fails.
    const char* name;
    std::function<void(QJsonObject&)> edit; // of milo()
    QStringList languages;
    QString idPrefix;   // of the new local id
    QString petName;    // the installed pet's name
    PetCard card;
    double temperament;
};

// Every row is followed through four places: the request sent, the installed package, the cloud
// record inside it and the backend's own book. They must agree, because later calls find the pet
// by these ids.
TEST_F(AdoptTest, AnAdoptedPetIsInstalledWithItsIdNameCardAndTags)
{
    const QStringList en{QStringLiteral("en")};
    const std::vector<AdoptionCase> cases = {
        {.name = "english name and a full card, read in French",
         .edit = [](QJsonObject&) {},
         .languages = {QStringLiteral("fr-CA")},
         .idPrefix = QStringLiteral("me/milo-"),
         .petName = QStringLiteral("Milou"),
         .card = PetCard(QStringLiteral("cat"), QStringLiteral("Tigré"), {QStringLiteral("orange"), QStringLiteral("stripes")},
                         PetCard::Sex::male, day(2024, 2, 2), false, std::nullopt),
         .temperament = 0.7},
        {.name = "no English name: the id comes from the offer; no card: the sample's temperament",
         .edit =
             [](QJsonObject& o) {
                 // With no English name the id is built from the offer's id, giving
                 // "me/offer-milo-", while the pet's name falls back to the French text even for
                 // an English reader.
                 o["name"] = QJsonObject{{"fr", "Minou"}};
                 // Without a card there is no temperament in the offer, so the 0.3 of the sample
                 // cat stays. The species is outside the card and survives.
                 o.remove("card");
                 o.remove("sex");
             },
         .languages = en,
         .idPrefix = QStringLiteral("me/offer-milo-"),
         .petName = QStringLiteral("Minou"),
         .card = PetCard(QStringLiteral("cat"), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt),
         .temperament = 0.3},
        {.name = "looks split at a comma, an ideographic and a full-width comma, one at the end",
         .edit =
             [](QJsonObject& o) {
                 // Splits into "black", "white", "grey" and an empty last piece, which is dropped.
                 // Spaces, the tab and the ideographic space are trimmed from the pieces.
                 // Replacing the whole card also removes the breed, birthday and temperament,
                 // hence 0.3 again.
                 o["card"] = QJsonObject{{"looks", QJsonObject{{"en", QStringLiteral(" black ,white\u3001\u3000grey\t\uFF0C")}}}};
             },
         .languages = en,
         .idPrefix = QStringLiteral("me/milo-"),
         .petName = QStringLiteral("Milo"),
         .card = PetCard(QStringLiteral("cat"), std::nullopt,
                         {QStringLiteral("black"), QStringLiteral("white"), QStringLiteral("grey")}, PetCard::Sex::male,
                         std::nullopt, false, std::nullopt),
         .temperament = 0.3},
        {.name = "a sex with a capital letter is no sex",
         .edit = [](QJsonObject& o) { o["sex"] = "Male"; },
         .languages = en,
         .idPrefix = QStringLiteral("me/milo-"),
         .petName = QStringLiteral("Milo"),
         .card = PetCard(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("orange"), QStringLiteral("stripes")},
                         std::nullopt, day(2024, 2, 2), false, std::nullopt),
         .temperament = 0.7},
        {.name = "female, and an impossible birthday",
         .edit =
             [](QJsonObject& o) {
                 o["sex"] = "female";
                 // toObject() returns a copy, so the changed card has to be written back into the
                 // offer.
                 QJsonObject card = o["card"].toObject();
                 // February 2024 has 29 days. The date must be dropped, not rolled over to 1
                 // March, and the rest of the card must survive it.
                 card["birthday"] = "2024-02-30";
                 o["card"] = card;
             },
         .languages = en,
         .idPrefix = QStringLiteral("me/milo-"),
         .petName = QStringLiteral("Milo"),
         .card = PetCard(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("orange"), QStringLiteral("stripes")},
                         PetCard::Sex::female, std::nullopt, false, std::nullopt),
         .temperament = 0.7},
        {.name = "a birthday that is not a year-month-day date",
         .edit =
             [](QJsonObject& o) {
                 QJsonObject card = o["card"].toObject();
                 // Begins with the same day as the valid birthday, so reading just the first ten
                 // characters would wrongly yield a date.
                 card["birthday"] = "2024-02-02T10:00:00Z";
                 o["card"] = card;
             },
         .languages = en,
         .idPrefix = QStringLiteral("me/milo-"),
         .petName = QStringLiteral("Milo"),
         .card = PetCard(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("orange"), QStringLiteral("stripes")},
                         PetCard::Sex::male, std::nullopt, false, std::nullopt),
         .temperament = 0.7},
    };

    int row = 0;
    for (const AdoptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is a new user, so the backend never refuses a second adoption.
        signIn(QStringLiteral("row%1@example.com").arg(++row));
        // Has to be set before the adoption, because the account asks for the languages through
        // the environment while it works.
        languages = c.languages;
        QJsonObject json = milo();
        c.edit(json);
        const CloudAdoptable pet = adoptable(json);
        // The cloud's log runs on across the rows, so the check below is that it grew by exactly
        // one.
        const size_t requestsBefore = adoptRequests().size();

        EXPECT_EQ(adopt(pet), std::nullopt);

        const std::vector<QJsonObject> requests = adoptRequests();
        ASSERT_EQ(requests.size(), requestsBefore + 1);
        const QJsonObject& body = requests.back();
        EXPECT_EQ(body.value("p_template").toString(), QStringLiteral("offer-milo"));
        const QString localId = body.value("p_local_object_id").toString();
        EXPECT_TRUE(localId.startsWith(c.idPrefix)) << localId.toStdString();
        // A suffix of six characters follows the prefix: "me/milo-" has 8, so the whole id has 14.
        // "me/offer-milo-" has 14 and gives 20.
        EXPECT_EQ(localId.size(), c.idPrefix.size() + 6) << localId.toStdString();

        const ObjectPackage installed = current(ObjectID(localId));
        // Both "demo" tags are gone and the other two keep their order.
        EXPECT_EQ(installed.manifest.tags, (std::vector<QString>{QStringLiteral("pet"), QStringLiteral("cat")}));
        // Asked for in English even in the French row, which still gives "Milou": the installed
        // pet carries the name picked for the adopting user's languages, not the offer's whole
        // table.
        EXPECT_EQ(installed.manifest.name.resolved({QStringLiteral("en")}), c.petName);
        ASSERT_TRUE(installed.manifest.temperament.has_value());
        EXPECT_DOUBLE_EQ(*installed.manifest.temperament, c.temperament);
        EXPECT_EQ(files.card(installed), c.card);
        EXPECT_EQ(shelf.instancesOf(ObjectID(localId)).size(), 1u);

        const std::optional<CloudPet> record = CloudPet::read(installed);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->adoptedFrom, QStringLiteral("TP-MILO"));
        // The adopted pet is the adopting account's alone.
        EXPECT_EQ(record->owner, rig.cloud.userId(QStringLiteral("row%1@example.com").arg(row)));
        EXPECT_EQ(record->code, QStringLiteral("TP-") + record->id.toUpper());
        // The backend files the adoption under the offer's id and holds the cloud id there. That
        // is a different id from the local one sent in the request.
        EXPECT_EQ(backend.user(rig.cloud.userId(QStringLiteral("row%1@example.com").arg(row))).adopted.at("offer-milo"),
                  record->id);

        EXPECT_TRUE(temporaryAdoptions().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(keptFolder()));
    }
}

TEST_F(AdoptTest, TheWorkHappensInAnUpperCaseTemporaryFolderAndEndsWithAnEventAndARefresh)
{
    signIn(QStringLiteral("cat@example.com"));
    // Signing in leaves events and requests of its own; clearing both makes the counts and
    // positions below belong to the adoption alone.
    events.clear();
    rig.cloud.clearLog();

    EXPECT_EQ(adopt(adoptable(milo())), std::nullopt);

    ASSERT_EQ(installedFrom.size(), 1);
    // The groups of 8, 4, 4, 4 and 12 hex digits are the usual form of a UUID. Lower-case digits
    // or surrounding braces would not match.
    const QRegularExpression name(QStringLiteral("^tarvel-adopt-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_EQ(QFileInfo(installedFrom[0]).dir().absolutePath(), QDir(temporary).absolutePath());
    EXPECT_TRUE(name.match(QFileInfo(installedFrom[0]).fileName()).hasMatch()) << installedFrom[0].toStdString();
    EXPECT_TRUE(temporaryAdoptions().isEmpty());

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, QStringLiteral("pet_adopted"));
    EXPECT_EQ(events[0].second, (QVariantMap{{QStringLiteral("template"), QStringLiteral("offer-milo")}}));
    // The refresh after the install reloads the user and, with it, the centre showing the pet as
    // the user's.
    const QStringList paths = [&] {
        QStringList out;
        for (const FakeCloud::Request& r : rig.cloud.requests())
            out.append(r.path);
        return out;
    }();
    // indexOf gives the first match, so even the earliest "me" request must come after the
    // adoption. If there is none it gives -1 and the check fails.
    EXPECT_GT(paths.indexOf(QStringLiteral("rest/v1/rpc/me")), paths.indexOf(QStringLiteral("rest/v1/rpc/adopt")));
    const auto shown = std::find_if(account->adoptables().begin(), account->adoptables().end(),
                                    [](const CloudAdoptable& a) { return a.id == QLatin1String("offer-milo"); });
    ASSERT_NE(shown, account->adoptables().end());
    EXPECT_TRUE(shown->mine.has_value());
    // The offer handed to adopt() says 3 are left, so the zero can't come from that object but
    // from the account's own list.
    EXPECT_EQ(shown->left, 0);
}

TEST_F(AdoptTest, TheShippedSampleCatBecomesTheAdoptedPetWithItsLookAndWithoutItsDemoTag)
{
    // Undoes the folder that SetUp chose, so the sample comes from the default place.
    useDemoCatFolder(std::nullopt);
    const std::optional<ObjectPackage> shipped = demoCatPackage();
    ASSERT_TRUE(shipped.has_value()) << demoCatFolder().toStdString();
    // Makes sure the sample really has the tag; otherwise its absence after the adoption would
    // prove nothing.
    ASSERT_TRUE(shipped->manifest.hasTag(QStringLiteral("demo")));
    signIn(QStringLiteral("cat@example.com"));

    EXPECT_EQ(adopt(adoptable(milo())), std::nullopt);

    const QString localId = adoptRequests().back().value("p_local_object_id").toString();
    const ObjectPackage installed = current(ObjectID(localId));
    EXPECT_FALSE(installed.manifest.hasTag(QStringLiteral("demo")));
    EXPECT_TRUE(installed.manifest.hasTag(QStringLiteral("pet")));
    // Equal counts together with the lookup of every name below mean that both pets have the same
    // set of clips.
    EXPECT_EQ(installed.manifest.look.clips.size(), shipped->manifest.look.clips.size());
    for (const auto& [name, clip] : shipped->manifest.look.clips) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(installed.manifest.look.clips.count(name));
        // Compares the bytes of the sheets, not their paths, so the files must have been copied
        // whole and unchanged.
        EXPECT_EQ(demotest::fileBytes(*installed.url(installed.manifest.look.clips.at(name).sheet)),
                  demotest::fileBytes(*shipped->url(clip.sheet)));
    }
    EXPECT_TRUE(CloudPet::read(installed).has_value());
    EXPECT_TRUE(temporaryAdoptions().isEmpty());
}

TEST_F(AdoptTest, AReplyWithoutAnOriginCodeTakesTheOffersCode)
{
    signIn(QStringLiteral("cat@example.com"));
    // This reply has no field for the offer's code, so "TP-MILO" must come from the offer. Its own
    // code also differs from "TP-" plus the id in capitals, which would be "TP-PET-77", so a code
    // built from the id would be noticed.
    rig.cloud.script(QStringLiteral("rest/v1/rpc/adopt"),
                     FakeCloud::Script{.status = 200, .body = R"({"id": "pet-77", "code": "TP-PET77"})"});

    EXPECT_EQ(adopt(adoptable(milo())), std::nullopt);

    const QString localId = adoptRequests().back().value("p_local_object_id").toString();
    const std::optional<CloudPet> record = CloudPet::read(current(ObjectID(localId)));
    EXPECT_EQ(record, (CloudPet{QStringLiteral("pet-77"), QStringLiteral("TP-PET77"), QStringLiteral("TP-MILO"),
                                rig.cloud.userId(QStringLiteral("cat@example.com"))}));
}

// ---- refusals and failures ----

TEST_F(AdoptTest, WithoutTheSampleCatNothingIsAskedOrMade)
{
    signIn(QStringLiteral("cat@example.com"));
    useDemoCatFolder(folder.file(QStringLiteral("nowhere")));

    EXPECT_EQ(adopt(adoptable(milo())), QStringLiteral("This pet isn't available right now."));

    // The sample is looked for before the backend is asked. In the other order the user would hold
    // an adoption on the server with no pet to install.
    EXPECT_TRUE(adoptRequests().empty());
    EXPECT_TRUE(installedFrom.isEmpty());
    EXPECT_TRUE(temporaryAdoptions().isEmpty());
    EXPECT_FALSE(sent(QStringLiteral("pet_adopted")));
}

TEST_F(AdoptTest, APetAdoptedBeforeIsRefusedAndTheCentreReloadedWithoutARefresh)
{
    signIn(QStringLiteral("cat@example.com"));
    ASSERT_EQ(adopt(adoptable(milo())), std::nullopt);
    // Counted after the first adoption, so the refused second one must leave this number as it is.
    const size_t pets = shelf.instances().size();
    events.clear();
    rig.cloud.clearLog();

    EXPECT_EQ(adopt(adoptable(milo())), QStringLiteral("You've already adopted this pet."));

    EXPECT_EQ(rig.cloud.count(QStringLiteral("rest/v1/rpc/adopt")), 1);
    // The offer was out of date on this side, so the centre is loaded once more, while the user is
    // not.
    EXPECT_EQ(rig.cloud.count(QStringLiteral("rest/v1/rpc/adoption_center")), 1);
    EXPECT_EQ(rig.cloud.count(QStringLiteral("rest/v1/rpc/me")), 0);
    EXPECT_EQ(shelf.instances().size(), pets);
    // The single install is the one from the first adoption; the refusal came before a second
    // could start.
    EXPECT_EQ(installedFrom.size(), 1);
    EXPECT_TRUE(temporaryAdoptions().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(keptFolder()));
    EXPECT_TRUE(events.empty());
}

TEST_F(AdoptTest, APictureThatCannotBeReadStopsTheAdoptionBeforeTheBackendIsAsked)
{
    struct Case {
        const char* name;
        // A path relative to the package folder, written into the manifest as the still picture.
        QString still;
    };
    const std::vector<Case> cases = {
        {"a missing picture", QStringLiteral("look/missing.png")},
        {"a path leading out of the package", QStringLiteral("../outside.png")},
        {"a file that is not a picture", QStringLiteral("manifest.json")},
    };
    signIn(QStringLiteral("cat@example.com"));
    // A good picture placed exactly where "../outside.png" leads from the DemoCat folder. That
    // case must therefore fail because the path leaves the package, not because the file is
    // missing.
    writeTestFile(folder.file(QStringLiteral("outside.png")), pngBytes(demotest::picture(8, 8, Qt::red)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editDemoCat([&](ObjectManifest& m) { m.look.still = c.still; });

        // All three cases give the same message, so the user sees no difference between a missing,
        // an outside and a broken picture.
        EXPECT_EQ(adopt(adoptable(milo())), RasterError(RasterError::Kind::unreadable).describe());

        EXPECT_TRUE(adoptRequests().empty());
        EXPECT_TRUE(installedFrom.isEmpty());
        EXPECT_TRUE(temporaryAdoptions().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(keptFolder()));
    }

    // Mended, the same pet can still be adopted: the backend never heard of the failed tries.
    editDemoCat([](ObjectManifest& m) { m.look.still = QStringLiteral("look/still.png"); });
    EXPECT_EQ(adopt(adoptable(milo())), std::nullopt);
    EXPECT_EQ(adoptRequests().size(), 1u);
}

TEST_F(AdoptTest, AnInstallThatFailsAfterTheBackendRecordedTheAdoptionIsFinishedByTheNextTry)
{
    signIn(QStringLiteral("cat@example.com"));
    const CloudAdoptable pet = adoptable(milo());
    const QString kept = keptFolder();
    // Covers the first two tries; the third finds the counter at zero and goes through to the
    // forge.
    failingInstalls = 2;

    // The backend records the adoption; the install fails; the prepared package is kept.
    const std::optional<QString> first = adopt(pet);
    ASSERT_EQ(installedFrom.size(), 1);
    // The message names the draft's folder, which is new for every try, so the expected text is
    // built from the folder that was recorded.
    EXPECT_EQ(first, FileError(QStringLiteral("copy"), installedFrom[0], ENOSPC).describe());
    ASSERT_EQ(adoptRequests().size(), 1u);
    const QString localId = adoptRequests()[0].value("p_local_object_id").toString();
    const QString cloudId = backend.user(rig.cloud.userId(QStringLiteral("cat@example.com"))).adopted.at(pet.id);
    EXPECT_TRUE(temporaryAdoptions().isEmpty());
    ASSERT_TRUE(QFileInfo(kept).isDir());
    const ObjectPackage waiting = ObjectPackage::load(kept);
    // The kept package already has the local id that was sent to the backend. A later try must
    // install under that same id, or the backend's record would point to a pet that does not exist
    // here.
    EXPECT_EQ(waiting.manifest.id, ObjectID(localId));
    EXPECT_EQ(CloudPet::read(waiting), (CloudPet{cloudId, QStringLiteral("TP-") + cloudId.toUpper(), QStringLiteral("TP-MILO"),
                                                 rig.cloud.userId(QStringLiteral("cat@example.com"))}));
    // The failed install must leave no template on the shelf, or the pet would seem to be there
    // before it was finished.
    EXPECT_FALSE(shelf.templateFor(ObjectID(localId)).has_value());
    EXPECT_FALSE(sent(QStringLiteral("pet_adopted")));
    EXPECT_TRUE(account->adoptionWaiting(pet.id));
    // Waiting is judged per offer: another offer of the same user is not affected.
    EXPECT_FALSE(account->adoptionWaiting(QStringLiteral("offer-luna")));

    // A second failure asks the backend nothing and keeps the package.
    const std::optional<QString> second = adopt(pet);
    ASSERT_EQ(installedFrom.size(), 2);
    EXPECT_EQ(second, FileError(QStringLiteral("copy"), installedFrom[1], ENOSPC).describe());
    EXPECT_EQ(adoptRequests().size(), 1u);
    EXPECT_TRUE(QFileInfo(kept).isDir());
    EXPECT_TRUE(temporaryAdoptions().isEmpty());

    // The next try installs the kept package, still without asking the backend.
    EXPECT_EQ(adopt(pet), std::nullopt);
    EXPECT_EQ(adoptRequests().size(), 1u);
    EXPECT_NE(installedFrom[2], kept); // installed from a copy in the temporary folder
    // Looked up by the id from the very first request, which shows that the resumed try did not
    // make a new one.
    const ObjectPackage installed = current(ObjectID(localId));
    EXPECT_EQ(CloudPet::read(installed)->id, cloudId);
    EXPECT_EQ(files.card(installed).breed, QStringLiteral("Tabby"));
    EXPECT_EQ(installed.manifest.name.resolved({QStringLiteral("en")}), QStringLiteral("Milo"));
    EXPECT_EQ(shelf.instancesOf(ObjectID(localId)).size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_FALSE(account->adoptionWaiting(pet.id));
    EXPECT_TRUE(temporaryAdoptions().isEmpty());
    EXPECT_TRUE(sent(QStringLiteral("pet_adopted")));

    // Done: another try is the backend's refusal again.
    EXPECT_EQ(adopt(pet), QStringLiteral("You've already adopted this pet."));
    // With the kept package gone there is nothing to resume, so this try reaches the backend and
    // is the second request in all.
    EXPECT_EQ(adoptRequests().size(), 2u);
}

TEST_F(AdoptTest, ThePackageIsCopiedItsStillReadAndItIsInstalledOnWorkers)
{
    signIn(QStringLiteral("cat@example.com"));
    const CloudAdoptable pet = adoptable(milo());
    // Two installs fail at once: the first try prepares the package, the second resumes the kept
    // one, the third installs it.
    failingInstalls = 2;
    struct Step {
        const char* name;
        bool installed;
    };
    for (const Step& step : {Step{"prepared from the sample cat", false}, Step{"resumed from the kept package", false},
                             Step{"resumed and installed", true}}) {
        SCOPED_TRACE(step.name);
        const qsizetype tried = installedFrom.size();
        // The counter runs on for the whole process, so it is read before the try and compared
        // afterwards instead of being expected at zero.
        const qint64 decodedHere = Raster::mainThreadDecodes();
        const std::optional<QString> outcome = adopt(pet);
        // An adoption that stopped early would also decode nothing on the main thread, so the
        // check below has meaning only once the install was reached.
        ASSERT_EQ(installedFrom.size(), tried + 1) << "the install was reached";
        EXPECT_EQ(outcome == std::nullopt, step.installed);
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
    }
    EXPECT_EQ(adoptRequests().size(), 1u) << "the later tries resumed the kept package";
}

// A kill while an adoption was being kept leaves a half copy beside the kept ones: the next
// keeping clears it, and what stays is the kept package alone.
TEST_F(AdoptTest, KeepingAnAdoptionClearsWhatAKilledKeepingLeft)
{
    signIn(QStringLiteral("cat@example.com"));
    const QString kept = keptFolder();
    const QString userFolder = QFileInfo(kept).path();
    // One leftover is a lone fragment without a manifest and the other a complete package. Both
    // must go, so a leftover is known by its name and not by whether it can be loaded.
    writeTestFile(userFolder + QStringLiteral("/.staging-killed-1/look/still.png"), "half");
    copyTree(cat->folder, userFolder + QStringLiteral("/.staging-killed-2"));
    // A package is left waiting when its install fails, so one failure is needed to have a kept
    // folder to look at afterwards.
    failingInstalls = 1;

    ASSERT_NE(adopt(adoptable(milo())), std::nullopt);

    // Hidden entries must be listed, because the leftovers' names begin with a dot and would
    // otherwise go unnoticed.
    EXPECT_EQ(QDir(userFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(kept).fileName()});
    EXPECT_TRUE(account->adoptionWaiting(QStringLiteral("offer-milo")));
}

TEST_F(AdoptTest, AKeptPackageThatCannotBeReadIsDroppedAndTheBackendAsked)
{
    signIn(QStringLiteral("cat@example.com"));
    const CloudAdoptable pet = adoptable(milo());
    const QString kept = keptFolder();
    // A package without its cloud record is no prepared adoption.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).path()));
    copyTree(cat->folder, kept);
    // Being there as a folder is not enough: the copied sample loads as a package but has no cloud
    // record, so it does not count as waiting.
    EXPECT_FALSE(account->adoptionWaiting(pet.id));

    EXPECT_EQ(adopt(pet), std::nullopt);

    EXPECT_EQ(adoptRequests().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(kept));
    // The install used a freshly prepared draft, not the folder that was planted.
    EXPECT_NE(installedFrom[0], kept);
}

TEST_F(AdoptTest, APackageKeptForOneUserIsNeverInstalledForAnother)
{
    signIn(QStringLiteral("first@example.com"));
    failingInstalls = 1;
    ASSERT_NE(adopt(adoptable(milo())), std::nullopt);
    // Taken while the first user is still signed in, since keptFolder() answers for the current
    // one.
    const QString firstKept = keptFolder();
    ASSERT_TRUE(QFileInfo(firstKept).isDir());
    const QString firstCloudId = CloudPet::read(ObjectPackage::load(firstKept))->id;

    signIn(QStringLiteral("second@example.com"));
    // The same offer waits for the first user, yet the second is told nothing is waiting, because
    // the user's id is part of the path.
    EXPECT_FALSE(account->adoptionWaiting(QStringLiteral("offer-milo")));
    EXPECT_EQ(adopt(adoptable(milo())), std::nullopt);

    // The second user's adoption went to the backend and got a pet of its own.
    ASSERT_EQ(adoptRequests().size(), 2u);
    const QString localId = adoptRequests()[1].value("p_local_object_id").toString();
    const QString secondCloudId = CloudPet::read(current(ObjectID(localId)))->id;
    EXPECT_NE(secondCloudId, firstCloudId);
    EXPECT_EQ(secondCloudId, backend.user(rig.cloud.userId(QStringLiteral("second@example.com"))).adopted.at("offer-milo"));
    // The second user's success must not clear the first user's package, which is still needed to
    // finish that adoption.
    EXPECT_TRUE(QFileInfo(firstKept).isDir());
}

// Needs no fixture: it checks the text of the paths, so the adoptions folder need not exist.
TEST(AdoptionFolders, KeptFoldersStayInsideTheAdoptionsFolder)
{
    const QString adoptions = QStringLiteral("/data/Adoptions");
    // An ordinary id stands beside ones that could climb out of the folder, add a level, name no
    // folder at all or be too long. Used both as user and as offer, the seven make 49 pairs.
    const QString ids[] = {QStringLiteral("offer-milo"), QStringLiteral("../escape"), QStringLiteral("a/b"),
                           QStringLiteral(".."), QStringLiteral("."), QString(), QString(300, u'x')};
    std::set<QString> seen;
    for (const QString& user : ids) {
        for (const QString& id : ids) {
            SCOPED_TRACE((user + QStringLiteral(" | ") + id).toStdString());
            const QString kept = CloudAccount::keptAdoptionFolder(adoptions, user, id);
            // Cuts off the root and its slash: "/data/Adoptions/u-1/offer-milo" leaves "u-1" and
            // "offer-milo". A slash kept from an id would show up as a third part.
            const QStringList parts = kept.mid(adoptions.size() + 1).split(u'/');
            EXPECT_TRUE(kept.startsWith(adoptions + u'/'));
            ASSERT_EQ(parts.size(), 2);
            for (const QString& part : parts) {
                EXPECT_FALSE(part.isEmpty());
                EXPECT_NE(part, QStringLiteral("."));
                EXPECT_NE(part, QStringLiteral(".."));
                // Common file systems limit a name to 255, so the id of 300 characters has to be
                // shortened.
                EXPECT_LE(part.size(), 200);
            }
            // insert() reports false for a path seen before. Making ids fit for a folder name must
            // not fold two of them together, or one user's package could be taken for another's.
            EXPECT_TRUE(seen.insert(kept).second) << "two pairs share a folder";
        }
    }
    // Ordinary ids pass through unchanged; changing this form would lose track of packages that
    // are already waiting on disk.
    EXPECT_EQ(CloudAccount::keptAdoptionFolder(adoptions, QStringLiteral("u-1"), QStringLiteral("offer-milo")),
              adoptions + QStringLiteral("/u-1/offer-milo"));
}

} // namespace
