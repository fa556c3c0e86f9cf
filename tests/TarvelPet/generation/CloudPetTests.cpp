// A pet's cloud record: its file in the package, and registering a pet that has none, against the
// fake backend — one registration per package folder however many callers ask at once, and none
// at all when the file answers.

#include "../cloud/CloudTestSupport.h"

#include "FakeGenerationBackend.h"
#include "TempFolder.h"
#include "cloud/CloudPet.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <Files.h>
#include <JSONValue.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

// The tests script replies on this path, count calls to it and look for the sent body under it, so
// it has to match the request the registrar sends.
const QString registerPath = QStringLiteral("rest/v1/rpc/register_pet");

// No fact is set here, so what a registration sends for this card besides "card" is just the name
// and the local id.
PetCard emptyCard()
{
    return PetCard(std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt);
}

// A signed-in client on a fresh fake backend with the generation routes, and one pet package.
struct Registration {
    // Members are built in the order they are declared: the backend takes the rig's cloud and the
    // package takes its path from the temporary folder, so both sources have to come first.
    CloudRig rig;
    FakeGenerationBackend backend{rig.cloud};
    TempFolder temp;
    // The manifest exists only in memory here. The constructor below makes the folder, and a test
    // that needs the package on disk has to save it itself.
    ObjectPackage package{temp.file(QStringLiteral("tofu")),
                          ObjectManifest::pet(ObjectID(QStringLiteral("me/tofu-a1b2c3")),
                                              LocalizedText{{QStringLiteral("en"), QStringLiteral("Tofu")},
                                                            {QStringLiteral("zh-Hans"), QStringLiteral("豆腐")}},
                                              QStringLiteral("sit"), 0.5, 0.1)};
    // The registrar's callback reads this when it is called, so a test can set another card right
    // up to the registration.
    PetCard card = emptyCard();

    // Installs the routes first and clears the log last, so requests() starts out empty and the
    // counts in the tests cover only what the test itself caused.
    explicit Registration(bool signedIn = true)
    {
        backend.install();
        QDir().mkpath(package.root());
        if (signedIn)
            rig.signIn();
        rig.cloud.clearLog();
    }

    // Builds a new registrar on each call. Callers that share one request therefore do so across
    // separate registrars, not through state in one of them. The callbacks hold `this`, so the
    // Registration has to outlive the calls started with it. The shelf is left unset; only the
    // test of the store's door sets one.
    CloudPetRegistrar registrar()
    {
        CloudPetRegistrar r;
        r.client = rig.client.get();
        r.card = [this](const ObjectPackage&) { return card; };
        r.languages = [] { return QStringList{QStringLiteral("en")}; };
        return r;
    }

    QString file() const { return package.root() + QStringLiteral("/source/cloud.json"); }
    // A missing or malformed file parses to an empty object, so comparing it with an expected
    // record fails as an ordinary mismatch.
    QJsonObject fileJSON() const { return QJsonDocument::fromJson(readFile(file())).object(); }
    // The "p_pet" of the last registration request.
    QJsonObject sentPet() const
    {
        // Walks back from the newest request and stops at the first registration. The index is
        // signed, so an empty log starts at -1 and the loop is skipped.
        for (qsizetype i = rig.cloud.requests().size() - 1; i >= 0; --i)
            if (rig.cloud.requests()[i].path == registerPath)
                return rig.cloud.requests()[i].json()[QStringLiteral("p_pet")].toObject();
        return {};
    }
};

} // namespace

// One state of the file and what the call should make of it. "<me>" in `file` or `expected` stands
// for the signed-in account's id, which is known only once the case's own client exists.
struct FileCase {
    const char* name;
    QByteArray file; // "source/cloud.json" before the call; empty: none
    CloudPet expected;
    int requests; // registrations sent
};

TEST(CloudPetRecord, TheFileAnswersWhenItHoldsARecordElseThePetIsRegistered)
{
    // A pet registered here is its maker's: the account signed in then.
    const CloudPet registered{QStringLiteral("cloud-pet-1"), QStringLiteral("CODE1"), std::nullopt, QStringLiteral("<me>")};
    // The first five rows hold a usable id and code and are answered from the file with 0
    // requests. In the last four the file is absent, unreadable, or lacks a text code, so the pet
    // is registered with 1 request.
    for (const FileCase& c : {
             FileCase{"a record", R"({"id": "a", "code": "b"})", {"a", "b", std::nullopt}, 0},
             FileCase{"adoptedFrom null", R"({"id": "a", "code": "b", "adoptedFrom": null})", {"a", "b", std::nullopt}, 0},
             FileCase{"adopted, other keys ignored", R"({"id": "a", "code": "b", "adoptedFrom": "p9", "x": 1})",
                      {"a", "b", QStringLiteral("p9")}, 0},
             FileCase{"the signed-in account's own", R"({"id": "a", "code": "b", "adoptedFrom": "p9", "owner": "<me>"})",
                      {"a", "b", QStringLiteral("p9"), QStringLiteral("<me>")}, 0},
             FileCase{"owner null", R"({"id": "a", "code": "b", "owner": null})", {"a", "b", std::nullopt}, 0},
             FileCase{"no file", {}, registered, 1},
             FileCase{"not JSON", "{ not json", registered, 1},
             FileCase{"no code", R"({"id": "a"})", registered, 1},
             FileCase{"code of another type", R"({"id": "a", "code": 7})", registered, 1},
         }) {
        SCOPED_TRACE(c.name);
        Registration r;
        const QString me = r.rig.client->stored()->userId;
        // The case is const and replace() works in place, so the id is put into a copy of the
        // bytes.
        if (!c.file.isEmpty())
            writeTestFile(r.file(), QByteArray(c.file).replace("<me>", me.toUtf8()));
        const auto outcome = run(registeredCloudPet(r.package, r.registrar()));
        // Stops the test here on failure, because the comparison below dereferences the value.
        ASSERT_TRUE(outcome.value) << (outcome.error ? "failed" : "unfinished");
        CloudPet expected = c.expected;
        if (expected.owner == QStringLiteral("<me>"))
            expected.owner = me;
        EXPECT_EQ(*outcome.value, expected);
        EXPECT_EQ(r.rig.cloud.count(registerPath), c.requests);
        // A registration replaces the file with the new record, without "adoptedFrom", naming its
        // maker.
        if (c.requests > 0) {
            // The whole object is compared, so a key left over from the old file or an unexpected
            // new one fails as well as a missing one.
            EXPECT_EQ(r.fileJSON(), (QJsonObject{{"id", "cloud-pet-1"}, {"code", "CODE1"}, {"owner", me}}));
        }
    }
}

// Another account's pet is nobody's to act for here: its record is refused before anything is
// asked, while signed in as someone else; signed out, the record answers (the call that follows
// asks for a sign-in).
TEST(CloudPetRecord, AnotherAccountsPetIsRefusedWithoutARequest)
{
    // The same record is tried under both states, and `signedIn` itself is the expected answer:
    // true must give the refusal and no value, false a value and no refusal.
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "another account signed in" : "nobody signed in");
        Registration r(signedIn);
        writeTestFile(r.file(), R"({"id": "a", "code": "b", "owner": "user-elsewhere"})");
        const auto outcome = run(registeredCloudPet(r.package, r.registrar()));
        EXPECT_EQ(outcome.failedWith<AnotherAccountsPet>(), signedIn);
        EXPECT_EQ(outcome.value.has_value(), !signedIn);
        EXPECT_TRUE(r.rig.cloud.requests().isEmpty());
        if (signedIn) {
            EXPECT_EQ(AnotherAccountsPet().describe(),
                      QStringLiteral("This pet belongs to another account, so it can't be changed from this one."));
        }
    }
}

// The record of a pet the world store holds goes in through the store's one door as the person's
// write: a pet the person here may not change (another account's, by the owner rule the store is
// given) is not registered at all and its folder stays as it was; the person's own pet is.
TEST(CloudPetRegistration, AnInstalledPetsRecordPassesTheWorldStoresDoor)
{
    // Maps each file's path to its bytes, hidden files included, so comparing two maps shows a
    // file that was added, removed or altered. Empty folders don't appear in it.
    const auto filesUnder = [](const QString& root) {
        std::map<QString, QByteArray> found;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found[path] = readFile(path);
        }
        return found;
    };
    for (const bool mayChange : {true, false}) {
        SCOPED_TRACE(mayChange ? "the person's own pet" : "another account's pet");
        Registration r;
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        writeTestFile(r.package.root() + QStringLiteral("/look/still.png"), pngBytes(picture));
        writeTestFile(r.package.root() + QStringLiteral("/look/poses/sit.png"), pngBytes(picture));
        // install() is given only the folder's path, so the manifest has to be written there
        // beforehand.
        r.package.save();
        Settings settings{r.temp.file(QStringLiteral("settings.conf"))};
        ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC)};
        Shelf shelf{r.temp.file(QStringLiteral("data")), QString(), clock, settings};
        // From here on the installed package is the one registered and inspected, not the source
        // folder it came from.
        const ObjectPackage installed = shelf.install(r.package.root());
        // This hook is the owner rule for the test: despite its name, its answer also decides
        // whether the record may be written. With false the registration must end in
        // AnotherAccountsPet.
        shelf.hooks().mayRemove = [mayChange](const ObjectPackage&) { return mayChange; };
        // Taken after the install and before the call, so any difference found later comes from
        // the registration attempt.
        const auto before = filesUnder(installed.root());
        CloudPetRegistrar registrar = r.registrar();
        registrar.shelf = &shelf;

        const auto outcome = run(registeredCloudPet(installed, registrar));
        const QString record = installed.root() + QStringLiteral("/source/cloud.json");
        if (mayChange) {
            ASSERT_TRUE(outcome.value);
            EXPECT_EQ(r.rig.cloud.count(registerPath), 1);
            // Reads the record back through the shelf by the pet's id, which shows that the
            // store's own view of the pet has it and that it equals what the caller was given.
            EXPECT_EQ(CloudPet::read(*shelf.templateFor(installed.manifest.id)), outcome.value);
        } else {
            EXPECT_TRUE(outcome.failedWith<AnotherAccountsPet>());
            // The count shows that the permission is checked before the request goes out. A check
            // made only at the write would leave a pet registered in the cloud with no record
            // here.
            EXPECT_EQ(r.rig.cloud.count(registerPath), 0) << "nothing is registered for another account's pet";
            EXPECT_FALSE(QFileInfo::exists(record));
            EXPECT_EQ(filesUnder(installed.root()), before);
        }
    }
}

TEST(CloudPetRecord, WritingMakesTheFolderAndLeavesOutAnAbsentAdoption)
{
    TempFolder temp;
    const QString folder = temp.file(QStringLiteral("pet"));
    // Only the pet's folder is made; "source" is left for write() to create.
    QDir().mkpath(folder);
    CloudPet::write({QStringLiteral("a"), QStringLiteral("b"), std::nullopt}, folder);
    const QString path = folder + QStringLiteral("/source/cloud.json");
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object(), (QJsonObject{{"id", "a"}, {"code", "b"}}));
    // A record read with "adoptedFrom": null writes back without the key.
    writeTestFile(path, R"({"id": "a", "code": "b", "adoptedFrom": null})");
    // An empty manifest is enough, since the record is found by the package's folder alone.
    const std::optional<CloudPet> read = CloudPet::read(ObjectPackage(folder, ObjectManifest()));
    ASSERT_TRUE(read);
    CloudPet::write(*read, folder);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object(), (QJsonObject{{"id", "a"}, {"code", "b"}}));
    CloudPet::write({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("p9")}, folder);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object(),
              (QJsonObject{{"id", "a"}, {"code", "b"}, {"adoptedFrom", "p9"}}));
    // The file holds "adoptedFrom": "p9" from the write before. That key must be gone now, so a
    // write replaces the whole record instead of merging into it.
    CloudPet::write({QStringLiteral("a"), QStringLiteral("b"), std::nullopt, QStringLiteral("user-1")}, folder);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object(), (QJsonObject{{"id", "a"}, {"code", "b"}, {"owner", "user-1"}}));
}

TEST(CloudPetRegistration, TheBodyCarriesTheNameIdAndTheCardsFacts)
{
    struct Case {
        const char* name;
        PetCard card = emptyCard();
        QJsonObject expected; // without "card"
    };
    const QDateTime born = QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC);
    PetCard full(QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("striped")}, PetCard::Sex::female, born,
                 true, std::nullopt);
    // Unknown is a stated value and differs from an absent one: this card sends "sex": "unknown",
    // while the empty card sends no "sex" key.
    PetCard unknownSex = emptyCard();
    unknownSex.sex = PetCard::Sex::unknown;
    for (const Case& c : {
             Case{"a card with every fact", full,
                  QJsonObject{{"name", "Tofu"}, {"local_object_id", "me/tofu-a1b2c3"}, {"species", "cat"},
                              {"breed", "Tabby"}, {"sex", "female"}}},
             Case{"an empty card", emptyCard(), QJsonObject{{"name", "Tofu"}, {"local_object_id", "me/tofu-a1b2c3"}}},
             Case{"sex unknown", unknownSex,
                  QJsonObject{{"name", "Tofu"}, {"local_object_id", "me/tofu-a1b2c3"}, {"sex", "unknown"}}},
         }) {
        SCOPED_TRACE(c.name);
        Registration r;
        r.card = c.card;
        ASSERT_TRUE(run(registeredCloudPet(r.package, r.registrar())).value);
        QJsonObject sent = r.sentPet();
        // take() also removes "card" from `sent`, so the rest can be compared as a whole with the
        // expected facts, and a fact sent without being set on the card would show.
        const QJsonObject card = sent.take(QStringLiteral("card")).toObject();
        EXPECT_EQ(sent, c.expected);
        EXPECT_EQ(card[QStringLiteral("looks")].toArray().size(), qsizetype(c.card.looks.size()));
        if (c.card.birthday) { // dates as seconds since 1 January 2001
            // For noon UTC on 1 May 2020 that is 7060 days and 12 hours: 7060 * 86400 + 43200 =
            // 610027200.
            EXPECT_DOUBLE_EQ(card[QStringLiteral("birthday")].toDouble(), Clock::referenceSeconds(born));
        } else {
            EXPECT_FALSE(card.contains(QStringLiteral("birthday")));
        }
    }
    // The name follows the user's languages.
    Registration r;
    // The manifest names the pet in both "en" and "zh-Hans". Only the language list changes here,
    // so the different name sent must come from that list.
    CloudPetRegistrar chinese = r.registrar();
    chinese.languages = [] { return QStringList{QStringLiteral("zh-Hans")}; };
    ASSERT_TRUE(run(registeredCloudPet(r.package, chinese)).value);
    EXPECT_EQ(r.sentPet()[QStringLiteral("name")].toString(), QStringLiteral("豆腐"));
}

TEST(CloudPetRegistration, CallersAtOnceShareOneRegistration)
{
    Registration r;
    // The backend takes its time, so every caller arrives while the first request is out.
    r.rig.cloud.script(registerPath, {.delay = std::chrono::milliseconds(150)});
    // start() returns before the call is done, and each shared outcome is filled in later while
    // spinUntil runs. That lets all four calls be under way together.
    std::vector<std::shared_ptr<Outcome<CloudPet>>> outcomes;
    for (int i = 0; i < 3; ++i)
        outcomes.push_back(start(registeredCloudPet(r.package, r.registrar())));
    // The same folder written another way is the same pet.
    ObjectPackage sameFolder(r.package.root() + QStringLiteral("/."), r.package.manifest);
    outcomes.push_back(start(registeredCloudPet(sameFolder, r.registrar())));
    ASSERT_TRUE(spinUntil([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->finished; }); }));

    // Four callers and one request: three used the same package, the fourth the same folder
    // spelled with "/." at its end.
    EXPECT_EQ(r.rig.cloud.count(registerPath), 1);
    EXPECT_EQ(r.backend.registrations(), 1);
    const QString me = r.rig.client->stored()->userId;
    const CloudPet expected{QStringLiteral("cloud-pet-1"), QStringLiteral("CODE1"), std::nullopt, me};
    for (const auto& outcome : outcomes) {
        EXPECT_FALSE(outcome->error);
        EXPECT_EQ(outcome->value, expected);
    }
    EXPECT_EQ(r.fileJSON(), (QJsonObject{{"id", "cloud-pet-1"}, {"code", "CODE1"}, {"owner", me}}));

    // Afterwards the file answers.
    EXPECT_EQ(run(registeredCloudPet(r.package, r.registrar())).value, expected);
    // The count stays at 1 from the shared request, so this later call sent nothing.
    EXPECT_EQ(r.rig.cloud.count(registerPath), 1);

    // Another pet's folder is not held up by this one's.
    Registration other;
    other.rig.cloud.script(registerPath, {.delay = std::chrono::milliseconds(100)});
    auto first = start(registeredCloudPet(other.package, other.registrar()));
    TempFolder elsewhere;
    // The manifest, and with it the pet's id, is the same as the first package's; only the folder
    // differs. Two requests are still expected, so sharing goes by folder and not by id.
    ObjectPackage second(elsewhere.file(QStringLiteral("miso")), other.package.manifest);
    QDir().mkpath(second.root());
    auto secondOutcome = start(registeredCloudPet(second, other.registrar()));
    ASSERT_TRUE(spinUntil([&] { return first->finished && secondOutcome->finished; }));
    EXPECT_EQ(other.rig.cloud.count(registerPath), 2);
    // Both values have to be present before their ids are read below.
    ASSERT_TRUE(first->value && secondOutcome->value);
    EXPECT_NE(first->value->id, secondOutcome->value->id);
}

TEST(CloudPetRegistration, AFailureReachesEveryWaitingCallerAndTheNextCallTriesAgain)
{
    Registration r;
    // The failure is scripted for one request only, so the retry further down gets the backend's
    // real reply. The delay keeps that request open long enough for the second caller to join it.
    r.rig.cloud.script(registerPath, {.status = 500, .body = R"({"code":"boom","message":"x"})",
                                      .delay = std::chrono::milliseconds(100), .times = 1});
    auto first = start(registeredCloudPet(r.package, r.registrar()));
    auto second = start(registeredCloudPet(r.package, r.registrar()));
    ASSERT_TRUE(spinUntil([&] { return first->finished && second->finished; }));
    EXPECT_EQ(r.rig.cloud.count(registerPath), 1);
    // Checked before the two errors are compared, because two absent errors would also be equal.
    EXPECT_TRUE(first->cloudError().has_value());
    EXPECT_EQ(first->cloudError(), second->cloudError());
    EXPECT_FALSE(QFileInfo::exists(r.file()));

    const auto retry = run(registeredCloudPet(r.package, r.registrar()));
    // The second request shows that the failed attempt is not kept and handed to later callers.
    EXPECT_EQ(r.rig.cloud.count(registerPath), 2);
    ASSERT_TRUE(retry.value);
    EXPECT_EQ(retry.value->id, QStringLiteral("cloud-pet-1"));
    EXPECT_TRUE(QFileInfo::exists(r.file()));
}

TEST(CloudPetRegistration, FailuresWriteNothing)
{
    // `decodeError` picks the expected failure: true for a reply that arrives but lacks a field,
    // false for a call refused because nobody is signed in.
    struct Case {
        const char* name;
        bool signedIn;
        QByteArray reply; // scripted 200 reply; empty: the real one
        bool decodeError;
    };
    for (const Case& c : {Case{"not signed in", false, {}, false},
                          Case{"a reply without code", true, R"({"id": "x"})", true},
                          Case{"a reply without id", true, R"({"code": "C"})", true}}) {
        SCOPED_TRACE(c.name);
        Registration r(c.signedIn);
        if (!c.reply.isEmpty())
            r.rig.cloud.script(registerPath, {.status = 200, .body = c.reply});
        const auto outcome = run(registeredCloudPet(r.package, r.registrar()));
        ASSERT_TRUE(outcome.error);
        if (c.decodeError)
            EXPECT_TRUE(outcome.failedWith<DecodeError>());
        else
            EXPECT_EQ(outcome.cloudError(), CloudError(CloudError::Kind::notSignedIn));
        // Holds for the 200 replies too: the reply has to decode in full before a record is
        // written, so half a record can't end up on disk.
        EXPECT_FALSE(QFileInfo::exists(r.file()));
    }
}
