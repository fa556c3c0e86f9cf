#pragma once

// Friends, requests, visits and the item shop on the fake backend, all in memory. Installed on a
// FakeCloud by the social store's tests and by tarvel-fake-cloud.
//
// Procedures, answered in the shapes of the canned replies (tests/TarvelPet/cloud/replies):
// "my_friend_code" (a bare JSON string), "friends_list" ({friends, incoming, outgoing}),
// "friend_request" ("p_code"; "user_not_found" for a code nobody has or the caller's own),
// "friend_request_user" ("p_user"; "user_not_found" for an unknown user), "friend_respond"
// ("p_user", "p_accept"; "not_found" without a pending request), "friend_remove", "block_user"
// (ends the friendship and every request between the two), "visits_to_me", "items_catalog",
// "my_items" (both "p_lang"), "claim_founder_items" (grants the founder items), "my_year",
// "visit_send" ("p_pet", "p_friend", "p_hours"; "not_friends", "not_found" for a pet that is not
// the caller's, "pet_not_ready" for a card without a visitor file; with saved copies known
// (`knowSavedPets`), a pet saved under the caller, one adopted from another user included, is the
// caller's, its saved "visitor" file its ticket), "street" (each friend's house
// with the pets of their last status report), "friend_interact" ("p_friend", "p_kind", optional
// "p_pet"; "not_friends", "already_today" for the same kind to the same friend again),
// "my_postcards" ("p_limit"), "my_guestbook" (the pets that visited, one line each),
// "postcard_save" ("p_visit" of a visit to the caller, "p_path" under "<caller>/postcards/") and
// "tarvel_status_set" ("p_pets", a list of {"pet", "doing"}). The public bucket "pet-media" holds
// the pets' files. A request to a user who asked first makes the two friends. Users are known once
// they have a name (`addUser`) or have called. Main thread only.

#include "FakeCloud.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

class FakeBackupBackend;

class FakeSocialBackend : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString sku;
        QString title;
        bool foundersOnly = false;
    };

    explicit FakeSocialBackend(FakeCloud& cloud, QObject* parent = nullptr);

    void install();

    // A user with a display name (may be empty); their code is "TP-" and the id in upper case.
    void addUser(const QString& userId, const QString& name);
    QString codeOf(const QString& userId) const;
    void befriend(const QString& a, const QString& b);
    // A pending request from `from` to `to`.
    void addRequest(const QString& from, const QString& to);
    bool areFriends(const QString& a, const QString& b) const;
    bool hasRequest(const QString& from, const QString& to) const;
    bool blocked(const QString& by, const QString& whom) const { return m_blocks.count({by, whom}) != 0; }

    // A visit to `host` as "visits_to_me" lists it.
    void addVisit(const QString& host, QJsonObject visit) { m_visits[host].append(visit); }
    void addItem(Item item) { m_items.push_back(std::move(item)); }
    // A pet of `owner` by its public card ("id", "code", "name", "visitor" once it can travel).
    void addPetCard(const QString& owner, const QJsonObject& card);
    // The saved copies (may be null): a pet saved under a user is that user's for visits.
    void knowSavedPets(FakeBackupBackend* saved) { m_saved = saved; }
    // A pet `owner` shares with friends: its card, also listed under "pets" of `owner`'s entry in
    // their friends' "friends_list" (other cards are not).
    void sharePet(const QString& owner, const QJsonObject& card);
    // `owner`'s pet packed from a package folder into "pet-media" as "<owner>/<pet>/visitor.zip",
    // its card (named `name`) and a visit of it to `host` that ends at `until`. Returns the visit.
    // Throws TarvelKit::FileError when the archive cannot be made in `temporary`.
    QJsonObject seedVisitor(const QString& owner, const QString& host, const QString& pet, const QString& name,
                            const QString& packageFolder, const QString& temporary, const QDateTime& until);
    // The last list "tarvel_status_set" stored for the user.
    QJsonArray statusOf(const QString& userId) const;
    const QJsonArray& postcardsOf(const QString& userId) { return m_postcards[userId]; }
    // Gestures sent, each {"from", "to", "kind", "pet"?}.
    const QJsonArray& interactions() const { return m_interactions; }
    const std::set<QString>& ownedBy(const QString& userId) { return m_owned[userId]; }

private:
    QJsonObject person(const QString& userId) const;
    QJsonArray itemsFor(const QString& userId, bool ownedOnly) const;
    // The card of the caller's pet for a visit: its saved copy first, else a card of the caller's.
    std::optional<QJsonObject> cardOfCallers(const QString& caller, const QString& pet) const;
    void forget(const QString& a, const QString& b);

    FakeCloud& m_cloud;
    FakeBackupBackend* m_saved = nullptr;
    std::map<QString, QString> m_names;
    std::set<std::pair<QString, QString>> m_friends; // both orders
    std::vector<std::pair<QString, QString>> m_requests; // (from, to), oldest first
    std::set<std::pair<QString, QString>> m_blocks;  // (by, whom)
    std::map<QString, QJsonArray> m_visits;
    std::vector<Item> m_items;
    std::map<QString, std::set<QString>> m_owned;
    std::map<QString, std::pair<QString, QJsonObject>> m_cards; // pet id -> (owner, card)
    std::map<QString, QJsonArray> m_shared;                     // owner -> cards shared with friends
    std::map<QString, QJsonArray> m_statuses;
    std::map<QString, QJsonArray> m_postcards;
    QJsonArray m_interactions;
    qint64 m_nextVisit = 100;
};
