#pragma once

// The community market on the fake backend: works with their current version, the callers'
// reactions, comments, notices, reports and recorded installs, all in memory. Installed on a
// FakeCloud by the market's tests and by tarvel-fake-cloud.
//
// Procedures, answered in the shapes of the canned replies (tests/TarvelPet/cloud/replies):
// "market_list" (anyone; listed works whose name or tags hold "p_query", "new" newest first,
// "popular" by installs, at most "p_limit"), "market_work" (anyone; "not_found"), "my_works",
// "my_reactions", "notifications_list" ({unread, items}, at most "p_limit"), "notifications_read",
// "record_install" (anyone; counts an install of "p_version"), "disabled_versions" (anyone; the
// ids of "p_ids" whose version is withdrawn), "react", "comments_list" (anyone),
// "comment_add", "comment_delete", "report_content", "author_dashboard"; functions
// "market/describe" and "market/translate". A work's "mine" marks are the caller's.
// Series packs: "series_list" (anyone; oldest first), "series_create", "series_add_work",
// Sharing: the function "market/publish" (reads the archive the caller uploaded to "works", stores
// its SHA-256 with a new work, or a new version of the caller's "work_id"; refuses with
// "package_missing" and "not_yours"), "set_work_category", "set_work_listed", "update_work_text"
// (the caller's works only, else "not_yours") and the function "market/translate-work".
// "series_remove_work", refusing with "bad_name" (empty or over 60 characters), "bad_description"
// (400 or more), "not_yours" and "no_such_series"; a pack's "mine" is the caller's.
//
// A work's archive lives in the public bucket "works" under its version's package path; its
// published digest is the archive's SHA-256 unless the work says otherwise. Main thread only.

#include "FakeCloud.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

class FakeMarketBackend : public QObject {
    Q_OBJECT
public:
    struct Work {
        QString id;
        QString kind = QStringLiteral("object");
        QString name;
        QString description;
        QStringList tags;
        QString category = QStringLiteral("ornament");
        QString status = QStringLiteral("listed");
        QString authorId = QStringLiteral("user-author");
        QString authorName = QStringLiteral("Bo");
        bool official = false;
        // The current version; without an id the work has none.
        QString versionId;
        qint64 versionNumber = 1;
        QString license = QStringLiteral("attribution");
        QString packagePath; // in "works"
        QString previewPath; // in "works"; empty: none
        QString sourceLang = QStringLiteral("en");
        std::optional<QString> adaptedFrom; // the version it was adapted from
        // The published digest: computed from the archive when unset; "" publishes none.
        std::optional<QString> sha256;
        qint64 bytes = 0;
        QDateTime createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
        qint64 installs = 0;
        qint64 likes = 0;
    };

    struct Comment {
        QString id;
        QString workId;
        std::optional<QString> parentId;
        QString authorId;
        QString authorName;
        QString lang;
        QString text;
        bool translated = false;
    };

    struct Notice {
        qint64 id = 0;
        QString kind;
        bool read = false;
        QJsonObject payload;
        QDateTime createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    };

    struct Series {
        QString id;
        QString name;
        QString description;
        std::optional<QString> authorId = QStringLiteral("user-author");
        QString authorName = QStringLiteral("Bo");
        QString sourceLang = QStringLiteral("en");
        std::optional<QString> coverWork;
        QStringList workIds;
        QDateTime createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    };

    explicit FakeMarketBackend(FakeCloud& cloud, QObject* parent = nullptr);

    // Registers the procedures and functions (and the bucket "works" when it is missing).
    void install();

    // Adds (or replaces) a work; its archive, when given, goes to its package path.
    void addWork(Work work, std::optional<QByteArray> archive = std::nullopt);
    Work& work(const QString& id);
    bool hasWork(const QString& id) const { return m_works.count(id) != 0; }
    // Withdraws a version: "disabled_versions" names it from now on.
    void withdraw(const QString& versionId) { m_withdrawn.insert(versionId); }
    // A notice for `userId`, newest first in the list; its id is the next number.
    void addNotice(const QString& userId, const QString& kind, QJsonObject payload = {}, bool read = false);
    const std::vector<Notice>& notices(const QString& userId) { return m_notices[userId]; }
    void addComment(Comment comment) { m_comments.push_back(std::move(comment)); }
    const std::vector<Comment>& comments() const { return m_comments; }
    // Versions recorded as installed, in order.
    const std::vector<QString>& recordedInstalls() const { return m_recorded; }
    // Reports as (user, work, reason).
    const std::vector<std::tuple<QString, QString, QString>>& reports() const { return m_reports; }
    // Favourites of a user.
    const std::set<QString>& favorites(const QString& userId) { return m_favorites[userId]; }

    // Adds (or replaces) a series pack; listed after the packs added before it.
    void addSeries(Series series);
    Series& series(const QString& id);
    bool hasSeries(const QString& id) const;
    // A pack as the backend answers it to `callerId`.
    QJsonObject listedSeries(const Series& series, const std::optional<QString>& callerId) const;

    // A work as the backend answers it to `callerId` (none: signed out).
    QJsonObject listed(const Work& work, const std::optional<QString>& callerId) const;

    // The category a newly published work gets; empty: the reply carries none.
    QString publishedCategory = QStringLiteral("ornament");
    // The body of the last "market/publish" and the works it made, in order.
    QJsonObject lastPublish;
    std::vector<QString> published;
    // Works whose translation was asked for, in order.
    std::vector<QString> translated;

    // Notices every user finds waiting the first time their notices are listed: (kind, payload).
    std::vector<std::pair<QString, QJsonObject>> welcomeNotices;

    // Seeds one work by Bo per piece of `starterFolder` (each package copied under the id
    // "bo/<name>", named "Bo's <name>" in English and packed without its sources; `temporary`
    // holds the copies while they are made), and a welcome of two unread notices. Answers the
    // seeded work ids. Throws the package kit's errors.
    QStringList seedFromStarters(const QString& starterFolder, const QString& temporary);

signals:
    // A client recorded an install of the version (of the work, when one holds it).
    void installRecorded(const QString& versionId, const QString& workId);
    // A work was published, first or as a new version, under the name.
    void workPublished(const QString& workId, const QString& name);

private:
    void installSeries();
    QJsonArray listedAll(const std::vector<const Work*>& works, const std::optional<QString>& callerId) const;
    std::vector<const Work*> byCreation() const;

    FakeCloud& m_cloud;
    std::map<QString, Work> m_works;
    std::set<QString> m_withdrawn;
    std::map<QString, std::vector<Notice>> m_notices;
    std::set<QString> m_welcomed;
    std::map<QString, std::set<QString>> m_favorites;
    std::map<QString, std::set<QString>> m_installedBy; // user -> works
    std::vector<Comment> m_comments;
    std::vector<QString> m_recorded;
    std::vector<std::tuple<QString, QString, QString>> m_reports;
    std::vector<Series> m_series;
    int m_nextSeries = 1;
    qint64 m_nextNotice = 1;
    int m_nextComment = 1;
    int m_nextPublished = 1;
    void installSharing();
};
