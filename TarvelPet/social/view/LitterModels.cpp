/*
 * Drives the litter sheet, a litter card and a kitten tile for QML: the models hold copies of the
 * records shown and start the cloud work behind their buttons. That work runs in detached
 * coroutines, which reach the model through a QPointer tested after each wait, so a view may close
 * while its request goes on; the stores must outlive it. On the sheet, show() refreshes the
 * litters and loads the rules for the chosen pair, and ask() backs the pet up before sending the
 * request. A request's result comes back as an optional sentence, where none means success.
 */
#include "LitterModels.h"

#include "base/PersonScope.h"

#include "base/AppLanguage.h"
#include "social/CloudLitters.h"
#include "HallFigures.h"
#include "LitterFigures.h"
#include "base/CloudAccountSupport.h"
#include "backup/CloudBackup.h"
#include "world/Shelf.h"

#include <QCoreApplication>

using namespace TarvelKit;

// ---- the sheet ----

LitterSheetModel::LitterSheetModel(QObject* parent) : QObject(parent) {}

// With the stores handed in, the connections are made at once; the other constructor leaves them
// to show().
LitterSheetModel::LitterSheetModel(LitterViewEnvironment services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    wire();
}

void LitterSheetModel::wire()
{
    // show() calls this each time, and a second connect would make every slot run twice for one
    // signal.
    if (m_wired)
        return;
    m_wired = true;
    connect(&shelf(), &Shelf::userTemplatesChanged, this, &LitterSheetModel::chosenMayHaveChanged);
    connect(&litters(), &CloudLitters::rulesChanged, this, &LitterSheetModel::rulesChanged);
    // Another user's pets are not this user's candidates.
    connect(&litters(), &CloudLitters::userChanged, this, &LitterSheetModel::chosenMayHaveChanged);
    // What was read before the stores were handed in is read again.
    emit candidatesChanged();
    emit stateChanged();
    emit rulesChanged();
}

// The rules stay in the store and are not copied here, which is why the store's rulesChanged is
// passed on as the sheet's own.
QVariant LitterSheetModel::rulesForQml() const
{
    return litters().rulesForQml();
}

LitterSheetModel::~LitterSheetModel() = default;

// The store is looked up at each call and is not owned: the one handed in, else the app's shared
// one.
CloudLitters& LitterSheetModel::litters() const
{
    return m_services.litters ? *m_services.litters : CloudLitters::shared();
}

Shelf& LitterSheetModel::shelf() const
{
    return m_services.shelf ? *m_services.shelf : Shelf::shared();
}

CloudBackup& LitterSheetModel::backup() const
{
    return m_services.backup ? *m_services.backup : CloudBackup::shared();
}

// The friend's pet decides the species looked for, so the candidates and the chosen pet may change
// with it. No rules are loaded here; show() does that, so the inputs belong before it.
void LitterSheetModel::setInputs(CloudFriend friend_, CloudPetCard theirs)
{
    m_friend = std::move(friend_);
    m_theirs = std::move(theirs);
    emit inputsChanged();
    emit candidatesChanged();
    emit stateChanged();
}

// QML sets the friend and the pet as separate properties, so each setter keeps the other half. A
// value of another type is ignored and the old one stays.
void LitterSheetModel::setFriendFromQml(const QVariant& value)
{
    if (value.canConvert<CloudFriend>())
        setInputs(value.value<CloudFriend>(), m_theirs);
}

void LitterSheetModel::setTheirsFromQml(const QVariant& value)
{
    if (value.canConvert<CloudPetCard>())
        setInputs(m_friend, value.value<CloudPetCard>());
}

// Worked out anew at each call from the shelf, so the list has no cached copy that could go stale.
std::vector<ObjectPackage> LitterSheetModel::candidates() const
{
    const auto species = m_services.cardSpecies ? m_services.cardSpecies
                                                : std::function<std::optional<QString>(const ObjectPackage&)>(litters::packageSpecies);
    return litters::candidates(shelf().userTemplates(), m_theirs.species, species,
                                 [this](const ObjectPackage& package) { return litters().ownsPackage(package); });
}

// The user's pick wins while it is a candidate, else the first candidate is taken. The pick is not
// forgotten: with A and B listed and B picked, A stands in if B drops out, and B is chosen again
// once it returns.
std::optional<ObjectPackage> LitterSheetModel::chosen() const
{
    const std::vector<ObjectPackage> all = candidates();
    if (all.empty())
        return std::nullopt;
    if (m_mine)
        for (const ObjectPackage& p : all)
            if (p.manifest.id == *m_mine)
                return p;
    return all.front();
}

QString LitterSheetModel::packageName(const ObjectPackage& package) const
{
    return package.manifest.name.resolved(m_services.languages ? m_services.languages() : appLanguages());
}

QVariantList LitterSheetModel::candidatesForQml() const
{
    QVariantList out;
    for (const ObjectPackage& p : candidates())
        out.append(QVariantMap{{QStringLiteral("id"), p.manifest.id.rawValue}, {QStringLiteral("name"), packageName(p)}});
    return out;
}

// Empty when there is no candidate. That is a value of its own for m_preparedFor: prepared with no
// pet, as opposed to not shown yet.
QString LitterSheetModel::chosenId() const
{
    const auto c = chosen();
    return c ? c->manifest.id.rawValue : QString();
}

QString LitterSheetModel::chosenName() const
{
    const auto c = chosen();
    return c ? packageName(*c) : QString();
}

QString LitterSheetModel::chosenFolder() const
{
    const auto c = chosen();
    return c ? c->root() : QString();
}

QString LitterSheetModel::noneText() const
{
    return QCoreApplication::translate("LitterSheet", "None of your pets is a %1 yet.")
        .arg(hall::kindText(m_theirs.species, std::nullopt, hall::appSpeciesName));
}

void LitterSheetModel::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit stateChanged();
}

void LitterSheetModel::show()
{
    wire();
    // Noted before the run starts, so a signal that arrives while it waits does not start another
    // run for the same pet.
    m_preparedFor = chosenId();
    startDetached(prepare());
}

void LitterSheetModel::choose(const QString& id)
{
    // The id is not checked here; chosen() passes over one that is no candidate.
    m_mine = ObjectID(id);
    chosenMayHaveChanged();
}

void LitterSheetModel::chosenMayHaveChanged()
{
    emit candidatesChanged();
    emit stateChanged();
    // A new run only when the chosen pet is another one (or the sheet has not been shown yet).
    if (!m_preparedFor || *m_preparedFor == chosenId())
        return;
    // Example: prepared for A, a new pet listed after A leaves A chosen and returns above, while
    // picking B arrives here and loads the rules for B.
    m_preparedFor = chosenId();
    startDetached(prepare());
}

QCoro::Task<> LitterSheetModel::prepare()
{
    // Each run takes the next number and gives up if m_run has moved on after a wait. If run 1 for
    // pet A is still waiting when pet B starts run 2, 1 no longer equals 2 and A's answer is
    // dropped.
    const quint64 run = ++m_run;
    QPointer<LitterSheetModel> self(this);
    CloudLitters* store = &litters();
    // Taken before the wait and asked after it, so the run stops if the token has closed in
    // between.
    const PersonScope::Token person = PersonScope::shared().token();
    co_await store->refresh();
    // The pointer must be tested first, since the model may have been destroyed during the wait
    // and m_run is read through it.
    if (!self || run != self->m_run || !person.open())
        co_return;
    // Cleared before the early exits below, so a pet that loads no rules does not keep an older
    // run's sentence.
    self->setProblem(QString());
    // Chosen only now, because the candidates may have changed during the refresh.
    const std::optional<ObjectPackage> pet = self->chosen();
    if (!pet)
        co_return;
    // Without a cloud record no rules are loaded, but the pet can still be used for a request:
    // ask() does not make this check.
    if (!CloudPet::read(*pet))
        co_return;
    QCoro::Task<std::optional<QString>> loading = store->loadRules(*pet, self->m_theirs);
    const std::optional<QString> problem = co_await std::move(loading);
    // A run replaced meanwhile (another pet chosen) leaves the sheet to the newer one.
    if (!self || run != self->m_run)
        co_return;
    self->setProblem(problem.value_or(QString()));
}

void LitterSheetModel::ask()
{
    const std::optional<ObjectPackage> pet = chosen();
    // While a request runs, a second press does nothing, so one sheet does not send two at a time.
    if (!pet || m_working)
        return;
    m_working = true;
    m_problem.clear();
    emit stateChanged();
    QPointer<LitterSheetModel> self(this);
    CloudLitters* store = &litters();
    CloudBackup* saved = &backup();
    // Copied, like the pet and the store pointers, because the sheet's members may change or be
    // gone while the request runs.
    const CloudPetCard theirs = m_theirs;
    // Not tied to the sheet: a sheet closed meanwhile lets the request finish.
    startDetached([](QPointer<LitterSheetModel> self, CloudLitters* store, CloudBackup* saved, ObjectPackage pet,
                     CloudPetCard theirs) -> QCoro::Task<> {
        // The backup is waited for so that it ends before the request starts. Its outcome is not
        // read, and the request follows either way.
        QCoro::Task<CloudBackup::Outcome> backingUp = saved->backUp(pet.manifest.id);
        co_await std::move(backingUp);
        QCoro::Task<std::optional<QString>> asking = store->request(pet, theirs);
        const std::optional<QString> problem = co_await std::move(asking);
        if (!self)
            co_return;
        self->m_problem = problem.value_or(QString());
        // Set only on success. After a problem the sheet is no longer working and not asked, so
        // the user can try again.
        self->m_asked = !problem;
        self->m_working = false;
        emit self->stateChanged();
    }(self, store, saved, *pet, theirs));
}

// ---- a litter card ----

LitterCardModel::LitterCardModel(QObject* parent) : LitterCardModel(LitterViewEnvironment{}, parent) {}

LitterCardModel::LitterCardModel(LitterViewEnvironment services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
}

CloudLitters& LitterCardModel::litters() const
{
    return m_services.litters ? *m_services.litters : CloudLitters::shared();
}

void LitterCardModel::setLitter(CloudLitter litter)
{
    m_litter = std::move(litter);
    emit litterChanged();
}

void LitterCardModel::setLitterFromQml(const QVariant& value)
{
    if (value.canConvert<CloudLitter>())
        setLitter(value.value<CloudLitter>());
}

void LitterCardModel::sayYes()
{
    // Keeps a second press from accepting the same litter twice while the first is on its way.
    if (m_working)
        return;
    m_working = true;
    m_problem.clear();
    emit stateChanged();
    // Nothing is captured: captures live in the lambda object, which is gone after this statement,
    // while parameters are kept in the coroutine's own frame. The litter is therefore the one
    // shown at the press, even if the card gets another meanwhile.
    startDetached([](QPointer<LitterCardModel> self, CloudLitters* store, CloudLitter litter) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> accepting = store->accept(litter);
        const std::optional<QString> problem = co_await std::move(accepting);
        if (!self)
            co_return;
        self->m_problem = problem.value_or(QString());
        // Changed together with the problem before a single signal, so QML does not see the end of
        // the work without its result.
        self->m_working = false;
        emit self->stateChanged();
    }(QPointer<LitterCardModel>(this), &litters(), m_litter));
}

void LitterCardModel::decline()
{
    // The card waits for nothing here and sets neither working nor a problem.
    startDetached(litters().decline(m_litter));
}

// ---- a kitten tile ----

KittenTileModel::KittenTileModel(QObject* parent) : QObject(parent) {}

KittenTileModel::KittenTileModel(LitterViewEnvironment services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    wire();
}

// Until this has run, arriving() answers false; the signal at the end makes QML read it again from
// the store.
void KittenTileModel::wire()
{
    if (m_wired)
        return;
    m_wired = true;
    connect(&litters(), &CloudLitters::arrivingChanged, this, &KittenTileModel::arrivingChanged);
    emit arrivingChanged();
}

CloudLitters& KittenTileModel::litters() const
{
    return m_services.litters ? *m_services.litters : CloudLitters::shared();
}

// arriving() goes by the kitten's id, so a new kitten can change it without any signal from the
// store.
void KittenTileModel::setInputs(CloudLitterKitten kitten, CloudLitter litter)
{
    m_kitten = std::move(kitten);
    m_litter = std::move(litter);
    emit inputsChanged();
    emit arrivingChanged();
}

void KittenTileModel::setKittenFromQml(const QVariant& value)
{
    if (value.canConvert<CloudLitterKitten>())
        setInputs(value.value<CloudLitterKitten>(), m_litter);
}

void KittenTileModel::setLitterFromQml(const QVariant& value)
{
    if (value.canConvert<CloudLitter>())
        setInputs(m_kitten, value.value<CloudLitter>());
}

bool KittenTileModel::arriving() const
{
    // Without the connection no signal would tell QML of a later change, so the store is not asked
    // yet.
    if (!m_wired)
        return false;
    return litters().arriving().contains(m_kitten.id);
}

void KittenTileModel::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void KittenTileModel::bringHome(const QString& name)
{
    // Kitten, name and litter travel as copies, so the request keeps its values if the tile is
    // reused or destroyed. Success gives an empty problem, which clears an earlier one.
    startDetached([](QPointer<KittenTileModel> self, CloudLitters* store, CloudLitterKitten kitten, QString name,
                     CloudLitter litter) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> bringing = store->bringHome(kitten, name, litter);
        const std::optional<QString> problem = co_await std::move(bringing);
        if (self)
            self->setProblem(problem.value_or(QString()));
    }(QPointer<KittenTileModel>(this), &litters(), m_kitten, name, m_litter));
}

void KittenTileModel::redraw()
{
    // Shares the problem text with bringHome(), so the sentence shown is that of whichever request
    // ended last.
    startDetached([](QPointer<KittenTileModel> self, CloudLitters* store, CloudLitterKitten kitten) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> drawing = store->redraw(kitten);
        const std::optional<QString> problem = co_await std::move(drawing);
        if (self)
            self->setProblem(problem.value_or(QString()));
    }(QPointer<KittenTileModel>(this), &litters(), m_kitten));
}

#include "moc_LitterModels.cpp"
