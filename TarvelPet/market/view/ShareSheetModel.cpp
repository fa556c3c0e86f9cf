/*
 * Decides whether a package may be shared, holds the form's texts and runs the calls that prepare,
 * publish and take down a work. What the sheet shows is computed on each read from the package,
 * the account, the market and the settings, so a single changed signal refreshes everything. Each
 * longer action sets its busy flag, starts a coroutine and is closed by the matching finish
 * method, which clears the flag. The coroutines hold the model by QPointer, because it may be
 * destroyed while they wait. Preparing also carries a run number, so an outdated or cancelled run
 * cannot write into the form.
 */
#include "market/view/ShareSheetModel.h"

#include "base/PersonScope.h"

#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "life/InstalledWorks.h"
#include "market/CloudLicense.h"
#include "market/CloudMarket.h"
#include "market/ShareToMarket.h"
#include "platform/Settings.h"
#include "world/Shelf.h"
#include "ui/PieceKindTexts.h"

#include "PieceKind.h"

#include <QPointer>

using TarvelKit::ObjectManifest;
using TarvelKit::PieceKind;

namespace {

// Spaces and tabs off both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text)
{
    // Moves both ends inwards over blanks. For two spaces, "a" and a tab, begin stops at 2 and end
    // at 3, so mid(2, 1) gives "a". A text of blanks alone ends with begin equal to end and gives
    // an empty string.
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QCoro::Task<> shareSheetPrepare(QPointer<ShareSheetModel> model, QPointer<CloudMarket> market, quint64 run)
{
    if (!market || !model)
        co_return;
    // The piece is offered to the backend's suggestions only for the person who asked.
    const PersonScope::Token person = PersonScope::shared().token();
    co_await market->loadMine();
    // Three things may have changed during the wait: the model may be gone, a newer run or a
    // cancel may have replaced this one, or the person's token may no longer be open. In each case
    // the run ends without touching the form.
    if (!model || model->prepareRun() != run || !person.open())
        co_return;
    // Asked only after loadMine, because the refusal for another author's work depends on the
    // user's own works. Finishing without values still matters: it clears the writing flag and
    // leaves the texts as they are.
    if (model->refusal()) {
        model->finishPrepare(run, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    if (const std::optional<CloudWork> existing = model->existingWork()) {
        // The work's tags go back in too: a new version carries the tags it is sent with.
        const std::optional<QString> license =
            existing->version ? std::optional<QString>(existing->version->license) : std::nullopt;
        model->finishPrepare(run, existing->name, existing->description, existing->tags.join(QStringLiteral(", ")),
                             license);
        co_return;
    }
    // Copied before the wait, since package() returns a reference into the model, which may be
    // destroyed while the suggestion is on its way.
    const TarvelKit::ObjectPackage package = *model->package();
    const CloudMarket::Suggestion suggestion = co_await market->suggestText(package, model->shareKind());
    // The model is used again below, so it and the run number have to be tested after this wait
    // too.
    if (!model || model->prepareRun() != run)
        co_return;
    const std::optional<AdaptedFrom::Record> adaptation = model->adaptation();
    model->finishPrepare(run, suggestion.name, suggestion.description,
                         suggestion.tags.value_or(QStringList()).join(QStringLiteral(", ")),
                         adaptation ? std::optional<QString>(adaptation->license) : std::nullopt);
}

// Takes the package and the inputs by value, so later edits in the form do not alter what is being
// sent, and the upload can go on without the model.
QCoro::Task<> shareSheetPublish(QPointer<ShareSheetModel> model, QPointer<CloudMarket> market,
                                TarvelKit::ObjectPackage package, ShareSheetModel::Inputs inputs, bool asNewVersion,
                                std::function<void(const QString&, const QVariantMap&)> capture)
{
    std::optional<CloudWork> work;
    if (market)
        work = co_await market->publish(package, inputs.kind, inputs.category, inputs.name, inputs.description,
                                        inputs.license, inputs.tags, inputs.workId, inputs.adaptedFrom);
    // The event is captured before the model is looked at, so a successful share is counted even
    // if the sheet has closed. A failed publish captures nothing.
    if (work && capture)
        capture(QStringLiteral("work_shared"), {{QStringLiteral("kind"), inputs.kind},
                                                {QStringLiteral("new_version"), asNewVersion}});
    if (model)
        model->finishPublish(std::move(work));
}

QCoro::Task<> shareSheetSaveName(QPointer<ShareSheetModel> model, QPointer<CloudAccount> account, QString name)
{
    // The outcome is not passed on. If the name was accepted, the sheet leaves the name step
    // because hasDisplayName reads it from the account; otherwise the step stays and can be tried
    // again.
    if (account)
        co_await account->updateDisplayName(name);
    if (model)
        model->finishSaveName();
}

QCoro::Task<> shareSheetUnpublish(QPointer<ShareSheetModel> model, QPointer<CloudMarket> market, CloudWork work)
{
    // Stays false when the market is gone, so the sheet is not told to close for a work that was
    // never taken down.
    bool down = false;
    if (market)
        down = co_await market->setListed(work, false);
    if (model)
        model->finishUnpublish(down);
}

} // namespace

ShareSheetModel::ShareSheetModel(QObject* parent) : ShareSheetModel(MarketSheetEnvironment::app(), parent)
{
    // The sheet QML makes is for the pending request.
    takeRequest();
}

ShareSheetModel::ShareSheetModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.market) {
        connect(m_services.market, &CloudMarket::mineChanged, this, &ShareSheetModel::changed);
        connect(m_services.market, &CloudMarket::problemChanged, this, &ShareSheetModel::changed);
    }
    if (m_services.account) {
        // Records the starting state, so that followAccount reacts to a later change to active and
        // not to an account that was active from the start.
        m_wasActive = m_services.account->state() == CloudAccount::State::active;
        connect(m_services.account, &CloudAccount::stateChanged, this, &ShareSheetModel::followAccount);
        connect(m_services.account, &CloudAccount::meChanged, this, &ShareSheetModel::changed);
        connect(m_services.account, &CloudAccount::catalogChanged, this, &ShareSheetModel::changed);
    }
}

ShareSheetModel::~ShareSheetModel() = default;

void ShareSheetModel::setPackage(TarvelKit::ObjectPackage package)
{
    m_package = std::move(package);
    emit changed();
}

bool ShareSheetModel::takeRequest()
{
    const std::optional<ShareRequest>& request = ShareToMarket::shared().request();
    if (!request)
        return false;
    setPackage(request->package);
    return true;
}

QString ShareSheetModel::pieceId() const
{
    return m_package ? m_package->manifest.id.rawValue : QString();
}

QString ShareSheetModel::shareKind(const ObjectManifest& manifest)
{
    // The conditional operator binds weaker than ||, so either a ui entry or the tag alone makes
    // the piece a tool.
    return manifest.ui || manifest.hasTag(QStringLiteral("local-tool")) ? QStringLiteral("tool") : QStringLiteral("object");
}

QString ShareSheetModel::shareKind() const
{
    return m_package ? shareKind(m_package->manifest) : QStringLiteral("object");
}

bool ShareSheetModel::isPet() const
{
    return m_package && m_package->manifest.hasTag(QStringLiteral("pet"));
}

std::optional<AdaptedFrom::Record> ShareSheetModel::adaptation() const
{
    if (!m_package || !m_services.settings)
        return std::nullopt;
    return AdaptedFrom::record(*m_services.settings, m_package->manifest.id);
}

std::optional<CloudWork> ShareSheetModel::existingWork() const
{
    if (!m_package || !m_services.settings || !m_services.market)
        return std::nullopt;
    const std::optional<InstalledWorks::Record> record = InstalledWorks::record(*m_services.settings, m_package->manifest.id);
    if (!record)
        return std::nullopt;
    // The settings record names the work, but the market's list has to confirm that the user is
    // its author. Until that list is loaded this finds nothing, which is why prepare loads it
    // before asking.
    for (const CloudWork& work : m_services.market->mine()) {
        if (work.id == record->work && work.mine.author)
            return work;
    }
    return std::nullopt;
}

bool ShareSheetModel::hasDisplayName() const
{
    if (!m_services.account)
        return false;
    const std::optional<CloudMe>& me = m_services.account->me();
    return me && me->displayName && !me->displayName->isEmpty();
}

bool ShareSheetModel::toolRefused() const
{
    if (shareKind() != QStringLiteral("tool"))
        return false;
    // A catalog that is not loaded counts as closed, and an account that does not say it is
    // official counts as not official. A tool is therefore refused until one of the two is known
    // to allow it.
    const bool open = m_services.account && m_services.account->catalog() && m_services.account->catalog()->features.tools;
    const bool official = m_services.account && m_services.account->me() && m_services.account->me()->official.value_or(false);
    return !open && !official;
}

bool ShareSheetModel::someoneElsesWork() const
{
    if (!m_package || !m_services.settings)
        return false;
    const std::optional<InstalledWorks::Record> record = InstalledWorks::record(*m_services.settings, m_package->manifest.id);
    // No record: made here (or a copy made from a work, which has a new id). A record of the
    // user's own work, marked or found among their shared works, is theirs to share again.
    return record && record->mine != true && !existingWork();
}

// The first reason that applies wins, so the order decides which sentence is shown. A pet on a
// signed-out account gets the pet sentence, because signing in would not change the answer.
std::optional<QString> ShareSheetModel::refusal() const
{
    if (isPet())
        return tr("A pet stays yours. To show it to friends, send it to them or give it a visit.");
    if (toolRefused())
        return tr("Sharing tools that run code isn't open yet.");
    if (!m_services.account)
        return tr("Sign in to your account.");
    if (std::optional<QString> blocked = m_services.account->blocker())
        return blocked;
    // A piece another person made here is its maker's to share.
    if (m_package && m_services.shelf && !m_services.shelf->mayChange(*m_package))
        return CloudMarket::madeHereByAnotherSentence();
    // The opening loads the user's own works first, which marks the records of theirs.
    if (someoneElsesWork())
        return CloudMarket::notYoursSentence();
    return std::nullopt;
}

QString ShareSheetModel::view() const
{
    // A finished share comes before any refusal; otherwise signing out afterwards would replace
    // the result and its link with a refusal.
    if (m_shared)
        return QStringLiteral("result");
    if (refusal())
        return QStringLiteral("refusal");
    return hasDisplayName() ? QStringLiteral("form") : QStringLiteral("name");
}

bool ShareSheetModel::offersSignIn() const
{
    // Only when the account is what refuses: a pet or a closed tool stays refused after signing in.
    return !m_shared && !isPet() && !toolRefused() &&
           m_services.account && m_services.account->state() == CloudAccount::State::signedOut;
}

bool ShareSheetModel::showsFooter() const
{
    return view() == QStringLiteral("form");
}

void ShareSheetModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Marks the field as the user's, so finishPrepare leaves it alone. It is set only on a real
    // change, and finishPrepare writes m_name directly so that filled-in texts do not count as
    // typed.
    m_touched.name = true;
    emit changed();
}

void ShareSheetModel::setDetails(const QString& details)
{
    if (details == m_details)
        return;
    m_details = details;
    m_touched.details = true;
    emit changed();
}

void ShareSheetModel::setTags(const QString& tags)
{
    if (tags == m_tags)
        return;
    m_tags = tags;
    m_touched.tags = true;
    emit changed();
}

void ShareSheetModel::setLicense(const QString& license)
{
    // A code that CloudLicense does not know is ignored, so m_license keeps a value that the
    // licence list can show as chosen.
    if (license == m_license || !CloudLicense::withCode(license))
        return;
    m_license = license;
    m_touched.license = true;
    emit changed();
}

void ShareSheetModel::setDisplayName(const QString& name)
{
    if (name == m_displayName)
        return;
    m_displayName = name;
    emit changed();
}

void ShareSheetModel::setAsNewVersion(bool on)
{
    if (on == m_asNewVersion)
        return;
    m_asNewVersion = on;
    emit changed();
}

bool ShareSheetModel::canPublish() const
{
    // Blocked while the form is still being filled, so a work cannot go out before its earlier
    // texts and tags have arrived. The name is tested in its trimmed form, as it will be sent, so
    // blanks alone do not pass.
    return m_package && !m_sharing && !m_writing && !trimSpacesAndTabs(m_name).isEmpty();
}

bool ShareSheetModel::canSaveName() const
{
    return !m_savingName && !trimSpacesAndTabs(m_displayName).isEmpty();
}

QString ShareSheetModel::adaptationCredit() const
{
    const std::optional<AdaptedFrom::Record> record = adaptation();
    if (!record)
        return QString();
    return tr("Made from “%1”. It will credit the original.").arg(record->work);
}

bool ShareSheetModel::existingListed() const
{
    const std::optional<CloudWork> work = existingWork();
    return work && work->status == QStringLiteral("listed");
}

QString ShareSheetModel::existingLink() const
{
    const std::optional<CloudWork> work = existingWork();
    if (!work || !m_services.market)
        return QString();
    return m_services.market->shareURL(*work).toString();
}

QString ShareSheetModel::sharedLink() const
{
    if (!m_shared || !m_services.market)
        return QString();
    return m_services.market->shareURL(*m_shared).toString();
}

QString ShareSheetModel::categoryIcon() const
{
    if (!m_package)
        return QString();
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a new kind here. The return below the switch covers a value outside the cases.
    switch (PieceKind::of(m_package->manifest)) {
    case PieceKind::animal:
        return QStringLiteral("paw-print");
    case PieceKind::plant:
        return QStringLiteral("sprout");
    case PieceKind::ornament:
        return QStringLiteral("package");
    case PieceKind::abstract:
        return QStringLiteral("shapes");
    case PieceKind::widget:
        return QStringLiteral("monitor-cog");
    }
    return QString();
}

QString ShareSheetModel::categoryTitle() const
{
    return m_package ? pieceKindPluralTitle(PieceKind::of(m_package->manifest)) : QString();
}

QVariantList ShareSheetModel::licensesForQml() const
{
    QVariantList out;
    for (const CloudLicense& licence : CloudLicense::all())
        out.append(QVariantMap{{QStringLiteral("code"), licence.code},
                               {QStringLiteral("title"), licence.title},
                               {QStringLiteral("summary"), licence.summary},
                               {QStringLiteral("chosen"), licence.code == m_license}});
    return out;
}

QString ShareSheetModel::problem() const
{
    return m_services.market ? m_services.market->problem().value_or(QString()) : QString();
}

ShareSheetModel::Inputs ShareSheetModel::publishInputs(const ObjectManifest& manifest, const QString& name,
                                                       const QString& details, const QString& license,
                                                       const QString& tags, const std::optional<CloudWork>& existing,
                                                       bool asNewVersion,
                                                       const std::optional<AdaptedFrom::Record>& adaptation)
{
    Inputs inputs;
    inputs.kind = shareKind(manifest);
    inputs.category = PieceKind::of(manifest).rawValue();
    inputs.name = trimSpacesAndTabs(name);
    inputs.description = details.trimmed();
    inputs.license = license;
    // "lamp, ,cozy ,lamp" splits into four parts and gives "lamp", "cozy", "lamp": the blank part
    // is dropped and the repeat is kept. An empty text gives no tags at all.
    for (const QString& piece : tags.split(u',')) {
        const QString tag = trimSpacesAndTabs(piece);
        if (!tag.isEmpty())
            inputs.tags.append(tag);
    }
    // The work id is what makes this an update. With asNewVersion off, or no earlier work found,
    // it stays unset and the package goes out without reference to an earlier work.
    if (existing && asNewVersion)
        inputs.workId = existing->id;
    if (adaptation)
        inputs.adaptedFrom = adaptation->version;
    return inputs;
}

ShareSheetModel::Inputs ShareSheetModel::publishInputs() const
{
    if (!m_package)
        return {};
    return publishInputs(m_package->manifest, m_name, m_details, m_license, m_tags, existingWork(), m_asNewVersion,
                         adaptation());
}

void ShareSheetModel::prepare()
{
    if (m_closed || !m_package)
        return;
    // Shared by all models and raised before use, so the first run is 1 and 0 is left to mean that
    // no run may write. Calling prepare again changes m_run, which makes a run still waiting
    // outdated.
    static quint64 runs = 0;
    m_run = ++runs;
    m_preparing = true;
    // m_writing starts out true, so the first run emits nothing here; a later one has to announce
    // that the form is busy again.
    if (!m_writing) {
        m_writing = true;
        emit changed();
    }
    shareSheetPrepare(this, m_services.market, m_run);
}

void ShareSheetModel::finishPrepare(quint64 run, const std::optional<QString>& name, const std::optional<QString>& details,
                                    const std::optional<QString>& tags, const std::optional<QString>& license)
{
    // Checked here as well as in the coroutine, so an outdated run can neither fill fields nor
    // clear the flags that belong to the newer one.
    if (run != m_run || m_closed)
        return;
    m_preparing = false;
    // What the user typed meanwhile wins over what the task brings, field by field: touching one
    // field must not leave the others empty (an update would go out with its tags wiped).
    if (name && !m_touched.name)
        m_name = *name;
    if (details && !m_touched.details)
        m_details = *details;
    if (tags && !m_touched.tags)
        m_tags = *tags;
    // An unknown code is skipped, which leaves the present choice, at first "attribution", in
    // place.
    if (license && CloudLicense::withCode(*license) && !m_touched.license)
        m_license = *license;
    m_writing = false;
    emit changed();
}

void ShareSheetModel::cancel()
{
    m_closed = true;
    // No run is numbered 0, so a waiting coroutine sees a different number and stops at its next
    // check. m_closed in addition keeps prepare from starting a new run.
    m_run = 0;
    m_preparing = false;
}

void ShareSheetModel::followAccount()
{
    const bool active = m_services.account && m_services.account->state() == CloudAccount::State::active;
    const bool turnedActive = active && !m_wasActive;
    // Updated before prepare may run, so a repeated signal in the active state is not taken for
    // another sign-in. Going from signed out to active counts once; active to active does not.
    m_wasActive = active;
    emit changed();
    // Signed in inside the sheet: look for the user's earlier work (and ask for texts) as the
    // opening would have, unless the user already started on the form.
    if (turnedActive && !m_touched.any() && !m_closed && !m_shared && !m_preparing && m_run != 0)
        prepare();
}

void ShareSheetModel::askToSignIn()
{
    // The callback is empty because nothing needs to be resumed here: the account's state change
    // reaches followAccount, which does the rest.
    if (m_services.gate)
        m_services.gate->requireSignIn(AuthPrompts::publish(), [] {});
}

void ShareSheetModel::saveDisplayName()
{
    if (!canSaveName())
        return;
    // Set before the coroutine starts, as it may finish at once when there is no account; it also
    // makes canSaveName turn down a second tap.
    m_savingName = true;
    emit changed();
    shareSheetSaveName(this, m_services.account, m_displayName);
}

void ShareSheetModel::finishSaveName()
{
    m_savingName = false;
    emit changed();
}

void ShareSheetModel::changeCategory()
{
    if (m_package && m_services.openWorkbench)
        m_services.openWorkbench(m_package->manifest.id);
}

void ShareSheetModel::publish()
{
    // The refusal is asked again at this point, because canPublish does not cover it and the
    // account may have changed since the form was shown.
    if (!canPublish() || !m_services.market || refusal())
        return;
    // Keeps canPublish false until finishPublish, so a second tap cannot send the package twice.
    // The market's old problem is cleared so that a sentence shown afterwards belongs to this
    // attempt.
    m_sharing = true;
    m_services.market->clearProblem();
    emit changed();
    shareSheetPublish(this, m_services.market, *m_package, publishInputs(), m_asNewVersion, m_services.capture);
}

void ShareSheetModel::finishPublish(std::optional<CloudWork> work)
{
    m_sharing = false;
    // On failure m_shared stays unset, so the view does not move to the result; the form keeps its
    // texts for another try, and problem() supplies the market's sentence.
    if (work)
        m_shared = std::move(work);
    emit changed();
}

void ShareSheetModel::copyLink(const QString& link)
{
    // The link getters return an empty string when there is no work or no market; that must
    // neither overwrite the clipboard nor be shown as copied.
    if (link.isEmpty())
        return;
    if (m_services.copyText)
        m_services.copyText(link);
    m_copied = true;
    emit changed();
}

void ShareSheetModel::unpublish()
{
    const std::optional<CloudWork> work = existingWork();
    // Needs a work confirmed as the user's own, and ignores further taps while one request is
    // under way.
    if (!work || m_unpublishing)
        return;
    m_unpublishing = true;
    if (m_services.market)
        m_services.market->clearProblem();
    emit changed();
    shareSheetUnpublish(this, m_services.market, *work);
}

void ShareSheetModel::finishUnpublish(bool down)
{
    m_unpublishing = false;
    emit changed();
    // Sent after the flag is cleared and announced, so a listener that closes the sheet finds the
    // model no longer busy.
    if (down)
        emit finished();
}

#include "moc_ShareSheetModel.cpp"
