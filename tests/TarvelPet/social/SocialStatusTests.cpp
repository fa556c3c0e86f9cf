// The report of what the user's pets on the ledge are doing: which pieces count, and when the
// list is sent again.

#include "SocialRig.h"

#include "cloud/CloudPet.h"

#include "ObjectManifest.h"
#include "ObjectPackage.h"

#include <gtest/gtest.h>

using TarvelKit::ObjectID;

namespace {

// A package in the user's library; with `cloudId` its cloud record (registered here by the rig's
// first account), with `cloudFile` the file as written instead.
ObjectID installStatusPiece(SocialRig& rig, const QString& name, const QStringList& tags,
                            std::optional<QString> cloudId, std::optional<QByteArray> cloudFile = std::nullopt)
{
    const ObjectID id(QStringLiteral("me/") + name);
    const QString root = rig.home.file(QStringLiteral("made/") + name);
    QImage still(8, 8, QImage::Format_ARGB32);
    still.fill(Qt::darkGreen);
    writeTestFile(root + QStringLiteral("/still.png"), pngBytes(still));
    TarvelKit::ObjectManifest manifest(id, TarvelKit::LocalizedText{{"en", name}}, TarvelKit::Look());
    manifest.look.still = QStringLiteral("still.png");
    manifest.size.height = 0.5;
    for (const QString& tag : tags)
        manifest.tags.push_back(tag);
    TarvelKit::ObjectPackage(root, manifest).save();
    if (cloudId)
        CloudPet::write(CloudPet{*cloudId, QStringLiteral("TP-") + *cloudId, std::nullopt, rig.account.userId()}, root);
    if (cloudFile)
        writeTestFile(root + QStringLiteral("/source/cloud.json"), *cloudFile);
    return rig.shelf->install(root).manifest.id;
}

// The "p_pets" of every report sent so far.
QList<QJsonArray> reportsSent(const SocialRig& rig)
{
    QList<QJsonArray> out;
    for (const FakeCloud::Request& r : rig.cloud().requests()) {
        if (r.path == QLatin1String("rest/v1/rpc/tarvel_status_set"))
            out.append(r.json().value("p_pets").toArray());
    }
    return out;
}

QJsonArray statusPets(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QJsonArray out;
    for (const auto& [pet, doing] : entries)
        out.append(QJsonObject{{"pet", pet}, {"doing", doing}});
    return out;
}

} // namespace

// Only the user's own pets with a readable cloud record count, in the order they were placed,
// each with its life's word or "resting"; two instances of one pet give two entries.
TEST(SocialStatus, OnlyTheUsersPetsWithACloudRecordAreReported)
{
    SocialRig rig;
    // Snake's record is of before owners were kept, and the cloud lists it as the account's.
    rig.account.user().pets[QStringLiteral("pet-snake")] = std::nullopt;
    rig.signIn();
    const ObjectID tom = installStatusPiece(rig, "tom", {"pet"}, "pet-tom");
    const ObjectID ivy = installStatusPiece(rig, "ivy", {"plant"}, "plant-ivy");
    const ObjectID guest = installStatusPiece(rig, "guest", {"pet", "visitor"}, "pet-guest");
    const ObjectID unknown = installStatusPiece(rig, "unknown", {"pet"}, std::nullopt);
    const ObjectID damaged = installStatusPiece(rig, "damaged", {"pet"}, std::nullopt, QByteArray("{\"code\":1"));
    const ObjectID snake = installStatusPiece(rig, "snake", {"pet"}, std::nullopt,
                                              QByteArray(R"({"id":"pet-snake","code":"TP-S","adopted_from":null})"));
    // Of before owners were kept too, but listed for nobody; and another account's.
    const ObjectID stray = installStatusPiece(rig, "stray", {"pet"}, std::nullopt, QByteArray(R"({"id":"pet-stray","code":"TP-Y"})"));
    const ObjectID milo = installStatusPiece(rig, "milo", {"pet"}, std::nullopt,
                                             QByteArray(R"({"id":"pet-milo","code":"TP-M","owner":"user-someone-else"})"));
    const QUuid first = rig.shelf->place(tom);
    for (const ObjectID& id : {ivy, guest, unknown, damaged, stray, milo})
        rig.shelf->place(id);
    rig.shelf->place(snake);
    rig.shelf->place(tom);
    rig.words[first] = QStringLiteral("walking");

    run(rig.store->reportStatus());
    EXPECT_EQ(reportsSent(rig),
              QList<QJsonArray>{statusPets({{"pet-tom", "walking"}, {"pet-snake", "resting"}, {"pet-tom", "resting"}})});
}

// When a report goes out: the first call always, then only a changed list or a last accepted
// report more than 900 s old; a failed one is sent again at the next call; nothing while signed
// out; and a new user's first report goes out at once.
TEST(SocialStatus, AReportGoesOutWhenTheListChangesOrIsOld)
{
    SocialRig rig;
    ManualClock& clock = rig.account.rig.clock;
    const ObjectID tom = installStatusPiece(rig, "tom", {"pet"}, "pet-tom");
    const ObjectID bea = installStatusPiece(rig, "bea", {"pet"}, "pet-bea");
    QUuid tomOnLedge;
    struct Step {
        const char* name;
        std::function<void()> before;
        std::optional<QJsonArray> sent; // none: nothing sent
    };
    const Step steps[] = {
        {"signed out", [] {}, std::nullopt},
        {"first call, empty ledge", [&] { rig.signIn(); }, QJsonArray{}},
        {"120 s later", [&] { clock.advance(120); }, std::nullopt},
        {"a pet placed", [&] { tomOnLedge = rig.shelf->place(tom); }, statusPets({{"pet-tom", "resting"}})},
        {"it starts walking", [&] { rig.words[tomOnLedge] = "walking"; }, statusPets({{"pet-tom", "walking"}})},
        {"another pet comes last",
         [&] {
             rig.shelf->place(bea);
             rig.shelf->move(tomOnLedge, 0.99);
         },
         statusPets({{"pet-tom", "walking"}, {"pet-bea", "resting"}})},
        {"900 s unchanged", [&] { clock.advance(900); }, std::nullopt},
        {"901 s unchanged", [&] { clock.advance(1); }, statusPets({{"pet-tom", "walking"}, {"pet-bea", "resting"}})},
        {"post fails", [&] {
             clock.advance(120);
             rig.words[tomOnLedge] = "asleep";
             rig.drop("tarvel_status_set", 2);
         },
         statusPets({{"pet-tom", "asleep"}, {"pet-bea", "resting"}})},
        {"sent again after the failure", [] {}, statusPets({{"pet-tom", "asleep"}, {"pet-bea", "resting"}})},
        {"accepted, unchanged", [] {}, std::nullopt},
        // The first account's pets are not the next one's to report: their first report is empty.
        {"another user, unchanged",
         [&] {
             run(rig.account.account->signOut());
             rig.signIn(QStringLiteral("dog@example.com"));
         },
         QJsonArray{}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const qsizetype before = reportsSent(rig).size();
        run(rig.store->reportStatus());
        const QList<QJsonArray> sent = reportsSent(rig);
        if (step.sent) {
            ASSERT_GE(sent.size(), before + 1);
            EXPECT_EQ(sent.last(), *step.sent);
        } else {
            EXPECT_EQ(sent.size(), before);
        }
    }
    EXPECT_EQ(rig.social.statusOf(rig.account.userId("dog@example.com")), QJsonArray{});
    EXPECT_EQ(rig.social.statusOf(rig.account.userId()), statusPets({{"pet-tom", "asleep"}, {"pet-bea", "resting"}}));
}
