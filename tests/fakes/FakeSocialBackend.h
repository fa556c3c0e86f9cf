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
// "my_items" (both "p_lang"), "claim_founder_items" (grants the founder items) and "my_year".
// A request to a user who asked first makes the two friends. Users are known once they have a
// name (`addUser`) or have called. Main thread only.

#include "FakeCloud.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <set>
#include <vector>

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
    const std::set<QString>& ownedBy(const QString& userId) { return m_owned[userId]; }

private:
    QJsonObject person(const QString& userId) const;
    QJsonArray itemsFor(const QString& userId, bool ownedOnly) const;
    void forget(const QString& a, const QString& b);

    FakeCloud& m_cloud;
    std::map<QString, QString> m_names;
    std::set<std::pair<QString, QString>> m_friends; // both orders
    std::vector<std::pair<QString, QString>> m_requests; // (from, to), oldest first
    std::set<std::pair<QString, QString>> m_blocks;  // (by, whom)
    std::map<QString, QJsonArray> m_visits;
    std::vector<Item> m_items;
    std::map<QString, std::set<QString>> m_owned;
};
