/*
 * Builds a whole signed-in world in its constructor: fake cloud handlers first, then the shelf,
 * the backup and the litters store, and last the sign-in. The store reaches the outside through an
 * environment of callbacks that land back in the rig, where they read the switches a test sets
 * (preview, profileFails, installGate) and append to the lists it checks. A kitten passes through
 * draft, which waits on the fake cloud and writes a package to a staging folder, and then through
 * installDraft, which puts that package on the shelf and records it. Requests are read back from
 * the fake cloud's log by calls and bodiesTo.
 */
#pragma once

// The litters store over the fake backend: a signed-in account ("cat@example.com", active), the
// litter and generation procedures, this computer's shelf in a temporary data folder, and a
// friend, Bo ("user-bo"), with two cats and a dog. A kitten's drawing is waited for by asking
// its step's status once (wait 20) as the cloud generator does, so a test can hold it back with
// a scripted hold; the draft is a small saved package whose cloud record names the kitten. What
// was installed (package, name, card) and the usage events are recorded.

#include "../cloud/CloudAccountRig.h"

#include <QCoro/QCoroSignal>

#include "FakeBackupBackend.h"
#include "FakeGenerationBackend.h"
#include "FakeLitterBackend.h"

#include "backup/CloudBackup.h"

#include "cloud/CloudClient.h"
#include "base/CloudError.h"
#include "cloud/CloudPet.h"
#include "social/CloudLitters.h"
#include "world/Shelf.h"

#include "TempFolder.h"

#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QDir>
#include <QImage>
#include <QJsonDocument>

struct LittersRig {
    // One entry per completed installDraft, in order of completion. The id comes from the package
    // the shelf returned, the name and card from the arguments of the call.
    struct Installed {
        TarvelKit::ObjectID id;
        QString name;
        TarvelKit::PetCard card;
    };

    AccountRig account;
    // Members are initialised in declaration order, and these initialisers use earlier ones: the
    // fakes need the cloud inside account, backend needs generation, and the two paths need
    // folder. Keep the order when adding a member.
    FakeGenerationBackend generation{account.rig.cloud};
    FakeLitterBackend backend{account.rig.cloud, &generation};
    FakeBackupBackend saved{account.rig.cloud, &account.backend};
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString temporary = folder.file(QStringLiteral("tmp"));
    // These three stay null until the constructor body makes them in this order, as backup takes
    // the shelf by reference and store gets a pointer to it. They are destroyed the other way
    // round, so the shelf outlives both.
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<CloudBackup> backup;
    std::unique_ptr<CloudLitters> store;
    // The store's own clock, apart from account.rig.clock, which the shelf runs on. Moving one
    // leaves the other where it was, so a test that needs both to advance moves both.
    ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC)};
    std::vector<std::pair<QString, QVariantMap>> events;
    std::vector<Installed> installed;
    std::vector<QString> drafted; // the names drafts were made under
    // Read through a callback at the time of each call, so a test may change this and profileFails
    // after the rig is built.
    bool preview = false;
    bool profileFails = false;
    // Counts finished drafts and numbers their folders. It is raised before use, so the first
    // draft is "kitten-1".
    int made = 0;
    // When set, installing a drawn kitten waits for this object's name to change first.
    QObject* installGate = nullptr;

    // With signIn false everything is still built, but no account is signed in. A test can then
    // look at the signed-out store or sign in later.
    explicit LittersRig(bool signIn = true)
    {
        generation.install();
        backend.install();
        saved.install();
        backend.setName(QStringLiteral("user-bo"), QStringLiteral("Bo"));
        // Both folders are made before the shelf and the backup are handed paths in them. mkpath
        // also makes missing parents and succeeds when the folder is already there.
        QDir().mkpath(data);
        QDir().mkpath(temporary);
        shelf = std::make_unique<Shelf>(data, QString(), account.rig.clock, account.settings);
        backup = std::make_unique<CloudBackup>(*account.rig.client, *account.account, *shelf, account.settings,
                                               backupEnvironment());
        // The code is the id in capitals, so "pet-tom" gets "PET-TOM", the same code friendsCat
        // computes. The dog gives a test a friend's pet of another species.
        for (const auto& [id, name, species] : {std::tuple{"pet-tom", "Tom", "cat"}, std::tuple{"pet-luna", "Luna", "cat"},
                                                std::tuple{"pet-rex", "Rex", "dog"}})
            backend.addPet(QStringLiteral("user-bo"), QJsonObject{{"id", id}, {"code", QString::fromLatin1(id).toUpper()},
                                                                  {"name", name}, {"species", species}});
        CloudLitters::Environment e;
        e.account = account.account.get();
        e.shelf = shelf.get();
        e.clock = &clock;
        e.registrar.client = account.rig.client.get();
        // The package is ignored, so a registration describes a cat even when the installed pet
        // carries another species tag.
        e.registrar.card = [](const TarvelKit::ObjectPackage&) {
            return TarvelKit::PetCard{QStringLiteral("cat"), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt};
        };
        e.registrar.languages = [] { return QStringList{QStringLiteral("en")}; };
        e.capture = [this](const QString& name, const QVariantMap& p) { events.emplace_back(name, p); };
        e.isPreview = [this] { return preview; };
        e.loadProfile = [this] {
            if (profileFails)
                throw CloudError(CloudError::Kind::offline);
            return TarvelKit::GenerationProfile{};
        };
        // The generation profile is dropped here, so what loadProfile returns has no effect on the
        // draft. The other arguments go on to draft.
        e.kittenDraft = [this](QString step, CloudPet pet, QString name, std::optional<QString> species,
                               TarvelKit::GenerationProfile) { return draft(step, pet, name, species); };
        // The draft, name and card come by reference and the coroutine can suspend at the gate, so
        // the caller has to keep them alive until the task ends.
        e.installDraft = [this](const PetDraft& d, const QString& name,
                                const TarvelKit::PetCard& card) -> QCoro::Task<TarvelKit::ObjectID> {
            // The wait ends at the first name change made after it began. Setting the name the
            // object already has emits no signal and leaves the installation held.
            if (installGate)
                co_await qCoro(installGate, &QObject::objectNameChanged);
            // Installing comes before recording, so an installation that throws leaves no entry in
            // installed.
            const TarvelKit::ObjectPackage package = shelf->install(d.folder);
            installed.push_back(Installed{package.manifest.id, name, card});
            co_return package.manifest.id;
        };
        store = std::make_unique<CloudLitters>(*account.rig.client, std::move(e));
        // A fatal gtest assertion returns from its function and cannot be used in a constructor. A
        // failed sign-in is therefore recorded as a failure and the test body still runs.
        if (signIn) {
            EXPECT_TRUE(account.signIn());
        }
    }

    // Uses data and temporary, which are set by their initialisers before the constructor body
    // calls this.
    CloudBackup::Environment backupEnvironment()
    {
        CloudBackup::Environment e;
        e.makeTimer = [] { return std::make_unique<ManualAccountTimer>(); };
        // The paths are copied into the lambda, so it does not depend on the rig's members when it
        // is called later.
        const QString videos = data + QStringLiteral("/Videos");
        const QString temp = temporary;
        e.archives = [videos, temp] {
            KeepArchives::Environment s;
            s.videosFolder = videos;
            s.temporaryFolder = temp;
            return s;
        };
        e.card = [](const TarvelKit::ObjectPackage&) {
            return TarvelKit::PetCard{QStringLiteral("cat"), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt};
        };
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        e.registrar.client = account.rig.client.get();
        // Copies the callback set above, as does the next line for languages. Assigned earlier,
        // the registrar would get an empty function.
        e.registrar.card = e.card;
        e.registrar.languages = e.languages;
        e.temporaryFolder = temporary;
        return e;
    }

    // The arguments are taken by value because the coroutine suspends: its frame then holds its
    // own copies while the status request is held back.
    QCoro::Task<PetDraft> draft(QString step, CloudPet pet, QString name, std::optional<QString> species)
    {
        QCoro::Task<QByteArray> waiting = account.rig.client->function(
            QStringLiteral("generate/status"), statusBody(step));
        // The reply's content is not used, only its arrival. If the wait throws, the draft ends
        // here: drafted gets no name and made keeps its value.
        co_await std::move(waiting);
        drafted.push_back(name);
        co_return writeDraft(QStringLiteral("kitten-%1").arg(++made), name, pet, species);
    }

    static TarvelKit::JSONValue::Object statusBody(const QString& step)
    {
        TarvelKit::JSONValue::Object body;
        body[QStringLiteral("step_id")] = TarvelKit::JSONValue(step);
        body[QStringLiteral("wait")] = TarvelKit::JSONValue(20.0);
        return body;
    }

    // A saved package "me/<slug>" named `name` in a staging folder, with `pet` as its cloud record
    // when its id is not empty.
    PetDraft writeDraft(const QString& slug, const QString& name, const CloudPet& pet, std::optional<QString> species,
                        const QStringList& extraTags = {})
    {
        using namespace TarvelKit;
        // The slug alone decides the folder, so a second draft with the same slug writes into the
        // first one's folder. The draft coroutine avoids this with its running number.
        const QString staging = folder.file(QStringLiteral("staging/") + slug);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + slug),
                                                      LocalizedText{{QStringLiteral("en"), name}}, QStringLiteral("sit"), 0.6, 0.08);
        // Species is stored as an ordinary tag, ahead of the extra ones. Without a species the
        // manifest gets no such tag, which gives a test a pet of unknown species.
        if (species)
            manifest.tags.push_back(*species);
        for (const QString& tag : extraTags)
            manifest.tags.push_back(tag);
        QImage still(32, 24, QImage::Format_ARGB32);
        // A new QImage starts with undefined pixels, so it is filled before it is encoded.
        still.fill(QColor(200, 120, 40));
        writeTestFile(staging + u'/' + manifest.look.still, pngBytes(still));
        writeTestFile(staging + QStringLiteral("/look/poses/sit.png"), pngBytes(still));
        if (!pet.id.isEmpty())
            CloudPet::write(pet, staging);
        ObjectPackage(staging, manifest).save();
        return PetDraft{staging, manifest, still};
    }

    // One of the user's pets installed on this computer, with a cloud record unless `cloudId` is
    // empty, registered by the account the rig signs in with.
    TarvelKit::ObjectPackage installPet(const QString& slug, const QString& name, const QString& cloudId,
                                        std::optional<QString> species = QStringLiteral("cat"), const QStringList& extraTags = {})
    {
        // A cloudId of "pet-mochi" gives the code "TP-PET-MOCHI". With an empty cloudId a record
        // is still built here, but writeDraft sees the empty id and writes none. The user id is
        // read now, so the sign-in has to come before this call.
        const PetDraft d = writeDraft(slug, name, CloudPet{cloudId, QStringLiteral("TP-") + cloudId.toUpper(), std::nullopt, userId()},
                                      species, extraTags);
        TarvelKit::ObjectPackage package = shelf->install(d.folder);
        // The staging folder goes once the shelf has installed the package, so the result refers
        // to the shelf's package and not to the draft.
        QDir(d.folder).removeRecursively();
        return package;
    }

    // The defaults describe the same Tom the constructor gives Bo. Another id changes the id and
    // code, while the name and species stay.
    static CloudPetCard friendsCat(const QString& id = QStringLiteral("pet-tom"))
    {
        CloudPetCard card;
        card.id = id;
        card.code = id.toUpper();
        card.name = QStringLiteral("Tom");
        card.species = QStringLiteral("cat");
        return card;
    }

    QString userId() { return account.userId(); }
    FakeCloud& cloud() { return account.rig.cloud; }

    // The litter requests since the log was cleared, by name, in order.
    QStringList calls() const
    {
        static const QStringList names = {"my_litters",   "litter_rules",  "litter_request", "litter_decline",
                                          "kitten_home",  "litter/accept", "litter/redraw",  "generate/status",
                                          "register_pet"};
        QStringList out;
        for (const FakeCloud::Request& r : account.rig.cloud.requests()) {
            // The prefixes are 12 and 17 characters long, so "functions/v1/api/litter/accept"
            // becomes "litter/accept". A path with neither prefix gives an empty name, which the
            // list does not contain. A new procedure shows up only once it is added to that list.
            QString name = r.path.startsWith(QStringLiteral("rest/v1/rpc/")) ? r.path.mid(12)
                           : r.path.startsWith(QStringLiteral("functions/v1/api/")) ? r.path.mid(17)
                                                                                   : QString();
            if (names.contains(name))
                out.append(name);
        }
        return out;
    }

    // Not limited to the names calls knows. The slash in front makes the match begin at a path
    // segment: "litters" does not find "my_litters", while "accept" finds "litter/accept".
    std::vector<QJsonObject> bodiesTo(const QString& name) const
    {
        std::vector<QJsonObject> out;
        for (const FakeCloud::Request& r : account.rig.cloud.requests())
            if (r.path.endsWith(u'/' + name))
                out.push_back(r.json());
        return out;
    }

    // Names in order of capture, repeats included. The properties stay in events for tests that
    // check them.
    QStringList eventNames() const
    {
        QStringList out;
        for (const auto& e : events)
            out.append(e.first);
        return out;
    }
};
