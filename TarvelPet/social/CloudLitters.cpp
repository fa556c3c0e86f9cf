/*
 * Keeps the signed-in person's litters, the litter rules and the ids of kittens on their way home,
 * and sends the requests that ask for, answer, redraw and install them. After a successful action,
 * refresh() reads the litters again, so views follow the backend's reply rather than a local
 * guess. Replies come back through coroutines, which look at a shared alive flag before touching
 * the store. Round counters and person flows keep a reply to an older question, or to a previous
 * user, from being published. Setters compare before they store and emit a signal for a real
 * change alone.
 */
#include "CloudLitters.h"

#include "base/Composed.h"
#include "base/PersonScope.h"
#include "base/StoreProblem.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "base/CloudError.h"
#include "generation/CloudGenerator.h"
#include "generation/GenerationResources.h"
#include "generation/PetForge.h"
#include "platform/Clock.h"
#include "base/Analytics.h"
#include "base/Preview.h"
#include "world/Shelf.h"

#include <QQmlEngine>

using namespace TarvelKit;

// The account is followed only when the environment supplies one. The present user is noted at
// construction, so a later account signal that leaves the same person signed in resets nothing.
// The person scope receives two callbacks: one that empties the store as for nobody signed in, and
// one that describes what it holds.
CloudLitters::CloudLitters(CloudClient& client, Environment environment, QObject* parent)
    : QObject(parent), m_client(client), m_environment(std::move(environment))
{
    if (CloudAccount* followed = m_environment.account) {
        connect(followed, &CloudAccount::stateChanged, this, &CloudLitters::followAccount);
        connect(followed, &CloudAccount::meChanged, this, &CloudLitters::followAccount);
    }
    m_user = accountUser();
    PersonScope::shared().join(this, QStringLiteral("litters"), [this] { startUser(std::nullopt); }, [this] { return personState(); });
}

// An empty store answers "litters 0 rules 0 arriving 0". Rules count as 1 or 0 because there is at
// most one set of them. A new per-person field belongs in this line as well as in startUser().
QString CloudLitters::personState() const
{
    return QStringLiteral("litters %1 rules %2 arriving %3")
        .arg(m_litters.size())
        .arg(m_rules ? 1 : 0)
        .arg(m_arriving.size());
}

// The coroutines hold their own share of this flag, so it outlives the store. One that resumes
// after destruction reads false and returns without touching a member.
CloudLitters::~CloudLitters()
{
    *m_alive = false;
}

CloudLitters& CloudLitters::shared()
{
    return Composed<CloudLitters>::instance();
}

CloudLitters* CloudLitters::create(QQmlEngine*, QJSEngine*)
{
    CloudLitters* litters = &shared();
    // The store is shared with C++ callers, so the QML engine must not delete it when the engine
    // goes away.
    QQmlEngine::setObjectOwnership(litters, QQmlEngine::CppOwnership);
    return litters;
}

// ---- helpers ----

bool CloudLitters::preview() const
{
    // The environment's function is asked at each call, so its answer may change during the
    // store's life.
    return m_environment.isPreview ? m_environment.isPreview() : isPreview();
}

// This falls back to the shared account, whereas the constructor and accountUser() look at the
// environment's account alone. Without one, accountActive() can still be true while m_user stays
// empty.
CloudAccount& CloudLitters::account() const
{
    return m_environment.account ? *m_environment.account : CloudAccount::shared();
}

// There is no fallback here: the environment must hold a shelf before bringHome() searches for an
// installed kitten.
Shelf& CloudLitters::shelf() const
{
    return *m_environment.shelf;
}

QDateTime CloudLitters::now() const
{
    return (m_environment.clock ? *m_environment.clock : Clock::system()).now();
}

bool CloudLitters::accountActive() const
{
    return account().state() == CloudAccount::State::active;
}

// The id comes from the loaded profile when there is one, else from the stored session. A person
// is thereby known before the profile arrives, and when it arrives with the same id
// followAccount() sees no change.
std::optional<QString> CloudLitters::accountUser() const
{
    if (!m_environment.account || m_environment.account->state() == CloudAccount::State::signedOut)
        return std::nullopt;
    if (const std::optional<CloudMe>& me = m_environment.account->me())
        return me->userId;
    const std::optional<CloudSession>& session = m_client.stored();
    return session ? std::optional<QString>(session->userId) : std::nullopt;
}

// Both account signals end here, and they can fire without the person having changed. Comparing
// ids keeps the loaded litters in that case; signing out gives no id and empties them.
void CloudLitters::followAccount()
{
    const std::optional<QString> user = accountUser();
    if (user == m_user)
        return;
    startUser(user);
}

// The new user and the raised counters are in place before the first signal goes out, so a slot
// that starts a refresh at once gets a valid round for the right person. Ids in m_arriving are
// left alone: the bringHome() call that added one takes it out.
void CloudLitters::startUser(const std::optional<QString>& user)
{
    m_user = user;
    // Requests in flight belong to the previous user: none of their replies may write now.
    ++m_userRound;
    // A refresh that started as round 4 finds 5 here when its reply comes, and drops the litters
    // it brought.
    ++m_refreshRound;
    ++m_rulesRound;
    setLitters({});
    setRules(std::nullopt);
    // Emitted even when the id is the same as before, as after a second reset by the person scope.
    emit userChanged();
}

void CloudLitters::capture(const QString& event, const QVariantMap& properties) const
{
    if (m_environment.capture)
        m_environment.capture(event, properties);
}

// Turns a backend code into the sentence to show. A code without a sentence here comes back
// unchanged, so a new backend code appears on screen as it is until a case is added.
QString CloudLitters::message(const QString& code)
{
    if (code == u"same_owner")
        return tr("Both pets are yours. A litter is between your pet and a friend's.");
    if (code == u"user_not_found")
        return tr("You need to be friends first.");
    if (code == u"different_species")
        return tr("The two pets must be the same kind of animal.");
    if (code == u"bond_too_young")
        return tr("Your friendship needs to grow a little first. Visit and say hello for a few more days.");
    if (code == u"pet_not_saved")
        return tr("Both pets need to be saved to their accounts first.");
    if (code == u"already_asked")
        return tr("One of these pets is already waiting for an answer.");
    if (code == u"too_many_litters")
        return tr("One of these pets has had all the litters it can have.");
    if (code == u"resting")
        return tr("One of these pets had a litter recently and is resting.");
    if (code == u"litter_expired")
        return tr("This request waited too long and has expired.");
    if (code == u"litter_closed" || code == u"litter_not_found")
        return tr("This request has already been answered.");
    if (code == u"no_attempts_left")
        return tr("This kitten's picture couldn't be drawn. Nothing was charged.");
    if (code == u"generation_unavailable")
        return tr("Drawing is paused for a moment. Try again soon.");
    if (code == u"pet_not_found")
        return tr("That pet isn't available any more.");
    return code;
}

// Sorts the failure by type, from the most specific to the catch-all. A server error is translated
// through message() only if it carries a code; without one its own text is used. An empty answer
// means that nothing is to be shown.
QString CloudLitters::failureText(std::exception_ptr error)
{
    // Nobody to be told: the person left, or the caller cancelled.
    if (StoreProblem::untold(error))
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& failure) {
        if (failure.kind() == CloudError::Kind::server && !failure.code().isEmpty())
            return message(failure.code());
        return failure.message();
    } catch (const CloudGenerator::Failure& failure) {
        return failure.message();
    } catch (const ProfileFailure& failure) {
        return failure.message();
    } catch (...) {
        return describeFailure(std::current_exception());
    }
}

// ---- loading ----

QCoro::Task<> CloudLitters::refresh()
{
    // Leaving early in preview mode keeps the sample litters from being replaced by a backend
    // reply.
    if (!accountActive() || preview())
        co_return;
    auto alive = m_alive;
    // Two counters with different jobs: the refresh round settles which of several refreshes may
    // write the litters, and the user round tells whether the person is still the one who asked.
    const quint64 round = ++m_refreshRound;
    const quint64 userRound = m_userRound;
    try {
        QCoro::Task<QByteArray> asking = m_client.rpc(QStringLiteral("my_litters"), {}, true);
        const QByteArray bytes = co_await std::move(asking);
        if (!*alive)
            co_return;
        // Only the refresh started last answers for the list: an older reply may predate an
        // answer the user gave meanwhile.
        if (round == m_refreshRound) {
            // A reply that can't be decoded leaves the litters on show as they were, and the rules
            // below are still asked for.
            try {
                setLitters(decodeCloudReply<std::vector<CloudLitter>>(bytes));
            } catch (...) {
            }
        }
    } catch (...) {
        if (!*alive)
            co_return;
    }
    // Rules already held are not asked for again. The user round matters because a change of user
    // empties m_rules, which would otherwise look like a reason to ask on behalf of the person who
    // left.
    if (m_rules || userRound != m_userRound)
        co_return;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> asking = m_client.rpc(QStringLiteral("litter_rules"), {}, true);
        bytes = co_await std::move(asking);
    } catch (...) {
        // The place for the rules stays empty, so the next refresh asks once more.
        co_return;
    }
    // The general rules fill only an empty place: a pair's rules loaded meanwhile stand.
    if (!*alive || m_rules || userRound != m_userRound)
        co_return;
    try {
        setRules(decodeCloudReply<CloudLitterRules>(bytes));
    } catch (...) {
        setRules(std::nullopt);
    }
}

// Asks for the rules of one pair of pets and publishes them, also when they name a problem. The
// answer is that problem's sentence, or none. A failed request answers none too and leaves the
// rules on show, so none does not prove that the pair may have a litter.
QCoro::Task<std::optional<QString>> CloudLitters::loadRules(ObjectPackage mine, CloudPetCard theirs)
{
    // The backend knows the pet by its cloud id, so without a record there is nothing to ask about
    // and no request is sent.
    const std::optional<CloudPet> record = CloudPet::read(mine);
    if (!record)
        co_return message(QStringLiteral("pet_not_saved"));
    auto alive = m_alive;
    // If pair A asks as round 3 and pair B as round 4, A's reply finds 4 below and is dropped,
    // whichever reply comes first.
    const quint64 round = ++m_rulesRound;
    CloudLitterRules rules;
    try {
        JSONValue::Object body;
        body[QStringLiteral("p_mine")] = JSONValue(record->id);
        body[QStringLiteral("p_theirs")] = JSONValue(theirs.id);
        QCoro::Task<QByteArray> asking = m_client.rpc(QStringLiteral("litter_rules"), std::move(body), true);
        const QByteArray bytes = co_await std::move(asking);
        rules = decodeCloudReply<CloudLitterRules>(bytes);
    } catch (...) {
        co_return std::nullopt;
    }
    // A pair asked about later answers for the rules on show.
    if (!*alive || round != m_rulesRound)
        co_return std::nullopt;
    // Copied out first, because the next line moves the rules away.
    const std::optional<QString> problem = rules.problem;
    setRules(std::move(rules));
    if (problem)
        co_return message(*problem);
    co_return std::nullopt;
}

// Without an account in the environment, a pet counts as the user's only if its package has no
// cloud record file.
bool CloudLitters::ownsPackage(const ObjectPackage& pet) const
{
    if (m_environment.account)
        return m_environment.account->ownsPackage(pet);
    return !CloudPet::hasRecordFile(pet);
}

// ---- asking and answering ----

QCoro::Task<std::optional<QString>> CloudLitters::request(ObjectPackage mine, CloudPetCard theirs)
{
    // Another account's adopted or brought-back pet has its litters from that account alone.
    // (The account store's rule: a pet never registered is the computer's, and registering it
    // below makes it this account's.)
    if (!ownsPackage(mine)) {
        // Nobody signed in: the pet may well be theirs once they sign in, which comes first.
        if (!m_environment.account || m_environment.account->person().isEmpty())
            co_return CloudError(CloudError::Kind::notSignedIn).message();
        co_return tr("This pet belongs to another account, so it can't have a litter from this one.");
    }
    auto alive = m_alive;
    // Registering the pet and asking are one request of the person who asked.
    const PersonFlow flow = m_client.flow();
    try {
        // The environment's registrar is used once its client is set; otherwise the default
        // registration runs.
        QCoro::Task<CloudPet> registering = m_environment.registrar.client
                                                ? registeredCloudPet(mine, m_environment.registrar)
                                                : registeredCloudPet(mine);
        const CloudPet record = co_await std::move(registering);
        if (!*alive)
            co_return std::nullopt;
        // The person may have changed during the registration. The check then leaves through the
        // catch, so the litter isn't requested in somebody else's name.
        flow.check();
        JSONValue::Object body;
        body[QStringLiteral("p_mine")] = JSONValue(record.id);
        body[QStringLiteral("p_theirs")] = JSONValue(theirs.id);
        QCoro::Task<QByteArray> asking = m_client.rpc(QStringLiteral("litter_request"), std::move(body), true);
        co_await std::move(asking);
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    // From here the request has been accepted. If the store is gone or the person left, neither
    // the usage event nor the refresh may follow.
    if (!*alive || !flow.open())
        co_return std::nullopt;
    capture(QStringLiteral("litter_requested"), {{QStringLiteral("species"), theirs.species.value_or(QString())}});
    // A failure of this refresh stays inside refresh(), so it can't make an accepted request look
    // like a failed one.
    co_await refresh();
    co_return std::nullopt;
}

// Answers no sentence, whether or not the backend took it. The refresh follows a failure as well,
// unlike in accept() and redraw().
QCoro::Task<> CloudLitters::decline(CloudLitter litter)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    try {
        QCoro::Task<QByteArray> declining =
            m_client.rpc(QStringLiteral("litter_decline"), jsonObject(QStringLiteral("p_litter"), JSONValue(litter.id)), true);
        co_await std::move(declining);
    } catch (...) {
        // Dropped: the refreshed litters show the outcome.
    }
    if (*alive && flow.open())
        co_await refresh();
}

// A failure returns its sentence at once and leaves the litters as they were. After a success the
// event goes out first, then the refresh brings in the litter's new state.
QCoro::Task<std::optional<QString>> CloudLitters::accept(CloudLitter litter)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    try {
        QCoro::Task<QByteArray> accepting =
            m_client.function(QStringLiteral("litter/accept"), jsonObject(QStringLiteral("litter_id"), JSONValue(litter.id)));
        co_await std::move(accepting);
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    if (!*alive || !flow.open())
        co_return std::nullopt;
    capture(QStringLiteral("litter_born"));
    co_await refresh();
    co_return std::nullopt;
}

// Follows the same path as accept(), but sends no usage event.
QCoro::Task<std::optional<QString>> CloudLitters::redraw(CloudLitterKitten kitten)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    try {
        QCoro::Task<QByteArray> redrawing =
            m_client.function(QStringLiteral("litter/redraw"), jsonObject(QStringLiteral("kitten_id"), JSONValue(kitten.id)));
        co_await std::move(redrawing);
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    if (*alive && flow.open())
        co_await refresh();
    co_return std::nullopt;
}

// ---- kittens ----

QCoro::Task<PetDraft> CloudLitters::makeKittenDraft(QString step, CloudPet pet, QString name,
                                                    std::optional<QString> species, GenerationProfile profile)
{
    // When the environment supplies its own drawing function, it replaces the generator entirely.
    if (m_environment.kittenDraft) {
        QCoro::Task<PetDraft> drawing = m_environment.kittenDraft(std::move(step), std::move(pet), std::move(name),
                                                                  std::move(species), std::move(profile));
        co_return co_await std::move(drawing);
    }
    // A generator of its own, without a training job; it lives as long as this wait.
    CloudGeneratorEnvironment environment;
    // The generator shares this store's client, so its requests go out through the same session.
    environment.client = &m_client;
    auto generator = std::make_shared<CloudGenerator>(std::move(environment));
    QCoro::Task<PetDraft> drawing =
        generator->kittenDraft(std::move(step), std::move(pet), std::move(name), std::move(species), std::move(profile));
    co_return co_await std::move(drawing);
}

// Hands the work straight to the environment, which has no fallback here. The draft, name and card
// are passed by reference, so the caller must keep them alive until the task is done; bringHome()
// does so by awaiting it with all three as locals.
QCoro::Task<ObjectID> CloudLitters::install(const PetDraft& draft, const QString& name, const PetCard& card)
{
    return m_environment.installDraft(draft, name, card);
}

// A kitten's id is also the cloud id that bringHome() gives the pet it draws, so a package whose
// record has that id is this kitten. Packages without a readable record are passed over.
std::optional<ObjectID> CloudLitters::installedKitten(const QString& kittenId) const
{
    for (const ObjectPackage& package : shelf().userTemplates()) {
        const std::optional<CloudPet> record = CloudPet::read(package);
        if (record && record->id == kittenId)
            return package.manifest.id;
    }
    return std::nullopt;
}

// Tells the backend which local pet the kitten became and under what name. The reply's content
// isn't used, but a failure is thrown on to bringHome(), which turns it into a sentence.
QCoro::Task<> CloudLitters::postKittenHome(QString kittenId, ObjectID pet, QString name)
{
    JSONValue::Object body;
    body[QStringLiteral("p_kitten")] = JSONValue(kittenId);
    body[QStringLiteral("p_local_object_id")] = JSONValue(pet.rawValue);
    body[QStringLiteral("p_name")] = JSONValue(name);
    QCoro::Task<QByteArray> telling = m_client.rpc(QStringLiteral("kitten_home"), std::move(body), true);
    co_await std::move(telling);
}

// Draws the kitten, installs it and then tells the backend, in that order, so the backend hears of
// a pet that exists here. If only the last step fails, the next try finds the installed pet and
// repeats just that step. Answers none on success, and also when there was nothing to do or nobody
// to tell.
QCoro::Task<std::optional<QString>> CloudLitters::bringHome(CloudLitterKitten kitten, QString name, CloudLitter litter)
{
    if (!kitten.step)
        co_return std::nullopt;
    // A second call for the same kitten, such as a double click, ends here instead of drawing and
    // installing it twice.
    if (m_arriving.contains(kitten.id))
        co_return std::nullopt;
    auto alive = m_alive;
    const QString kittenId = kitten.id;
    setArriving(kittenId, true);
    // Takes the id out again on every way out, also when the store is gone.
    struct ArrivingGuard {
        CloudLitters* store;
        std::shared_ptr<bool> alive;
        QString id;
        ~ArrivingGuard()
        {
            if (*alive)
                store->setArriving(id, false);
        }
    } guard{this, alive, kittenId};

    // A name of blanks alone gives way to the kitten's own display name; a name with other
    // characters is kept as typed.
    const QString chosen = name.trimmed().isEmpty() ? kitten.displayName() : name;
    const std::optional<QString> species =
        litter.parents.empty() ? std::nullopt : litter.parents.front().species;
    // The kitten comes home for the person who asked: once they leave, the drawing is not
    // installed, and a kitten installed already is told to the backend at their next try.
    const PersonFlow flow = m_client.flow();

    try {
        // A kitten installed by an earlier try whose word to the backend failed stays that pet.
        if (const std::optional<ObjectID> installed = installedKitten(kittenId)) {
            // The drawing and the installation are skipped, so a retry makes no second copy of the
            // pet.
            co_await postKittenHome(kittenId, *installed, chosen);
            flow.check();
        } else {
            const GenerationProfile profile =
                m_environment.loadProfile ? m_environment.loadProfile() : loadGenerationProfile();
            QCoro::Task<PetDraft> drawing =
                makeKittenDraft(*kitten.step, CloudPet{kittenId, kitten.code, std::nullopt, m_user}, chosen, species, profile);
            const PetDraft draft = co_await std::move(drawing);
            // The wait for the drawing can outlast the store, so the flag comes before the calls
            // below that use its members.
            if (!*alive)
                co_return std::nullopt;
            flow.check();
            // A missing or unfamiliar value leaves the sex unset, which is not the same as the
            // word "unknown": that one becomes Sex::unknown.
            std::optional<PetCard::Sex> sex;
            if (kitten.sex.value_or(QString()) == u"male")
                sex = PetCard::Sex::male;
            else if (kitten.sex.value_or(QString()) == u"female")
                sex = PetCard::Sex::female;
            else if (kitten.sex.value_or(QString()) == u"unknown")
                sex = PetCard::Sex::unknown;
            const PetCard card(species, std::nullopt, {}, sex, litter.decidedAt, false, now());
            QCoro::Task<ObjectID> installing = install(draft, chosen, card);
            const ObjectID pet = co_await std::move(installing);
            if (!*alive)
                co_return std::nullopt;
            flow.check();
            co_await postKittenHome(kittenId, pet, chosen);
            flow.check();
        }
    } catch (...) {
        // A person who left is told nothing.
        const QString text = failureText(std::current_exception());
        if (text.isEmpty())
            co_return std::nullopt;
        co_return text;
    }
    if (!*alive || !flow.open())
        co_return std::nullopt;
    capture(QStringLiteral("kitten_home"));
    // The kitten's id stays among the arriving ones until this refresh is over, because the guard
    // runs when the coroutine ends. The litters are thus read again before the arriving mark goes.
    co_await refresh();
    co_return std::nullopt;
}

// Asks for the status of the user's own unfinished drawings one after another, then refreshes the
// litters. The status replies themselves are dropped. With the sample litters only Fig qualifies:
// Pip has succeeded and Dot is the friend's.
QCoro::Task<> CloudLitters::watchDrawings()
{
    // The steps are copied before the first wait, since a refresh running meanwhile may replace
    // m_litters and end a loop over it badly.
    QStringList steps;
    for (const CloudLitter& litter : m_litters)
        for (const CloudLitterKitten& kitten : litter.kittens)
            if (kitten.mine && kitten.state.value_or(QString()) == u"submitted" && kitten.step)
                steps.append(*kitten.step);
    // With no drawing to ask about, the refresh is skipped too.
    if (steps.isEmpty())
        co_return;
    auto alive = m_alive;
    const quint64 userRound = m_userRound;
    for (const QString& step : steps) {
        try {
            JSONValue::Object body;
            body[QStringLiteral("step_id")] = JSONValue(step);
            body[QStringLiteral("wait")] = JSONValue(0.0);
            QCoro::Task<QByteArray> asking = m_client.function(QStringLiteral("generate/status"), std::move(body));
            co_await std::move(asking);
        } catch (...) {
            // The next step still follows; the refresh shows what came of it.
        }
        // The previous user's kittens are never asked about for the next one.
        if (!*alive || userRound != m_userRound)
            co_return;
    }
    co_await refresh();
}

std::vector<CloudLitter> CloudLitters::requestsToAnswer() const
{
    return requestsAmong(m_litters);
}

// Keeps the order of the given litters. Of the samples, "asked" is returned, while "waiting" is
// left out because the user sent it and the friend has to answer.
std::vector<CloudLitter> CloudLitters::requestsAmong(const std::vector<CloudLitter>& litters)
{
    std::vector<CloudLitter> out;
    for (const CloudLitter& litter : litters)
        if (litter.status == u"requested" && !litter.askedByMe)
            out.push_back(litter);
    return out;
}

// Counts the friend's kittens as well as the user's, and doesn't look for a step. It can therefore
// be true while watchDrawings() finds nothing to ask about.
bool CloudLitters::hasKittensBeingDrawn() const
{
    for (const CloudLitter& litter : m_litters)
        for (const CloudLitterKitten& kitten : litter.kittens)
            if (kitten.state.value_or(QString()) == u"submitted")
                return true;
    return false;
}

// ---- preview ----

void CloudLitters::loadFixtures(std::vector<CloudLitter> litters, std::optional<CloudLitterRules> rules)
{
    // The samples go through the same setters as backend replies, so views get the same signals.
    setLitters(std::move(litters));
    setRules(std::move(rules));
}

// The times are counted back from the given moment, so the samples keep the same age whenever they
// are shown. The three litters cover a request to answer, a born litter and a request of the
// user's own that is still open.
void CloudLitters::loadFixtures(const QDateTime& now)
{
    const auto parent = [](const char* id, const char* name, const char* sex) {
        CloudPetCard card;
        card.id = QString::fromLatin1(id);
        card.code = QString::fromLatin1(id).toUpper();
        card.name = QString::fromUtf8(name);
        card.species = QStringLiteral("cat");
        card.sex = QString::fromLatin1(sex);
        return card;
    };
    const auto kitten = [](const char* id, const char* name, const char* sex, bool mine, const char* state,
                           const char* owner) {
        CloudLitterKitten k;
        k.id = QString::fromLatin1(id);
        k.code = QString::fromLatin1(id).toUpper();
        k.name = QString::fromUtf8(name);
        k.sex = QString::fromLatin1(sex);
        k.mine = mine;
        k.owner = QString::fromUtf8(owner);
        // The step is built from the id, so "kit-fig" gets "step-kit-fig".
        k.step = QStringLiteral("step-") + k.id;
        k.state = QString::fromLatin1(state);
        return k;
    };

    CloudLitter asked;
    asked.id = QStringLiteral("sample-litter-asked");
    asked.status = QStringLiteral("requested");
    asked.requestedAt = now.addSecs(-3 * 3600);
    asked.askedByMe = false;
    asked.friendName = QStringLiteral("Bo");
    asked.parents = {parent("pet-tom", "Tom", "male"), parent("pet-momo", "Momo", "female")};

    CloudLitter born;
    born.id = QStringLiteral("sample-litter-born");
    born.status = QStringLiteral("born");
    born.size = 3;
    born.requestedAt = now.addDays(-2);
    born.decidedAt = now.addDays(-1);
    born.askedByMe = true;
    born.friendName = QStringLiteral("Cy");
    born.parents = {parent("pet-momo", "Momo", "female"), parent("pet-luna", "Luna", "male")};
    // One kitten for each of three drawing states, with two of them the user's; their number
    // matches the size set above.
    born.kittens = {kitten("kit-pip", "Pip", "male", true, "succeeded", "Me"),
                    kitten("kit-fig", "Fig", "female", true, "submitted", "Me"),
                    kitten("kit-dot", "Dot", "female", false, "failed", "Cy")};

    CloudLitter waiting;
    waiting.id = QStringLiteral("sample-litter-waiting");
    waiting.status = QStringLiteral("requested");
    waiting.requestedAt = now.addSecs(-20 * 60);
    waiting.askedByMe = true;
    waiting.friendName = QStringLiteral("Di");
    waiting.parents = {parent("pet-momo", "Momo", "female"), parent("pet-olli", "Olli", "male")};

    CloudLitterRules rules;
    // The odds are keyed by litter size as text and add up to 100: 20 + 45 + 30 + 5.
    rules.odds = {{QStringLiteral("1"), 20}, {QStringLiteral("2"), 45}, {QStringLiteral("3"), 30}, {QStringLiteral("4"), 5}};
    rules.minBondLevel = 2;
    rules.maxLittersPerPet = 3;
    rules.cooldownDays = 14;
    loadFixtures({asked, born, waiting}, rules);
}

// ---- published fields ----

void CloudLitters::refreshNow()
{
    // Nobody waits for this task. That is acceptable because refresh() catches the failures of its
    // requests itself.
    startDetached(refresh());
}

QVariantList CloudLitters::requestsToAnswerForQml() const
{
    QVariantList out;
    for (const CloudLitter& litter : requestsToAnswer())
        out.append(QVariant::fromValue(litter));
    return out;
}

QVariantList CloudLitters::littersForQml() const
{
    QVariantList out;
    for (const CloudLitter& litter : m_litters)
        out.append(QVariant::fromValue(litter));
    return out;
}

QVariant CloudLitters::rulesForQml() const
{
    // Without rules QML receives an invalid QVariant, which it sees as undefined.
    return m_rules ? QVariant::fromValue(*m_rules) : QVariant();
}

QStringList CloudLitters::arrivingForQml() const
{
    QStringList out(m_arriving.begin(), m_arriving.end());
    // Sorted so that the same ids give the same list, whatever order the container yields them in.
    out.sort();
    return out;
}

// A refresh that brings back equal litters emits nothing, so views aren't rebuilt for it.
void CloudLitters::setLitters(std::vector<CloudLitter> litters)
{
    if (litters == m_litters)
        return;
    m_litters = std::move(litters);
    emit littersChanged();
}

// Clearing rules that are already empty is silent for the same reason.
void CloudLitters::setRules(std::optional<CloudLitterRules> rules)
{
    if (rules == m_rules)
        return;
    m_rules = std::move(rules);
    emit rulesChanged();
}

// Does nothing when the id is already in the wanted state, so the signal marks a real arrival or
// departure.
void CloudLitters::setArriving(const QString& kittenId, bool on)
{
    if (on == m_arriving.contains(kittenId))
        return;
    if (on)
        m_arriving.insert(kittenId);
    else
        m_arriving.remove(kittenId);
    emit arrivingChanged();
}

#include "moc_CloudLitters.cpp"
