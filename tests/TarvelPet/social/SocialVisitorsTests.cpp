// Friends' pets coming to stay on the ledge and leaving again: what is fetched, what is refused
// and logged, what a guest keeps of its owner's package, what is left behind, and when a guest
// may leave.

#include "SocialRig.h"

#include "../generation/PetsLogLines.h"

#include "cloud/CloudPet.h"
#include "social/Visitors.h"
#include "world/AnotherAccountsPet.h"
#include "world/PetMaker.h"

#include "Files.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "ZipWriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

namespace {

const QString visitorPath = QStringLiteral("user-bo/pet-tom/visitor.zip");
const QString tooBigLine = QStringLiteral("^visit 5: its pet is \\d+ bytes, more than a visit takes$");
const QString notLetInLine = QStringLiteral("^a visitor could not be let in: ");

// Bo's pet as its owner made it: a menu, actions, a web face and permissions of its own.
QString writeOwnersPet(const QString& root)
{
    QImage still(16, 16, QImage::Format_ARGB32);
    still.fill(Qt::darkYellow);
    writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(still));
    writeTestFile(root + QStringLiteral("/ui/index.html"), "<p>hello</p>");
    ObjectManifest manifest = ObjectManifest::pet(ObjectID("bo/tom"), TarvelKit::LocalizedText{{"en", "Tommy"}},
                                                  QStringLiteral("sit"), 0.3, 0);
    manifest.look.poses.clear();
    manifest.tags = {QStringLiteral("cat"), QStringLiteral("pet")};
    manifest.ui = TarvelKit::WebUI(QStringLiteral("ui/index.html"), true);
    manifest.permissions = TarvelKit::Permissions({QStringLiteral("example.com")}, {}, true);
    EXPECT_TRUE(manifest.interaction.primary.has_value());
    EXPECT_FALSE(manifest.actions.empty());
    ObjectPackage(root, manifest).save();
    return root;
}

// The pet's archive as its owner's backup stores it: one top folder holding the package; with
// `padding`, a file of that many random bytes beside it (a pet that is whole, only too big).
QByteArray visitorArchive(const TempFolder& scratch, qint64 padding = 0,
                          const std::vector<std::pair<QString, QByteArray>>& extra = {})
{
    const QString root = writeOwnersPet(scratch.file(QStringLiteral("pet/tom")));
    const QString archive = scratch.file(QStringLiteral("visitor.zip"));
    QFile::remove(archive);
    TarvelKit::ZipWriter zip(archive);
    for (const char* file : {"manifest.json", "look/still.png", "ui/index.html"})
        zip.addFile(QStringLiteral("tom/") + QLatin1String(file), root + QLatin1Char('/') + QLatin1String(file));
    for (const auto& [name, bytes] : extra)
        zip.addData(QStringLiteral("tom/") + name, bytes);
    if (padding > 0) {
        QByteArray noise(padding / 4 * 4, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), int(noise.size() / 4));
        zip.addData(QStringLiteral("tom/look/extra.bin"), noise);
    }
    zip.finish();
    return TarvelKit::readFile(archive);
}

// The visit as "visits_to_me" lists it; `bytes` is what the card announces.
QJsonObject visitJSON(qint64 id, const QDateTime& until, std::optional<qint64> bytes, bool hasFile = true,
                      const QString& path = visitorPath)
{
    QJsonObject pet{{"id", "pet-tom"}, {"code", "TP-TOM"}, {"name", "Tom"}};
    if (hasFile) {
        QJsonObject file{{"store", "supabase:pet-media"}, {"path", path}};
        if (bytes)
            file.insert("bytes", *bytes);
        pet.insert("visitor", file);
    }
    return QJsonObject{{"id", id},
                       {"from", QJsonObject{{"user_id", "user-bo"}, {"name", "Bo"}}},
                       {"until", until.toUTC().toString(Qt::ISODateWithMs)},
                       {"pet", pet}};
}

struct VisitorsRig {
    SocialRig rig;
    TempFolder scratch;
    QString me;

    explicit VisitorsRig(bool readOnlyWorld = false) : rig(readOnlyWorld)
    {
        me = rig.signIn();
        rig.social.befriend(me, QStringLiteral("user-bo"));
        rig.cloud().putObject(QStringLiteral("pet-media"), visitorPath, visitorArchive(scratch));
    }
    QDateTime now() const { return rig.account.rig.clock.now(); }
    void addVisit(qint64 id, double hours, std::optional<qint64> bytes = std::nullopt, bool hasFile = true,
                  const QString& path = visitorPath)
    {
        rig.social.addVisit(me, visitJSON(id, now().addSecs(qint64(hours * 3600)), bytes, hasFile, path));
    }
    void sync() { ASSERT_FALSE(run(rig.store->syncVisitors()).error); }
    int fetches() const { return rig.cloud().count(QStringLiteral("storage/v1/object/public/pet-media/") + visitorPath); }
    std::vector<Visitors::Record> records() const { return Visitors::load(rig.account.settings); }
    std::optional<ObjectPackage> guest(qint64 visit) const
    {
        return rig.shelf->visiting().package(ObjectID(QStringLiteral("visitor/") + QString::number(visit)));
    }
    size_t onLedge(qint64 visit) const
    {
        return rig.shelf->instancesOf(ObjectID(QStringLiteral("visitor/") + QString::number(visit))).size();
    }
};

} // namespace

// A friend's pet arrives as a guest: its own id and name in every language, the guest tags, and
// nothing of its owner's menu, actions, web face or permissions; one instance on the ledge and a
// record until the visit ends; nothing left in the work folder.
TEST(SocialVisitors, AnArrivalBecomesAGuestWithNothingThatRuns)
{
    VisitorsRig v;
    v.addVisit(5, 6, 912);
    LogLines log;
    v.sync();

    const std::optional<ObjectPackage> guest = v.guest(5);
    ASSERT_TRUE(guest.has_value());
    const ObjectManifest& m = guest->manifest;
    EXPECT_EQ(m.id, ObjectID("visitor/5"));
    EXPECT_EQ(m.name, (TarvelKit::LocalizedText{{"en", "Tom"}, {"zh-Hans", "Tom"}}));
    EXPECT_EQ(m.tags, (std::vector<QString>{"cat", "pet", "visitor"}));
    EXPECT_EQ(m.interaction, TarvelKit::Interaction());
    EXPECT_TRUE(m.actions.empty());
    EXPECT_FALSE(m.ui.has_value());
    EXPECT_TRUE(m.permissions.asksForNothing());
    // The look came along.
    EXPECT_TRUE(QFile::exists(guest->root() + QStringLiteral("/look/still.png")));
    EXPECT_TRUE(v.rig.shelf->templateFor(ObjectID("visitor/5")).has_value());
    EXPECT_EQ(v.onLedge(5), 1u);
    ASSERT_EQ(v.records().size(), 1u);
    EXPECT_EQ(v.records()[0].object, "visitor/5");
    EXPECT_EQ(v.records()[0].visit, 5);
    EXPECT_EQ(v.records()[0].until, v.now().addSecs(6 * 3600));
    EXPECT_EQ(v.rig.leftInWork(), QStringList());
    EXPECT_EQ(log.matching(QStringLiteral(".")), QStringList());

    // Known now: not fetched again, even once its package is deleted by hand.
    TarvelKit::removeTree(v.guest(5)->root());
    v.sync();
    EXPECT_EQ(v.fetches(), 1);
}

// A guest brings no identity here: its owner's archive may carry a cloud record naming the host's
// own pet and a maker naming the host, and neither comes in. The guest is nobody's to change, and
// registering it for the host (as teaching it would) is refused before anything is sent.
TEST(SocialVisitors, AGuestBringsNoCloudRecordAndNoMaker)
{
    VisitorsRig v;
    v.rig.account.account->ruleRemovals(*v.rig.shelf);
    const QByteArray record =
        QStringLiteral(R"({"id":"pet-mine","code":"TP-MINE","owner":"%1"})").arg(v.me).toUtf8();
    const QByteArray maker = QStringLiteral(R"({"person":"%1"})").arg(v.me).toUtf8();
    v.rig.cloud().putObject(QStringLiteral("pet-media"), visitorPath,
                            visitorArchive(v.scratch, 0, {{CloudPet::fileName(), record}, {PetMaker::fileName(), maker}}));
    v.addVisit(5, 6, std::nullopt);
    v.sync();

    const std::optional<ObjectPackage> guest = v.guest(5);
    ASSERT_TRUE(guest.has_value());
    EXPECT_FALSE(CloudPet::hasRecordFile(*guest)) << "its cloud record";
    EXPECT_FALSE(PetMaker::hasFile(*guest)) << "its maker";
    EXPECT_TRUE(QFile::exists(guest->root() + QStringLiteral("/look/still.png")));
    const std::optional<ObjectPackage> placed = v.rig.shelf->templateFor(guest->manifest.id);
    ASSERT_TRUE(placed.has_value());
    EXPECT_FALSE(v.rig.account.account->ownsPackage(*placed));
    EXPECT_FALSE(v.rig.shelf->mayChange(*placed));

    CloudPetRegistrar registrar;
    registrar.client = v.rig.account.rig.client.get();
    registrar.shelf = v.rig.shelf.get();
    registrar.card = [](const ObjectPackage&) {
        return TarvelKit::PetCard(std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt);
    };
    registrar.languages = [] { return QStringList{QStringLiteral("en")}; };
    const auto registered = run(registeredCloudPet(*placed, registrar));
    EXPECT_TRUE(registered.failedWith<AnotherAccountsPet>());
    EXPECT_EQ(v.rig.requestsTo(QStringLiteral("register_pet")), 0);
}

// What a visit's file announces and what really comes: the limit itself goes ahead; one byte more
// is refused before any download, with a line, at every sync; no size with a body over the limit
// is cut off and refused; a refused address, a 404 and an archive that reaches outside its folder
// let nothing in and leave nothing in the work folder.
TEST(SocialVisitors, OnlyWhatFitsComesInAndNothingIsLeftBehind)
{
    enum class Body { pet, elevenMiB, missing, escaping };
    struct Case {
        const char* name;
        std::optional<qint64> announced;
        Body body;
        QString path;
        bool admitted;
        int fetchesAfterTwoSyncs;
        std::optional<QString> line; // the one log line of each sync
    };
    const Case cases[] = {
        {"announced at the limit", CloudSocial::visitorLimit, Body::pet, visitorPath, true, 1, std::nullopt},
        {"announced one byte over", CloudSocial::visitorLimit + 1, Body::pet, visitorPath, false, 0, tooBigLine},
        {"no size, 11 MiB sent", std::nullopt, Body::elevenMiB, visitorPath, false, 2, notLetInLine},
        {"not found", std::nullopt, Body::missing, visitorPath, false, 2, std::nullopt},
        {"entry leading out", std::nullopt, Body::escaping, visitorPath, false, 2, notLetInLine},
        {"address leading out", std::nullopt, Body::pet, QStringLiteral("user-bo/../x/visitor.zip"), false, 0,
         notLetInLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisitorsRig v;
        if (c.body == Body::elevenMiB) {
            // A pet that unpacks well within the unpacking limits: only the size cut refuses it.
            v.rig.cloud().putObject("pet-media", visitorPath, visitorArchive(v.scratch, 11 << 20));
        } else if (c.body == Body::missing) {
            v.rig.cloud().script(QStringLiteral("storage/v1/object/public/pet-media/") + visitorPath,
                                 {.status = 404, .body = "{\"error\":\"not_found\"}"});
        } else if (c.body == Body::escaping) {
            // Same length as "../x", so the archive stays whole.
            QByteArray zip = visitorArchive(v.scratch);
            zip.replace("tom/ui/index.html", "tom/../../../xxxx");
            v.rig.cloud().putObject("pet-media", visitorPath, zip);
        }
        v.addVisit(5, 6, c.announced, true, c.path);
        LogLines log;
        v.sync();
        v.sync();
        EXPECT_EQ(v.guest(5).has_value(), c.admitted);
        EXPECT_EQ(v.onLedge(5), c.admitted ? 1u : 0u);
        EXPECT_EQ(v.records().size(), c.admitted ? 1u : 0u);
        EXPECT_EQ(v.fetches(), c.fetchesAfterTwoSyncs);
        EXPECT_EQ(v.rig.leftInWork(), QStringList());
        const QStringList lines = log.matching(QStringLiteral("."));
        if (c.line) {
            ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
            EXPECT_EQ(log.matching(QtCriticalMsg, *c.line).size(), 2) << lines.join(" | ").toStdString();
        } else {
            EXPECT_EQ(lines, QStringList());
        }
        EXPECT_FALSE(QFile::exists(v.rig.home.file(QStringLiteral("xxxx"))));
    }
}

// Visits without a file, and visits already over, are passed by without a word.
TEST(SocialVisitors, VisitsWithoutAFileOrOverArePassedBy)
{
    VisitorsRig v;
    v.addVisit(5, 6, 100, false);
    v.addVisit(6, -1, 100);
    LogLines log;
    v.sync();
    EXPECT_EQ(v.fetches(), 0);
    EXPECT_TRUE(v.records().empty());
    EXPECT_EQ(log.matching(QStringLiteral(".")), QStringList());
}

// A guest leaves at the first sync after its stay, never before: the postcard is drawn with the
// host pet and the visit's end and saved, its instance goes, its package and its record are
// deleted. With no postcard drawn it leaves all the same. When the backend gives the same visit a
// later end, the same sync lets it in again.
TEST(SocialVisitors, AGuestLeavesAfterItsStayWithAPostcard)
{
    for (const bool draw : {true, false}) {
        SCOPED_TRACE(draw ? "with a postcard" : "without one");
        VisitorsRig v;
        v.rig.drawPostcards = draw;
        v.addVisit(5, 1, 912);
        v.sync();
        ASSERT_EQ(v.onLedge(5), 1u);
        const QDateTime until = v.records().at(0).until;

        v.rig.account.rig.clock.advance(3600);
        v.sync(); // exactly at its end: still here
        EXPECT_EQ(v.onLedge(5), 1u);
        EXPECT_EQ(v.rig.requestsTo("postcard_save"), 0);

        v.rig.account.rig.clock.advance(1);
        v.sync();
        EXPECT_EQ(v.onLedge(5), 0u);
        EXPECT_FALSE(v.guest(5).has_value());
        EXPECT_FALSE(v.rig.shelf->templateFor(ObjectID("visitor/5")).has_value());
        EXPECT_TRUE(v.records().empty());
        EXPECT_EQ(v.rig.requestsTo("postcard_save"), draw ? 1 : 0);
        if (draw) {
            ASSERT_EQ(v.rig.drawn.size(), 1u);
            EXPECT_EQ(std::get<0>(v.rig.drawn[0]), "visitor/5");
            EXPECT_EQ(std::get<2>(v.rig.drawn[0]), until);
            EXPECT_EQ(v.rig.drawnOnTheMainThread, 0);
            EXPECT_TRUE(v.rig.cloud().object("pet-media", v.me + "/postcards/5.png").has_value());
            EXPECT_EQ(v.rig.social.postcardsOf(v.me).size(), 1);
        }
        EXPECT_EQ(v.fetches(), 1);
    }

    // The same visit renewed: it leaves and comes back in one sync.
    VisitorsRig v;
    v.addVisit(5, 1, 912);
    v.sync();
    v.rig.account.rig.clock.advance(3601);
    v.rig.cloud().script(QStringLiteral("rest/v1/rpc/visits_to_me"),
                         {.status = 200,
                          .body = QJsonDocument(QJsonArray{visitJSON(5, v.now().addSecs(3600), 912)}).toJson(),
                          .times = 1});
    v.sync();
    EXPECT_EQ(v.fetches(), 2);
    EXPECT_EQ(v.onLedge(5), 1u);
    ASSERT_EQ(v.records().size(), 1u);
    EXPECT_EQ(v.records()[0].until, v.now().addSecs(3600));
}

// In a world that cannot be saved a guest that arrives is installed and remembered but not
// placed; once its stay is over it waits (no postcard, package and record kept) until the world
// can be saved again, and only then leaves.
TEST(SocialVisitors, AGuestWaitsToLeaveAWorldThatCannotBeSaved)
{
    VisitorsRig v(true);
    v.rig.drawPostcards = true;
    v.addVisit(5, 1, 912);
    v.sync();
    ASSERT_TRUE(v.guest(5).has_value());
    EXPECT_EQ(v.onLedge(5), 0u);
    EXPECT_EQ(v.records().size(), 1u);

    v.rig.account.rig.clock.advance(7200);
    v.sync();
    v.sync();
    EXPECT_TRUE(v.guest(5).has_value());
    EXPECT_EQ(v.records().size(), 1u);
    EXPECT_EQ(v.rig.requestsTo("postcard_save"), 0);

    v.rig.shelf->startNew();
    ASSERT_TRUE(v.rig.shelf->canSave());
    v.sync();
    EXPECT_FALSE(v.guest(5).has_value());
    EXPECT_TRUE(v.records().empty());
    EXPECT_EQ(v.rig.requestsTo("postcard_save"), 1);
}

// The records as stored: the order kept, one record per guest, anything unreadable read as none.
TEST(SocialVisitors, RecordsAreKeptInOrderAndUnreadableOnesReadAsNone)
{
    TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.conf")));
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'750'000'000'123, Qt::UTC);
    Visitors::remember(settings, "visitor/1", 1, t);
    Visitors::remember(settings, "visitor/2", 2, t);
    Visitors::remember(settings, "visitor/1", 3, t.addSecs(60));
    EXPECT_EQ(Visitors::load(settings),
              (std::vector<Visitors::Record>{{"visitor/2", 2, t}, {"visitor/1", 3, t.addSecs(60)}}));
    Visitors::forget(settings, "visitor/2");
    EXPECT_EQ(Visitors::load(settings), (std::vector<Visitors::Record>{{"visitor/1", 3, t.addSecs(60)}}));

    for (const char* stored : {"", "{}", "[{\"object\":\"visitor/1\",\"visit\":1}]",
                               "[{\"object\":\"visitor/1\",\"visit\":1.5,\"until\":\"2025-03-01T12:00:00Z\"}]"}) {
        SCOPED_TRACE(stored);
        settings.setValue(Visitors::settingsKey, QByteArray(stored));
        EXPECT_TRUE(Visitors::load(settings).empty());
    }
}
