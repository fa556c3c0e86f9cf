#include "FakeSocialBackend.h"

#include <algorithm>

using Request = FakeCloud::Request;
using Caller = FakeCloud::Caller;
using Reply = FakeCloud::Reply;

namespace {

QString text(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
    return value.toString();
}

const QString since = QStringLiteral("2025-03-01T12:00:00.123456+00:00");

} // namespace

FakeSocialBackend::FakeSocialBackend(FakeCloud& cloud, QObject* parent) : QObject(parent), m_cloud(cloud) {}

void FakeSocialBackend::addUser(const QString& userId, const QString& name)
{
    m_names[userId] = name;
}

QString FakeSocialBackend::codeOf(const QString& userId) const
{
    return QStringLiteral("TP-") + userId.toUpper();
}

void FakeSocialBackend::befriend(const QString& a, const QString& b)
{
    forget(a, b);
    m_friends.insert({a, b});
    m_friends.insert({b, a});
}

void FakeSocialBackend::addRequest(const QString& from, const QString& to)
{
    m_requests.emplace_back(from, to);
}

bool FakeSocialBackend::areFriends(const QString& a, const QString& b) const
{
    return m_friends.count({a, b}) != 0;
}

bool FakeSocialBackend::hasRequest(const QString& from, const QString& to) const
{
    return std::find(m_requests.begin(), m_requests.end(), std::make_pair(from, to)) != m_requests.end();
}

void FakeSocialBackend::forget(const QString& a, const QString& b)
{
    m_friends.erase({a, b});
    m_friends.erase({b, a});
    std::erase_if(m_requests, [&](const auto& r) {
        return (r.first == a && r.second == b) || (r.first == b && r.second == a);
    });
}

QJsonObject FakeSocialBackend::person(const QString& userId) const
{
    const auto it = m_names.find(userId);
    return QJsonObject{{"user_id", userId}, {"name", it == m_names.end() ? QString() : it->second}};
}

QJsonArray FakeSocialBackend::itemsFor(const QString& userId, bool ownedOnly) const
{
    const auto owned = m_owned.find(userId);
    QJsonArray out;
    for (const Item& item : m_items) {
        const bool has = owned != m_owned.end() && owned->second.count(item.sku);
        if (ownedOnly && !has)
            continue;
        out.append(QJsonObject{{"sku", item.sku},
                               {"title", item.title},
                               {"detail", ""},
                               {"sold", 0},
                               {"founders_only", item.foundersOnly},
                               {"owned", has}});
    }
    return out;
}

void FakeSocialBackend::install()
{
    // A caller becomes known (without a name) the first time they call.
    const auto me = [this](const Caller& c) {
        const QString id = c.userId.value_or(QString());
        m_names.try_emplace(id, QString());
        return id;
    };

    m_cloud.addRPC(QStringLiteral("my_friend_code"), [this, me](const Request&, const Caller& c) {
        return Reply::json(codeOf(me(c)));
    });
    m_cloud.addRPC(QStringLiteral("friends_list"), [this, me](const Request&, const Caller& c) {
        const QString user = me(c);
        QJsonArray friends, incoming, outgoing;
        for (const auto& [a, b] : m_friends) {
            if (a != user)
                continue;
            QJsonObject entry = person(b);
            entry.insert("since", since);
            entry.insert("pets", QJsonArray{});
            friends.append(entry);
        }
        for (const auto& [from, to] : m_requests) {
            if (to == user || from == user) {
                QJsonObject entry = person(to == user ? from : to);
                entry.insert("created_at", since);
                (to == user ? incoming : outgoing).append(entry);
            }
        }
        return Reply::json(QJsonObject{{"friends", friends}, {"incoming", incoming}, {"outgoing", outgoing}});
    });
    const auto ask = [this](const QString& from, const QString& to) {
        if (to.isEmpty() || to == from || !m_names.count(to) || blocked(to, from))
            throw FakeCloud::Failure{400, QStringLiteral("user_not_found")};
        if (areFriends(from, to))
            throw FakeCloud::Failure{400, QStringLiteral("already_friends")};
        if (hasRequest(to, from))
            befriend(from, to);
        else if (!hasRequest(from, to))
            addRequest(from, to);
        return Reply::json(QJsonValue(true));
    };
    m_cloud.addRPC(QStringLiteral("friend_request"), [this, me, ask](const Request& r, const Caller& c) {
        const QString code = text(r.json(), "p_code");
        QString to;
        for (const auto& [id, name] : m_names) {
            if (codeOf(id) == code)
                to = id;
        }
        return ask(me(c), to);
    });
    m_cloud.addRPC(QStringLiteral("friend_request_user"), [me, ask](const Request& r, const Caller& c) {
        return ask(me(c), text(r.json(), "p_user"));
    });
    m_cloud.addRPC(QStringLiteral("friend_respond"), [this, me](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString from = text(body, "p_user");
        if (!body.value("p_accept").isBool())
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        if (!hasRequest(from, me(c)))
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        if (body.value("p_accept").toBool())
            befriend(from, me(c));
        else
            forget(from, me(c));
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("friend_remove"), [this, me](const Request& r, const Caller& c) {
        forget(me(c), text(r.json(), "p_user"));
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("block_user"), [this, me](const Request& r, const Caller& c) {
        const QString whom = text(r.json(), "p_user");
        forget(me(c), whom);
        m_blocks.insert({me(c), whom});
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("visits_to_me"), [this, me](const Request&, const Caller& c) {
        const auto it = m_visits.find(me(c));
        return Reply::json(it == m_visits.end() ? QJsonArray{} : it->second);
    });
    m_cloud.addRPC(QStringLiteral("items_catalog"), [this, me](const Request& r, const Caller& c) {
        text(r.json(), "p_lang");
        return Reply::json(itemsFor(me(c), false));
    });
    m_cloud.addRPC(QStringLiteral("my_items"), [this, me](const Request& r, const Caller& c) {
        text(r.json(), "p_lang");
        return Reply::json(itemsFor(me(c), true));
    });
    m_cloud.addRPC(QStringLiteral("claim_founder_items"), [this, me](const Request&, const Caller& c) {
        for (const Item& item : m_items) {
            if (item.foundersOnly)
                m_owned[me(c)].insert(item.sku);
        }
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("my_year"), [this, me](const Request& r, const Caller& c) {
        if (!r.json().contains("p_since"))
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        const qint64 friends = std::count_if(m_friends.begin(), m_friends.end(),
                                             [&](const auto& f) { return f.first == me(c); });
        return Reply::json(QJsonObject{{"visits_made", 0}, {"visits_hosted", qint64(m_visits[me(c)].size())},
                                       {"friends_visited", 0}, {"pats", 0}, {"treats", 0}, {"pawprints", 0},
                                       {"friends", qint64(friends)}, {"kittens", 0}, {"postcards", 0}});
    });
}
