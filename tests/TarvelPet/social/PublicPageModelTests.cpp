// The public page of a pet against the fake backend: the order of what is done and sent, the
// bodies, a failure at each step, going private, signed out, and "Make Private" for a pet whose
// page may have been published in an earlier sitting. The registration, the backup and the clip
// maker are fakes that log what they are asked.

#include "../cloud/CloudAccountRig.h"

#include "FakeBackupBackend.h"

#include "social/view/PublicPageModel.h"

#include "TempFolder.h"

#include <ObjectManifest.h>

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace TarvelKit;

namespace {

struct PublicPageRig {
    AccountRig account;
    FakeBackupBackend backup{account.rig.cloud};
    TempFolder temp;
    QString clips = temp.file(QStringLiteral("clips"));
    QString root = temp.file(QStringLiteral("me__tofu"));
    std::optional<ObjectPackage> pet;
    // What the fakes were asked, in order, with the requests the backend saw.
    QStringList steps;
    QStringList events;
    QStringList copied;
    std::vector<QUrl> opened;
    // A step that fails: "register", "clip".
    QString failing;
    QByteArray clipBytes = QByteArray(4321, 'v');
    // When set, the clip maker waits for this object's name to change before it ends.
    QObject* clipGate = nullptr;
    std::unique_ptr<PublicPageModel> model;

    explicit PublicPageRig(bool registered)
    {
        backup.install();
        QDir().mkpath(clips);
        QDir().mkpath(root);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/tofu")),
                                                      LocalizedText{{QStringLiteral("en"), QStringLiteral("Tofu")}},
                                                      QStringLiteral("sit"), 1.0, 0);
        pet.emplace(root, manifest);
        // Registered by the account these tests sign in with: its record names it.
        if (registered)
            CloudPet::write({QStringLiteral("cloud-tofu"), QStringLiteral("TOFU-7"), std::nullopt, uid()}, root);
        connect();
        model = std::make_unique<PublicPageModel>(services());
        model->setPackageId(QStringLiteral("me/tofu"));
    }

    void connect()
    {
        QObject::connect(&account.rig.cloud, &FakeCloud::requested, [this](const FakeCloud::Request& r) {
            steps << r.path;
        });
    }

    PublicPageEnvironment services()
    {
        PublicPageEnvironment s;
        s.client = account.rig.client.get();
        s.account = account.account.get();
        s.registered = [this](ObjectPackage package) -> QCoro::Task<CloudPet> {
            steps << QStringLiteral("register ") + package.manifest.id.rawValue;
            if (failing == QLatin1String("register"))
                throw CloudError(CloudError::Kind::offline);
            if (auto known = CloudPet::read(package))
                co_return *known;
            const CloudPet made{QStringLiteral("cloud-tofu"), QStringLiteral("TOFU-7"), std::nullopt, uid()};
            CloudPet::write(made, package.root());
            co_return made;
        };
        s.backUp = [this](ObjectID id) -> QCoro::Task<> {
            steps << QStringLiteral("backup ") + id.rawValue;
            co_return;
        };
        s.lifeClip = [this](ObjectPackage, QString path) -> QCoro::Task<> {
            steps << QStringLiteral("clip");
            writeTestFile(path, clipBytes);
            if (clipGate)
                co_await qCoro(clipGate, &QObject::objectNameChanged);
            if (failing == QLatin1String("clip"))
                throw CloudError(CloudError::Kind::offline); // a clip maker that fails half-way
            co_return;
        };
        s.clipFolder = [this] { return std::optional<QString>(clips); };
        s.package = [this](const QString& id) {
            return id == QLatin1String("me/tofu") ? pet : std::nullopt;
        };
        s.languages = [] { return QStringList{QStringLiteral("en")}; };
        s.webDomain = [] { return QStringLiteral("tarvel.example"); };
        s.capture = [this](const QString& e) { events << e; };
        s.copy = [this](const QString& text) { copied << text; };
        s.open = [this](const QUrl& url) { opened.push_back(url); };
        return s;
    }

    QString uid() { return account.userId(); }
    QString clipPath() { return uid() + QStringLiteral("/cloud-tofu/life.mp4"); }
    QStringList leftClips() const { return QDir(clips).entryList(QDir::Files | QDir::Hidden); }

    // Runs one press to its end.
    bool press(bool makePublic)
    {
        model->setPublic(makePublic);
        return QTest::qWaitFor([&] { return !model->working(); }, 60000);
    }

    const FakeCloud::Request* last(const QString& path) const
    {
        const auto& log = account.rig.cloud.requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->path == path)
                return &*it;
        return nullptr;
    }
    int count(const QString& path) const { return account.rig.cloud.count(path); }

    // Only what the sheet does (not the sign-in's own requests).
    QStringList sheetSteps() const
    {
        QStringList out;
        for (const QString& s : steps)
            if (!s.startsWith(QLatin1String("auth/")) && !s.startsWith(QLatin1String("rest/v1/rpc/account")))
                out << s;
        return out;
    }
};

QJsonObject publicPagePatch(const FakeCloud::Request* r)
{
    return r ? r->json().value(QStringLiteral("p_patch")).toObject() : QJsonObject{};
}

} // namespace

TEST(PublicPage, PublishingRunsItsStepsInOrderWithExactBodies)
{
    PublicPageRig rig(false);
    ASSERT_TRUE(rig.account.signIn());
    rig.steps.clear();
    EXPECT_FALSE(rig.model->offersPrivate()) << "a pet never registered has no page to hide";
    EXPECT_EQ(rig.model->mainTitle(), QStringLiteral("Make Public"));
    EXPECT_EQ(rig.model->title(), QStringLiteral("Tofu's Public Page"));

    QStringList titlesWhileWorking;
    QObject::connect(rig.model.get(), &PublicPageModel::stateChanged, [&] {
        if (rig.model->working())
            titlesWhileWorking << rig.model->mainTitle();
    });
    ASSERT_TRUE(rig.press(true));
    EXPECT_EQ(rig.model->problem(), QString());
    EXPECT_EQ(titlesWhileWorking, QStringList{QStringLiteral("Making the Clip…")});

    const QString object = QStringLiteral("storage/v1/object/pet-media/") + rig.clipPath();
    EXPECT_EQ(rig.sheetSteps(), (QStringList{QStringLiteral("register me/tofu"), QStringLiteral("backup me/tofu"),
                                             QStringLiteral("clip"), object, QStringLiteral("rest/v1/rpc/set_pet_file"),
                                             QStringLiteral("rest/v1/rpc/update_pet")}));

    EXPECT_EQ(rig.account.rig.cloud.object(QStringLiteral("pet-media"), rig.clipPath()), rig.clipBytes);
    const FakeCloud::Request* upload = rig.last(object);
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->header("content-type"), QByteArray("video/mp4"));
    const FakeCloud::Request* file = rig.last(QStringLiteral("rest/v1/rpc/set_pet_file"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->json(), (QJsonObject{{"p_pet", "cloud-tofu"},
                                         {"p_kind", "life"},
                                         {"p_store", "supabase:pet-media"},
                                         {"p_path", rig.clipPath()},
                                         {"p_bytes", 4321}}));
    const FakeCloud::Request* update = rig.last(QStringLiteral("rest/v1/rpc/update_pet"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->json(), (QJsonObject{{"p_pet", "cloud-tofu"}, {"p_patch", QJsonObject{{"visibility", "public"}}}}));
    EXPECT_EQ(QString::fromUtf8(update->header("authorization")).section(u' ', 0, 0), QStringLiteral("Bearer"));

    EXPECT_EQ(rig.model->link(), QStringLiteral("https://tarvel.example/p/TOFU-7"));
    EXPECT_EQ(rig.model->linkText(), QStringLiteral("tarvel.example/p/TOFU-7"));
    EXPECT_EQ(rig.model->mainTitle(), QStringLiteral("Update Clip"));
    EXPECT_TRUE(rig.model->offersPrivate());
    EXPECT_EQ(rig.events, QStringList{QStringLiteral("pet_page_published")});
    EXPECT_TRUE(rig.leftClips().isEmpty()) << rig.leftClips().join(u',').toStdString();
    EXPECT_TRUE(CloudPet::read(*rig.pet).has_value()) << "the first press registered the pet";

    // Copy puts the whole address; Open hands it on.
    rig.model->copyLink();
    rig.model->openLink();
    EXPECT_EQ(rig.copied, QStringList{QStringLiteral("https://tarvel.example/p/TOFU-7")});
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0], QUrl(QStringLiteral("https://tarvel.example/p/TOFU-7")));

    // Update Clip: the same steps again to the same place, the same link, the event again.
    rig.steps.clear();
    ASSERT_TRUE(rig.press(true));
    EXPECT_EQ(rig.sheetSteps().size(), 6);
    EXPECT_EQ(rig.count(object), 2);
    EXPECT_EQ(rig.model->link(), QStringLiteral("https://tarvel.example/p/TOFU-7"));
    EXPECT_EQ(rig.events.size(), 2);
}

// A failure at each step: its sentence, nothing after it sent, the clip file gone, and the link of
// the earlier publish kept.
TEST(PublicPage, AFailureStopsWhereItHappensAndKeepsTheLink)
{
    struct Case {
        const char* step;
        QString failing;      // a fake that fails
        QString scriptedPath; // or a request that fails
        QStringList expected; // what the press did, in order
    };
    const QString object = QStringLiteral("storage/v1/object/pet-media/%1/cloud-tofu/life.mp4");
    const QString file = QStringLiteral("rest/v1/rpc/set_pet_file");
    const QString update = QStringLiteral("rest/v1/rpc/update_pet");
    const std::vector<Case> cases = {
        {"registration", QStringLiteral("register"), {}, {QStringLiteral("register me/tofu")}},
        {"clip", QStringLiteral("clip"), {}, {QStringLiteral("register me/tofu"), QStringLiteral("backup me/tofu"), QStringLiteral("clip")}},
        {"upload", {}, object, {QStringLiteral("register me/tofu"), QStringLiteral("backup me/tofu"), QStringLiteral("clip"), object}},
        {"set_pet_file", {}, file, {QStringLiteral("register me/tofu"), QStringLiteral("backup me/tofu"), QStringLiteral("clip"), object, file}},
        {"update_pet", {}, update, {QStringLiteral("register me/tofu"), QStringLiteral("backup me/tofu"), QStringLiteral("clip"), object, file, update}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        PublicPageRig rig(true);
        ASSERT_TRUE(rig.account.signIn());
        ASSERT_TRUE(rig.press(true));
        ASSERT_EQ(rig.model->link(), QStringLiteral("https://tarvel.example/p/TOFU-7"));
        rig.steps.clear();
        rig.events.clear();

        rig.failing = c.failing;
        if (!c.scriptedPath.isEmpty())
            rig.account.rig.cloud.script(c.scriptedPath.arg(rig.uid()), {.status = 500, .body = R"({"message":"boom"})"});
        ASSERT_TRUE(rig.press(true));
        QStringList expected;
        for (const QString& s : c.expected)
            expected << s.arg(rig.uid());
        EXPECT_EQ(rig.sheetSteps(), expected);
        EXPECT_FALSE(rig.model->problem().isEmpty());
        EXPECT_TRUE(rig.leftClips().isEmpty()) << rig.leftClips().join(u',').toStdString();
        EXPECT_EQ(rig.model->link(), QStringLiteral("https://tarvel.example/p/TOFU-7"));
        EXPECT_TRUE(rig.model->offersPrivate());
        EXPECT_TRUE(rig.events.isEmpty());
        EXPECT_FALSE(rig.model->working());

        // The next press starts clean and goes through.
        rig.failing.clear();
        rig.account.rig.cloud.clearScripts();
        ASSERT_TRUE(rig.press(true));
        EXPECT_EQ(rig.model->problem(), QString());
    }
}

TEST(PublicPage, GoingPrivateSendsFriendsVisibilityOnly)
{
    PublicPageRig rig(true);
    ASSERT_TRUE(rig.account.signIn());
    ASSERT_TRUE(rig.press(true));
    rig.steps.clear();
    rig.events.clear();

    ASSERT_TRUE(rig.press(false));
    EXPECT_EQ(rig.sheetSteps(), (QStringList{QStringLiteral("register me/tofu"), QStringLiteral("rest/v1/rpc/update_pet")}));
    const FakeCloud::Request* update = rig.last(QStringLiteral("rest/v1/rpc/update_pet"));
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->json(), (QJsonObject{{"p_pet", "cloud-tofu"}, {"p_patch", QJsonObject{{"visibility", "friends"}}}}));
    EXPECT_EQ(rig.model->link(), QString());
    EXPECT_EQ(rig.model->mainTitle(), QStringLiteral("Make Public"));
    EXPECT_FALSE(rig.model->offersPrivate()) << "hidden in this sheet: nothing left to hide until the next publish";
    EXPECT_EQ(rig.events, QStringList{QStringLiteral("pet_page_hidden")});

    // Publishing again brings it back.
    ASSERT_TRUE(rig.press(true));
    EXPECT_TRUE(rig.model->offersPrivate());

    // A failed switch keeps the link and the button.
    rig.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_pet"), {.status = 500, .body = "{}", .times = 1});
    ASSERT_TRUE(rig.press(false));
    EXPECT_FALSE(rig.model->problem().isEmpty());
    EXPECT_EQ(rig.model->link(), QStringLiteral("https://tarvel.example/p/TOFU-7"));
    EXPECT_TRUE(rig.model->offersPrivate());
}

// A page published in an earlier sitting can be hidden at once: the sheet opens without a link but
// with "Make Private" for a pet that has a cloud record.
TEST(PublicPage, AReopenedRegisteredPetOffersMakePrivate)
{
    PublicPageRig registered(true);
    EXPECT_EQ(registered.model->link(), QString());
    EXPECT_EQ(registered.model->mainTitle(), QStringLiteral("Make Public"));
    EXPECT_TRUE(registered.model->offersPrivate());
    ASSERT_TRUE(registered.account.signIn());
    registered.steps.clear();
    ASSERT_TRUE(registered.press(false));
    EXPECT_EQ(registered.model->problem(), QString());
    EXPECT_EQ(publicPagePatch(registered.last(QStringLiteral("rest/v1/rpc/update_pet"))),
              (QJsonObject{{"visibility", "friends"}}));
    EXPECT_FALSE(registered.sheetSteps().contains(QStringLiteral("backup me/tofu")));

    PublicPageRig fresh(false);
    EXPECT_FALSE(fresh.model->offersPrivate());
}

// A pet another account adopted or brought back here has its page from that account alone: this
// account neither publishes nor hides it. The account's own adopted pet goes through.
TEST(PublicPage, AnotherAccountsPetsPageIsLeftAlone)
{
    for (const bool makePublic : {true, false}) {
        SCOPED_TRACE(makePublic ? "public" : "private");
        PublicPageRig rig(false);
        ASSERT_TRUE(rig.account.signIn());
        CloudPet::write({QStringLiteral("cloud-tofu"), QStringLiteral("TOFU-7"), QStringLiteral("L-1"),
                         rig.account.userId(QStringLiteral("dog@example.com"))},
                        rig.root);
        rig.steps.clear();
        ASSERT_TRUE(rig.press(makePublic));
        EXPECT_EQ(rig.model->problem(),
                  QStringLiteral("This pet belongs to another account, so its page can't be changed from this one."));
        EXPECT_EQ(rig.sheetSteps(), QStringList()) << rig.sheetSteps().join(u' ').toStdString();
        EXPECT_TRUE(rig.events.isEmpty());
    }
    PublicPageRig own(false);
    ASSERT_TRUE(own.account.signIn());
    CloudPet::write({QStringLiteral("cloud-tofu"), QStringLiteral("TOFU-7"), QStringLiteral("L-1"), own.uid()}, own.root);
    ASSERT_TRUE(own.press(false));
    EXPECT_EQ(own.model->problem(), QString());
    EXPECT_EQ(publicPagePatch(own.last(QStringLiteral("rest/v1/rpc/update_pet"))), (QJsonObject{{"visibility", "friends"}}));
}

TEST(PublicPage, SignedOutSendsNothing)
{
    for (const bool makePublic : {true, false}) {
        PublicPageRig rig(true);
        ASSERT_TRUE(rig.press(makePublic));
        EXPECT_EQ(rig.model->problem(), QStringLiteral("Sign in to continue."));
        EXPECT_TRUE(rig.steps.isEmpty()) << rig.steps.join(u' ').toStdString();
        EXPECT_TRUE(rig.events.isEmpty());
        EXPECT_FALSE(rig.model->working());
    }
}

// Closing the sheet mid-way: the operation runs to its end without anything to write to.
TEST(PublicPage, AClosedSheetLetsItsOperationFinish)
{
    PublicPageRig rig(true);
    ASSERT_TRUE(rig.account.signIn());
    rig.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_pet"), {.hold = true, .times = 1});
    rig.model->setPublic(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.account.rig.cloud.heldCount() == 1; }, 60000));
    rig.model.reset();
    rig.account.rig.cloud.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.events.isEmpty(); }, 60000));
    EXPECT_EQ(rig.events, QStringList{QStringLiteral("pet_page_published")});
    EXPECT_TRUE(rig.leftClips().isEmpty());
}

// The clip is made for a few seconds; the person who asked for the page signs out meanwhile and
// another signs in. Nothing of the first person's page goes out with the next person's token:
// no upload, no file record, no visibility, and the next person hears nothing of it.
TEST(PublicPage, APageMadePublicAcrossAChangeOfPersonSendsNothingMore)
{
    PublicPageRig rig(true);
    ASSERT_TRUE(rig.account.signIn());
    QObject gate;
    rig.clipGate = &gate;
    rig.model->setPublic(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.steps.contains(QStringLiteral("clip")); }, 60000));
    run(rig.account.account->signOut());
    ASSERT_TRUE(rig.account.signIn(QStringLiteral("dog@example.com")));
    rig.account.rig.cloud.clearLog();
    rig.steps.clear();
    gate.setObjectName(QStringLiteral("clip made"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.model->working(); }, 60000));

    for (const QString& path : {QStringLiteral("storage/v1/object/pet-media/") + rig.clipPath(),
                                QStringLiteral("rest/v1/rpc/set_pet_file"), QStringLiteral("rest/v1/rpc/update_pet")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(rig.count(path), 0);
    }
    EXPECT_FALSE(rig.sheetSteps().join(u' ').contains(QStringLiteral("pet-media"))) << rig.sheetSteps().join(u' ').toStdString();
    EXPECT_TRUE(rig.model->problem().isEmpty()) << qPrintable(rig.model->problem());
    EXPECT_TRUE(rig.events.isEmpty());
    EXPECT_TRUE(rig.leftClips().isEmpty());
}

TEST(PublicPage, PageLinks)
{
    const struct {
        QString domain, code, link;
    } cases[] = {
        {"tarvel.example", "TOFU-7", "https://tarvel.example/p/TOFU-7"},
        {"tarvel.example", "a/b", "https://tarvel.example/p/a%2Fb"},
        {"tarvel.example", "x?y#z", "https://tarvel.example/p/x%3Fy%23z"},
        {"tarvel.example", "", ""},
        {"", "TOFU-7", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(PublicPageModel::pageLink(c.domain, c.code).toString(QUrl::FullyEncoded), c.link);
    }
    EXPECT_EQ(PublicPageModel::clipPath(QStringLiteral("u1"), QStringLiteral("p1")), QStringLiteral("u1/p1/life.mp4"));
}
