/*
 * Backs the page of one pet: its getters ask the shelf, the forge, the settings and the account
 * anew, and its other methods carry out what the page's buttons ask. The model itself keeps little
 * more than the pet's id, the choices and drafts of the person, and which confirmation is open.
 * Changes in the stores are passed on as one changed() signal, after which the page reads again.
 * Redraws and video exports run detached and report back through a guarded pointer; the state of
 * exports lives outside the model, by pet, so it outlasts the page.
 */
#include "PetHomeModel.h"

#include "base/Composed.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "cloud/CloudPet.h"
#include "generation/DemoGenerator.h"
#include "base/ErrorText.h"
#include "base/OneShotTimer.h"
#include "life/Lives.h"
#include "pets/MoveGridLayout.h"
#include "pets/MoveSample.h"
#include "world/PetFiles.h"
#include "pets/PetIDCardItem.h"
#include "pets/RestartRule.h"
#include "world/ShippedAnimals.h"
#include "platform/Settings.h"
#include "stage/PetCommands.h"
#include "studio/CardFormModel.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "ui/MainWindowOpener.h"
#include "ui/PieceSizes.h"
#include "ui/DS.h"
#include "world/AnotherAccountsPet.h"
#include "world/Shelf.h"

#include <TrainingPlan.h>

#include <QCoreApplication>
#include <QTimeZone>
#include <QTimer>
#include <atomic>
#include <map>

using TarvelKit::GenerationProfile;
using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

namespace {

// The timer used where the environment supplies no other, both for the delayed steps and for the
// export's tick.
class PetHomeQTimer final : public PetHomeTimer {
public:
    void start(int milliseconds, std::function<void()> fire) override { m_timer.start(milliseconds, std::move(fire)); }
    void stop() override { m_timer.stop(); }
    bool active() const override { return m_timer.active(); }

private:
    OneShotTimer m_timer;
};

} // namespace

PetHomeEnvironment& PetHomeEnvironment::app()
{
    return Composed<PetHomeEnvironment>::instance();
}

PetHomeModel::PetHomeModel(QObject* parent)
    : PetHomeModel(PetHomeEnvironment::app(), parent)
{
}

PetHomeModel::PetHomeModel(const PetHomeEnvironment& environment, QObject* parent)
    : QObject(parent), m_env(environment)
{
    // Filled in on the model's own copy, so the environment passed in stays as it was. The three
    // timers below need it set.
    if (!m_env.makeTimer)
        m_env.makeTimer = [] { return std::make_unique<PetHomeQTimer>(); };
    // A profile that cannot be loaded does not stop the page: m_profile stays empty, the move
    // lists come out empty and nothing can be taught. Code that reads the profile has to test it
    // first.
    try {
        m_profile = m_env.loadProfile ? m_env.loadProfile() : forge().generationProfile();
    } catch (...) {
        m_profile.reset();
    }
    m_saveTimer = m_env.makeTimer();
    m_awayTimer = m_env.makeTimer();
    m_reissueTimer = m_env.makeTimer();
    // The form writes the card's other fields; the breed and the looks come from their texts.
    m_cardForm = new CardFormModel([this] { return cardDraft(); },
                                   [this](const TarvelKit::PetCard& card) {
                                       // The form hands back a whole card, but breed and looks in
                                       // it do not count: cardDraft lays the two text fields over
                                       // this base each time.
                                       m_cardBase = card;
                                       emit changed();
                                   },
                                   studio().clock(), QTimeZone::systemTimeZone(), this);
    // Any of these stores can alter what a getter answers, so their signals are simply passed on
    // as changed().
    connect(&shelf(), &Shelf::templatesChanged, this, &PetHomeModel::changed);
    connect(&shelf(), &Shelf::instancesChanged, this, &PetHomeModel::changed);
    connect(&shelf(), &Shelf::removalRulesChanged, this, &PetHomeModel::changed);
    connect(&forge(), &PetForge::jobsChanged, this, &PetHomeModel::changed);
    connect(&forge(), &PetForge::redrawingChanged, this, &PetHomeModel::changed);
    connect(&settings(), &Settings::changed, this, &PetHomeModel::changed);
    if (m_env.watchHall)
        m_env.watchHall(this, [this] { emit changed(); });
    // The environment may supply no account, here and in the methods below; the account's rules
    // are then left out. The this-> is needed because the local variable hides the method of the
    // same name.
    if (CloudAccount* account = this->account()) {
        connect(account, &CloudAccount::rightsChanged, this, &PetHomeModel::changed);
        connect(account, &CloudAccount::stateChanged, this, &PetHomeModel::changed);
        // The offers and the looks a day come from the catalog; the vouchers from the user.
        connect(account, &CloudAccount::catalogChanged, this, &PetHomeModel::changed);
        connect(account, &CloudAccount::meChanged, this, &PetHomeModel::changed);
        connect(account, &CloudAccount::purchaseOpenChanged, this, &PetHomeModel::changed);
    }
}

// Leaving the page drops a save still waiting; a video export runs on.
PetHomeModel::~PetHomeModel() = default;

// The model's own environment comes first, then what the Studio's pages use. The shelf and the
// forge are found the same way, and the settings fall back to this studio's, so the page and the
// Studio work on the same stores unless told otherwise.
Studio& PetHomeModel::studio() const
{
    return m_env.studio ? *m_env.studio : StudioPageEnvironment::app().studioOrShared();
}

Shelf& PetHomeModel::shelf() const
{
    return m_env.shelf ? *m_env.shelf : StudioPageEnvironment::app().shelfOrShared();
}

PetForge& PetHomeModel::forge() const
{
    return m_env.forge ? *m_env.forge : StudioPageEnvironment::app().forgeOrShared();
}

Settings& PetHomeModel::settings() const
{
    return m_env.settings ? *m_env.settings : studio().settings();
}

QStringList PetHomeModel::languages() const
{
    return forge().preferredLanguages();
}

bool PetHomeModel::demoMode() const
{
    return settings().boolean(QString::fromLatin1(Studio::demoModeKey), false);
}

void PetHomeModel::setPieceId(const QString& id)
{
    if (m_id.rawValue == id)
        return;
    m_id = ObjectID(id);
    // Done before changed(), so a failure that was waiting for the newly shown pet is already in
    // m_problem when the page reads it.
    followExport();
    emit changed();
}

// Looked up at each call and none once the shelf has no such pet, which can happen while the page
// is open. Hence the test for a package at the start of so many methods.
std::optional<ObjectPackage> PetHomeModel::package() const
{
    return shelf().templateFor(m_id);
}

QString PetHomeModel::name() const
{
    const auto p = package();
    return p ? p->manifest.name.resolved(languages()) : QString();
}

QString PetHomeModel::folder() const
{
    const auto p = package();
    return p ? p->root() : QString();
}

bool PetHomeModel::redrawing() const
{
    return forge().redrawing().count(m_id) > 0;
}

bool PetHomeModel::busy() const
{
    return petHomeBusy(redrawing(), forge().job(m_id));
}

// A key that changes when the preview has to start over. The play count is part of it so that
// playing one move twice in a row gives two keys, such as one ending in "wave:1" and then one
// ending in "wave:2".
QString PetHomeModel::previewKey() const
{
    const auto p = package();
    if (!p)
        return {};
    return QStringList{p->manifest.look.still, QString::number(p->manifest.look.clips.size()), playing(),
                       QString::number(m_plays)}
        .join(QLatin1Char(':'));
}

// The pet's own value comes first, then its species' from the catalog, then 0.45 for a species the
// catalog does not know or a pet that is gone.
double PetHomeModel::savedTemperament() const
{
    const auto p = package();
    if (!p)
        return 0.45;
    if (p->manifest.temperament)
        return *p->manifest.temperament;
    if (const auto species = speciesCatalog().species(petCard(*p).species))
        return species->temperament;
    return 0.45;
}

QString PetHomeModel::shownTemperamentWord() const
{
    return temperamentWord(temperamentMood(shownTemperament()));
}

QString PetHomeModel::shownTemperamentSummary() const
{
    return temperamentSummary(temperamentMood(shownTemperament()));
}

bool PetHomeModel::mayChange() const
{
    const auto p = package();
    return p && shelf().mayChange(*p);
}

// Shows the new value at once but writes it only after 400 ms without another call, since each
// call stops the waiting save. Dragging quickly through 0.2, 0.3 and 0.4 writes 0.4 alone.
void PetHomeModel::setTemperament(double value)
{
    // The package is tested too, because mayChange() is also false for a missing pet, which is no
    // other account's.
    if (package() && !mayChange()) {
        // The slider is not offered; asked all the same, the pet keeps its temperament.
        m_saveTimer->stop();
        m_problem = AnotherAccountsPet().describe();
        emit changed();
        return;
    }
    m_temperament = value;
    emit changed();
    m_saveTimer->stop();
    // Back within 0.001 of the saved value there is nothing to write, and the stop above has
    // already dropped the save of the value in between.
    if (std::abs(value - savedTemperament()) <= 0.001)
        return;
    QPointer<PetHomeModel> self(this);
    m_saveTimer->start(400, [self, value] {
        if (!self)
            return;
        // The write can throw long after setTemperament has returned, so the failure is put into
        // m_problem here; nobody further up would catch it for the page.
        try {
            self->forge().setTemperament(self->m_id, value);
        } catch (const std::exception& error) {
            self->m_problem = errorSentence(error);
            emit self->changed();
        }
    });
}

bool PetHomeModel::savePending() const
{
    return m_saveTimer->active();
}

PetMoveLists PetHomeModel::lists() const
{
    const auto p = package();
    if (!m_profile || !p)
        return {};
    return moveLists(*m_profile, p->manifest.look, forge().job(m_id));
}

QVariantList PetHomeModel::learnedTiles() const
{
    QVariantList out;
    const auto p = package();
    // Reading the profile inside the loop is sound because lists() is empty without one, so the
    // body then never runs. The two lists below rely on the same.
    for (const auto& pack : lists().learned)
        out << QVariant::fromValue(MoveGridLayout::tile(pack, MoveGridLayout::Learned, 0,
                                                         moveSample(pack, p, *m_profile), languages()));
    return out;
}

QVariantList PetHomeModel::trainingTiles() const
{
    QVariantList out;
    const PetMoveLists l = lists();
    const auto job = forge().job(m_id);
    if (!job)
        return out;
    // A stopped training shows its packs as failed with progress 0; a running one shows how far
    // each pack has come.
    for (const auto& pack : l.inTraining)
        out << QVariant::fromValue(MoveGridLayout::tile(pack, l.stopped ? MoveGridLayout::Failed : MoveGridLayout::Learning,
                                                         l.stopped ? 0 : packProgress(pack, *job),
                                                         moveSample(pack, package(), *m_profile), languages()));
    return out;
}

QVariantList PetHomeModel::availableTiles() const
{
    QVariantList out;
    for (const auto& pack : lists().available)
        out << QVariant::fromValue(MoveGridLayout::tile(
            pack, m_chosen.contains(pack.id) ? MoveGridLayout::Selected : MoveGridLayout::Available, 0,
            moveSample(pack, std::nullopt, *m_profile), languages()));
    return out;
}

bool PetHomeModel::showsTraining() const
{
    return forge().job(m_id).has_value() && !lists().inTraining.empty();
}

QString PetHomeModel::readyWait() const
{
    return forge().teachWaits(m_id) ? tr("It starts learning as soon as it is ready.") : QString();
}

// The failure's sentence with at most one line added. A job that may still be open gets the note
// on what a new training spends; any other job of the person's gets the reason it may not be tried
// again, unless that only repeats the failure.
QString PetHomeModel::trainingFailure() const
{
    const auto job = forge().job(m_id);
    if (!job || !job->failure)
        return QString();
    // A new training is offered with what it spends.
    const auto p = package();
    if (job->mayBeOpen && p && m_profile)
        return *job->failure + u'\n' + newTrainingNote(job->packs, facts(*p), *m_profile, p->manifest.look);
    // A failed job of the person's that may not be tried again now says why under its failure (the
    // Studio's row leads here for it).
    if (forge().isPersons(m_id))
        if (const std::optional<QString> refusal = restartRefusal(); refusal && *refusal != *job->failure)
            return *job->failure + u'\n' + *refusal;
    return *job->failure;
}

QString PetHomeModel::learningSide() const
{
    const auto job = forge().job(m_id);
    return job ? learningSideText(*job, lists().stopped).value_or(QString()) : QString();
}

// Given only while a training really runs: a failed or stopped job, or one with no pack in
// training, has no status to show.
std::optional<CampStatus> PetHomeModel::campStatus() const
{
    const auto job = forge().job(m_id);
    const auto p = package();
    if (!job || !p || job->failure || lists().stopped || lists().inTraining.empty())
        return std::nullopt;
    return CampStatus::make(*job, speciesTag(p->manifest));
}

QVariant PetHomeModel::campStatusForQml() const
{
    const auto status = campStatus();
    return status ? QVariant::fromValue(*status) : QVariant();
}

QString PetHomeModel::restartTitle() const
{
    const auto job = forge().job(m_id);
    // Another person's job waits for them: nobody else continues or retries it.
    if (!job || !forge().isPersons(m_id))
        return QString();
    // Only a stopped job has a button, and only then are the teaching rules asked: a running one
    // changes the page at every step it takes.
    const std::optional<QString> title = learningRestartTitle(*job, lists().stopped);
    // A refused job loses its button altogether; for a failed one, trainingFailure adds the reason
    // to its text.
    if (!title || restartRefusal())
        return QString();
    return *title;
}

// Feeds the page's facts to the rule shared with the Studio. The leading :: is needed, since the
// bare name would find this method. Without a package, job or profile the answer is none, which
// reads as "not refused", so callers have to check for a job themselves.
std::optional<QString> PetHomeModel::restartRefusal() const
{
    const auto p = package();
    const auto job = forge().job(m_id);
    if (!p || !job || !m_profile)
        return std::nullopt;
    return ::restartRefusal(*p, *job, forge(), *m_profile, account(), facts(*p), demoMode());
}

std::optional<QString> PetHomeModel::purchaseWait() const
{
    // Demo mode charges nothing, so another purchase under way does not hold it up.
    if (demoMode())
        return std::nullopt;
    const CloudAccount* account = this->account();
    return account ? account->purchaseRefusal() : std::nullopt;
}

// Names which form the part for further moves takes. A refusal is looked at first and "explain"
// comes last, for a pet that may not learn moves yet. "refused" and "select" need at least one
// available pack, "explain" does not. toggle() accepts new picks only under "select".
QString PetHomeModel::moreForm() const
{
    const auto p = package();
    if (!m_profile || !p)
        return {};
    // A pet no plan lets learn here is offered no move to learn, only the reason.
    if (learnRefusal())
        return lists().available.empty() ? QString() : QStringLiteral("refused");
    if (demoMode() || forge().canLearnMoves(*p))
        return lists().available.empty() ? QString() : QStringLiteral("select");
    return QStringLiteral("explain");
}

std::optional<QString> PetHomeModel::learnRefusal() const
{
    const auto p = package();
    const CloudAccount* account = this->account();
    if (!p || !account)
        return std::nullopt;
    return ::learnRefusal(*p, *account, demoMode());
}

// Gathers what teachBar needs to lay out the bar. teach() calls this again at the click, so the
// action follows the state of that moment and not that of the last redraw.
TeachBar PetHomeModel::bar() const
{
    const auto p = package();
    if (!m_profile || !p)
        return {};
    TeachBarInputs in;
    in.chosen = m_chosen;
    // Another account's pet learns nothing here, plan or none (a demo pet in demo mode needs none).
    const CloudAccount* account = this->account();
    const std::optional<QString> owner = account ? account->ownerRefusal(*p) : std::nullopt;
    // The first reason found stands: the owner, then the demo mismatch, then the older style.
    in.blocker = owner;
    if (!in.blocker)
        in.blocker = forge().demoMismatch(p->manifest);
    if (!in.blocker)
        in.blocker = forge().olderStyleProblem(p->manifest, *m_profile);
    in.busy = busy();
    // Walks the profile's packs and not the chosen set, which gives the packs in the profile's
    // order and leaves out a chosen id the profile does not list.
    QStringList chosenPacks;
    for (const auto& pack : m_profile->packs)
        if (m_chosen.contains(pack.id))
            chosenPacks << pack.id;
    const QStringList choices = m_profile->choices(chosenPacks, TarvelKit::TrainingPlan::learned(*m_profile, p->manifest.look));
    const TeachFacts facts = this->facts(*p);
    // Offer and note must get the same choices and facts, or the note could contradict the button.
    // The time is estimated from the picked packs themselves.
    in.offer = teachOffer(choices, facts, *m_profile, false, p->manifest.look);
    in.offerNote = teachOfferNote(choices, facts, *m_profile, false, p->manifest.look);
    in.estimatedSeconds = forge().estimatedSeconds(chosenPacks, p->manifest.look);
    in.purchaseWait = purchaseWait();
    // The owner's refusal is the plan's too (planRefusal asks it first); a demo pet in demo mode
    // is asked no plan (learnRefusal), so signed out it asks for its person's sign-in (the offer's
    // "Open Account").
    if (account)
        in.planRefusal = owner ? owner : learnRefusal();
    return teachBar(*m_profile, p->manifest.look, in);
}

QString PetHomeModel::deleteTitle() const
{
    return tr("Delete %1?").arg(name());
}

// Collects the facts for the redraw question. What is not known yet, such as the rights or the
// looks a day before the catalog has come, keeps its default in RedrawFacts.
QString PetHomeModel::redrawMessageText() const
{
    const auto p = package();
    if (!p)
        return {};
    RedrawFacts facts;
    facts.hasProfile = m_profile.has_value();
    facts.learnedCount = m_profile ? int(TarvelKit::TrainingPlan::learned(*m_profile, p->manifest.look).size()) : 0;
    facts.demoMode = demoMode();
    if (const CloudAccount* account = this->account()) {
        if (const auto rights = account->rights(*p))
            facts.relearnsLeft = rights->relearnsLeft;
        if (account->catalog())
            facts.looksPerDay = account->catalog()->looksPerDay;
    }
    return redrawMessage(facts);
}

// The first placed copy speaks for all of them, as chooseSize gives every copy the same scale.
// With none placed, the saved size is shown.
double PetHomeModel::currentSize() const
{
    const auto placed = shelf().instancesOf(m_id);
    if (!placed.empty())
        return placed.front().placement.scale;
    return savedPieceSize(settings(), m_id.rawValue);
}

// Which entries of the pet's menu are offered. Deleting, redrawing, editing and finding a new home
// ask this again before they start, so an entry turned off here is also refused when called.
PetMenu PetHomeModel::menu() const
{
    const auto p = package();
    // Nine entries, all off: without a package nothing can be done to the pet.
    if (!p)
        return {false, false, false, false, false, false, false, false, false};
    PetMenuFacts facts;
    facts.busy = busy();
    facts.hasPhotos = !sourcePhotos(*p).isEmpty();
    facts.demoMismatch = forge().demoMismatch(p->manifest).has_value();
    facts.placed = !shelf().instancesOf(m_id).empty();
    facts.visitor = std::find(p->manifest.tags.begin(), p->manifest.tags.end(), QStringLiteral("visitor")) != p->manifest.tags.end();
    if (const auto record = CloudPet::read(*p); record && !facts.busy)
        facts.adopted = record->adoptedFrom.has_value();
    // Whose the pet is: the account store's one rule (a pet never registered is the computer's).
    if (const CloudAccount* account = this->account())
        facts.otherAccount = !account->ownsPackage(*p);
    // Entries whose sheet or exporter the environment does not supply are reported as impossible,
    // so they lead nowhere by mistake.
    facts.canPublish = !m_env.publicPageSheet.isEmpty();
    facts.canExport = bool(m_env.exportVideo);
    facts.exporting = exporting();
    facts.canRehome = !m_env.rehomeSheet.isEmpty();
    return petMenu(facts);
}

QVariantMap PetHomeModel::menuForQml() const
{
    const PetMenu m = menu();
    return {{QStringLiteral("redraw"), m.redraw},         {QStringLiteral("size"), m.size},
            {QStringLiteral("exportVideo"), m.exportVideo}, {QStringLiteral("exportReveal"), m.exportReveal},
            {QStringLiteral("exportLife"), m.exportLife},   {QStringLiteral("publicPage"), m.publicPage},
            {QStringLiteral("rehome"), m.rehome},           {QStringLiteral("remove"), m.remove},
            {QStringLiteral("edit"), m.edit}};
}

std::optional<PetIDCard> PetHomeModel::idCard() const
{
    const auto p = package();
    if (!p)
        return std::nullopt;
    return PetIDCard{*p, petCard(*p), joinedDate(*p, petHistory(p->root())), PetIDCard::Theme::standard(),
                     std::nullopt};
}

void PetHomeModel::fillCard(PetIDCardItem* item) const
{
    if (item)
        item->setCard(idCard());
}

void PetHomeModel::saveCardImage()
{
    const auto card = idCard();
    if (!card)
        return;
    // Saving gives back a sentence only when it failed; success changes nothing on the page.
    const auto failure = CardExport::save(*card, m_env.cardExport ? m_env.cardExport() : CardExportEnvironment::app());
    if (failure) {
        m_problem = *failure;
        emit changed();
    }
}

void PetHomeModel::shareCard()
{
    if (const auto card = idCard())
        CardExport::share(*card, m_env.cardExport ? m_env.cardExport() : CardExportEnvironment::app());
}

void PetHomeModel::findNewHome()
{
    if (!exists() || !menu().rehome)
        return;
    AuthGate& gate = m_env.gate ? *m_env.gate : AuthGate::shared();
    QPointer<PetHomeModel> self(this);
    // The request goes out from the gate's callback, which may run after a sign-in has been
    // completed. The page can be gone by then, so the signal is sent only if the model still
    // lives.
    gate.runSignedIn(AuthPrompts::findHome(), [self] {
        if (self)
            emit self->rehomeRequested();
    });
}

void PetHomeModel::back()
{
    studio().pauseMaking();
}

// Plays a move in two places: in the page's preview, by naming its clip and raising the play count
// in previewKey, and on each placed copy of the pet that has a Life. A pack without a command
// still plays in the preview.
void PetHomeModel::perform(const QString& packId)
{
    if (!m_profile)
        return;
    const auto pack = std::find_if(m_profile->packs.begin(), m_profile->packs.end(),
                                   [&](const GenerationProfile::PackSpec& p) { return p.id == packId; });
    if (pack == m_profile->packs.end())
        return;
    m_playing = sampleClipName(*pack, *m_profile);
    ++m_plays;
    emit changed();
    const auto command = PetCommands::command(*pack, *m_profile, languages());
    Lives* lives = m_env.lives ? m_env.lives : &Lives::shared();
    if (!command)
        return;
    for (const auto& instance : shelf().instancesOf(m_id))
        if (Life* life = lives->life(instance.id()))
            command->run(*life);
}

void PetHomeModel::toggle(const QString& packId)
{
    // Only adding is refused. A pack already chosen can be taken out even after the rules have
    // changed and selecting is no longer offered.
    if (!m_chosen.contains(packId) && moreForm() != QLatin1String("select"))
        return;
    // remove() tells whether the pack was in the set; if it was not, this is a new choice and it
    // is added.
    if (!m_chosen.remove(packId))
        m_chosen.insert(packId);
    emit changed();
}

void PetHomeModel::clearSelection()
{
    m_chosen.clear();
    emit changed();
}

// One button with two roles. When the bar does not offer teaching, the click performs its offer,
// such as opening the Account page; otherwise it starts the training, provided the button is
// enabled.
void PetHomeModel::teach()
{
    const TeachBar b = bar();
    if (!b.teachButton) {
        performTeachOffer(m_id, b.buttonOffer);
        return;
    }
    if (!b.buttonEnabled)
        return;
    forge().teach(m_id, b.choices, {});
    // The picks are used up; left in place they would show as selected again.
    m_chosen.clear();
    emit changed();
}

void PetHomeModel::restart()
{
    // Starting again spends like teaching: not while another purchase is under way (the page
    // says why).
    if (purchaseWait() || restartRefusal())
        return;
    const auto job = forge().job(m_id);
    // Only a stopped job is asked again, with the packs it had. Whether the earlier one may still
    // be open is handed on to the forge.
    if (job && lists().stopped)
        forge().teach(m_id, job->packs, {}, job->mayBeOpen);
}

void PetHomeModel::requestDelete()
{
    // Another account's pet stays as it is here.
    if (!menu().remove)
        return;
    // Deletes nothing yet: this only opens the question, which confirmDelete or cancelDelete
    // closes.
    m_deleteRequested = true;
    emit changed();
}

void PetHomeModel::cancelDelete()
{
    m_deleteRequested = false;
    emit changed();
}

void PetHomeModel::confirmDelete()
{
    m_deleteRequested = false;
    emit changed();
    // Asked a second time, because the pet may have become busy or changed hands while the
    // question was open.
    if (!menu().remove)
        return;
    // The Shelf answers first: a refused delete (the world cannot be saved; its storage warning
    // says why) keeps the pet's jobs and the page. An accepted one takes the package in its own
    // task, after the jobs are gone.
    if (!shelf().uninstall(m_id))
        return;
    forge().cancel(m_id);
    studio().pauseMaking();
}

void PetHomeModel::requestRedraw()
{
    // Not offered is not done: another account's pet is not drawn again from here.
    if (!menu().redraw)
        return;
    m_redrawRequested = true;
    emit changed();
}

void PetHomeModel::cancelRedraw()
{
    m_redrawRequested = false;
    emit changed();
}

namespace {
// A free function taking its arguments by value: they are copied into the coroutine, so the id and
// the callback stay valid when the page closes during the wait. The forge is held by a plain
// pointer and has to outlive the redraw. A failure with no page left is dropped.
QCoro::Task<> redrawFromHome(QPointer<PetHomeModel> model, PetForge* forge, ObjectID id,
                             std::function<void(QString)> fail)
{
    try {
        co_await forge->redraw(id);
    } catch (...) {
        if (model)
            fail(errorSentence(std::current_exception()));
    }
}
} // namespace

void PetHomeModel::confirmRedraw()
{
    m_redrawRequested = false;
    emit changed();
    QPointer<PetHomeModel> self(this);
    // Nothing here waits for the redraw. Its start and end reach the page through the forge's
    // redrawingChanged, so only a failure has to come back this way.
    startDetached(redrawFromHome(self, &forge(), m_id, [self](QString sentence) {
        if (!self)
            return;
        self->m_problem = std::move(sentence);
        emit self->changed();
    }));
}

void PetHomeModel::clearProblem()
{
    m_problem.reset();
    emit changed();
}

// Remembers the size for the pet and gives it to every placed copy. When the shelf cannot save,
// the copies keep their scale, and currentSize goes on showing that one.
void PetHomeModel::chooseSize(double factor)
{
    savePieceSize(settings(), factor, m_id.rawValue);
    if (shelf().canSave()) {
        // A copy of the list is edited and handed back whole, and only if the pet had a copy in
        // it, so an unplaced pet causes no save of the world.
        std::vector<TarvelKit::Instance> all = shelf().instances();
        bool touched = false;
        for (auto& instance : all)
            if (instance.templateID == m_id) {
                instance.placement.scale = factor;
                touched = true;
            }
        if (touched) {
            shelf().setInstances(std::move(all));
            shelf().save();
        }
    }
    emit changed();
}

namespace {

// The video exports under way, by pet: they outlive the page that started them.
struct RunningExport {
    // Shared between this entry and the running export's callback, so the counter lives until the
    // last of them lets go. Atomic, because it is written and read without a lock.
    std::shared_ptr<std::atomic<int>> frames = std::make_shared<std::atomic<int>>(0); // the renderer writes it
    int total = 0;
};

struct Exports {
    std::map<QString, RunningExport> running;
    std::map<QString, QString> failed; // a failure no page was there to show
    std::stop_source quitting;         // the app quits: every export stops
};

// Made at the first call and never deleted, so an export that ends late still finds its entry. The
// stop at quitting is hooked up only if the application object exists at that first call.
Exports& exports()
{
    static Exports* all = [] {
        auto* made = new Exports;
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [made] { made->quitting.request_stop(); });
        return made;
    }();
    return *all;
}

QCoro::Task<> exportFromHome(decltype(PetHomeEnvironment::exportVideo) run, TarvelKit::ObjectPackage package, int kind,
                             std::shared_ptr<std::atomic<int>> frames,
                             std::function<void(std::optional<QString>)> ended)
{
    std::optional<QString> problem;
    try {
        std::function<void(int)> told = [frames](int done) { frames->store(done); };
        // Every export gets the same stop token, so one request at quitting reaches them all. An
        // exception is what counts as a failure here; the task's own result is not read.
        QCoro::Task<bool> exporting = run(std::move(package), kind, exports().quitting.get_token(), std::move(told));
        co_await std::move(exporting);
    } catch (...) {
        problem = PetHomeModel::tr("The video could not be saved. Try another location.");
    }
    // Reached after success and failure alike. It takes the pet off the running list; left out,
    // exporting() would stay true and refuse the next export.
    ended(std::move(problem));
}

} // namespace

bool PetHomeModel::exporting() const
{
    return exports().running.count(m_id.rawValue) != 0;
}

// Brings the page in step with the shared exports: it takes a waiting failure, then ticks every
// 100 ms as long as the pet's export runs. Each tick calls it again, which starts the next one or
// stops the timer. It has to run whenever the pet, the page's visibility or the export's state
// changes.
void PetHomeModel::followExport()
{
    // Hidden, the page neither ticks nor takes a failure: its alert would open over another page.
    if (!m_shown) {
        if (m_exportPoll)
            m_exportPoll->stop();
        return;
    }
    if (const auto failed = exports().failed.find(m_id.rawValue); failed != exports().failed.end()) {
        m_problem = failed->second;
        // Removed once taken, so the same failure is not shown twice.
        exports().failed.erase(failed);
    }
    if (!exporting()) {
        if (m_exportPoll)
            m_exportPoll->stop();
        return;
    }
    if (!m_exportPoll)
        m_exportPoll = m_env.makePollTimer ? m_env.makePollTimer() : std::make_unique<PetHomeQTimer>();
    // Each tick shows the progress; the tick after the end takes a failure meant for the pet.
    QPointer<PetHomeModel> self(this);
    m_exportPoll->start(100, [self] {
        if (!self)
            return;
        self->followExport();
        emit self->changed();
    });
}

void PetHomeModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    // Must follow the change of m_shown, which decides whether ticking starts or stops. Shown
    // again, the page may also pick up a failure from the time it was hidden.
    followExport();
    if (m_shown) {
        if (m_env.refreshHall)
            m_env.refreshHall();
        emit changed();
    }
}

QString PetHomeModel::rehomeDetail() const
{
    const auto p = package();
    const std::optional<qint64> price = p && m_env.hallPrice ? m_env.hallPrice(*p) : std::nullopt;
    if (!price)
        return QString();
    if (*price == 1)
        return tr("Listed for one paw coin");
    // The int only picks the plural form; the figure in the text comes from the full 64-bit price.
    return tr("Listed for %1 paw coins", nullptr, int(*price)).arg(QString::number(*price));
}

void PetHomeModel::exportVideo(int kind)
{
    const auto p = package();
    // One export at a time for each pet, whichever page started it, and only the two kinds 0 and
    // 1.
    if (!p || !m_env.exportVideo || exporting() || (kind != 0 && kind != 1))
        return;
    const QString pet = m_id.rawValue;
    // The entry has to exist before followExport is called, since that looks for it to decide
    // whether to tick.
    RunningExport& run = exports().running[pet];
    // The number of frames the progress is measured against: for kind 0, 96 frames done give 96 /
    // 192 = 0.5. exportProgress holds the result between 0 and 1.
    run.total = kind == 0 ? 192 : 240;
    followExport();
    emit changed();
    QPointer<PetHomeModel> self(this);
    startDetached(exportFromHome(m_env.exportVideo, *p, kind, run.frames, [self, pet](std::optional<QString> problem) {
        // Erased first, so the followExport below finds no running export and stops the tick. The
        // shared list is used without touching the model, which may be gone.
        exports().running.erase(pet);
        // The page that shows the pet says it; without one, the next page that shows it does.
        const bool ours = self && self->m_id.rawValue == pet;
        if (problem) {
            // A page that is hidden, or has moved on to another pet, does not take the failure. It
            // is kept under the pet's id until followExport runs on a shown page of that pet.
            if (ours && self->m_shown)
                self->m_problem = std::move(problem);
            else
                exports().failed[pet] = *problem;
        }
        if (ours) {
            self->followExport();
            emit self->changed();
        }
    }));
}

double PetHomeModel::exportProgress() const
{
    const auto run = exports().running.find(m_id.rawValue);
    if (run == exports().running.end() || run->second.total <= 0)
        return 0;
    return std::clamp(double(run->second.frames->load()) / run->second.total, 0.0, 1.0);
}

void PetHomeModel::findMate()
{
    if (!mayChange())
        return;
    openMainWindow(MainWindowPage::friends, settings());
}

QString PetHomeModel::remakeTitle() const
{
    if (!m_remaking || !m_profile)
        return {};
    for (const auto& pack : m_profile->packs)
        if (pack.id == *m_remaking)
            return tr("Make \u201C%1\u201D again?").arg(pack.title.resolved(languages()));
    return {};
}

RemakeFacts PetHomeModel::remakeFacts() const
{
    RemakeFacts facts;
    const auto p = package();
    if (!p)
        return facts;
    facts.demoMismatch = forge().demoMismatch(p->manifest);
    facts.hasProfile = m_profile.has_value();
    if (m_profile)
        facts.olderStyle = forge().olderStyleProblem(p->manifest, *m_profile);
    facts.busy = busy();
    facts.purchaseWait = purchaseWait();
    facts.learnRefusal = learnRefusal();
    if (m_profile && m_remaking) {
        for (const auto& pack : m_profile->packs)
            if (pack.id == *m_remaking) {
                // The note is worked out for the look without this pack and with remake set, which
                // lets the plan's one free remake cover a single move made before.
                const TarvelKit::Look look = lookWithoutPack(p->manifest.look, pack, *m_profile);
                facts.offerNote = teachOfferNote({pack.id}, this->facts(*p), *m_profile, true, look);
            }
    }
    return facts;
}

void PetHomeModel::requestRemake(const QString& packId)
{
    m_remaking = packId;
    emit changed();
}

void PetHomeModel::cancelRemake()
{
    m_remaking.reset();
    emit changed();
}

void PetHomeModel::confirmRemake()
{
    if (!m_remaking)
        return;
    const QString pack = *m_remaking;
    // Asked before m_remaking is cleared, because remakeFacts adds the offer's note only while a
    // pack is named there. The question closes either way.
    const bool offered = remakeIsOffered();
    m_remaking.reset();
    emit changed();
    if (offered)
        forge().relearn(pack, m_id);
}

QVariantMap PetHomeModel::widths(double width)
{
    const PetHomeWidths w = petHomeWidths(width);
    return {{QStringLiteral("content"), w.content},
            {QStringLiteral("inner"), w.inner},
            {QStringLiteral("side"), w.side},
            {QStringLiteral("card"), w.card}};
}

PetFile PetHomeModel::petFile() const
{
    const auto p = package();
    if (!p)
        return PetFile();
    return PetFile(*p, owner(*p));
}

PetFile::Owner PetHomeModel::owner(const TarvelKit::ObjectPackage& package) const
{
    // The doors' one rule: the person's own is what they may change. Any other is called another
    // account's only when the account knows it to be (without an account, the Shelf's no stands
    // alone); while nobody is signed in or the person's list of pets has not come, it is not.
    if (shelf().mayChange(package))
        return PetFile::Owner::person;
    const CloudAccount* account = this->account();
    return !account || account->isAnotherAccounts(package) ? PetFile::Owner::anotherAccount : PetFile::Owner::notKnown;
}

int PetHomeModel::petOwner() const
{
    const auto p = package();
    return p ? int(owner(*p)) : int(PetFile::Owner::notKnown);
}

PetFiles& PetHomeModel::files() const
{
    return m_env.petFiles ? *m_env.petFiles : PetFiles::shared();
}

void PetHomeModel::setNameDraft(const QString& name)
{
    if (m_nameDraft == name)
        return;
    m_nameDraft = name;
    emit changed();
}

void PetHomeModel::setBreedText(const QString& breed)
{
    if (m_breedText == breed)
        return;
    m_breedText = breed;
    emit changed();
}

void PetHomeModel::setLooksText(const QString& looks)
{
    if (m_looksText == looks)
        return;
    m_looksText = looks;
    emit changed();
}

// Splits at commas, trims spaces and tabs from both ends of each piece and drops empty ones: "
// white paws, ,\tgreen eyes" gives "white paws" and "green eyes", and an empty text gives no
// looks.
std::vector<QString> PetHomeModel::looksFromText(const QString& text)
{
    std::vector<QString> looks;
    for (QString piece : text.split(QLatin1Char(','))) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && (piece[start] == u' ' || piece[start] == u'\t'))
            ++start;
        while (end > start && (piece[end - 1] == u' ' || piece[end - 1] == u'\t'))
            --end;
        piece = piece.mid(start, end - start);
        if (!piece.isEmpty())
            looks.push_back(piece);
    }
    return looks;
}

// The card as it would be saved now. An emptied breed field becomes none and not an empty string,
// so it compares equal to a card that never had a breed.
TarvelKit::PetCard PetHomeModel::cardDraft() const
{
    TarvelKit::PetCard card = m_cardBase;
    card.breed = m_breedText.isEmpty() ? std::nullopt : std::optional<QString>(m_breedText);
    card.looks = looksFromText(m_looksText);
    return card;
}

// Says in sentences what the drafts would change against the saved pet. saveEdit relies on it
// being empty when nothing differs. A blank name is no change: the pet keeps the one it has.
QStringList PetHomeModel::changeList() const
{
    const auto p = package();
    if (!p)
        return {};
    QStringList changes;
    const QString trimmed = m_nameDraft.trimmed();
    if (!trimmed.isEmpty() && trimmed != name())
        changes << tr("Was named \u201C%1\u201D, now \u201C%2\u201D").arg(name(), trimmed);
    if (!(cardDraft() == files().card(*p)))
        changes << tr("Its particulars are updated");
    return changes;
}

QString PetHomeModel::reissueMessage() const
{
    QStringList lines{tr("Its ID card is made again, and its story keeps a record of the change:")};
    lines << changeList();
    return lines.join(QLatin1Char('\n'));
}

bool PetHomeModel::animateCard() const
{
    return !(m_env.reduceMotion ? m_env.reduceMotion() : DS::shared().motion()->reduced());
}

void PetHomeModel::startEdit()
{
    const auto p = package();
    // Another account's pet keeps its card.
    if (!p || !menu().edit)
        return;
    // The drafts start from the saved card and name, so the change list compares the person's
    // edits with what was there when editing began.
    m_cardBase = files().card(*p);
    m_breedText = m_cardBase.breed.value_or(QString());
    QStringList looks(m_cardBase.looks.begin(), m_cardBase.looks.end());
    m_looksText = looks.join(QStringLiteral(", "));
    m_nameDraft = name();
    m_editingCard = true;
    emit changed();
    // Comes after the drafts are filled, since the form reads them through cardDraft().
    m_cardForm->refresh();
}

void PetHomeModel::cancelEdit()
{
    m_editingCard = false;
    emit changed();
}

// With nothing changed the editor just closes; otherwise it stays open under the question whether
// to make a new card.
void PetHomeModel::saveEdit()
{
    if (changeList().isEmpty())
        m_editingCard = false;
    else
        m_confirmReissue = true;
    emit changed();
}

void PetHomeModel::cancelReissue()
{
    m_confirmReissue = false;
    emit changed();
}

void PetHomeModel::makeNewCard()
{
    m_confirmReissue = false;
    const auto p = package();
    // The menu is asked again because the pet may have been removed or become unchangeable since
    // editing began; the drafts are then left unused.
    if (!p || !menu().edit) {
        m_editingCard = false;
        emit changed();
        return;
    }
    const QString trimmed = m_nameDraft.trimmed();
    const bool renamed = !trimmed.isEmpty() && trimmed != name();
    // Draft, name and package are copied before the timers start, so what is typed or which pet is
    // shown during the wait does not alter what gets saved.
    const TarvelKit::PetCard card = cardDraft();
    const TarvelKit::ObjectPackage captured = *p;
    m_editingCard = false;
    emit changed();
    // Each step carries the values captured now; a page that went meanwhile does nothing.
    QPointer<PetHomeModel> self(this);
    // Two delays in a row: after 300 ms the card is marked away, and 420 ms later, 720 ms in all,
    // the change is written and the card comes back.
    m_awayTimer->start(300, [self, captured, card, renamed, trimmed] {
        if (!self)
            return;
        self->m_cardAway = true;
        emit self->changed();
        self->m_reissueTimer->start(420, [self, captured, card, renamed, trimmed] {
            if (self)
                self->reissue(captured, card, renamed, trimmed);
        });
    });
}

// Writes the changed card, then the new name, then the record of the reissue. A step that fails
// ends the method, so no reissue is recorded for it.
void PetHomeModel::reissue(const TarvelKit::ObjectPackage& captured, const TarvelKit::PetCard& card, bool renamed,
                           const QString& newName)
{
    // Every way out has to call this, or the page would go on showing the card as away.
    const auto comeBack = [this] {
        m_cardAway = false;
        emit changed();
    };
    const TarvelKit::ObjectID id = captured.manifest.id;
    // Compared with the card on file, so a mere renaming does not write the card file.
    if (!(card == files().card(captured))) {
        // The pet may have been removed during the delays, in which case there is nothing left to
        // change.
        const auto now = shelf().templateFor(id);
        if (!now) {
            comeBack();
            return;
        }
        try {
            // Through the Shelf's door: the person may have changed since the sheet opened.
            shelf().changePackage(id, [this, &card](TarvelKit::ObjectPackage& pet) { files().saveCard(card, pet.root()); },
                                  Shelf::Writer::person);
        } catch (const std::exception& error) {
            // The failure is noted on the shelf under the card file's path, not in m_problem.
            shelf().setProblem(now->root() + u'/' + PetFiles::cardFile, errorSentence(error));
            comeBack();
            return;
        }
    }
    if (renamed && !forge().rename(id, newName)) {
        comeBack();
        return;
    }
    // The event is the app's record of the reissue, which is the person's to make.
    if (const auto now = shelf().templateFor(id); now && shelf().mayChange(*now))
        files().recordEvent(id, TarvelKit::PetHistory::Kind::reissued, {});
    comeBack();
}

CloudAccount* PetHomeModel::account() const
{
    return m_env.account ? m_env.account() : &CloudAccount::shared();
}

TeachFacts PetHomeModel::facts(const ObjectPackage& package) const
{
    // Starts from the environment's facts or the app's, then sets the sign-in from the model's own
    // account, so that this one counts and not the one the facts came with. Without an account the
    // facts stay as given.
    TeachFacts facts = m_env.teachFacts ? m_env.teachFacts(package) : teachFacts(package);
    // A pet nobody may change while nobody is signed in asks for a sign-in, in demo mode too.
    if (const CloudAccount* account = this->account())
        facts.signIn = account->signInRefusal(package);
    return facts;
}

QVariantList PetHomeModel::cardShadow()
{
    return {QVariant::fromValue(DSShadowLayer{QColor(0, 0, 0, 31), 12, 5})};
}

#include "moc_PetHomeModel.cpp"
