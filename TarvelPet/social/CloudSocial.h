#pragma once

// The social side of the account as the app holds it: the user's friend code, friends and friend
// requests, the visits of friends' pets and the item shop. The Friends page, the Messages page,
// a creator's profile and the friendship widgets read these lists and call the operations here.
//
// One main-thread QObject; its operations are coroutines that never throw. Loads fail silently
// and keep their lists; the friendship actions started from a button put one sentence into
// `problem` when they fail (the request actions, and removing or blocking a friend: a failed
// block must not look done). After any change to a friendship the friends list is loaded again
// rather than edited here, so the lists always show what the backend holds.
//
// Everything that belongs to one user is dropped when the signed-in user changes, and an answer
// that comes for a user who is no longer signed in writes nothing. Of two loads of the same list
// the one asked for later wins.
//
// Tests build their own store over a CloudClient pointed at the fake backend and an account store.

#include "cloud/models/CloudFriend.h"
#include "cloud/models/CloudItem.h"
#include "cloud/models/CloudRequest.h"
#include "cloud/models/CloudVisit.h"
#include "cloud/models/CloudYear.h"

#include "JSONValue.h"

#include <QObject>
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

class CloudSocial : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList friends READ friendsForQml NOTIFY friendsChanged)
    Q_PROPERTY(QVariantList incoming READ incomingForQml NOTIFY incomingChanged)
    Q_PROPERTY(QVariantList outgoing READ outgoingForQml NOTIFY outgoingChanged)
    Q_PROPERTY(QVariantList visits READ visitsForQml NOTIFY visitsChanged)
    Q_PROPERTY(QVariantList items READ itemsForQml NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList owned READ ownedForQml NOTIFY ownedChanged)
    Q_PROPERTY(QString friendCode READ friendCode NOTIFY friendCodeChanged)
    // The sentence of the last failed action; empty when there is none.
    Q_PROPERTY(QString problem READ problemForQml NOTIFY problemChanged)

public:
    // What another user is to the user.
    enum class Relation { none, askedByMe, asksMe, friend_ };
    Q_ENUM(Relation)

    struct Environment {
        std::function<QString()> languageTag; // appLanguageTag() when unset
    };

    // `account` may be null (no backend: everybody counts as signed out).
    CloudSocial(CloudClient& client, CloudAccount* account, Environment environment = {}, QObject* parent = nullptr);
    ~CloudSocial() override;

    static CloudSocial& shared();
    static CloudSocial* create(QQmlEngine*, QJSEngine*);

    // ---- fields ----
    const std::vector<CloudFriend>& friends() const { return m_friends; }
    const std::vector<CloudRequest>& incoming() const { return m_incoming; }
    const std::vector<CloudRequest>& outgoing() const { return m_outgoing; }
    const std::vector<CloudVisit>& visits() const { return m_visits; }
    const std::vector<CloudItem>& items() const { return m_items; }
    const std::vector<CloudItem>& owned() const { return m_owned; }
    const QString& friendCode() const { return m_friendCode; }
    const std::optional<QString>& problem() const { return m_problem; }
    Q_INVOKABLE void clearProblem() { setProblem(std::nullopt); }

    // Preview mode: sample values.
    void applyFixtures(QString friendCode, std::vector<CloudFriend> friends, std::vector<CloudRequest> incoming,
                       std::vector<CloudVisit> visits, std::vector<CloudItem> items);

    // ---- loads ----

    // While the account is active: the friend code, the friends lists, the visits and the items,
    // all four asked at once.
    QCoro::Task<> refresh();
    QCoro::Task<> loadFriendCode();
    // The three lists from one reply: all of them or none.
    QCoro::Task<> loadFriends();
    // A reply that is not a list of visits empties `visits`; a failed request keeps it.
    QCoro::Task<> loadVisits();
    // The catalogue, the user's items, then the claim of founder items (always sent).
    QCoro::Task<> loadItems();
    // While the account is active; none on any failure.
    QCoro::Task<std::optional<CloudYear>> loadYear();

    // ---- friendships ----

    // By friend code, sent as given. True once the lists are loaded again; false with `problem`.
    QCoro::Task<bool> sendRequest(QString code);
    // To a user known by id. As sendRequest.
    QCoro::Task<bool> requestFriend(QString userId);
    // Answers a request; the lists are loaded again whether the answer went through or not.
    QCoro::Task<> respond(CloudRequest request, bool accept);
    // Accepts the incoming request of that user; nothing is sent when there is none.
    QCoro::Task<> acceptRequest(QString userId);
    // A failure puts its sentence into `problem`; the lists are loaded again either way.
    QCoro::Task<> removeFriend(CloudFriend friend_);
    QCoro::Task<> block(CloudFriend friend_);
    // Friends first, then requests the user sent, then requests to the user.
    Relation relation(const QString& userId) const;
    Q_INVOKABLE Relation relationTo(const QString& userId) const { return relation(userId); }

    // ---- for QML ----
    QVariantList friendsForQml() const;
    QVariantList incomingForQml() const;
    QVariantList outgoingForQml() const;
    QVariantList visitsForQml() const;
    QVariantList itemsForQml() const;
    QVariantList ownedForQml() const;
    QString problemForQml() const { return m_problem.value_or(QString()); }

signals:
    void friendsChanged();
    void incomingChanged();
    void outgoingChanged();
    void visitsChanged();
    void itemsChanged();
    void ownedChanged();
    void friendCodeChanged();
    void problemChanged();

private:
    bool active() const;
    QString languageTag() const;
    std::optional<QString> signedInUser() const;
    // The account changed: everything of the previous user goes when the user did.
    void followAccount();
    void clearUser();
    // A token valid 60 s, then the post to "rest/v1/rpc/<procedure>".
    QCoro::Task<QByteArray> postSigned(QString procedure, TarvelKit::JSONValue::Object parameters);
    // Whether a load begun as `ticket` for `user` may still write.
    bool stillFor(const std::optional<QString>& user, quint64 ticket, quint64 newest,
                  const std::shared_ptr<bool>& alive) const;
    // The sentence rule of the request actions.
    QCoro::Task<bool> askFriendship(QString procedure, TarvelKit::JSONValue::Object parameters, QString notFound);
    QCoro::Task<> changeFriendship(QString procedure, QString userId, bool reportFailure,
                                   std::optional<bool> accept = std::nullopt);

    void setFriends(std::vector<CloudFriend> friends);
    void setIncoming(std::vector<CloudRequest> incoming);
    void setOutgoing(std::vector<CloudRequest> outgoing);
    void setVisits(std::vector<CloudVisit> visits);
    void setItems(std::vector<CloudItem> items);
    void setOwned(std::vector<CloudItem> owned);
    void setFriendCode(QString code);
    void setProblem(std::optional<QString> problem);

    CloudClient& m_client;
    CloudAccount* m_account;
    Environment m_environment;

    std::vector<CloudFriend> m_friends;
    std::vector<CloudRequest> m_incoming;
    std::vector<CloudRequest> m_outgoing;
    std::vector<CloudVisit> m_visits;
    std::vector<CloudItem> m_items;
    std::vector<CloudItem> m_owned;
    QString m_friendCode;
    std::optional<QString> m_problem;

    // The newest load of each list; a user change passes them all.
    quint64 m_friendsTicket = 0;
    quint64 m_codeTicket = 0;
    quint64 m_visitsTicket = 0;
    quint64 m_itemsTicket = 0;
    quint64 m_ownedTicket = 0;
    std::optional<QString> m_user;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
