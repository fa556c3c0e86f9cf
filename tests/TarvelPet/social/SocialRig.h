#pragma once

// A social store over the fake backend (account and social procedures) and an account store, with
// a world store in a temporary data folder (no starter pieces), a temporary folder for its work,
// activity words set by the test, postcards drawn when `drawPostcards` is on, and recorded usage
// events. Bo, Cy and Di are known to the backend; the signed-in user is known under the name "Cat".

#include "../cloud/CloudAccountRig.h"

#include "FakeSocialBackend.h"

#include "social/CloudSocial.h"
#include "world/Shelf.h"

#include "TempFolder.h"

#include <QDir>
#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

struct SocialRig {
    AccountRig account;
    FakeSocialBackend social{account.rig.cloud};
    QString language = QStringLiteral("en");
    TempFolder home;
    QString data = home.file(QStringLiteral("data"));
    QString work = home.file(QStringLiteral("work"));
    std::unique_ptr<Shelf> shelf;
    // The activity of a placed piece's life; a piece missing here has no life.
    std::map<QUuid, QString> words;
    bool drawPostcards = false;
    // (guest id, host id or "", date) of every postcard drawn.
    std::vector<std::tuple<QString, QString, QDateTime>> drawn;
    // Postcards drawn on the main thread (they decode pictures: never there).
    int drawnOnTheMainThread = 0;
    std::vector<std::pair<QString, QVariantMap>> events;
    std::unique_ptr<CloudSocial> store;

    // `readOnlyWorld`: the world file cannot be read, so the world store saves nothing.
    explicit SocialRig(bool readOnlyWorld = false)
    {
        QDir().mkpath(data);
        QDir().mkpath(work);
        if (readOnlyWorld)
            writeTestFile(data + QStringLiteral("/world.json"), "not a world");
        shelf = std::make_unique<Shelf>(data, QString(), account.rig.clock, account.settings);
        social.install();
        const char* const users[][2] = {{"user-bo", "Bo"}, {"user-cy", "Cy"}, {"user-di", ""}};
        for (const auto& user : users)
            social.addUser(QString::fromUtf8(user[0]), QString::fromUtf8(user[1]));
        CloudSocial::Environment environment;
        environment.languageTag = [this] { return language; };
        environment.shelf = shelf.get();
        environment.settings = &account.settings;
        environment.clock = &account.rig.clock;
        environment.temporaryFolder = work;
        environment.statusWord = [this](const QUuid& id) -> std::optional<QString> {
            const auto it = words.find(id);
            return it == words.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        environment.makePostcard = [this](const TarvelKit::ObjectPackage& guest,
                                          const std::optional<TarvelKit::ObjectPackage>& host,
                                          const QDateTime& date) -> std::optional<QImage> {
            if (!drawPostcards)
                return std::nullopt;
            drawn.emplace_back(guest.manifest.id.rawValue, host ? host->manifest.id.rawValue : QString(), date);
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++drawnOnTheMainThread;
            QImage picture(40, 30, QImage::Format_ARGB32);
            picture.fill(Qt::darkCyan);
            return picture;
        };
        environment.capture = [this](const QString& e, const QVariantMap& p) { events.emplace_back(e, p); };
        store = std::make_unique<CloudSocial>(*account.rig.client, account.account.get(), std::move(environment));
    }

    FakeCloud& cloud() { return account.rig.cloud; }
    const FakeCloud& cloud() const { return account.rig.cloud; }

    // Signs in and brings the account to active; the user is known to the social backend.
    QString signIn(const QString& email = QStringLiteral("cat@example.com"))
    {
        const QString id = account.userId(email);
        social.addUser(id, QStringLiteral("Cat"));
        EXPECT_TRUE(account.signIn(email));
        EXPECT_EQ(account.account->state(), CloudAccount::State::active);
        return id;
    }

    // What is left in the work folder.
    QStringList leftInWork() const { return QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    int requestsTo(const QString& procedure) const { return account.rig.cloud.count(QStringLiteral("rest/v1/rpc/") + procedure); }

    // The procedures called, in order; the client's own retry of a dropped request counts once.
    QStringList procedures() const
    {
        QStringList out;
        for (const FakeCloud::Request& r : account.rig.cloud.requests()) {
            const QString name = r.path.section(u'/', 3);
            if (r.path.startsWith(QLatin1String("rest/v1/rpc/")) && (out.isEmpty() || out.last() != name))
                out.append(name);
        }
        return out;
    }

    const FakeCloud::Request* lastTo(const QString& procedure) const
    {
        const QList<FakeCloud::Request>& log = account.rig.cloud.requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->path == QStringLiteral("rest/v1/rpc/") + procedure)
                return &*it;
        }
        return nullptr;
    }

    // A refusal in the procedures' error shape, for the next call of `procedure`.
    void refuse(const QString& procedure, const QString& code, int status = 400)
    {
        const QByteArray body = QJsonDocument(QJsonObject{{"code", "P0001"}, {"message", code}}).toJson();
        cloud().script(QStringLiteral("rest/v1/rpc/") + procedure, {.status = status, .body = body, .times = 1});
    }
    // Every attempt at `procedure` is dropped (the client tries a dropped request again).
    void drop(const QString& procedure, int times = -1)
    {
        cloud().script(QStringLiteral("rest/v1/rpc/") + procedure, {.drop = true, .times = times});
    }
};

template <class T>
QStringList userIds(const std::vector<T>& records)
{
    QStringList out;
    for (const T& record : records)
        out.append(record.userId);
    return out;
}
