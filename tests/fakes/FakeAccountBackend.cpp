/*
 * Answers account requests in tests from records held in memory, one per user, through handlers
 * that it registers on a FakeCloud. A record comes into being the first time its user is looked
 * up, and handlers read and change it in place. Purchases take two steps: checkout only puts them
 * on a held list, and settling them later changes the buyer's record and emits a signal. Checkout,
 * vouchers and settling all read the same fixed catalogue, so a plan or price offered there is
 * also what gets applied. Install must run before the cloud can answer, and since most handlers
 * keep a pointer to this object, it has to live as long as they may be called.
 */
#include "FakeAccountBackend.h"

#include <algorithm>
#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

namespace {

// A missing text becomes an explicit JSON null, so the key stays in the reply.
QJsonValue optionalText(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

FakeAccountBackend::FakeAccountBackend(FakeCloud& cloud, QObject* parent) : QObject(parent), m_cloud(cloud) {}

// Finds a user's record or makes it, so an unknown id is never an error and callers need no
// separate sign-up step.
FakeAccountBackend::User& FakeAccountBackend::user(const QString& userId)
{
    auto it = m_users.find(userId);
    if (it == m_users.end()) {
        // The record starts as a copy of newUser, so a later change to newUser reaches only users
        // not yet looked up.
        it = m_users.emplace(userId, newUser).first;
        // The size is read after the insertion, so the first user gets FRIEND1.
        it->second.inviteCode = QStringLiteral("FRIEND%1").arg(m_users.size());
        it->second.joined = QDateTime::currentDateTimeUtc();
    }
    return it->second;
}

// Changes the balance and records the movement together. The wallet_history handler depends on
// this: whatever part of the balance the recorded amounts do not add up to is shown there as the
// opening row.
void FakeAccountBackend::moveCoins(const QString& userId, qint64 amount, const QString& reason, const QDateTime& at)
{
    User& u = user(userId);
    u.coins += amount;
    // Rows stay in the order of the calls, whatever time is passed in; wallet_history walks them
    // from the back to show the newest first.
    u.wallet.push_back(QJsonObject{{"amount", amount},
                                   {"bucket", amount >= 0 ? "earned" : "paid"},
                                   {"reason", reason},
                                   {"created_at", at.toUTC().toString(Qt::ISODateWithMs)}});
}

QJsonObject FakeAccountBackend::catalog()
{
    const auto offer = [](const char* sku, const char* kind, std::optional<QString> tier, qint64 cents,
                          std::optional<qint64> pence) {
        // A missing tier or pence price leaves its key out of the offer altogether, rather than
        // sending null.
        QJsonObject o{{"sku", sku}, {"kind", kind}, {"price_usd_cents", cents}};
        if (tier)
            o.insert(QStringLiteral("tier"), *tier);
        if (pence)
            o.insert(QStringLiteral("price_gbp_pence"), *pence);
        return o;
    };
    // Built apart from the helper because an upgrade carries "from" and "to" in place of "tier";
    // voucherPlan and apply read those two keys.
    QJsonObject upgrade{{"sku", "up_lite_max"}, {"kind", "tier_upgrade"}, {"from", "lite"},
                        {"to", "max"},          {"price_usd_cents", 250}, {"price_gbp_pence", 199}};
    // The sku coins_500 has to stand in both lists: checkout and apply find it among the offers,
    // while the number of coins comes only from coin_packs.
    return QJsonObject{
        {"coin_packs", QJsonArray{QJsonObject{{"sku", "coins_500"}, {"coins", 500}, {"price_usd_cents", 499}}}},
        {"features", QJsonObject{{"tools", true}}},
        {"free_looks_per_account", 1},
        {"offers", QJsonArray{offer("tier_lite", "tier", QStringLiteral("lite"), 299, 249),
                              offer("tier_max", "tier", QStringLiteral("max"), 499, 399), upgrade,
                              offer("gift_max", "gift", QStringLiteral("max"), 499, 399),
                              offer("coins_500", "coin_pack", std::nullopt, 499, 399)}},
        {"tiers", QJsonObject{{"lite", QJsonObject{{"packs", QJsonArray{"basics"}}}},
                              {"max", QJsonObject{{"packs", QJsonArray{"basics", "play", "tricks"}}}}}},
        {"consent_countries", QJsonArray{"GB"}},
        {"looks_per_day", 3},
    };
}

// Gives the plan a voucher would bring to a pet that now has this one. Without a plan the first
// offer of kind "tier" wins, so the order in the catalogue matters: none gives lite, lite gives
// max through the upgrade, and max gives nothing because no upgrade starts from it.
std::optional<QString> FakeAccountBackend::voucherPlan(const std::optional<QString>& plan)
{
    for (const QJsonValue value : catalog().value(QStringLiteral("offers")).toArray()) {
        const QJsonObject offer = value.toObject();
        const QString kind = offer.value(QStringLiteral("kind")).toString();
        if (!plan && kind == QLatin1String("tier"))
            return offer.value(QStringLiteral("tier")).toString();
        if (plan && kind == QLatin1String("tier_upgrade") && offer.value(QStringLiteral("from")).toString() == *plan)
            return offer.value(QStringLiteral("to")).toString();
    }
    return std::nullopt;
}

// A tier the catalogue lacks gives an empty array, as each failed JSON lookup falls through to an
// empty value.
QJsonArray FakeAccountBackend::tierPacks(const QString& tier)
{
    return catalog().value(QStringLiteral("tiers")).toObject().value(tier).toObject().value(QStringLiteral("packs")).toArray();
}

// The adopted map goes from offer id to pet id, so finding a pet means searching the values, not
// the keys.
bool FakeAccountBackend::fromAdoptionCentre(const User& user, const QString& petId)
{
    return std::any_of(user.adopted.begin(), user.adopted.end(),
                       [&](const auto& adoption) { return adoption.second == petId; });
}

// The ids are the keys under which adoptions are recorded. Luna has no sex and no card, so readers
// of the list meet both a full and a sparse offer.
QJsonArray FakeAccountBackend::adoptables()
{
    return QJsonArray{
        QJsonObject{{"id", "offer-milo"},
                    {"code", "TP-MILO"},
                    {"name", QJsonObject{{"en", "Milo"}}},
                    {"species", "cat"},
                    {"sex", "male"},
                    {"card", QJsonObject{{"breed", QJsonObject{{"en", "Tabby"}}},
                                         {"looks", QJsonObject{{"en", "orange, stripes"}}},
                                         {"birthday", "2024-02-02"},
                                         {"temperament", 0.7}}},
                    {"price_usd_cents", 0},
                    {"adopters", 12},
                    {"left", 3}},
        QJsonObject{{"id", "offer-luna"},
                    {"code", "TP-LUNA"},
                    {"name", QJsonObject{{"en", "Luna"}}},
                    {"species", "cat"},
                    {"price_usd_cents", 499},
                    {"adopters", 3},
                    {"left", 1}},
    };
}

// Nothing is ever held or used here, so the available amounts equal the balance and the voucher
// total.
QJsonObject FakeAccountBackend::me(const QString& userId)
{
    const User& u = user(userId);
    QJsonObject record{{"user_id", userId},
                       {"status", u.status},
                       {"display_name", optionalText(u.displayName)},
                       {"avatar", optionalText(u.avatar)},
                       {"coins", QJsonObject{{"balance", u.coins}, {"held", 0}, {"available", u.coins}}},
                       {"vouchers", QJsonObject{{"total", u.vouchers}, {"used", 0}, {"available", u.vouchers}}},
                       {"entitlements", QJsonArray{}}};
    // This asks whether a value was set, not whether it is true: a set false is still sent, and an
    // unset one drops the key.
    if (u.admin)
        record.insert(QStringLiteral("admin"), *u.admin);
    return record;
}

// Registers every handler. Only the two given "anyone" can expect a caller without a user id; the
// others dereference c.userId unchecked, so opening one of them to anyone needs a test first, as
// adoption_center has. A refusal is thrown as a Failure with a status and an error code.
void FakeAccountBackend::install()
{
    using Request = FakeCloud::Request;
    using Caller = FakeCloud::Caller;
    using Reply = FakeCloud::Reply;
    const auto anyone = FakeCloud::Access::anyone;

    m_cloud.addRPC(QStringLiteral("catalog"), [](const Request&, const Caller&) { return Reply::json(catalog()); }, anyone);
    m_cloud.addRPC(
        QStringLiteral("adoption_center"),
        [this](const Request&, const Caller& c) {
            QJsonArray offered = adoptables();
            if (!c.userId)
                return Reply::json(offered);
            const User& u = user(*c.userId);
            for (qsizetype i = 0; i < offered.size(); ++i) {
                // toObject gives a copy, so the changed pet has to be stored back into the array
                // below.
                QJsonObject pet = offered[i].toObject();
                const auto adopted = u.adopted.find(pet.value(QStringLiteral("id")).toString());
                if (adopted == u.adopted.end())
                    continue;
                pet.insert(QStringLiteral("mine"), adopted->second);
                // For the caller who adopted it none are left, whatever the fixed count says;
                // other callers still see that count.
                pet.insert(QStringLiteral("left"), 0);
                offered[i] = pet;
            }
            return Reply::json(offered);
        },
        anyone);
    m_cloud.addRPC(QStringLiteral("adopt"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString offer = body.value(QStringLiteral("p_template")).toString();
        // The local object id only has to be present; it is not stored.
        if (body.value(QStringLiteral("p_local_object_id")).toString().isEmpty())
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        QJsonObject found;
        for (const QJsonValue pet : adoptables())
            if (pet.toObject().value(QStringLiteral("id")).toString() == offer)
                found = pet.toObject();
        if (found.isEmpty())
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        User& u = user(*c.userId);
        if (u.adopted.count(offer))
            throw FakeCloud::Failure{400, QStringLiteral("already_adopted")};
        // The counter is shared by all users, so pet ids stay distinct across accounts: the first
        // is adopted-1, with the code TP-ADOPTED-1.
        const QString id = QStringLiteral("adopted-%1").arg(++m_adoptions);
        u.adopted[offer] = id;
        // Both maps need the new pet: "pets" makes it show up in my_pets, without a plan, and
        // "adopted" marks where it came from and blocks a second adoption of the same offer.
        u.pets[id] = std::nullopt;
        return Reply::json(QJsonObject{{"id", id},
                                       {"code", "TP-" + id.toUpper()},
                                       {"adopted_from_code", found.value(QStringLiteral("code"))}});
    });
    m_cloud.addRPC(QStringLiteral("me"), [this](const Request&, const Caller& c) { return Reply::json(me(*c.userId)); });
    m_cloud.addRPC(QStringLiteral("register_device"), [this](const Request& r, const Caller& c) {
        if (r.json().value(QStringLiteral("p_device")).toString().isEmpty())
            throw FakeCloud::Failure{400, QStringLiteral("bad_device")};
        // Counts calls, not devices: the same device registered twice adds two.
        ++user(*c.userId).devicesRegistered;
        return Reply{204, {}};
    });
    // Only the code and the two redeem flags follow the user's record; the rungs, counts and
    // friends are fixed.
    m_cloud.addRPC(QStringLiteral("my_invites"), [this](const Request&, const Caller& c) {
        const User& u = user(*c.userId);
        return Reply::json(QJsonObject{{"code", u.inviteCode},
                                       {"drew", 0},
                                       {"paid", 0},
                                       {"rungs", QJsonArray{QJsonObject{
                                                     {"need", 3}, {"count", "drew"}, {"tier", "lite"}, {"reached", false}}}},
                                       {"friends", QJsonArray{}},
                                       {"max_rungs_per_month", 3},
                                       {"rewarded_this_month", 0},
                                       {"redeemed", u.redeemed},
                                       {"can_redeem", u.canRedeem}});
    });
    m_cloud.addRPC(QStringLiteral("redeem_invite"), [this](const Request& r, const Caller& c) {
        User& u = user(*c.userId);
        const QString code = r.json().value(QStringLiteral("p_code")).toString();
        // Tested before the window, because a successful redeem also clears canRedeem: a second
        // try must answer invite_already_redeemed, not invite_window_closed.
        if (u.redeemed)
            throw FakeCloud::Failure{400, QStringLiteral("invite_already_redeemed")};
        if (!u.canRedeem)
            throw FakeCloud::Failure{400, QStringLiteral("invite_window_closed")};
        // Codes are accepted from this list alone. A user's own inviteCode works only if it has
        // been put there too.
        if (std::find(m_inviteCodes.begin(), m_inviteCodes.end(), code) == m_inviteCodes.end())
            throw FakeCloud::Failure{400, QStringLiteral("invalid_invite")};
        u.redeemed = true;
        u.canRedeem = false;
        return Reply::json(QJsonObject{{"ok", true}});
    });
    m_cloud.addRPC(QStringLiteral("my_pets"), [this](const Request&, const Caller& c) {
        QJsonArray pets;
        const User& u = user(*c.userId);
        for (const auto& [id, tier] : u.pets) {
            // A pet without a plan has no rights object, unless it came from the adoption centre:
            // its rights say so ("adopted"), with or without a plan.
            QJsonObject pet{{"id", id}, {"code", "TP-" + id.toUpper()}, {"name", id}, {"status", "kept"},
                            {"files", QJsonArray{}}};
            const bool adopted = fromAdoptionCentre(u, id);
            if (tier || adopted) {
                // A lite pet gets the pack "basics" and the tier key; an adopted pet without a
                // plan gets an empty pack list and no tier.
                QJsonObject rights{{"packs", tier ? tierPacks(*tier) : QJsonArray{}},
                                   {"made", QJsonObject{}},
                                   {"redo_left", 0},
                                   {"relearns_left", 0}};
                if (tier)
                    rights.insert(QStringLiteral("tier"), *tier);
                if (adopted)
                    rights.insert(QStringLiteral("adopted"), true);
                pet.insert(QStringLiteral("rights"), rights);
            }
            pets.append(pet);
        }
        return Reply::json(pets);
    });
    m_cloud.addRPC(QStringLiteral("my_gifts"), [this](const Request&, const Caller& c) {
        QJsonArray gifts;
        // Redeemed gifts stay in the list with their changed status, in the order they were
        // bought.
        for (const QJsonObject& gift : user(*c.userId).gifts)
            gifts.append(gift);
        return Reply::json(gifts);
    });
    m_cloud.addRPC(QStringLiteral("update_profile"), [this](const Request& r, const Caller& c) {
        // A missing name is stored as an empty text, so the reply then holds "" and not null.
        user(*c.userId).displayName = r.json().value(QStringLiteral("p_display_name")).toString();
        return Reply::json(me(*c.userId));
    });
    m_cloud.addRPC(QStringLiteral("update_avatar"), [this](const Request& r, const Caller& c) {
        const QJsonValue path = r.json().value(QStringLiteral("p_path"));
        // Any string is kept, even an empty one; null, a missing key or another type clears the
        // avatar.
        user(*c.userId).avatar = path.isString() ? std::optional<QString>(path.toString()) : std::nullopt;
        return Reply::json(me(*c.userId));
    });
    // Newest first, at most "p_limit" rows. Coins that no recorded movement explains (set straight
    // into the balance) are one opening row, id 1, dated when the user joined: the coins a new
    // account starts with, as the service's "welcome_gift" (the app's history calls it "Welcome
    // gift"); the movements are ids 2 and up.
    m_cloud.addRPC(QStringLiteral("wallet_history"), [this](const Request& r, const Caller& c) {
        const User& u = user(*c.userId);
        // Without a usable limit in the request, 100 rows are allowed.
        const qint64 limit = r.json().value(QStringLiteral("p_limit")).toInteger(100);
        // Sums every movement, not just the rows that fit the limit, so the opening amount is the
        // same for any limit. With 50 coins set directly and a purchase of 500, the balance is
        // 550, 500 is explained and the opening row shows 50.
        qint64 explained = 0;
        for (const QJsonObject& row : u.wallet)
            explained += row.value(QStringLiteral("amount")).toInteger();
        QJsonArray rows;
        // The index is signed so that it can reach -1 and end the loop, also when the wallet is
        // empty.
        for (qsizetype i = qsizetype(u.wallet.size()) - 1; i >= 0 && rows.size() < limit; --i) {
            QJsonObject row = u.wallet[size_t(i)];
            row.insert(QStringLiteral("id"), qint64(i) + 2);
            rows.append(row);
        }
        // The opening row is the oldest, so it comes last and is the first to be cut off by a
        // small limit.
        if (u.coins != explained && rows.size() < limit)
            rows.append(QJsonObject{{"id", 1},
                                    {"amount", u.coins - explained},
                                    {"bucket", "paid"},
                                    {"reason", "welcome_gift"},
                                    {"created_at", u.joined.toString(Qt::ISODateWithMs)}});
        return Reply::json(rows);
    });
    m_cloud.addRPC(QStringLiteral("redeem_gift"), [this](const Request& r, const Caller& c) {
        // Looked up before the loop, since it may add a record to m_users, which must not grow
        // while it is being walked.
        User& u = user(*c.userId);
        const QString code = r.json().value(QStringLiteral("p_code")).toString();
        const QString pet = r.json().value(QStringLiteral("p_pet")).toString();
        // A gift sits with its buyer, so all users are searched; the caller may redeem one bought
        // by somebody else or by themselves.
        for (auto& [owner, other] : m_users)
            for (QJsonObject& gift : other.gifts)
                if (gift.value(QStringLiteral("code")).toString() == code &&
                    gift.value(QStringLiteral("status")).toString() == QLatin1String("open")) {
                    // Checked before anything changes, so a refused gift stays open for another
                    // pet. The lookup adds a pet id it does not know, without a plan, so such an
                    // id passes.
                    if (u.pets[pet])
                        throw FakeCloud::Failure{400, QStringLiteral("tier_already_owned")};
                    u.pets[pet] = gift.value(QStringLiteral("tier")).toString();
                    gift.insert(QStringLiteral("status"), QStringLiteral("redeemed"));
                    return Reply::json(QJsonObject{{"ok", true}});
                }
        throw FakeCloud::Failure{400, QStringLiteral("invalid_gift")};
    });
    m_cloud.addRPC(QStringLiteral("redeem_tier_voucher"), [this](const Request& r, const Caller& c) {
        User& u = user(*c.userId);
        const QString pet = r.json().value(QStringLiteral("p_pet")).toString();
        if (u.vouchers <= 0)
            throw FakeCloud::Failure{400, QStringLiteral("no_voucher")};
        // A pet without a plan gets lite, and a second voucher lifts it to max.
        const std::optional<QString> given = voucherPlan(u.pets[pet]);
        if (!given)
            throw FakeCloud::Failure{400, QStringLiteral("tier_already_owned")};
        u.pets[pet] = *given;
        // The voucher is spent only once a plan was found, so a pet already on max leaves the
        // count as it was.
        --u.vouchers;
        return Reply::json(QJsonObject{{"ok", true}});
    });
    // Checks the sku, then consent, then the pet, and holds the purchase. Nothing is granted here:
    // the caller gets an address at once, and the record changes only when the purchase is
    // settled.
    m_cloud.addFunction(QStringLiteral("checkout"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString sku = body.value(QStringLiteral("sku")).toString();
        bool known = false;
        for (const QJsonValue offer : catalog().value(QStringLiteral("offers")).toArray())
            known = known || offer.toObject().value(QStringLiteral("sku")).toString() == sku;
        if (!known)
            throw FakeCloud::Failure{400, QStringLiteral("unknown_sku")};
        if (requireConsent && !body.value(QStringLiteral("consent")).toBool())
            throw FakeCloud::Failure{400, QStringLiteral("consent_required")};
        Purchase purchase{*c.userId, sku, std::nullopt};
        // Without this key petId stays empty, which suits gifts and coin packs; apply grants a
        // plan only when a pet is named.
        if (body.contains(QStringLiteral("pet_id")))
            purchase.petId = body.value(QStringLiteral("pet_id")).toString();
        // A pet from the adoption centre already knows every move: no plan is sold for it.
        if (purchase.petId && fromAdoptionCentre(user(*c.userId), *purchase.petId))
            throw FakeCloud::Failure{400, QStringLiteral("adopted_pet")};
        m_held.push_back(purchase);
        // A purchase held by hand meanwhile (no delay any more) waits for `settle()`.
        if (settleDelay)
            QTimer::singleShot(*settleDelay, this, [this] {
                // Settles everything held by then, not just the purchase that started this timer;
                // a later timer may find the list empty, which does no harm.
                if (settleDelay)
                    settle();
            });
        const QString url = QStringLiteral("https://%1/session/%2").arg(checkoutDomain).arg(++m_sessions);
        return Reply::json(QJsonObject{{"url", url}});
    });
    m_cloud.addFunction(QStringLiteral("account/delete"), [this](const Request& r, const Caller& c) {
        // Only a JSON true passes; a missing key or another type reads as false.
        if (!r.json().value(QStringLiteral("confirm")).toBool())
            throw FakeCloud::Failure{400, QStringLiteral("confirm_required")};
        // Pets, wallet and gifts go with the record. A later request with the same id starts again
        // from newUser.
        m_users.erase(*c.userId);
        return Reply::json(QJsonObject{{"deleted", true}});
    });
}

// Applies the held purchases in the order they were made. The list is moved out first, so a
// checkout made while `settled` is being handled lands in m_held for the next round and does not
// disturb this loop.
void FakeAccountBackend::settle()
{
    std::vector<Purchase> held = std::move(m_held);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    m_held.clear();
    for (const Purchase& purchase : held)
        apply(purchase);
}

// Grants what was bought by finding the sku in the catalogue and acting on its kind. A plan
// replaces whatever the pet had, without a check.
void FakeAccountBackend::apply(const Purchase& purchase)
{
    User& u = user(purchase.userId);
    for (const QJsonValue value : catalog().value(QStringLiteral("offers")).toArray()) {
        const QJsonObject offer = value.toObject();
        if (offer.value(QStringLiteral("sku")).toString() != purchase.sku)
            continue;
        // For coins_500 the kind is coin_pack, so the second list is searched for the same sku and
        // its 500 coins go through moveCoins, which also puts them in the history.
        const QString kind = offer.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("tier") && purchase.petId)
            u.pets[*purchase.petId] = offer.value(QStringLiteral("tier")).toString();
        else if (kind == QLatin1String("tier_upgrade") && purchase.petId)
            u.pets[*purchase.petId] = offer.value(QStringLiteral("to")).toString();
        else if (kind == QLatin1String("gift"))
            u.gifts.push_back(QJsonObject{{"code", QStringLiteral("GIFT-%1").arg(u.gifts.size() + 1)},
                                          {"tier", offer.value(QStringLiteral("tier"))},
                                          {"status", "open"},
                                          {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
        else if (kind == QLatin1String("coin_pack"))
            for (const QJsonValue pack : catalog().value(QStringLiteral("coin_packs")).toArray())
                if (pack.toObject().value(QStringLiteral("sku")).toString() == purchase.sku)
                    moveCoins(purchase.userId, pack.toObject().value(QStringLiteral("coins")).toInteger(),
                              QStringLiteral("purchase"));
    }
    // Sent after the record has changed, so a listener that asks again sees the new state. It is
    // sent even when no branch granted anything, such as a plan bought without a pet.
    emit settled(purchase.userId, purchase.sku);
}
