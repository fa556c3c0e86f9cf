#pragma once

// The social side of the account as the app holds it: the user's friend code, friends and friend
// requests, the visits of friends' pets, the item shop, the street, postcards and the guestbook.
// The Friends page, the Messages page, a creator's profile, the street view and the friendship
// widgets read these lists and call the operations here. The account's loops let friends' pets
// in and out (syncVisitors: each guest a package of the world's visitors library, downloaded with
// a hard size cut, unpacked and installed on a worker, stripped of anything that runs) and report
// what the user's pets on the ledge are doing (reportStatus).
//
// One main-thread QObject; its operations are coroutines that never throw. Loads fail silently
// and keep their lists; the friendship actions started from a button put one sentence into
// `problem` when they fail (the request actions, and removing or blocking a friend: a failed
// block must not look done). After any change to a friendship the friends list is loaded again
// rather than edited here, so the lists always show what the backend holds.
//
// Everything that belongs to one user (the status report last sent included) is dropped when the
// signed-in user changes, and an answer that comes for a user who is no longer signed in writes
// nothing. Of two loads of the same list the one asked for later wins.
//
// Tests build their own store over a CloudClient pointed at the fake backend and an account store,
// with their own world store, settings and clock (Environment).

#include "cloud/models/CloudFriend.h"
#include "base/StoreProblem.h"
#include "cloud/models/CloudGuest.h"
#include "cloud/models/CloudItem.h"
#include "cloud/models/CloudPostcard.h"
#include "cloud/models/CloudRequest.h"
#include "cloud/models/CloudStreetHouse.h"
#include "cloud/models/CloudVisit.h"
#include "cloud/models/CloudYear.h"

#include "WorldDocument.h"
#include "JSONValue.h"
#include "ObjectPackage.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QUuid>
#include <QVariantMap>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

class Clock;
class CloudAccount;
class CloudClient;
class Settings;
class Shelf;
struct CloudPet;
class QJSEngine;
class QQmlEngine;

// What the social store uses besides the cloud client and the account; empty members take the
// app's.
struct CloudSocialEnvironment {
    std::function<QString()> languageTag; // appLanguageTag() when unset
    Shelf* shelf = nullptr;               // the composition gives the app's
    Settings* settings = nullptr;         // the visitors' records; the composition gives the app's
    const Clock* clock = nullptr;         // Clock::system() when unset
    // The activity word of a placed piece's life, none when it has no life; the shared lives
    // when unset.
    std::function<std::optional<QString>(const QUuid&)> statusWord;
    // Draws the postcard of a departing guest with the host pet and the date; none when unset
    // or when no picture comes back. Called on a worker thread (it decodes both stills).
    std::function<std::optional<QImage>(const TarvelKit::ObjectPackage& guest,
                                        const std::optional<TarvelKit::ObjectPackage>& host, const QDateTime& date)>
        makePostcard;
    // Usage events; nothing is sent when unset. The app routes them to Analytics.
    std::function<void(const QString&, const QVariantMap&)> capture;
    QString temporaryFolder; // TarvelKit::temporaryFolder() when empty
};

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
    Q_PROPERTY(QVariantList postcards READ postcardsForQml NOTIFY postcardsChanged)
    Q_PROPERTY(QVariantList street READ streetForQml NOTIFY streetChanged)
    Q_PROPERTY(QVariantList guestbook READ guestbookForQml NOTIFY guestbookChanged)
    // The sentence of the last failed action; empty when there is none.
    Q_PROPERTY(QString problem READ problemForQml NOTIFY problemChanged)

public:
    // What another user is to the user.
    enum class Relation { none, askedByMe, asksMe, friend_ };
    Q_ENUM(Relation)

    // One entry of the ledge status report: {"pet": cloud id, "doing": activity word}.
    using PetStatus = std::map<QString, QString>;

    using Environment = CloudSocialEnvironment;

    // The most bytes a visiting pet's archive may have, announced or downloaded.
    static constexpr qint64 visitorLimit = 10'485'760;

    // `account` may be null (no backend: everybody counts as signed out).
    CloudSocial(CloudClient& client, CloudAccount* account, Environment environment = {}, QObject* parent = nullptr);
    ~CloudSocial() override;

    static CloudSocial& shared();

    // What it holds for the person signed in now, in one line: the person scope and the app's

    // list of per-person stores compare it with a fresh start's.

    QString personState() const;
    static CloudSocial* create(QQmlEngine*, QJSEngine*);

    // ---- fields ----
    const std::vector<CloudFriend>& friends() const { return m_friends; }
    const std::vector<CloudRequest>& incoming() const { return m_incoming; }
    const std::vector<CloudRequest>& outgoing() const { return m_outgoing; }
    const std::vector<CloudVisit>& visits() const { return m_visits; }
    const std::vector<CloudItem>& items() const { return m_items; }
    const std::vector<CloudItem>& owned() const { return m_owned; }
    const QString& friendCode() const { return m_friendCode; }
    const std::vector<CloudPostcard>& postcards() const { return m_postcards; }
    const std::vector<CloudStreetHouse>& street() const { return m_street; }
    const std::vector<CloudGuest>& guestbook() const { return m_guestbook; }
    // The pet list of the last status report the backend accepted, and when.
    const std::vector<PetStatus>& lastReport() const { return m_lastReport; }
    const QDateTime& lastReportAt() const { return m_lastReportAt; }
    const std::optional<QString>& problem() const { return m_problem.sentence(); }
    Q_INVOKABLE void clearProblem() { m_problem.set(std::nullopt); }
    // The user whose lists these are; none while signed out.
    const std::optional<QString>& user() const { return m_user; }
    // Whether the person signed in may act for the pet (CloudAccount::ownsPet); nobody's without
    // an account.
    bool ownsPet(const CloudPet& record) const;

    // Preview mode: sample values.
    void applyFixtures(QString friendCode, std::vector<CloudFriend> friends, std::vector<CloudRequest> incoming,
                       std::vector<CloudVisit> visits, std::vector<CloudItem> items,
                       std::vector<CloudStreetHouse> street = {});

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

    // ---- visiting pets ----

    // Loads the visits, sends off the guests whose stay is over (a postcard first, when one can be
    // drawn), then lets in each new visitor, one after another. Failures are logged, never shown.
    QCoro::Task<> syncVisitors();
    // Asks for `pet` (a cloud id) to stay `hours` hours with the friend. False with `problem`.
    QCoro::Task<bool> sendVisit(QString pet, QString friendId, int hours);

    // ---- ledge status ----

    // While the account is active: the user's pets on the ledge and what they do, sent when the
    // list changed or the last accepted report is more than 900 s old.
    QCoro::Task<> reportStatus();
    // The report entry of one placed piece: none unless it is one of the user's pets (tagged "pet",
    // not "visitor") with a readable cloud record.
    std::optional<PetStatus> petStatuses(const TarvelKit::Instance& instance, const Shelf& shelf) const;

    // ---- street, gestures and keepsakes ----

    // While the account is active; a failure keeps the list.
    QCoro::Task<> loadStreet();
    // A gesture of `kind` to a friend, about one pet or none. True once the friends lists are
    // loaded again; false with `problem`, or without a sentence when it was already sent today.
    QCoro::Task<bool> interact(QString kind, CloudFriend friend_, std::optional<CloudPetCard> pet);
    // While the account is active: the postcards, then the guestbook, each on its own.
    QCoro::Task<> loadKeepsakes();
    // Keeps the picture of visit `visit` as a postcard. Failures are logged.
    QCoro::Task<> savePostcard(QImage picture, qint64 visit);

    // ---- for QML ----
    QVariantList friendsForQml() const;
    QVariantList incomingForQml() const;
    QVariantList outgoingForQml() const;
    QVariantList visitsForQml() const;
    QVariantList itemsForQml() const;
    QVariantList ownedForQml() const;
    QVariantList postcardsForQml() const;
    QVariantList streetForQml() const;
    QVariantList guestbookForQml() const;
    QString problemForQml() const { return m_problem.text(); }

signals:
    void friendsChanged();
    void incomingChanged();
    void outgoingChanged();
    void visitsChanged();
    void itemsChanged();
    void ownedChanged();
    void friendCodeChanged();
    void postcardsChanged();
    void streetChanged();
    void guestbookChanged();
    void problemChanged();

private:
    bool active() const;
    // The server's code when the failure is the backend refusing with exactly that code.
    static std::optional<QString> serverCode(std::exception_ptr failure);
    QString languageTag() const;
    Shelf& shelf() const;
    Settings& settings() const;
    const Clock& clock() const;
    QString workParent() const;
    // Visitors: one guest sent off (false when it must wait for the next sync), one let in.
    QCoro::Task<bool> sendOff(QString object, qint64 visit, QDateTime until);
    QCoro::Task<> letIn(CloudVisit visit);
    // `person` left: their guests (and those whose host is not known) leave the ledge at once,
    // without a postcard; another person's guests stay.
    void showGuestsOut(const QString& person);
    std::optional<TarvelKit::ObjectPackage> postcardHostPet() const;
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
    void setPostcards(std::vector<CloudPostcard> postcards);
    void setStreet(std::vector<CloudStreetHouse> street);
    void setGuestbook(std::vector<CloudGuest> guestbook);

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
    std::vector<CloudPostcard> m_postcards;
    std::vector<CloudStreetHouse> m_street;
    std::vector<CloudGuest> m_guestbook;
    StoreProblem m_problem{[this] { emit problemChanged(); }};
    std::vector<PetStatus> m_lastReport;
    QDateTime m_lastReportAt; // invalid: never (the distant past)

    // The newest load of each list; a user change passes them all.
    quint64 m_friendsTicket = 0;
    quint64 m_codeTicket = 0;
    quint64 m_visitsTicket = 0;
    quint64 m_itemsTicket = 0;
    quint64 m_ownedTicket = 0;
    quint64 m_streetTicket = 0;
    quint64 m_postcardsTicket = 0;
    quint64 m_guestbookTicket = 0;
    std::optional<QString> m_user;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
