/*
 * Plays the server side of a small social network from containers held in memory. install()
 * registers one handler per procedure on the FakeCloud; a handler reads the request, looks up or
 * changes the containers and answers with Reply::json, while a refusal is thrown as
 * FakeCloud::Failure with a status and a short code. Tests seed the same containers through the
 * public methods, so what they add shows in the next call, and what a call changes can be asserted
 * through the getters. Friendships gate visits and gestures, cards describe the pets that travel,
 * and visits feed the guestbook, the postcards and the yearly numbers. The handlers capture
 * `this`, so the object must live as long as the cloud may call them.
 */
#include "FakeSocialBackend.h"

#include "FakeBackupBackend.h"

#include "Files.h"
#include "ZipWriter.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

using Request = FakeCloud::Request;
using Caller = FakeCloud::Caller;
using Reply = FakeCloud::Reply;

namespace {

// Reads a required string field. A missing key gives an undefined value, so missing, null and
// wrongly typed fields all end in the same 400. An empty string passes; where that matters the
// caller tests for it, as `ask` does.
QString text(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
    return value.toString();
}

// One fixed moment for the dates the fake does not track, which keeps those replies equal from run
// to run. It has six fractional digits and a numeric offset, unlike the millisecond form ending in
// Z used for "until", so a client has to parse both.
const QString since = QStringLiteral("2025-03-01T12:00:00.123456+00:00");

qint64 whole(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    // toInteger() falls back to 0 for a number with a fraction, so 2.5 is compared with 0 and
    // refused, while 24.0 passes as 24. The type test is needed as well: a string gives 0 on both
    // sides and would pass as equal.
    if (!value.isDouble() || value.toDouble() != double(value.toInteger()))
        throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
    return value.toInteger();
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// Only keeps the reference; the procedures are unknown to the cloud until install() runs.
FakeSocialBackend::FakeSocialBackend(FakeCloud& cloud, QObject* parent) : QObject(parent), m_cloud(cloud) {}

// Replaces the name of a user already known, including the empty one left by a first call.
void FakeSocialBackend::addUser(const QString& userId, const QString& name)
{
    m_names[userId] = name;
}

// The code is computed, not stored, so it also answers for ids nobody registered: "ada" gives
// "TP-ADA". Ids that differ only in case get the same code.
QString FakeSocialBackend::codeOf(const QString& userId) const
{
    return QStringLiteral("TP-") + userId.toUpper();
}

void FakeSocialBackend::befriend(const QString& a, const QString& b)
{
    // Drops requests pending in either direction, which would otherwise still be listed beside the
    // new friendship. Both orders are then stored, so areFriends() needs one lookup and a user's
    // friends are the pairs that start with their id. A block between the two stays as it is.
    forget(a, b);
    m_friends.insert({a, b});
    m_friends.insert({b, a});
}

// Appends without looking for a duplicate; `ask` in install() tests hasRequest() first, and
// forget() removes every copy.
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

// Ends whatever links two users, whichever of them asked first. Declining, removing, blocking and
// befriending all go through here; blocks are left alone, and a pair without any link is no error.
void FakeSocialBackend::forget(const QString& a, const QString& b)
{
    m_friends.erase({a, b});
    m_friends.erase({b, a});
    std::erase_if(m_requests, [&](const auto& r) {
        return (r.first == a && r.second == b) || (r.first == b && r.second == a);
    });
}

// An id without a name entry gets an empty name instead of an error, so entries can be built for
// users known only through befriend() or a card.
QJsonObject FakeSocialBackend::person(const QString& userId) const
{
    const auto it = m_names.find(userId);
    return QJsonObject{{"user_id", userId}, {"name", it == m_names.end() ? QString() : it->second}};
}

// Walks the items in the order they were added and marks each for this user, so the catalog and
// the user's own list share one shape. A user without an entry in m_owned owns nothing.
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

// Decides whether a pet is the caller's and which card it travels with. A saved copy wins unless
// its status is "deleted"; otherwise the card in m_cards counts, but only if it was registered for
// this caller. No value means the pet is not theirs.
std::optional<QJsonObject> FakeSocialBackend::cardOfCallers(const QString& caller, const QString& pet) const
{
    if (m_saved) {
        const std::map<QString, FakeBackupBackend::Pet>& saved = m_saved->pets(caller);
        if (const auto found = saved.find(pet); found != saved.end() && found->second.status != u"deleted") {
            QJsonObject card{{"id", pet}, {"code", found->second.code}, {"name", found->second.name}};
            if (found->second.species)
                card.insert("species", *found->second.species);
            // insert() replaces an existing key, so if several files have the kind "visitor" the
            // last one listed ends up on the card.
            for (const FakeBackupBackend::File& file : found->second.files)
                if (file.kind == u"visitor")
                    card.insert("visitor", QJsonObject{{"store", file.store}, {"path", file.path}, {"bytes", file.bytes}});
            // A saved copy without a visitor file falls back to the registered card, so a pet set
            // up with addPetCard() can still travel once it has been saved. The owner test keeps a
            // pet saved by one user from travelling on a card registered for another.
            const auto known = m_cards.find(pet);
            if (!card.contains("visitor") && known != m_cards.end() && known->second.first == caller)
                return known->second.second;
            return card;
        }
    }
    const auto card = m_cards.find(pet);
    if (card == m_cards.end() || card->second.first != caller)
        return std::nullopt;
    return card->second.second;
}

void FakeSocialBackend::addPetCard(const QString& owner, const QJsonObject& card)
{
    // The card's own "id" is the key, so a second card with that id replaces both the card and its
    // owner.
    m_cards[card.value("id").toString()] = {owner, card};
}

void FakeSocialBackend::sharePet(const QString& owner, const QJsonObject& card)
{
    addPetCard(owner, card);
    // The list keeps its own copy: a later addPetCard() does not change what friends see, and
    // sharing the same pet twice lists it twice.
    m_shared[owner].append(card);
}

// Goes through a zip file on disk because ZipWriter writes to a path; the bytes are read back and
// the work folder removed before anything is stored. It does not check that owner and host are
// friends, so a test can seed a visit alone.
QJsonObject FakeSocialBackend::seedVisitor(const QString& owner, const QString& host, const QString& pet,
                                            const QString& name, const QString& packageFolder,
                                            const QString& temporary, const QDateTime& until)
{
    const QString archive = TarvelKit::makeWorkFolder(temporary, QStringLiteral("tarvel-fake-visitor-"));
    const QString file = archive + QStringLiteral("/visitor.zip");
    const TarvelKit::ZipWriter::Written written = TarvelKit::ZipWriter::writeFolder(packageFolder, file);
    const QByteArray bytes = TarvelKit::readFile(file);
    TarvelKit::removeQuietly(archive);
    // Owner "u1" and pet "p1" give "u1/p1/visitor.zip". The card below repeats this path and names
    // the same bucket, so the two must change together or the card points at nothing.
    const QString path = owner + QLatin1Char('/') + pet + QStringLiteral("/visitor.zip");
    m_cloud.putObject(QStringLiteral("pet-media"), path, bytes);
    const QJsonObject card{{"id", pet},
                           {"code", QStringLiteral("TP-") + pet.toUpper()},
                           {"name", name},
                           {"visitor", QJsonObject{{"store", "supabase:pet-media"}, {"path", path}, {"bytes", written.bytes}}}};
    addPetCard(owner, card);
    // Raised before use, so the first visit made here or by "visit_send" gets id 101. Visits
    // passed straight to addVisit() bring their own id.
    const QJsonObject visit{{"id", ++m_nextVisit},
                            {"from", person(owner)},
                            {"until", until.toUTC().toString(Qt::ISODateWithMs)},
                            {"pet", card}};
    addVisit(host, visit);
    return visit;
}

// A user who never reported gets an empty list, which "street" shows as a house without pets.
QJsonArray FakeSocialBackend::statusOf(const QString& userId) const
{
    const auto it = m_statuses.find(userId);
    return it == m_statuses.end() ? QJsonArray{} : it->second;
}

// The local lambdas `me` and `ask` are captured by value because the handlers are called after
// this method has returned; a reference to them would dangle.
void FakeSocialBackend::install()
{
    m_cloud.addBucket(QStringLiteral("pet-media"), true);

    // A caller becomes known (without a name) the first time they call.
    const auto me = [this](const Caller& c) {
        const QString id = c.userId.value_or(QString());
        // try_emplace() leaves a name set by addUser() alone, where an assignment would wipe it on
        // every call. Callers without a user id all share the empty id.
        m_names.try_emplace(id, QString());
        return id;
    };

    m_cloud.addRPC(QStringLiteral("my_friend_code"), [this, me](const Request&, const Caller& c) {
        return Reply::json(codeOf(me(c)));
    });
    m_cloud.addRPC(QStringLiteral("friends_list"), [this, me](const Request&, const Caller& c) {
        const QString user = me(c);
        QJsonArray friends, incoming, outgoing;
        // Each friendship is stored in both orders, so taking only the pairs that start with the
        // caller lists each friend once, sorted by id as the set keeps them.
        for (const auto& [a, b] : m_friends) {
            if (a != user)
                continue;
            QJsonObject entry = person(b);
            entry.insert("since", since);
            const auto shared = m_shared.find(b);
            entry.insert("pets", shared == m_shared.end() ? QJsonArray{} : shared->second);
            // The gestures the user made for this friend (the fake's day never ends).
            QJsonArray doneToday;
            for (const QJsonValue done : m_interactions) {
                if (done["from"] == user && done["to"] == b)
                    doneToday.append(done["kind"]);
            }
            entry.insert("done_today", doneToday);
            friends.append(entry);
        }
        for (const auto& [from, to] : m_requests) {
            if (to == user || from == user) {
                // The entry shows the other side: a request from ada to ben puts ada in ben's
                // "incoming" and ben in ada's "outgoing".
                QJsonObject entry = person(to == user ? from : to);
                entry.insert("created_at", since);
                (to == user ? incoming : outgoing).append(entry);
            }
        }
        return Reply::json(QJsonObject{{"friends", friends}, {"incoming", incoming}, {"outgoing", outgoing}});
    });
    // The common part of both request procedures. An empty `to` means that no code matched. A
    // sender whom the receiver has blocked gets the same answer as for an unknown user, so the
    // reply does not give the block away.
    const auto ask = [this](const QString& from, const QString& to) {
        if (to.isEmpty() || to == from || !m_names.count(to) || blocked(to, from))
            throw FakeCloud::Failure{400, QStringLiteral("user_not_found")};
        if (areFriends(from, to))
            throw FakeCloud::Failure{400, QStringLiteral("already_friends")};
        // Asking again in the same direction stores no second request but still answers true, so a
        // client may repeat the call.
        if (hasRequest(to, from))
            befriend(from, to);
        else if (!hasRequest(from, to))
            addRequest(from, to);
        return Reply::json(QJsonValue(true));
    };
    m_cloud.addRPC(QStringLiteral("friend_request"), [this, me, ask](const Request& r, const Caller& c) {
        const QString code = text(r.json(), "p_code");
        QString to;
        // Rebuilds the code of every known user and compares it exactly, so "tp-ada" does not find
        // "TP-ADA". Without a match `to` stays empty, which `ask` refuses.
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
        // toBool() gives false for anything that is not a boolean, so without this test a wrongly
        // typed "p_accept" would decline the request.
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
        // Also clears pending requests, and answers true even when the two were not friends.
        forget(me(c), text(r.json(), "p_user"));
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("block_user"), [this, me](const Request& r, const Caller& c) {
        const QString whom = text(r.json(), "p_user");
        forget(me(c), whom);
        // Stored in one direction only, caller first; `ask` looks it up as (receiver, sender).
        // Visits already listed stay.
        m_blocks.insert({me(c), whom});
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("visits_to_me"), [this, me](const Request&, const Caller& c) {
        // The list is not filtered by "until", so visits whose time has passed are still returned.
        const auto it = m_visits.find(me(c));
        return Reply::json(it == m_visits.end() ? QJsonArray{} : it->second);
    });
    m_cloud.addRPC(QStringLiteral("items_catalog"), [this, me](const Request& r, const Caller& c) {
        // Called for its check alone: a missing or non-string "p_lang" fails with 400, but the
        // titles come back as they were added.
        text(r.json(), "p_lang");
        return Reply::json(itemsFor(me(c), false));
    });
    m_cloud.addRPC(QStringLiteral("my_items"), [this, me](const Request& r, const Caller& c) {
        text(r.json(), "p_lang");
        return Reply::json(itemsFor(me(c), true));
    });
    m_cloud.addRPC(QStringLiteral("claim_founder_items"), [this, me](const Request&, const Caller& c) {
        // Every caller is granted these items, and since the SKUs go into a set, claiming twice
        // changes nothing.
        for (const Item& item : m_items) {
            if (item.foundersOnly)
                m_owned[me(c)].insert(item.sku);
        }
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("my_year"), [this, me](const Request& r, const Caller& c) {
        // Only the presence of the key is tested; the date does not narrow the counts. Apart from
        // hosted visits and friends the numbers are fixed at 0.
        if (!r.json().contains("p_since"))
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        const qint64 friends = std::count_if(m_friends.begin(), m_friends.end(),
                                             [&](const auto& f) { return f.first == me(c); });
        return Reply::json(QJsonObject{{"visits_made", 0}, {"visits_hosted", qint64(m_visits[me(c)].size())},
                                       {"friends_visited", 0}, {"pats", 0}, {"treats", 0}, {"pawprints", 0},
                                       {"friends", qint64(friends)}, {"kittens", 0}, {"postcards", 0}});
    });

    // The checks run in a fixed order: body, friendship, ownership, visitor file. A test that
    // expects "pet_not_ready" therefore needs a friend and a pet of the caller's first.
    m_cloud.addRPC(QStringLiteral("visit_send"), [this, me](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString pet = text(body, "p_pet");
        const QString to = text(body, "p_friend");
        const qint64 hours = whole(body, "p_hours");
        if (!areFriends(me(c), to))
            throw FakeCloud::Failure{400, QStringLiteral("not_friends")};
        const std::optional<QJsonObject> card = cardOfCallers(me(c), pet);
        if (!card)
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        if (!card->contains("visitor"))
            throw FakeCloud::Failure{400, QStringLiteral("pet_not_ready")};
        // 24 hours become 86400 seconds from now. The hours have no range check, so 0 or less
        // gives a visit that is already over.
        const QString until = QDateTime::currentDateTimeUtc().addSecs(hours * 3600).toString(Qt::ISODateWithMs);
        // The visit holds a copy of the card, so later changes to the pet do not reach visits
        // already sent.
        addVisit(to, QJsonObject{{"id", ++m_nextVisit}, {"from", person(me(c))}, {"until", until}, {"pet", *card}});
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("street"), [this, me](const Request&, const Caller& c) {
        QJsonArray houses;
        for (const auto& [a, b] : m_friends) {
            if (a != me(c))
                continue;
            QJsonArray pets;
            for (const QJsonValue entry : statusOf(b)) {
                // The status report decides which pets appear; the card only adds code and name. A
                // pet without a card in m_cards is still listed, with both left empty.
                const auto card = m_cards.find(entry["pet"].toString());
                QJsonObject pet{{"id", entry["pet"]}, {"code", ""}, {"name", ""}, {"doing", entry["doing"]}};
                if (card != m_cards.end()) {
                    pet["code"] = card->second.second.value("code");
                    pet["name"] = card->second.second.value("name");
                }
                pets.append(pet);
            }
            QJsonObject house = person(b);
            house.insert("updated_at", since);
            house.insert("open", true);
            house.insert("pets", pets);
            houses.append(house);
        }
        return Reply::json(houses);
    });
    m_cloud.addRPC(QStringLiteral("friend_interact"), [this, me](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString to = text(body, "p_friend");
        const QString kind = text(body, "p_kind");
        if (!QStringList{"pat", "treat", "pawprint", "cake"}.contains(kind))
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        if (!areFriends(me(c), to))
            throw FakeCloud::Failure{400, QStringLiteral("not_friends")};
        // Sender, receiver and kind are compared, but not the pet: a second "pat" to the same
        // friend is refused even for another pet, while a "treat" still goes through.
        for (const QJsonValue done : m_interactions) {
            if (done["from"] == me(c) && done["to"] == to && done["kind"] == kind)
                throw FakeCloud::Failure{400, QStringLiteral("already_today")};
        }
        QJsonObject gesture{{"from", me(c)}, {"to", to}, {"kind", kind}};
        // Optional, but if present it must be a string. The check throws before the append below,
        // so a refused gesture is not recorded.
        if (body.contains("p_pet"))
            gesture.insert("pet", text(body, "p_pet"));
        m_interactions.append(gesture);
        return Reply::json(QJsonValue(true));
    });
    m_cloud.addRPC(QStringLiteral("my_postcards"), [this, me](const Request& r, const Caller& c) {
        const qint64 limit = whole(r.json(), "p_limit");
        const QJsonArray& all = m_postcards[me(c)];
        QJsonArray out;
        // Returns the newest `limit` postcards, oldest of them first. With 5 stored and a limit of
        // 2 it starts at index 3; with 2 stored and a limit of 5 the start would be -3 and is
        // raised to 0.
        for (qsizetype i = std::max<qsizetype>(0, all.size() - limit); i < all.size(); ++i)
            out.append(all[i]);
        return Reply::json(out);
    });
    m_cloud.addRPC(QStringLiteral("my_guestbook"), [this, me](const Request&, const Caller& c) {
        std::map<QString, QJsonObject> lines;
        for (const QJsonValue visit : m_visits[me(c)]) {
            const QJsonObject pet = visit["pet"].toObject();
            // operator[] creates an empty object for a pet not met before, and that emptiness is
            // the sign to fill the line. Later visits only raise the count, so three visits of one
            // pet give one line with 3, holding the card from the first. The map sorts the lines
            // by pet id, not by arrival.
            QJsonObject& line = lines[pet.value("id").toString()];
            if (line.isEmpty())
                line = QJsonObject{{"pet", pet}, {"owner", visit["from"]["name"]}, {"visits", 0}, {"first", since}, {"last", since}};
            line["visits"] = line["visits"].toInteger() + 1;
        }
        QJsonArray out;
        for (const auto& [id, line] : lines)
            out.append(line);
        return Reply::json(out);
    });
    m_cloud.addRPC(QStringLiteral("postcard_save"), [this, me](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const qint64 visitId = whole(body, "p_visit");
        const QString path = text(body, "p_path");
        // Caller "u1" may save "u1/postcards/a.png" but not a path under "u2/". Only the text is
        // checked, not whether such an object was uploaded.
        if (!path.startsWith(me(c) + QStringLiteral("/postcards/")))
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        // Searches the caller's visits only, so the id of a visit to somebody else ends in
        // "not_found". The postcard takes the visit's id, which means two postcards of one visit
        // share it.
        for (const QJsonValue visit : m_visits[me(c)]) {
            if (visit["id"].toInteger() != visitId)
                continue;
            QJsonArray& postcards = m_postcards[me(c)];
            postcards.append(QJsonObject{{"id", visitId},
                                         {"path", path},
                                         {"at", nowText()},
                                         {"hosted", true},
                                         {"host", person(me(c)).value("name")},
                                         {"guest", visit["from"]["name"]},
                                         {"pet_name", visit["pet"]["name"]}});
            return Reply::json(QJsonValue(true));
        }
        throw FakeCloud::Failure{404, QStringLiteral("not_found")};
    });
    m_cloud.addRPC(QStringLiteral("tarvel_status_set"), [this, me](const Request& r, const Caller& c) {
        const QJsonValue pets = r.json().value("p_pets");
        if (!pets.isArray())
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        // Every entry is checked before the list is stored, so one bad entry leaves the previous
        // report untouched. A valid list replaces the old one whole, and an empty list clears it.
        for (const QJsonValue entry : pets.toArray()) {
            if (!entry["pet"].isString() || !entry["doing"].isString())
                throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        }
        m_statuses[me(c)] = pets.toArray();
        return Reply::json(QJsonValue(true));
    });
}
