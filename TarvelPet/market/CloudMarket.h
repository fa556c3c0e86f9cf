#pragma once

// The community market as the app holds it: the listing, the user's own shared works, the works
// the user saved, the user's notices with their unread count, the last failure sentence and the
// work a "work" link asked to show. Every operation of the market goes through here: installing a
// work onto the ledge (and remembering where it came from, InstalledWorks), the withdrawn-version
// sweep, reacting, comments, reports, suggested texts and the author's figures.
//
// One main-thread QObject; its operations are coroutines that never throw: a failure of something
// the user started with a button (a listing, an install, a reaction, a comment) becomes one
// sentence in `problem`, background reads fail silently and keep their lists. Nothing is kept on
// disk but the installed-works record. Requests go through CloudClient and are decoded into the
// reply records; an install downloads the archive from its public address with a plain GET,
// streamed to a temporary folder that goes on every path, and hashes and unpacks it on a worker
// before anything reaches the world store.
//
// What belongs to one user (own works, saved works, notices, unread) is dropped when the
// signed-in user changes, and an answer that comes for a user who is no longer signed in writes
// nothing. Only the newest listing request writes the listing.
//
// Tests build their own market over a CloudClient pointed at the fake backend, an account store,
// a Settings file, a world store in a temporary folder and an environment of their own.

#include "cloud/models/CloudComment.h"
#include "cloud/models/CloudDashboard.h"
#include "cloud/models/CloudNotice.h"
#include "cloud/models/CloudWork.h"

#include "base/PersonFlow.h"
#include "base/StoreProblem.h"
#include "Error.h"
#include "ObjectID.h"
#include "ObjectPackage.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

class CloudAccount;
class CloudClient;
class QJSEngine;
class QQmlEngine;
class Settings;
class Shelf;

// Why an install refused a work, with its sentence.
class InstallFailure : public TarvelKit::Error {
public:
    enum class Kind {
        unsafe,        // the download is not what was published (or its address was unsafe)
        notForThisMac, // a tool this computer may not run, or something it lacks
        taken          // its id belongs to something else here
    };
    explicit InstallFailure(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // The user-facing sentence.
    QString message() const;
    QString describe() const override { return message(); }
    bool operator==(const InstallFailure& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

class CloudMarket : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The listing of the newest "market_list" that answered, filtered by isAvailable (CloudWork).
    Q_PROPERTY(QVariantList works READ worksForQml NOTIFY worksChanged)
    // The user's own shared works (CloudWork).
    Q_PROPERTY(QVariantList mine READ mineForQml NOTIFY mineChanged)
    // The works the user saved (CloudWork).
    Q_PROPERTY(QVariantList saved READ savedForQml NOTIFY savedChanged)
    // A listing request is running.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The user's notices in the server's order (CloudNotice).
    Q_PROPERTY(QVariantList notices READ noticesForQml NOTIFY noticesChanged)
    // Unread notices as the server counts them.
    Q_PROPERTY(int unread READ unread NOTIFY unreadChanged)
    // The last failure sentence; empty when there is none.
    Q_PROPERTY(QString problem READ problemForQml NOTIFY problemChanged)
    // The id of a work a link asked to show; empty when none. The market page clears it.
    Q_PROPERTY(QString linked READ linkedForQml WRITE setLinkedForQml NOTIFY linkedChanged)

public:
    using ObjectID = TarvelKit::ObjectID;

    struct Environment {
        std::function<bool()> isPreview;        // isPreview() when unset
        std::function<QString()> languageTag;   // appLanguageTag() when unset
        // Usage events; nothing is sent when unset. The app routes them to Analytics.
        std::function<void(const QString&, const QVariantMap&)> capture;
        QString temporaryFolder;                // TarvelKit::temporaryFolder() when empty
        qint64 archiveLimit = 0;                // ObjectArchive::maxBytes when 0
    };

    // `account` may be null (no backend: everybody counts as signed out, no catalog).
    CloudMarket(CloudClient& client, CloudAccount* account, Settings& settings, Shelf& shelf,
                Environment environment, QObject* parent = nullptr);
    ~CloudMarket() override;

    static CloudMarket& shared();

    // What it holds for the person signed in now, in one line: the person scope and the app's

    // list of per-person stores compare it with a fresh start's.

    QString personState() const;
    static CloudMarket* create(QQmlEngine*, QJSEngine*);

    // ---- published fields ----
    const std::vector<CloudWork>& works() const { return m_works; }
    const std::vector<CloudWork>& mine() const { return m_mine; }
    const std::vector<CloudWork>& saved() const { return m_saved; }
    bool loading() const { return m_loading; }
    const std::vector<CloudNotice>& notices() const { return m_notices; }
    int unread() const { return m_unread; }
    const std::optional<QString>& problem() const { return m_problem.sentence(); }
    const std::optional<QString>& linked() const { return m_linked; }
    void setLinked(std::optional<QString> id);
    Q_INVOKABLE void clearProblem() { m_problem.set(std::nullopt); }
    // A failure of what a market sheet does on this computer after the market's call (the copy
    // that Make Your Own makes of an installed work) is said with the market's own: its sentence
    // goes to `problem`, unless nobody is to be told (the person left).
    void reportFailure(const std::exception_ptr& failure) { m_problem.fail(failure); }

    // ---- the lists ----

    // Loads the listing ("popular" or "new"); a query of only white space is not sent, any other
    // is sent as given. Failures go to `problem`. A listing asked for later wins: an earlier one
    // that answers after it writes nothing.
    QCoro::Task<> loadMarket(QString sort, QString query);
    // While the account is active.
    QCoro::Task<> loadSaved();
    // While the account is active; marks the installed copies of the user's works as theirs.
    QCoro::Task<> loadMine();
    // Fetches one work and puts it over its copies in `works` and `mine`; none on any failure.
    QCoro::Task<std::optional<CloudWork>> reloadWork(QString id);
    // While the account is active (the account's loop and the Messages page).
    QCoro::Task<> loadNotices();
    // Tells the server every notice is read; the local notices follow only once it answered.
    QCoro::Task<> markNoticesRead();
    // Preview mode: sample lists; `unread` counts the unread notices among them.
    void loadFixtures(std::vector<CloudWork> works, std::vector<CloudWork> mine, std::vector<CloudNotice> notices);

    // The public link of a work: "https://<web domain>/w/<id>", the id one encoded segment; empty
    // without an id or a web domain.
    QUrl shareURL(const CloudWork& work) const;
    Q_INVOKABLE QString shareLink(const QString& workID) const;
    // Whether this computer may list and install the work: anything but a tool; a tool while the
    // catalog opens tools to everybody, or by an official author.
    bool isAvailable(const CloudWork& work) const;

    // ---- installing ----

    // Downloads, checks, unpacks and installs the work's current version, puts one on the ledge
    // when `place` is true, and records it. The installed package's id, or none with `problem`
    // set (none without a sentence for a work without a version). A package the user published
    // themselves is never replaced by a download of it: it is placed when asked and its id
    // returned.
    QCoro::Task<std::optional<ObjectID>> install(CloudWork work, bool place);
    // Uninstalls the packages of other authors' works whose versions the market withdrew; a
    // record goes only once its package is gone.
    QCoro::Task<> removeWithdrawn();

    // ---- reactions, comments, reports, texts and figures ----

    // "favorite" (save, `on` true) or another reaction word. The refreshed work, or none with
    // `problem` set.
    QCoro::Task<std::optional<CloudWork>> react(CloudWork work, QString reaction, bool on);
    // In the server's order; empty on any failure.
    QCoro::Task<std::vector<CloudComment>> loadComments(CloudWork work);
    // A reply when `parent` is given. True when stored; false with `problem` set.
    QCoro::Task<bool> addComment(CloudWork work, QString body, std::optional<QString> parent);
    QCoro::Task<> deleteComment(CloudComment comment);
    // Asks for the shown comments that are neither translated nor in the app's language.
    QCoro::Task<> translateComment(std::vector<CloudComment> comments);
    // "spam", "offensive" or "rights".
    QCoro::Task<> report(CloudWork work, QString reason);

    // Shares a package: refuses a piece that is not the person's (madeHereByAnotherSentence), then
    // packs it (without its "source" folder) and makes its preview (longer side
    // at most 512) on a worker, uploads both to the user's folder of the "works" bucket from their
    // files, asks "market/publish" for the work (a new version with `workId`, an adaptation with
    // `adaptedFrom`), gives it `category`, records the package as the user's copy of it and
    // reloads `mine`. The working folder goes on every path. None with `problem` set on failure;
    // `problem` is never cleared here. Once the work exists it is recorded even when setting its
    // category fails, so that trying again makes a new version instead of a second work.
    QCoro::Task<std::optional<CloudWork>> publish(TarvelKit::ObjectPackage package, QString kind, QString category,
                                                  QString name, QString description, QString license,
                                                  QStringList tags, std::optional<QString> workId,
                                                  std::optional<QString> adaptedFrom);
    // The sentence for a failed publish: the market's refusals by their code, else the failure's own.
    static QString publishMessage(std::exception_ptr failure);
    // Why another author's work downloaded from the market is not shared as the user's own, and
    // where to go instead.
    static QString notYoursSentence();
    // Why a piece another person made on this computer is not shared by the person signed in now
    // (Shelf::mayChange): it is its maker's to share. Publishing refuses it before anything is
    // packed or sent.
    static QString madeHereByAnotherSentence();
    // Takes one of the user's works off the market or puts it back, then reloads `mine`. True when
    // the backend accepted; false with `problem` set.
    QCoro::Task<bool> setListed(CloudWork work, bool listed);
    // Replaces a work's name and description (with the guessed language of the two when there is
    // one), asks for their translation (whose failure is ignored) and reloads `mine`. Empties
    // `problem` first; false with `problem` set when the texts were not taken.
    QCoro::Task<bool> updateText(CloudWork work, QString name, QString description);

    struct Suggestion {
        QString name;
        QString description;
        std::optional<QStringList> tags;
        bool written = false;
        bool operator==(const Suggestion&) const = default;
    };
    // Texts the backend suggests for sharing a package ("tool" or "object"); the package's own
    // name and nothing else when it has none.
    QCoro::Task<Suggestion> suggestText(TarvelKit::ObjectPackage package, QString kind);
    QCoro::Task<std::optional<CloudDashboard>> dashboard(int days);

    // ---- for QML ----
    QVariantList worksForQml() const;
    QVariantList mineForQml() const;
    QVariantList savedForQml() const;
    QVariantList noticesForQml() const;
    QString problemForQml() const { return m_problem.text(); }
    QString linkedForQml() const { return m_linked.value_or(QString()); }
    void setLinkedForQml(const QString& id);

signals:
    void worksChanged();
    void mineChanged();
    void savedChanged();
    void loadingChanged();
    void noticesChanged();
    void unreadChanged();
    void problemChanged();
    void linkedChanged();

private:
    enum class Account { signedOut, pending, active, suspended };
    Account accountState() const;
    bool preview() const;
    QString languageTag() const;
    // The user signed in now, as the client holds the session.
    std::optional<QString> signedInUser() const;
    // Whether work begun for `user` may still write.
    bool stillFor(const std::optional<QString>& user, const std::shared_ptr<bool>& alive) const;
    // The account changed: per-user lists go when the user did.
    void followAccount();
    void clearUser();
    // The person's scope closed: everything of theirs goes (see the constructor).
    void closePerson();
public:
    // The settings that keep where a person left the Market page (its scope, source and sort):
    // the next person starts afresh.
    static QStringList personSettings();
private:
    // A token call for the signed-in user (token valid 60 s, then the post).
    QCoro::Task<QByteArray> postSigned(QString procedure, TarvelKit::JSONValue::Object parameters);
    void replaceWork(const CloudWork& work);
    // Whether tools may run here for this work's author.
    bool toolsOpenFor(const CloudWork& work) const;
    QCoro::Task<ObjectID> runInstall(CloudWork work, bool place, QString folder, PersonFlow flow);
    QCoro::Task<bool> uninstalled(ObjectID id);

    void setWorks(std::vector<CloudWork> works);
    void setMine(std::vector<CloudWork> mine);
    void setSaved(std::vector<CloudWork> saved);
    void setLoading(bool loading);
    void setNotices(std::vector<CloudNotice> notices);
    void setUnread(int unread);

    CloudClient& m_client;
    CloudAccount* m_account;
    Settings& m_settings;
    Shelf& m_shelf;
    Environment m_environment;

    std::vector<CloudWork> m_works;
    std::vector<CloudWork> m_mine;
    std::vector<CloudWork> m_saved;
    bool m_loading = false;
    std::vector<CloudNotice> m_notices;
    int m_unread = 0;
    StoreProblem m_problem{[this] { emit problemChanged(); }};
    std::optional<QString> m_linked;

    // The listing request whose answer may be written.
    quint64 m_listing = 0;
    // The user whose lists are held.
    std::optional<QString> m_user;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
