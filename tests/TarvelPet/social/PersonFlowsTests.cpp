// A flow of several steps is its person's: held mid-way while that person signs out and another
// signs in, it takes no step more for the next person — no download, no guest on the ledge, no
// refresh, no sentence. The person scope follows the client as the app's composer makes it.

#include "HallRig.h"
#include "SocialRig.h"

#include "base/PersonScope.h"
#include "cloud/FollowPerson.h"
#include "social/Visitors.h"

#include "Files.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"
#include "ZipWriter.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

namespace {

// Nobody followed by the shared scope, now and once the test is over: the tests of this program
// run in one process, and the next one starts from nobody signed in, not this test's last person.
[[nodiscard]] auto nobodyFollowed()
{
    PersonScope::shared().follow(QString());
    return qScopeGuard([] { PersonScope::shared().follow(QString()); });
}

const QString second = QStringLiteral("dog@example.com");

// A friend's pet as its owner's backup keeps it for visits.
QByteArray visitorZip(const TempFolder& scratch)
{
    const QString root = scratch.file(QStringLiteral("pet/tom"));
    QImage still(16, 16, QImage::Format_ARGB32);
    still.fill(Qt::darkYellow);
    writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(still));
    ObjectPackage(root, TarvelKit::ObjectManifest::pet(ObjectID("bo/tom"), TarvelKit::LocalizedText{{"en", "Otto"}},
                                                       QStringLiteral("sit"), 0.3, 0))
        .save();
    const QString archive = scratch.file(QStringLiteral("visitor.zip"));
    TarvelKit::ZipWriter zip(archive);
    for (const char* file : {"manifest.json", "look/still.png"})
        zip.addFile(QStringLiteral("tom/") + QLatin1String(file), root + QLatin1Char('/') + QLatin1String(file));
    zip.finish();
    return TarvelKit::readFile(archive);
}

QJsonObject visit(qint64 id, const QDateTime& until, const QString& path)
{
    return QJsonObject{{"id", id},
                       {"from", QJsonObject{{"user_id", "user-bo"}, {"name", "Bo"}}},
                       {"until", until.toUTC().toString(Qt::ISODateWithMs)},
                       {"pet", QJsonObject{{"id", "pet-tom"},
                                           {"code", "TP-TOM"},
                                           {"name", "Otto"},
                                           {"visitor", QJsonObject{{"store", "supabase:pet-media"}, {"path", path}}}}}};
}

// Signs the first person out and the second in, as two people on one computer do.
void changePerson(AccountRig& account)
{
    run(account.account->signOut());
    ASSERT_TRUE(account.signIn(second));
    ASSERT_EQ(account.account->state(), CloudAccount::State::active);
}

} // namespace

// The visitors' round of the first person: the first friend's pet is on its way when the person
// changes; neither it nor the next visit of the round comes onto the next person's ledge.
TEST(PersonFlows, TheVisitorsRoundStopsWhenItsPersonLeaves)
{
    const auto nobody = nobodyFollowed();
    SocialRig rig;
    QObject context;
    followPerson(*rig.account.rig.client, *rig.account.account, &context);
    TempFolder scratch;
    const QString me = rig.signIn();
    rig.social.befriend(me, QStringLiteral("user-bo"));
    const QStringList paths = {QStringLiteral("user-bo/pet-tom/visitor.zip"), QStringLiteral("user-bo/pet-otto/visitor.zip")};
    const QDateTime until = rig.account.rig.clock.now().addSecs(6 * 3600);
    const QByteArray zip = visitorZip(scratch);
    for (int i = 0; i < 2; ++i) {
        rig.cloud().putObject(QStringLiteral("pet-media"), paths[i], zip);
        rig.social.addVisit(me, visit(5 + i, until, paths[i]));
    }
    const QString publicPath = QStringLiteral("storage/v1/object/public/pet-media/");
    rig.cloud().script(publicPath + paths[0], FakeCloud::Script{.hold = true, .times = 1});

    auto round = start(rig.store->syncVisitors());
    ASSERT_TRUE(spinUntil([&] { return rig.cloud().heldCount() == 1; }));
    changePerson(rig.account);
    rig.cloud().releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return round->finished; }));

    for (qint64 id : {5, 6}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(rig.shelf->visiting().package(ObjectID(QStringLiteral("visitor/") + QString::number(id))));
    }
    EXPECT_TRUE(Visitors::load(rig.account.settings).empty());
    EXPECT_EQ(rig.cloud().count(publicPath + paths[1]), 0);
    EXPECT_TRUE(rig.store->visits().empty());
}

// A backup of the first person's pet, held at its last step: the next person hears nothing of it
// and the flow sends nothing more.
TEST(PersonFlows, ABackupHeldAcrossAChangeOfPersonSaysNothingToTheNext)
{
    const auto nobody = nobodyFollowed();
    HallRig r;
    QObject context;
    followPerson(*r.account.rig.client, *r.account.account, &context);
    PersonScope::shared().follow(r.userId());
    const ObjectPackage pet = r.installPet(QStringLiteral("mochi"), QStringLiteral("Mochi"), QStringLiteral("pet-mochi"));
    r.account.rig.cloud.script(QStringLiteral("rest/v1/rpc/update_pet"), FakeCloud::Script{.hold = true, .times = 1});

    auto backingUp = start(r.backup->backUp(pet.manifest.id));
    ASSERT_TRUE(spinUntil([&] { return r.account.rig.cloud.heldCount() == 1; }));
    changePerson(r.account);
    r.account.rig.cloud.clearLog();
    r.account.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return backingUp->finished; }));

    EXPECT_FALSE(r.backup->problem().has_value()) << qPrintable(r.backup->problem().value_or(QString()));
    EXPECT_TRUE(r.backup->working().empty());
    EXPECT_EQ(r.calls(), QStringList());
}

// The first person's adoption from the Hall, held while its files move: the Hall's refresh that
// ends it is not made for the next person, nor is anything brought home.
TEST(PersonFlows, AnAdoptionHeldAcrossAChangeOfPersonTakesNoStepMore)
{
    const auto nobody = nobodyFollowed();
    HallRig r;
    QObject context;
    followPerson(*r.account.rig.client, *r.account.account, &context);
    PersonScope::shared().follow(r.userId());
    r.account.user().coins = 1000;
    r.hall.moving = {QStringLiteral("package")};
    r.bosPet(QStringLiteral("pet-kit"), QStringLiteral("Kit"), 300, QJsonObject{{"parents", QJsonArray{"pet-tom"}}});
    run(r.store->refresh());
    ASSERT_EQ(r.store->listings().size(), 1u);
    const int templates = r.shelf->templateCount();
    r.account.rig.cloud.script(QStringLiteral("functions/v1/api/market/pet-files"), FakeCloud::Script{.hold = true, .times = 1});

    auto adopting = start(r.store->adopt(r.store->listings()[0]));
    ASSERT_TRUE(spinUntil([&] { return r.account.rig.cloud.heldCount() == 1; }));
    r.account.rig.cloud.clearLog();
    changePerson(r.account);
    r.account.rig.cloud.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return adopting->finished; }));

    // Only the next person's sign-in asked anything (their plans, "my_pets").
    EXPECT_EQ(r.calls().filter(QRegularExpression(QStringLiteral("^(?!my_pets$)"))), QStringList());
    EXPECT_EQ(r.shelf->templateCount(), templates);
    EXPECT_TRUE(r.store->listings().size() == 1u && !r.store->listings()[0].mine);
}
