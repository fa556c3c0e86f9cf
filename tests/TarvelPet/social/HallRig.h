#pragma once

// The Adoption Hall over the fake backend: a signed-in account ("cat@example.com", active), the
// saved copies and the hall's procedures, this computer's shelf in a temporary data folder whose
// Trash is a temporary folder too, and the seller Bo's computer (its own shelf and saved copies,
// signed in as the same account only to make Bo's saved packages, which then move to Bo).
// Usage events and stopped generation work are recorded.

#include "../cloud/CloudAccountRig.h"

#include "FakeBackupBackend.h"
#include "FakeGenerationBackend.h"
#include "FakeHallBackend.h"

#include "backup/CloudBackup.h"
#include "cloud/CloudPet.h"
#include "social/CloudHall.h"
#include "world/Shelf.h"

#include "TempFolder.h"

#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

struct HallRig {
    AccountRig account;
    FakeGenerationBackend generation{account.rig.cloud};
    FakeBackupBackend saved{account.rig.cloud, &account.backend};
    FakeHallBackend hall{account.rig.cloud, account.backend, saved};
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    QString sellerData = folder.file(QStringLiteral("seller"));
    QString temporary = folder.file(QStringLiteral("tmp"));
    QString trash = folder.file(QStringLiteral("trash"));
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<Shelf> sellerShelf;
    std::unique_ptr<CloudBackup> backup;
    std::unique_ptr<CloudBackup> sellerBackup;
    std::unique_ptr<CloudHall> store;
    std::vector<std::pair<QString, QVariantMap>> events;
    std::vector<TarvelKit::ObjectID> stopped;
    bool preview = false;

    explicit HallRig(bool signIn = true)
    {
        generation.install();
        saved.install();
        hall.install();
        hall.setName(QStringLiteral("user-bo"), QStringLiteral("Bo"));
        for (const QString& f : {data, sellerData, temporary, trash})
            QDir().mkpath(f);
        Shelf::Environment hooks;
        hooks.trash = [this](const QString& f) -> std::optional<QString> {
            if (!QDir().rename(f, trash + u'/' + QFileInfo(f).fileName()))
                return QStringLiteral("could not trash");
            return std::nullopt;
        };
        shelf = std::make_unique<Shelf>(data, QString(), account.rig.clock, account.settings, hooks);
        sellerShelf = std::make_unique<Shelf>(sellerData, QString(), account.rig.clock, account.settings);
        backup = std::make_unique<CloudBackup>(*account.rig.client, *account.account, *shelf, account.settings,
                                               backupEnvironment());
        sellerBackup = std::make_unique<CloudBackup>(*account.rig.client, *account.account, *sellerShelf,
                                                     account.settings, backupEnvironment());
        CloudHall::Environment e;
        e.account = account.account.get();
        e.backup = backup.get();
        e.shelf = shelf.get();
        e.registrar = registrar();
        e.cancelWork = [this](const TarvelKit::ObjectID& id) { stopped.push_back(id); };
        e.capture = [this](const QString& name, const QVariantMap& p) { events.emplace_back(name, p); };
        e.isPreview = [this] { return preview; };
        store = std::make_unique<CloudHall>(*account.rig.client, std::move(e));
        if (signIn) {
            EXPECT_TRUE(account.signIn());
        }
    }

    static TarvelKit::PetCard card()
    {
        return TarvelKit::PetCard{QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("orange")},
                                  TarvelKit::PetCard::Sex::female,
                                  QDateTime(QDate(2020, 3, 1), QTime(12, 0), Qt::UTC), true,
                                  QDateTime(QDate(2020, 6, 1), QTime(0, 0), Qt::UTC)};
    }

    CloudPetRegistrar registrar()
    {
        CloudPetRegistrar r;
        r.client = account.rig.client.get();
        r.card = [](const TarvelKit::ObjectPackage&) { return card(); };
        r.languages = [] { return QStringList{QStringLiteral("en")}; };
        return r;
    }

    CloudBackup::Environment backupEnvironment()
    {
        CloudBackup::Environment e;
        e.makeTimer = [] { return std::make_unique<ManualAccountTimer>(); };
        const QString videos = data + QStringLiteral("/Videos");
        const QString temp = temporary;
        e.archives = [videos, temp] {
            KeepArchives::Environment s;
            s.videosFolder = videos;
            s.temporaryFolder = temp;
            return s;
        };
        e.card = [](const TarvelKit::ObjectPackage&) { return card(); };
        e.languages = [] { return QStringList{QStringLiteral("en")}; };
        e.registrar = registrar();
        e.temporaryFolder = temporary;
        return e;
    }

    QString userId() { return account.userId(); }

    // Installs the pet "me/<slug>" named `name` on `on` (this computer's shelf when null), with a
    // cloud record of `cloudId` unless it is empty, registered by the account the rig signs in
    // with; `adoptedFrom` marks an official pet.
    TarvelKit::ObjectPackage installPet(const QString& slug, const QString& name, const QString& cloudId,
                                        Shelf* on = nullptr, std::optional<QString> adoptedFrom = std::nullopt)
    {
        using namespace TarvelKit;
        const QString staging = folder.file(QStringLiteral("staging/") + slug);
        ObjectManifest manifest = ObjectManifest::pet(ObjectID(QStringLiteral("me/") + slug),
                                                      LocalizedText{{QStringLiteral("en"), name}}, QStringLiteral("sit"),
                                                      0.6, 0.08);
        QImage still(64, 40, QImage::Format_ARGB32);
        still.fill(QColor(200, 120, 40));
        QImage pose(8, 8, QImage::Format_ARGB32);
        pose.fill(QColor(90, 60, 30));
        writeTestFile(staging + u'/' + manifest.look.still, pngBytes(still));
        writeTestFile(staging + QStringLiteral("/look/poses/sit.png"), pngBytes(pose));
        if (!cloudId.isEmpty())
            CloudPet::write(CloudPet{cloudId, QStringLiteral("TP-") + cloudId.toUpper(), adoptedFrom, userId()}, staging);
        ObjectPackage(staging, manifest).save();
        ObjectPackage installed = (on ? *on : *shelf).install(staging);
        QDir(staging).removeRecursively();
        return installed;
    }

    // A saved pet of Bo's named `name` with cloud id `cloudId`, its package made on Bo's computer
    // and moved to Bo with its files; `listed` puts it in the hall for `price`. Answers the listing id.
    QString bosPet(const QString& cloudId, const QString& name, qint64 price, QJsonObject pet = {})
    {
        const TarvelKit::ObjectPackage package = installPet(cloudId, name, cloudId, sellerShelf.get());
        const auto made = run(sellerBackup->backUp(package.manifest.id));
        EXPECT_TRUE(made.value && !made.value->has_value());
        FakeBackupBackend::Pet record = saved.pets(userId()).at(cloudId);
        saved.pets(userId()).erase(cloudId);
        for (FakeBackupBackend::File& file : record.files) {
            const QString bucket = QString(file.store).remove(QStringLiteral("supabase:"));
            const QString moved = QStringLiteral("user-bo") + file.path.mid(file.path.indexOf(u'/'));
            account.rig.cloud.putObject(bucket, moved, account.rig.cloud.object(bucket, file.path).value_or(QByteArray()));
            file.path = moved;
        }
        saved.pets(QStringLiteral("user-bo"))[cloudId] = record;
        return hall.addListing(QStringLiteral("user-bo"), cloudId, price, QString(), pet);
    }

    // The hall's requests since the log was cleared, in order: remote procedures and functions
    // by name (account and catalogue loads left out), and "download:<bucket>" for saved copies.
    QStringList calls() const
    {
        static const QStringList names = {"pet_listings", "list_pet",         "unlist_pet",      "pets_gone",
                                          "register_pet", "update_pet",       "my_pets",         "market/adopt-pet",
                                          "market/pet-files"};
        QStringList out;
        for (const FakeCloud::Request& r : account.rig.cloud.requests()) {
            const QString name = r.path.section(u'/', 3);
            if ((r.path.startsWith(QStringLiteral("rest/v1/rpc/")) || r.path.startsWith(QStringLiteral("functions/v1/api/")))
                && names.contains(name))
                out.append(name);
            else if (r.path.startsWith(QStringLiteral("storage/v1/object/")) && r.method == "GET")
                out.append(QStringLiteral("download:")
                           + r.path.mid(QStringLiteral("storage/v1/object/").size()).remove(QStringLiteral("authenticated/")).section(u'/', 0, 0));
        }
        return out;
    }

    std::vector<FakeCloud::Request> requestsTo(const QString& name) const
    {
        std::vector<FakeCloud::Request> out;
        for (const FakeCloud::Request& r : account.rig.cloud.requests())
            if (r.path.endsWith(u'/' + name))
                out.push_back(r);
        return out;
    }

    QStringList listingIds() const
    {
        QStringList out;
        for (const CloudPetListing& l : store->listings())
            out.append(l.id);
        return out;
    }
};
