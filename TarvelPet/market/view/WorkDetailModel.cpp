/*
 * Runs the sheet of one market work: getters derive what is shown from the held work, its comments
 * and the stores, while actions raise a flag or open an inner sheet at once and leave the waiting
 * to the coroutines at the top. A coroutine gets copies of what it needs and reports back through
 * the model's setters, if the model still exists. Actions such as downloading, adapting and
 * marking a favourite start inside the sign-in gate's callback. Where the person matters after a
 * wait, a PersonScope token taken earlier is tested before going on.
 */
#include "market/view/WorkDetailModel.h"

#include "base/ErrorText.h"
#include "base/OffThread.h"
#include "base/PersonScope.h"

#include "TextKit.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "life/InstalledWorks.h"
#include "market/AdaptedFrom.h"
#include "market/CloudLicense.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"
#include "platform/Settings.h"
#include "base/AppLanguage.h"
#include "base/NoteQueue.h"
#include "world/Shelf.h"

#include <QLocale>
#include <algorithm>
#include <QLoggingCategory>

using namespace TarvelKit;

namespace {

// Each task holds the model by QPointer and the stores by the services' QPointers: the sheet may
// go while the task waits.

QCoro::Task<> downloadTask(QPointer<WorkDetailModel> model, MarketSheetEnvironment services, QPointer<NoteQueue> notes,
                           CloudWork work, bool place)
{
    if (!services.market || !services.shelf)
        co_return;
    // Taken before the install is awaited, so that open() later speaks of the person who was there
    // when it began.
    const PersonScope::Token person = PersonScope::shared().token();
    const std::optional<ObjectID> id = co_await services.market->install(work, place);
    // The shelf is tested again because it may have gone during the wait; the check at the top
    // only held for that moment.
    if (id && services.shelf && person.open()) {
        const std::optional<ObjectPackage> package = services.shelf->templateFor(*id);
        // The installed package knows its name in the app's languages; the market's name stands in
        // when the shelf has no such template.
        const QString name = package ? package->manifest.name.resolved(appLanguages()) : work.name;
        if (!place)
            sayThrough(notes, WorkDetailModel::tr("%1 is in My Tarvel.").arg(name), false);
        else if (!services.shelf->instancesOf(*id).empty())
            sayThrough(notes, WorkDetailModel::tr("%1 is on the Tarvel.").arg(name), false);
        else
            sayThrough(notes, ledgeUnchanged(*services.shelf), true);
        if (services.market) {
            // The sheet's work dates from before the install, so it is read again. No answer
            // leaves the old one showing.
            const std::optional<CloudWork> fresh = co_await services.market->reloadWork(work.id);
            if (fresh && model)
                model->setWork(*fresh);
        }
    }
    // Reached with or without an installed id, so the busy state ends after a failed install too.
    if (model)
        model->setInstalling(false);
}

QCoro::Task<> favouriteTask(QPointer<WorkDetailModel> model, MarketSheetEnvironment services, CloudWork work)
{
    if (!services.market)
        co_return;
    // Asks for the opposite of the mark in the copied work: a favourite is sent as false. The
    // sheet changes only when the market's answer arrives, so a failed call leaves the old mark in
    // place.
    const std::optional<CloudWork> fresh = co_await services.market->react(work, QStringLiteral("favorite"), !work.mine.favorited);
    if (fresh && model)
        model->setWork(*fresh);
}

QCoro::Task<> reportTask(MarketSheetEnvironment services, CloudWork work, QString reason)
{
    if (services.market)
        co_await services.market->report(work, reason);
}

QCoro::Task<> adaptTask(QPointer<WorkDetailModel> model, MarketSheetEnvironment services, CloudWork work)
{
    // Called on each way out, so that the busy state does not outlast the task. Capturing by
    // reference is possible because the lambda lives in the same coroutine frame as the model
    // pointer.
    const auto finish = [&] {
        if (model)
            model->setAdapting(false);
    };
    if (!services.market || !services.shelf || !services.settings) {
        finish();
        co_return;
    }
    // The work itself is installed and placed first, since the copy is made from its installed
    // folder.
    const std::optional<ObjectID> id = co_await services.market->install(work, true);
    if (!id || !services.shelf || !services.settings) {
        finish();
        co_return;
    }
    const std::optional<ObjectPackage> package = services.shelf->templateFor(*id);
    if (!package) {
        finish();
        co_return;
    }
    const PersonScope::Token person = PersonScope::shared().token();
    std::optional<ObjectID> copy;
    try {
        // Copying and checking every picture of the copy is slow: a worker stages it, and the main
        // thread only puts the staged copy in place.
        QCoro::Task<Shelf::StagedCopy> staging =
            offThread([library = services.shelf->installed(), folder = package->root(),
                       name = WorkDetailModel::tr("%1 copy").arg(work.name), maker = person.person()] {
                // The copy is the person's own piece, made here by them.
                return Shelf::stageCopy(library, folder, name, maker);
            });
        // The lambda's captures were evaluated on this thread before the worker began, so the
        // worker does not reach into the services. A failure in staging is thrown again here and
        // lands in the catch below.
        const Shelf::StagedCopy staged = co_await std::move(staging);
        // Staging takes time, so the stores and the person are checked once more before the shelf
        // is changed. If one check fails, the copy's id stays empty.
        if (services.shelf && services.settings && person.open()) {
            services.shelf->install(staged.staged);
            copy = staged.id;
        }
    } catch (...) {
        // The installed work stays on the ledge; the copy is not made, and the sheet says why.
        const std::exception_ptr failure = std::current_exception();
        qDebug("The copy of %s was not made: %s", qUtf8Printable(work.id), qUtf8Printable(errorDescription(failure)));
        if (services.market)
            services.market->reportFailure(failure);
    }
    // Covers both a staging failure and a check that no longer held; in either case no workbench
    // opens.
    if (!copy) {
        finish();
        co_return;
    }
    // The copy gets no installed-works record: it is nobody's market work, and the record of the
    // work itself must keep naming the installed package.
    AdaptedFrom::remember(*services.settings, *copy, work);
    // The flag falls before closing is requested, as the request may end the model. The workbench
    // is opened from the task's own copy of the services, which does not depend on the sheet.
    finish();
    if (model)
        emit model->closeRequested();
    if (services.openWorkbench)
        services.openWorkbench(*copy);
}

QCoro::Task<> loadCommentsTask(QPointer<WorkDetailModel> model, MarketSheetEnvironment services, CloudWork work)
{
    if (!services.market)
        co_return;
    // The fetched list replaces the held one as a whole; nothing is merged.
    std::vector<CloudComment> comments = co_await services.market->loadComments(work);
    if (model)
        model->setComments(std::move(comments));
}

QCoro::Task<> sendTask(QPointer<WorkDetailModel> model, MarketSheetEnvironment services, CloudWork work, QString text,
                       std::optional<QString> parent)
{
    if (!services.market)
        co_return;
    const PersonScope::Token person = PersonScope::shared().token();
    const bool sent = co_await services.market->addComment(work, text, parent);
    if (!person.open())
        co_return;
    if (model) {
        // Lowered whether or not the comment was stored, so that a failed one can be sent again.
        model->setSending(false);
        if (sent)
            model->commentSent();
    }
    // The new comment is not added by hand: the list is fetched again and shows it as the market
    // stored it.
    if (sent && services.market) {
        std::vector<CloudComment> comments = co_await services.market->loadComments(work);
        if (model)
            model->setComments(std::move(comments));
    }
    if (!services.market || !person.open())
        co_return;
    // This also runs after a failed send, as only the market and the person are tested above.
    const std::optional<CloudWork> fresh = co_await services.market->reloadWork(work.id);
    if (fresh && model)
        model->setWork(*fresh);
}

QCoro::Task<> deleteCommentTask(QPointer<WorkDetailModel> model, MarketSheetEnvironment services, CloudWork work,
                                CloudComment comment)
{
    if (!services.market)
        co_return;
    const PersonScope::Token person = PersonScope::shared().token();
    // The outcome is not looked at; the reloaded list shows it, with the comment still there if it
    // was not deleted.
    co_await services.market->deleteComment(comment);
    if (person.open())
        co_await loadCommentsTask(model, services, work);
}

QCoro::Task<> translateTask(QPointer<WorkDetailModel> model, MarketSheetEnvironment services, CloudWork work,
                            std::vector<CloudComment> comments)
{
    if (!services.market)
        co_return;
    const PersonScope::Token person = PersonScope::shared().token();
    // Translations reach the sheet through the reloaded list, not through this call's result.
    co_await services.market->translateComment(std::move(comments));
    if (person.open())
        co_await loadCommentsTask(model, services, work);
}

} // namespace

WorkDetailModel::WorkDetailModel(QObject* parent) : WorkDetailModel(MarketSheetEnvironment::app(), parent) {}

WorkDetailModel::WorkDetailModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Availability rests on two facts, whether the template exists and whether an instance is out,
    // so both signals lead to it.
    if (m_services.shelf) {
        connect(m_services.shelf, &Shelf::templatesChanged, this, &WorkDetailModel::availabilityChanged);
        connect(m_services.shelf, &Shelf::instancesChanged, this, &WorkDetailModel::availabilityChanged);
    }
    if (m_services.settings)
        connect(m_services.settings, &Settings::changed, this, [this](const QString& key) {
            // The settings report changes of other keys as well; only the record of installed
            // works can alter what localPackage() finds.
            if (key == InstalledWorks::settingsKey)
                emit availabilityChanged();
        });
    if (m_services.series)
        connect(m_services.series, &SeriesStore::seriesChanged, this, &WorkDetailModel::seriesChanged);
    if (m_services.market)
        connect(m_services.market, &CloudMarket::problemChanged, this, &WorkDetailModel::problemChanged);
    if (m_services.account)
        connect(m_services.account, &CloudAccount::stateChanged, this, &WorkDetailModel::signedInChanged);
}

void WorkDetailModel::setWork(const CloudWork& work)
{
    if (work == m_work)
        return;
    m_work = work;
    // The work is stored before the signals go out. Availability and series are looked up by its
    // id, so they may change along with it.
    emit workChanged();
    emit availabilityChanged();
    emit seriesChanged();
}

void WorkDetailModel::setNotes(NoteQueue* notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

// ---- derived values ----

std::optional<ObjectID> WorkDetailModel::localPackage() const
{
    // Only a package this computer holds counts: the account's "installed" flag also says so on
    // another computer, or after the local copy went.
    if (!m_services.settings || !m_services.shelf || m_work.id.isEmpty())
        return std::nullopt;
    const std::optional<ObjectID> id = InstalledWorks::localID(*m_services.settings, m_work.id);
    if (!id || !m_services.shelf->templateFor(*id))
        return std::nullopt;
    return id;
}

QString WorkDetailModel::installedFolder() const
{
    const std::optional<ObjectID> id = localPackage();
    // An id from localPackage() implies that settings and shelf are both present, so callers use
    // the shelf without testing it again.
    if (!id)
        return {};
    const std::optional<ObjectPackage> package = m_services.shelf->templateFor(*id);
    return package ? package->root() : QString();
}

WorkDetailModel::Availability WorkDetailModel::availability() const
{
    const std::optional<ObjectID> id = localPackage();
    if (!id)
        return Availability::NotHere;
    // With the template present, zero instances means it is owned but put away, and one or more
    // means it is out.
    return m_services.shelf->instancesOf(*id).empty() ? Availability::InMyTarvel : Availability::OnLedge;
}

bool WorkDetailModel::canAdapt(const CloudWork& work)
{
    // Only the exact code "no_adapt" refuses; a work without a version, or with a code not known
    // here, counts as adaptable.
    return !work.version || work.version->license != QLatin1String("no_adapt");
}

QString WorkDetailModel::licenceLine() const
{
    if (!m_work.version)
        return {};
    // A code that CloudLicense does not know gives no line at all, rather than showing the raw
    // code.
    const std::optional<CloudLicense> licence = CloudLicense::withCode(m_work.version->license);
    if (!licence)
        return {};
    return tr("%1 — %2").arg(licence->title, licence->summary);
}

QString WorkDetailModel::originLine() const
{
    if (!m_work.adaptedFrom)
        return {};
    // Both values go into one arg() call, so a name that happens to contain "%2" is not filled in
    // a second time.
    return tr("“%1” by %2").arg(TarvelKit::isolated(m_work.adaptedFrom->name), TarvelKit::isolated(m_work.adaptedFrom->authorName));
}

std::vector<WorkSeries> WorkDetailModel::seriesMemberships() const
{
    std::vector<WorkSeries> out;
    if (!m_services.series)
        return out;
    for (const WorkSeries& series : m_services.series->series()) {
        if (seriesHolds(series, m_work.id))
            out.push_back(series);
    }
    return out;
}

QVariant WorkDetailModel::firstSeriesForQml() const
{
    const std::vector<WorkSeries> memberships = seriesMemberships();
    return memberships.empty() ? QVariant() : QVariant::fromValue(memberships.front());
}

QVariant WorkDetailModel::activeSeriesForQml() const
{
    return m_activeSeries ? QVariant::fromValue(*m_activeSeries) : QVariant();
}

QString WorkDetailModel::problem() const
{
    return m_services.market ? m_services.market->problem().value_or(QString()) : QString();
}

QString WorkDetailModel::commentsTitle() const
{
    if (m_comments.empty())
        return tr("Comments");
    // Replies sit in the same list and are counted: two comments and one reply give "Comments
    // (3)".
    return tr("Comments (%1)").arg(m_comments.size());
}

bool WorkDetailModel::canTranslate() const
{
    // A language function in the services takes precedence over the app's own language.
    const QString language = m_services.languageTag ? m_services.languageTag() : appLanguageTag();
    // One untranslated comment in another language is enough. With "en" set, an "en" and a "de"
    // comment give true, and false once the "de" one is translated. Tags are compared whole, so
    // "en" and "en-GB" differ.
    return std::any_of(m_comments.begin(), m_comments.end(),
                       [&](const CloudComment& c) { return !c.translated && c.lang != language; });
}

bool WorkDetailModel::signedIn() const
{
    return m_services.account && m_services.account->state() == CloudAccount::State::active;
}

QString WorkDetailModel::commentDate(const QDateTime& at, const QLocale& locale)
{
    // The date is taken after the change to local time: 23:30 UTC on May 1 is shown as May 2 two
    // hours east of it.
    return locale.toString(at.toLocalTime().date(), QStringLiteral("MMM d"));
}

QVariantList WorkDetailModel::commentsForQml() const
{
    QVariantList out;
    const QLocale locale;
    for (const CloudComment& c : m_comments) {
        // QML reads the fields by these keys. A reply is only marked as one; the id of the comment
        // it answers is not passed on.
        out.append(QVariantMap{{"id", c.id},
                               {"author", c.author.name.isEmpty() ? tr("Somebody") : c.author.name},
                               {"date", commentDate(c.createdAt, locale)},
                               {"text", c.text},
                               {"mine", c.mine},
                               {"reply", c.parentId.has_value()}});
    }
    return out;
}

// ---- setters ----

void WorkDetailModel::setInstalling(bool on)
{
    // Installing and adapting share busyChanged, so whatever depends on either is read again
    // through one signal.
    if (on == m_installing)
        return;
    m_installing = on;
    emit busyChanged();
}

void WorkDetailModel::setAdapting(bool on)
{
    if (on == m_adapting)
        return;
    m_adapting = on;
    emit busyChanged();
}

void WorkDetailModel::setReporting(bool reporting)
{
    if (reporting == m_reporting)
        return;
    m_reporting = reporting;
    emit reportingChanged();
}

void WorkDetailModel::setComments(std::vector<CloudComment> comments)
{
    if (comments == m_comments)
        return;
    m_comments = std::move(comments);
    emit commentsChanged();
}

void WorkDetailModel::setShowingComments(bool showing)
{
    if (showing == m_showingComments)
        return;
    m_showingComments = showing;
    emit showingCommentsChanged();
}

void WorkDetailModel::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void WorkDetailModel::setSending(bool on)
{
    if (on == m_sending)
        return;
    m_sending = on;
    // Sending shares its signal with the draft and the reply target, so the three are read again
    // together.
    emit draftChanged();
}

void WorkDetailModel::commentSent()
{
    // Only a stored comment clears what was typed; a failed one stays to be sent again.
    m_draft.clear();
    // The target goes along with the text; otherwise the next comment would become a reply to the
    // same one.
    m_replyTo.reset();
    emit draftChanged();
}

void WorkDetailModel::setActiveSheet(QString sheet, std::optional<WorkSeries> series)
{
    // The series counts as well as the name, so a changed series under the same sheet name is
    // still announced.
    if (sheet == m_activeSheet && series == m_activeSeries)
        return;
    m_activeSheet = std::move(sheet);
    m_activeSeries = std::move(series);
    emit activeSheetChanged();
}

// ---- actions ----

void WorkDetailModel::appeared()
{
    loadComments();
}

void WorkDetailModel::download(bool place)
{
    if (!m_services.gate)
        return;
    QPointer<WorkDetailModel> self(this);
    // The callback may run after a sign-in, when the sheet could be gone, hence the QPointer
    // instead of a plain this.
    m_services.gate->runSignedIn(AuthPrompts::installWork(m_work.name), [self, place] {
        // Tested inside the callback because another install or adaptation may have begun while
        // the person signed in.
        if (!self || self->m_installing || self->m_adapting)
            return;
        self->setInstalling(true);
        // The task is not awaited: a QCoro task starts at once and runs on after its handle is
        // dropped. Its arguments are taken by value, so they last through its waits.
        downloadTask(self, self->m_services, self->m_notes, self->m_work, place);
    });
}

void WorkDetailModel::putOnLedge()
{
    const std::optional<ObjectID> id = localPackage();
    if (!id)
        return;
    Shelf& shelf = *m_services.shelf;
    // Success is judged by a rising count, since an instance may already have been out before the
    // call.
    const size_t before = shelf.instancesOf(*id).size();
    shelf.place(*id);
    if (shelf.instancesOf(*id).size() > before)
        sayThrough(m_notes, tr("%1 is on the Tarvel.").arg(m_work.name), false);
    else
        sayThrough(m_notes, ledgeUnchanged(shelf), true);
}

void WorkDetailModel::takeOffLedge()
{
    const std::optional<ObjectID> id = localPackage();
    if (!id)
        return;
    Shelf& shelf = *m_services.shelf;
    shelf.removeInstances(*id);
    // Judged by what is left on the shelf, because the removal itself gives no answer that is used
    // here.
    if (shelf.instancesOf(*id).empty())
        sayThrough(m_notes, tr("%1 is put away.").arg(m_work.name), false);
    else
        sayThrough(m_notes, ledgeUnchanged(shelf), true);
}

void WorkDetailModel::toggleFavourite()
{
    if (!m_services.gate)
        return;
    QPointer<WorkDetailModel> self(this);
    m_services.gate->runSignedIn(AuthPrompts::react(), [self] {
        // The work is read here and not before the gate, so the mark to be reversed is the current
        // one.
        if (self)
            favouriteTask(self, self->m_services, self->m_work);
    });
}

void WorkDetailModel::askToReport()
{
    if (!m_services.gate)
        return;
    QPointer<WorkDetailModel> self(this);
    m_services.gate->runSignedIn(AuthPrompts::report(), [self] {
        // This only brings up the question; nothing is sent until report() gets a reason.
        if (self)
            self->setReporting(true);
    });
}

void WorkDetailModel::report(const QString& reason)
{
    // The question closes at once, without waiting for the market to take the report.
    setReporting(false);
    reportTask(m_services, m_work, reason);
}

void WorkDetailModel::adapt()
{
    if (!m_services.gate)
        return;
    QPointer<WorkDetailModel> self(this);
    m_services.gate->runSignedIn(AuthPrompts::makeVariation(m_work.name), [self] {
        // Installing and adapting shut each other out, since adapting begins by installing the
        // same work.
        if (!self || self->m_installing || self->m_adapting)
            return;
        self->setAdapting(true);
        adaptTask(self, self->m_services, self->m_work);
    });
}

bool WorkDetailModel::hasLink() const
{
    return m_services.market && !m_services.market->shareURL(m_work).isEmpty();
}

void WorkDetailModel::copyLink()
{
    if (!m_services.market || !m_services.copyText)
        return;
    const QUrl link = m_services.market->shareURL(m_work);
    // Full encoding keeps spaces and non-ASCII letters percent-encoded; the default form of
    // toString() would decode some of them. An empty link leaves the clipboard alone.
    if (!link.isEmpty())
        m_services.copyText(link.toString(QUrl::FullyEncoded));
}

void WorkDetailModel::openCreator()
{
    setActiveSheet(QStringLiteral("creator-profile"));
}

void WorkDetailModel::openFirstSeries()
{
    const std::vector<WorkSeries> memberships = seriesMemberships();
    // The series is copied into the model, so the open sheet keeps it even when the store's list
    // changes.
    if (!memberships.empty())
        setActiveSheet(QStringLiteral("series-") + memberships.front().id, memberships.front());
}

void WorkDetailModel::openAddToSeries()
{
    setActiveSheet(QStringLiteral("add-to-series"));
}

void WorkDetailModel::closeInner()
{
    setActiveSheet({});
}

void WorkDetailModel::showWork(const CloudWork& work)
{
    // The work changes first, so the outer sheet already shows it when the inner one closes.
    setWork(work);
    setActiveSheet({});
}

void WorkDetailModel::loadComments()
{
    // The plain pointer becomes a QPointer in the task's parameter, so the model may go while the
    // comments load.
    loadCommentsTask(this, m_services, m_work);
}

void WorkDetailModel::answer(const QString& commentId)
{
    for (const CloudComment& c : m_comments) {
        if (c.id == commentId) {
            // The whole comment is copied, so the reply target survives a reload of the list. An
            // id that is not in the list leaves the target as it was.
            m_replyTo = c;
            emit draftChanged();
            return;
        }
    }
}

void WorkDetailModel::cancelReply()
{
    if (!m_replyTo)
        return;
    m_replyTo.reset();
    emit draftChanged();
}

void WorkDetailModel::send()
{
    // The trimmed text is what gets sent: "  hi " goes out as "hi", and blanks alone send nothing.
    // The draft itself stays untouched until commentSent().
    const QString text = m_draft.trimmed();
    if (text.isEmpty() || m_sending)
        return;
    // Raised before the task starts, so a second call returns early while the first is under way.
    setSending(true);
    sendTask(this, m_services, m_work, text, m_replyTo ? std::optional<QString>(m_replyTo->id) : std::nullopt);
}

void WorkDetailModel::deleteComment(const QString& commentId)
{
    for (const CloudComment& c : m_comments) {
        if (c.id == commentId) {
            // The task gets a copy of the comment, because the list it stands in may be replaced
            // during the wait.
            deleteCommentTask(this, m_services, m_work, c);
            return;
        }
    }
}

void WorkDetailModel::translateOthers()
{
    translateTask(this, m_services, m_work, m_comments);
}

void WorkDetailModel::promptToComment()
{
    // The callback is empty because nothing has to follow: a sign-in shows itself through
    // signedInChanged.
    if (m_services.gate)
        m_services.gate->requireSignIn(AuthPrompts::comment(), [] {});
}

#include "moc_WorkDetailModel.cpp"
