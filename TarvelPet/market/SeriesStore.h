#pragma once

// The series packs of the market as the app holds them: the list of every pack (loaded once, and
// again only when forced), the packs of one author, and the three changes (create a pack around a
// work, add a work to a pack, take one out), each merged into the list from the pack the backend
// answers. A failed change leaves its sentence in `problem`; a failed load shows only in `state`.
//
// The list belongs to whoever was signed in when it was loaded (each pack's `mine` is theirs), so
// it is dropped, and counts as never loaded, when the signed-in user changes; an answer that comes
// for the previous user writes nothing. A list loaded before the user's account was active (just
// signed in, not yet confirmed) marks no pack as the user's: it counts as never loaded once the
// account is active, so the next load asks again as the user.
//
// One main-thread QObject; operations are coroutines that never throw. Tests build their own store
// over a CloudClient pointed at the fake backend and an account store.

#include "market/WorkSeries.h"
#include "base/StoreProblem.h"

#include "JSONValue.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

class CloudAccount;
class CloudClient;
class QJSEngine;
class QQmlEngine;

class SeriesStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList series READ seriesForQml NOTIFY seriesChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The sentence of the last failed change; empty when there is none.
    Q_PROPERTY(QString problem READ problemForQml NOTIFY problemChanged)

public:
    enum class State { idle, loading, ready, unreachable };
    Q_ENUM(State)

    struct Environment {
        std::function<QString()> languageTag; // appLanguageTag() when unset
    };

    // `account` may be null (no backend: everybody counts as signed out).
    SeriesStore(CloudClient& client, CloudAccount* account, Environment environment = {}, QObject* parent = nullptr);
    ~SeriesStore() override;

    static SeriesStore& shared();

    // What it holds for the person signed in now, in one line: the person scope and the app's

    // list of per-person stores compare it with a fresh start's.

    QString personState() const;
    static SeriesStore* create(QQmlEngine*, QJSEngine*);

    const std::vector<WorkSeries>& series() const { return m_series; }
    State state() const { return m_state; }
    const std::optional<QString>& problem() const { return m_problem.sentence(); }
    // A load reached the backend and was applied (for the user signed in now).
    bool loaded() const { return m_loaded; }

    // Without `force`, nothing once loaded. Signed with the user's token while the account is
    // active, with the API key alone otherwise. A reply that is no list of packs empties the list
    // and still counts as loaded; a failure sets `unreachable` and keeps the rest.
    QCoro::Task<> load(bool force);
    // The packs whose author is `authorId`, in list order; none for no id.
    std::vector<WorkSeries> seriesByAuthor(const std::optional<QString>& authorId) const;
    // `work` none sends null. Texts go as given.
    QCoro::Task<std::optional<WorkSeries>> create(QString name, QString description, std::optional<QString> work);
    QCoro::Task<std::optional<WorkSeries>> addWork(QString work, WorkSeries series);
    QCoro::Task<std::optional<WorkSeries>> removeWork(QString work, WorkSeries series);

    // The sentence for a failed change.
    static QString message(std::exception_ptr failure);

    QVariantList seriesForQml() const;
    QString problemForQml() const { return m_problem.text(); }
    Q_INVOKABLE QVariantList seriesByAuthorForQml(const QVariant& authorId) const;

signals:
    void seriesChanged();
    void stateChanged();
    void problemChanged();

private:
    std::optional<QString> signedInUser() const;
    void followAccount();
    // Another user (none: the person left): the packs, their state and sentence start afresh, and
    // answers on their way are dropped.
    void startUser(const std::optional<QString>& user);
    QCoro::Task<std::optional<WorkSeries>> mutate(QString procedure, TarvelKit::JSONValue::Object parameters);
    // The list's owner is still signed in and the store still stands.
    bool stillFor(quint64 generation, const std::shared_ptr<bool>& alive) const;

    bool active() const;
    void setSeries(std::vector<WorkSeries> series);
    void setState(State state);

    CloudClient& m_client;
    CloudAccount* m_account;
    Environment m_environment;

    std::vector<WorkSeries> m_series;
    State m_state = State::idle;
    StoreProblem m_problem{[this] { emit problemChanged(); }};
    bool m_loaded = false;

    std::optional<QString> m_user;
    // Whether the account was active when the newest load began (its packs can be the user's).
    bool m_asUser = false;
    // Counts changes of the signed-in user; work begun under an older count writes nothing.
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
