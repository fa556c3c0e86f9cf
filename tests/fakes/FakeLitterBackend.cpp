/*
 * Keeps litters, their kittens and the pets' cards in memory and answers the litter calls of a
 * FakeCloud from them. A request adds a litter at the front of the list; declining closes it,
 * while accepting fills it with kittens, each waiting on its own step until it is drawn or fails.
 * The handlers set up by install() and the direct calls of a test change the same records, so
 * either side can move a litter along. Refusals are thrown as FakeCloud::Failure with a status and
 * a code. One counter supplies the numbers in litter ids, kitten codes and step ids.
 */
#include "FakeLitterBackend.h"

#include "FakeGenerationBackend.h"

#include <QDateTime>
#include <algorithm>

using LitterRequest = FakeCloud::Request;
using LitterCaller = FakeCloud::Caller;
using LitterReply = FakeCloud::Reply;

namespace {

// Reads a required text field. A missing field, a null and a number are all refused with 400; an
// empty string passes, since only the JSON type is checked.
QString litterText(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
    return value.toString();
}

QString litterNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// `generation` may be null: steps then go unscripted and card() skips the registered pets. Nothing
// is answered until install() runs.
FakeLitterBackend::FakeLitterBackend(FakeCloud& cloud, FakeGenerationBackend* generation, QObject* parent)
    : QObject(parent), m_cloud(cloud), m_generation(generation)
{
}

// Adding the same id again replaces both owner and card.
void FakeLitterBackend::addPet(const QString& owner, const QJsonObject& card)
{
    m_pets[card.value(QStringLiteral("id")).toString()] = {owner, card};
}

// The key is the ordered pair, so a problem set for (a, b) does not apply when b's owner asks for
// a.
void FakeLitterBackend::setProblem(const QString& mine, const QString& theirs, const QString& code)
{
    if (code.isEmpty())
        m_problems.erase({mine, theirs});
    else
        m_problems[{mine, theirs}] = code;
}

// Empty for a pet that addPet() never got, even if the generation backend knows it.
QString FakeLitterBackend::ownerOf(const QString& petId) const
{
    const auto found = m_pets.find(petId);
    return found == m_pets.end() ? QString() : found->second.first;
}

// Looks first among the added pets, then among the registered ones, and otherwise makes up a card,
// so a litter can be shown even when a parent is unknown. For example, "fig" gives the code "FIG"
// and the name "Pet", with no species.
QJsonObject FakeLitterBackend::card(const QString& petId) const
{
    const auto found = m_pets.find(petId);
    if (found != m_pets.end())
        return found->second.second;
    // A pet the app registered keeps the name it was registered under.
    if (m_generation)
        if (const std::optional<QJsonObject> registered = m_generation->registeredPet(petId))
            return *registered;
    return QJsonObject{{"id", petId}, {"code", petId.toUpper()}, {"name", "Pet"}};
}

// The script is stored under the new step id before the id is handed out, so it is in place before
// a client can ask for that step's status.
QString FakeLitterBackend::newStep()
{
    const QString step = QStringLiteral("kitten-step-%1").arg(++m_made);
    if (m_generation && kittenScript)
        m_generation->scriptStatus(step, kittenScript(step));
    return step;
}

// The reference points into m_litters, so it must not be kept across addRequest() or
// clearLitters(), which move or destroy the elements.
FakeLitterBackend::Litter& FakeLitterBackend::litter(const QString& id)
{
    const auto found = std::find_if(m_litters.begin(), m_litters.end(), [&](const Litter& l) { return l.id == id; });
    if (found == m_litters.end())
        throw FakeCloud::Failure{404, QStringLiteral("litter_not_found")};
    return *found;
}

FakeLitterBackend::Kitten& FakeLitterBackend::kitten(const QString& id)
{
    for (Litter& l : m_litters)
        for (Kitten& k : l.kittens)
            if (k.id == id)
                return k;
    throw FakeCloud::Failure{404, QStringLiteral("pet_not_found")};
}

void FakeLitterBackend::finishKitten(const QString& id, const QString& url)
{
    Kitten& k = kitten(id);
    k.state = QStringLiteral("succeeded");
    k.url = url;
}

// Clearing the address makes shown() leave out "url", also for a kitten that had been drawn
// before.
void FakeLitterBackend::failKitten(const QString& id)
{
    Kitten& k = kitten(id);
    k.state = QStringLiteral("failed");
    k.url.clear();
}

// Checks nothing: the pair rules run in "litter_request" before it gets here, so a test calling it
// directly can set up pairs that a request would be refused for.
QString FakeLitterBackend::addRequest(const QString& asker, const QString& mine, const QString& friendId,
                                      const QString& theirs)
{
    Litter l;
    l.id = QStringLiteral("litter-%1").arg(++m_made);
    l.asker = asker;
    l.friendId = friendId;
    l.mine = mine;
    l.theirs = theirs;
    l.requestedAt = litterNow();
    // Inserting at the front is what keeps "my_litters" newest first; nothing sorts by time later.
    m_litters.insert(m_litters.begin(), l);
    return l.id;
}

// The reply depends on who asks: "mine", "asked_by_me" and "friend" are worked out for `caller`,
// so the same litter reads differently to its two sides.
QJsonObject FakeLitterBackend::shown(const Litter& l, const QString& caller) const
{
    const QString other = l.asker == caller ? l.friendId : l.asker;
    QJsonArray kittens;
    for (const Kitten& k : l.kittens) {
        // Once home, a kitten goes by the name it came home under.
        const QString name = k.home && !k.homeName.isEmpty() ? k.homeName : k.name;
        QJsonObject out{{"id", k.id},
                        {"code", k.code},
                        {"name", name},
                        {"names", QJsonObject{{"en", name}}},
                        {"sex", k.sex},
                        {"mine", k.owner == caller},
                        {"owner", m_names.count(k.owner) ? m_names.at(k.owner) : QStringLiteral("Somebody")},
                        {"home", k.home},
                        {"state", k.state}};
        // Optional fields are left out rather than sent as empty strings.
        if (!k.step.isEmpty())
            out.insert(QStringLiteral("step"), k.step);
        if (!k.url.isEmpty())
            out.insert(QStringLiteral("url"), k.url);
        kittens.append(out);
    }
    QJsonObject out{{"id", l.id},
                    {"status", l.status},
                    {"requested_at", l.requestedAt},
                    {"asked_by_me", l.asker == caller},
                    {"friend", m_names.count(other) ? m_names.at(other) : QStringLiteral("Somebody")},
                    {"parents", QJsonArray{card(l.mine), card(l.theirs)}},
                    {"kittens", kittens}};
    if (!l.decidedAt.isEmpty())
        out.insert(QStringLiteral("decided_at"), l.decidedAt);
    // The size is the number of kittens really made, not nextSize, which a test may have changed
    // since the birth.
    if (l.status == u"born")
        out.insert(QStringLiteral("size"), qint64(l.kittens.size()));
    return out;
}

// Call it once, since each call connects the status listener again. The handlers capture `this`,
// so the object has to live as long as the cloud may call them.
void FakeLitterBackend::install()
{
    m_cloud.addRPC(QStringLiteral("my_litters"), [this](const LitterRequest&, const LitterCaller& c) {
        QJsonArray out;
        for (const Litter& l : m_litters)
            if (l.asker == *c.userId || l.friendId == *c.userId)
                out.append(shown(l, *c.userId));
        return LitterReply::json(out);
    });
    // The problem a request for the pair would fail with; empty when none.
    const auto pairProblem = [this](const QString& caller, const QString& mine, const QString& theirs) -> QString {
        // A problem set by a test wins over the checks below, even for pets nobody added.
        if (const auto set = m_problems.find({mine, theirs}); set != m_problems.end())
            return set->second;
        if (!m_pets.count(theirs))
            return QStringLiteral("pet_not_found");
        if (ownerOf(theirs) == caller)
            return QStringLiteral("same_owner");
        // Species are compared only when the asker's pet was added too: a made-up card has none
        // and would differ from any real one. Two added cards that both lack a species count as
        // equal.
        const QJsonValue a = card(mine).value(QStringLiteral("species"));
        const QJsonValue b = card(theirs).value(QStringLiteral("species"));
        if (m_pets.count(mine) && a != b)
            return QStringLiteral("different_species");
        // Either pet blocks in either role. With a request open for (a, b), both (c, a) and (b, d)
        // are refused; once it is declined, cancelled or born it no longer counts.
        for (const Litter& l : m_litters)
            if (l.status == u"requested" && (l.mine == mine || l.theirs == mine || l.mine == theirs || l.theirs == theirs))
                return QStringLiteral("already_asked");
        return QString();
    };
    m_cloud.addRPC(QStringLiteral("litter_rules"), [this, pairProblem](const LitterRequest& r, const LitterCaller& c) {
        const QJsonObject body = r.json();
        // Works on a copy, so a pair's problem does not stay in the general rules.
        QJsonObject out = rules;
        if (body.contains(QStringLiteral("p_mine"))) {
            // Here the problem is part of a successful reply, whereas "litter_request" throws the
            // same code. Once "p_mine" is sent, "p_theirs" is required.
            const QString problem = pairProblem(*c.userId, litterText(body, "p_mine"), litterText(body, "p_theirs"));
            if (!problem.isEmpty())
                out.insert(QStringLiteral("problem"), problem);
        }
        return LitterReply::json(out);
    });
    m_cloud.addRPC(QStringLiteral("litter_request"), [this, pairProblem](const LitterRequest& r, const LitterCaller& c) {
        const QJsonObject body = r.json();
        const QString mine = litterText(body, "p_mine");
        const QString theirs = litterText(body, "p_theirs");
        const QString problem = pairProblem(*c.userId, mine, theirs);
        if (!problem.isEmpty())
            throw FakeCloud::Failure{400, problem};
        return LitterReply::json(QJsonObject{{"id", addRequest(*c.userId, mine, ownerOf(theirs), theirs)}});
    });
    m_cloud.addRPC(QStringLiteral("litter_decline"), [this](const LitterRequest& r, const LitterCaller& c) {
        Litter& l = litter(litterText(r.json(), "p_litter"));
        // An outsider gets the same answer as for an unknown id.
        if (l.asker != *c.userId && l.friendId != *c.userId)
            throw FakeCloud::Failure{404, QStringLiteral("litter_not_found")};
        if (l.status != u"requested")
            throw FakeCloud::Failure{409, QStringLiteral("litter_closed")};
        l.status = l.asker == *c.userId ? QStringLiteral("cancelled") : QStringLiteral("declined");
        l.decidedAt = litterNow();
        return LitterReply::json(QJsonObject{});
    });
    m_cloud.addRPC(QStringLiteral("kitten_home"), [this](const LitterRequest& r, const LitterCaller& c) {
        const QJsonObject body = r.json();
        Kitten& k = kitten(litterText(body, "p_kitten"));
        if (k.owner != *c.userId)
            throw FakeCloud::Failure{404, QStringLiteral("pet_not_found")};
        k.home = true;
        k.localObjectId = litterText(body, "p_local_object_id");
        k.homeName = litterText(body, "p_name");
        emit kittenHome(k.id, k.localObjectId, k.homeName);
        return LitterReply::json(QJsonObject{});
    });
    m_cloud.addFunction(QStringLiteral("litter/accept"), [this](const LitterRequest& r, const LitterCaller& c) {
        Litter& l = litter(litterText(r.json(), "litter_id"));
        // The asker is turned away here as well, before the status is looked at.
        if (l.friendId != *c.userId)
            throw FakeCloud::Failure{404, QStringLiteral("litter_not_found")};
        if (l.status != u"requested")
            throw FakeCloud::Failure{409, QStringLiteral("litter_closed")};
        l.status = QStringLiteral("born");
        l.decidedAt = litterNow();
        static const char* const names[] = {"Pip", "Fig", "Dot", "Bean", "Nori", "Miso"};
        // With nextSize 2 on a fresh backend, "litter-1" gets "litter-1-kitten-1" (Pip, male, the
        // asker's, code "TP-K2", step "kitten-step-3") and "litter-1-kitten-2" (Fig, female, the
        // friend's, "TP-K4", "kitten-step-5"). From the seventh kitten on, names repeat. A size of
        // 0 gives a born litter without kittens.
        for (int i = 0; i < nextSize; ++i) {
            Kitten k;
            k.id = QStringLiteral("%1-kitten-%2").arg(l.id).arg(i + 1);
            k.code = QStringLiteral("TP-K%1").arg(++m_made);
            k.name = QString::fromLatin1(names[i % 6]);
            k.sex = i % 2 ? QStringLiteral("female") : QStringLiteral("male");
            k.owner = i % 2 ? l.friendId : l.asker;
            k.step = newStep();
            l.kittens.push_back(k);
        }
        return LitterReply::json(QJsonObject{{"litter_id", l.id}, {"size", nextSize}});
    });
    m_cloud.addFunction(QStringLiteral("litter/redraw"), [this](const LitterRequest& r, const LitterCaller& c) {
        Kitten& k = kitten(litterText(r.json(), "kitten_id"));
        if (k.owner != *c.userId)
            throw FakeCloud::Failure{404, QStringLiteral("pet_not_found")};
        if (k.state != u"failed")
            throw FakeCloud::Failure{409, QStringLiteral("litter_closed")};
        // A fresh step id means that status requests for the failed step no longer match this
        // kitten.
        k.step = newStep();
        k.state = QStringLiteral("submitted");
        return LitterReply::json(QJsonObject{});
    });
    connect(&m_cloud, &FakeCloud::requested, this, [this](const FakeCloud::Request& r) {
        // The flag is read on each request, so a test can switch it after install().
        if (!drawOnStatus || !r.path.endsWith(QStringLiteral("generate/status")))
            return;
        const QString step = r.json().value(QStringLiteral("step_id")).toString();
        // Only a submitted kitten is drawn: a failed one stays failed, and one already drawn keeps
        // its address when its status is asked for again.
        for (Litter& l : m_litters)
            for (Kitten& k : l.kittens)
                if (k.step == step && k.state == u"submitted") {
                    k.state = QStringLiteral("succeeded");
                    k.url = drawnURL;
                }
    });
}
