#pragma once

// A market store over the fake backend (account and market procedures), an account store, a world
// store in a temporary data folder with one starter piece ("tarvel/plant"), a temporary folder for
// installs and recorded usage events. The catalog keeps tools closed unless `openTools()`.

#include "../cloud/CloudAccountRig.h"

#include "FakeMarketBackend.h"

#include "life/InstalledWorks.h"
#include "market/CloudMarket.h"
#include "world/Shelf.h"

#include "Files.h"
#include "ObjectArchive.h"
#include "ObjectPackage.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// A package written as files: a manifest (with "ui" when `ui` is set) and a still picture.
inline QString writeTestPackage(const QString& folder, const QString& id, const QString& name,
                                const QStringList& tags = {}, bool ui = false)
{
    QJsonObject manifest{{"schema", 2},
                         {"id", id},
                         {"name", QJsonObject{{"en", name}}},
                         {"look", QJsonObject{{"still", "still.png"}}},
                         {"size", QJsonObject{{"height", 0.8}, {"foot", 0}}},
                         {"tags", QJsonArray::fromStringList(tags)}};
    if (ui) {
        manifest.insert(QStringLiteral("ui"), QJsonObject{{"entry", "ui/index.html"}});
        writeTestFile(folder + QStringLiteral("/ui/index.html"), "<p>tool</p>");
    }
    QImage still(8, 8, QImage::Format_ARGB32);
    still.fill(Qt::darkGreen);
    writeTestFile(folder + QStringLiteral("/still.png"), pngBytes(still));
    writeTestFile(folder + QStringLiteral("/manifest.json"), QJsonDocument(manifest).toJson());
    return folder;
}

struct MarketRig {
    AccountRig account;
    FakeMarketBackend market{account.rig.cloud};
    TempFolder home;
    QString data = home.file(QStringLiteral("data"));
    QString starter = home.file(QStringLiteral("starter"));
    QString installs = home.file(QStringLiteral("installs"));
    std::unique_ptr<Shelf> shelf;
    std::vector<std::pair<QString, QVariantMap>> events;
    std::unique_ptr<CloudMarket> store;
    bool toolsOpen = false;

    // `readOnlyWorld`: the world file cannot be read, so the world store saves nothing.
    explicit MarketRig(bool readOnlyWorld = false, qint64 archiveLimit = 0)
    {
        market.install();
        account.rig.cloud.addRPC(
            QStringLiteral("catalog"),
            [this](const FakeCloud::Request&, const FakeCloud::Caller&) {
                QJsonObject catalog = FakeAccountBackend::catalog();
                catalog.insert(QStringLiteral("features"), QJsonObject{{"tools", toolsOpen}});
                return FakeCloud::Reply::json(catalog);
            },
            FakeCloud::Access::anyone);
        QDir().mkpath(data);
        QDir().mkpath(installs);
        writeTestPackage(starter + QStringLiteral("/tarvel__plant"), QStringLiteral("tarvel/plant"), QStringLiteral("Plant"),
                         {QStringLiteral("plant")});
        if (readOnlyWorld)
            writeTestFile(data + QStringLiteral("/world.json"), "not a world");
        Shelf::Environment hooks;
        hooks.trash = [](const QString& folder) -> std::optional<QString> {
            TarvelKit::removeTree(folder);
            return std::nullopt;
        };
        shelf = std::make_unique<Shelf>(data, starter, account.rig.clock, account.settings, hooks);
        CloudMarket::Environment environment;
        environment.isPreview = [] { return false; };
        environment.languageTag = [] { return QStringLiteral("en"); };
        environment.capture = [this](const QString& e, const QVariantMap& p) { events.emplace_back(e, p); };
        environment.temporaryFolder = installs;
        environment.archiveLimit = archiveLimit;
        store = std::make_unique<CloudMarket>(*account.rig.client, account.account.get(), account.settings, *shelf,
                                              std::move(environment));
    }

    void openTools()
    {
        toolsOpen = true;
        account.refresh();
    }

    // Signs in and brings the account to active (the catalog read on the way).
    void signIn(const QString& email = QStringLiteral("cat@example.com"))
    {
        ASSERT_TRUE(account.signIn(email));
        ASSERT_EQ(account.account->state(), CloudAccount::State::active);
    }

    // Packs a package folder and offers it as a work whose package path is "<work>/<version>.tarvel".
    FakeMarketBackend::Work offer(const QString& workID, const QString& packageFolder, FakeMarketBackend::Work work = {})
    {
        work.id = workID;
        if (work.name.isEmpty())
            work.name = workID;
        if (work.versionId.isEmpty())
            work.versionId = workID + QStringLiteral("-v1");
        const QString archive = home.file(QStringLiteral("archives/") + work.versionId + QStringLiteral(".tarvel"));
        QDir().mkpath(QFileInfo(archive).absolutePath());
        TarvelKit::ObjectArchive::pack(TarvelKit::ObjectPackage::load(packageFolder), archive, false);
        market.addWork(work, TarvelKit::readFile(archive));
        return market.work(workID);
    }

    // The work as the backend lists it to whoever is signed in.
    CloudWork listed(const QString& workID)
    {
        const std::optional<CloudSession>& session = account.rig.client->stored();
        const QJsonObject json = market.listed(market.work(workID),
                                               session ? std::optional<QString>(session->userId) : std::nullopt);
        return decodeCloudReply<CloudWork>(QJsonDocument(json).toJson());
    }

    QStringList leftInInstalls() const { return QDir(installs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    int requestsTo(const QString& procedure) const { return account.rig.cloud.count(QStringLiteral("rest/v1/rpc/") + procedure); }
};
