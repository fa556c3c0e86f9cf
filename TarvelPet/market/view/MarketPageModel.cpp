/*
 * Drives the market page: it turns stores, settings, search text and facets into maps for QML and
 * decides when a new listing is requested. Lists are built on first read from one shared snapshot
 * and kept in m_lists; a change calls forgetLists and then signals, so QML reads fresh ones.
 * Setters for scope, source and sort only write the setting, and the settings handler does the
 * rest. Listings are sent and links followed only between show and hide, and quick changes are
 * gathered by a timer into one request.
 */
#include "market/view/MarketPageModel.h"

#include "ui/QmlEngineSetup.h"
#include "base/AppLanguage.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "cloud/CloudAccount.h"
#include "generation/DemoGenerator.h"
#include "base/ErrorText.h"
#include "life/InstalledWorks.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"
#include "platform/Settings.h"
#include "base/NoteQueue.h"
#include "base/Preview.h"
#include "social/CloudHall.h"
#include "ui/MainWindowOpener.h"
#include "ui/PieceKindTexts.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"
#include "world/Shelf.h"
#include "world/World.h"

#include <QFile>

using namespace TarvelKit;
using namespace MarketLists;

namespace {

// A static inside a function is built at its first use, so the maker can be set from any start-up
// code without depending on the order in which globals are constructed.
std::function<MarketPageEnvironment()>& appMaker()
{
    static std::function<MarketPageEnvironment()> maker;
    return maker;
}

QString kindSymbol(PieceKind kind)
{
    switch (kind) {
    case PieceKind::animal: return QStringLiteral("paw-print");
    case PieceKind::plant: return QStringLiteral("sprout");
    case PieceKind::ornament: return QStringLiteral("package");
    case PieceKind::abstract: return QStringLiteral("shapes");
    case PieceKind::widget: return QStringLiteral("monitor-cog");
    }
    return QStringLiteral("package");
}

// This task and those after it test their store as they start and end quietly if it is gone.
// Nobody awaits them; results reach the page through the stores' signals. The texts are taken by
// value because the coroutine outlives the caller's temporaries.
QCoro::Task<> pageListingTask(QPointer<CloudMarket> market, QString sort, QString query)
{
    if (market)
        co_await market->loadMarket(std::move(sort), std::move(query));
}

QCoro::Task<> pageSavedTask(QPointer<CloudMarket> market)
{
    if (market)
        co_await market->loadSaved();
}

QCoro::Task<> pageSeriesTask(QPointer<SeriesStore> series, bool force = false)
{
    if (series)
        co_await series->load(force);
}

QCoro::Task<> pageHallTask(QPointer<CloudHall> hall, std::function<void()> done)
{
    if (hall)
        co_await hall->refresh();
    // Also called when there is no hall. It clears the flag in bannerShown, which would otherwise
    // keep later banners from asking.
    done();
}

QCoro::Task<> pageLinkedTask(QPointer<MarketPageModel> model, QPointer<CloudMarket> market, QString id)
{
    if (!market)
        co_return;
    const std::optional<CloudWork> work = co_await market->reloadWork(id);
    // The model may have been destroyed or the page hidden during the reload, so both are tested
    // afterwards and a late answer opens no sheet.
    if (work && model && model->showing())
        model->showWork(*work);
}

// Row i stands for entry i of the caller's array, the same index that chooseSource, chooseFacet
// and chooseSort take back. The tick function is called only during this call, so it may capture
// the caller's this.
QVariantList menuRows(const QStringList& titles, const std::function<bool(int)>& ticked)
{
    QVariantList rows;
    for (int i = 0; i < titles.size(); ++i)
        rows.push_back(QVariantMap{{QStringLiteral("title"), titles[i]}, {QStringLiteral("checked"), ticked(i)}});
    return rows;
}

} // namespace

MarketPageEnvironment MarketPageEnvironment::app()
{
    // The constructor used by QML comes through here, so setAppMaker must have run before the
    // first page model is created. Stopping with a message is clearer than calling an empty
    // function.
    if (!appMaker())
        qFatal("MarketPageEnvironment::app() is used before anything said how to make it (shell/compose/)");
    return appMaker()();
}

void MarketPageEnvironment::setAppMaker(std::function<MarketPageEnvironment()> maker)
{
    appMaker() = std::move(maker);
}

MarketPageModel::MarketPageModel(QObject* parent) : MarketPageModel(MarketPageEnvironment::app(), parent) {}

MarketPageModel::MarketPageModel(MarketPageEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Starting a single-shot timer again restarts its delay, so a run of changes ends in one call
    // of sendListing.
    m_listingTimer.setSingleShot(true);
    m_listingTimer.setInterval(listingDelay);
    connect(&m_listingTimer, &QTimer::timeout, this, &MarketPageModel::sendListing);
    // In the preview for the "work" route, show starts this timer, and one second later the first
    // listed work is opened. If the listing is still empty by then, nothing opens.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(1000);
    connect(&m_previewTimer, &QTimer::timeout, this, [this] {
        if (CloudMarket* market = m_services.sheets.market; market && !market->works().empty())
            showWork(market->works().front());
    });

    // One handler serves all these stores because each of them feeds the snapshot, a pill's count
    // or a card's state.
    const auto lists = [this] { storesChanged(); };
    if (Shelf* shelf = m_services.sheets.shelf) {
        connect(shelf, &Shelf::instancesChanged, this, lists);
        connect(shelf, &Shelf::templatesChanged, this, lists);
        connect(shelf, &Shelf::starterTemplatesChanged, this, lists);
    }
    if (CloudMarket* market = m_services.sheets.market) {
        connect(market, &CloudMarket::worksChanged, this, lists);
        connect(market, &CloudMarket::savedChanged, this, lists);
        // Covers a link that arrives while the page is shown; show itself looks for one that was
        // already waiting.
        connect(market, &CloudMarket::linkedChanged, this, &MarketPageModel::followLink);
    }
    if (m_services.materials)
        connect(m_services.materials, &MaterialLibrary::materialsChanged, this, lists);
    if (m_services.online) {
        connect(m_services.online, &OnlineMaterials::itemsChanged, this, lists);
        connect(m_services.online, &OnlineMaterials::stateChanged, this, lists);
        connect(m_services.online, &OnlineMaterials::installingChanged, this, lists);
    }
    // The world's material decides which material card is marked as added.
    if (m_services.world)
        connect(m_services.world, &World::materialChanged, this, lists);
    // The packs went with the previous user: a shown page asks for the new user's.
    if (SeriesStore* series = m_services.sheets.series) {
        connect(series, &SeriesStore::stateChanged, this, [this] {
            SeriesStore* series = m_services.sheets.series;
            // Only the idle state leads to a load, so the other state changes of the store do not
            // start one.
            if (m_showing && series && series->state() == SeriesStore::State::idle)
                pageSeriesTask(series);
        });
    }
    if (m_services.hall)
        connect(m_services.hall, &CloudHall::listingsChanged, this, lists);
    if (CloudAccount* account = m_services.sheets.account) {
        // Remembering the state at the start keeps a signal that repeats it from loading the saved
        // works again.
        m_lastState = int(account->state());
        connect(account, &CloudAccount::stateChanged, this, [this] {
            // Lists are forgotten before the signal because directly connected handlers may read
            // them during the emit. The pills, for one, depend on whether the user is signed in.
            forgetLists();
            emit accountChanged();
            keyMayHaveChanged();
            // -1 stands for an account object that no longer exists.
            const int state = m_services.sheets.account ? int(m_services.sheets.account->state()) : -1;
            if (state != m_lastState) {
                m_lastState = state;
                if (m_showing)
                    loadSaved();
            }
            storesChanged();
        });
        connect(account, &CloudAccount::adoptablesChanged, this, lists);
        connect(account, &CloudAccount::meChanged, this, [this] {
            forgetLists();
            emit accountChanged();
        });
    }
    if (Settings* s = settings()) {
        // Every change of these settings is announced from here, whether it came from a setter of
        // this model or from elsewhere.
        connect(s, &Settings::changed, this, [this](const QString& key) {
            if (key == scopeKey) {
                forgetLists();
                emit scopeChanged();
                storesChanged();
            } else if (key == sourceKey) {
                forgetLists();
                emit sourceChanged();
                storesChanged();
            } else if (key == sortKey) {
                forgetLists();
                emit sortChanged();
                // The sort is part of the listing key, so besides rebuilding the lists this can
                // start the listing timer.
                keyMayHaveChanged();
                storesChanged();
            } else if (key == InstalledWorks::settingsKey) {
                // Which works are installed is recorded in the settings, and both the snapshot and
                // the work cards read it from there.
                storesChanged();
            }
        });
    }
}

// The callback in bannerShown shares this flag and leaves the model alone once it is false.
MarketPageModel::~MarketPageModel()
{
    *m_alive = false;
}

Settings* MarketPageModel::settings() const
{
    return m_services.sheets.settings;
}

QStringList MarketPageModel::languages() const
{
    return m_services.languages ? m_services.languages() : appLanguages();
}

// No settings, no stored value and an unknown text all lead to the overview.
Scope MarketPageModel::scope() const
{
    const Settings* s = settings();
    const std::optional<Scope> stored = s ? Scope::fromRawValue(s->string(scopeKey).value_or(QString())) : std::nullopt;
    return stored.value_or(Scope{Scope::overview});
}

Source MarketPageModel::source() const
{
    const Settings* s = settings();
    return sourceFrom(s ? s->string(sourceKey).value_or(QString()) : QString());
}

Sort MarketPageModel::sort() const
{
    const Settings* s = settings();
    return sortFrom(s ? s->string(sortKey).value_or(QString()) : QString());
}

Filter MarketPageModel::filter() const
{
    Filter f;
    f.source = source();
    f.sort = sort();
    f.search = m_search;
    f.facets = m_facets;
    return f;
}

// Gathers what the lists need in one place, so that pills and cards of one round are worked out
// from the same data. A missing store leaves its part at the default.
Snapshot MarketPageModel::snapshot() const
{
    Snapshot snap;
    if (const Shelf* shelf = m_services.sheets.shelf) {
        snap.starters = shelf->starterTemplates();
        snap.instances = shelf->instances();
        snap.templates = shelf->templates();
    }
    if (const CloudMarket* market = m_services.sheets.market) {
        snap.works = market->works();
        snap.saved = market->saved();
    }
    // The function can be called after the settings object is gone, so it holds a QPointer and
    // then answers false.
    if (QPointer<Settings> s = m_services.sheets.settings)
        snap.isInstalled = [s](const QString& work) { return s && InstalledWorks::isInstalled(*s, work); };
    if (m_services.materials)
        snap.materials = m_services.materials->materials();
    if (m_services.online)
        snap.online = m_services.online->items();
    snap.languages = languages();
    snap.appLanguage = currentAppLanguage();
    return snap;
}

// An unknown text is ignored and the current scope is not written again. Nothing is emitted here,
// because the settings handler set up in the constructor does that.
void MarketPageModel::setScopeRaw(const QString& raw)
{
    const std::optional<Scope> next = Scope::fromRawValue(raw);
    if (!next || !settings() || *next == scope())
        return;
    settings()->setValue(scopeKey, next->rawValue());
}

// Both sides pass through sourceFrom, so an unrecognised text is compared and stored as the source
// it maps to, never in its raw form.
void MarketPageModel::setSourceRaw(const QString& raw)
{
    if (!settings() || sourceFrom(raw) == source())
        return;
    settings()->setValue(sourceKey, rawValue(sourceFrom(raw)));
}

void MarketPageModel::setSortRaw(const QString& raw)
{
    if (!settings() || sortFrom(raw) == sort())
        return;
    settings()->setValue(sortKey, rawValue(sortFrom(raw)));
}

void MarketPageModel::setSearch(const QString& search)
{
    if (search == m_search)
        return;
    m_search = search;
    // Comes before the signal, because a handler that reads a list during the emit would otherwise
    // get the one built for the old text.
    forgetLists();
    emit searchChanged();
    // The query is part of the listing key, so each new query restarts the delay and only the last
    // one within it is sent.
    keyMayHaveChanged();
    forgetLists();
    emit listsChanged();
}

QStringList MarketPageModel::facetList() const
{
    QStringList out;
    for (Facet facet : m_facets)
        out.push_back(rawValue(facet));
    return out;
}

// Unlike setSearch, this only has the lists rebuilt; it does not check the listing key.
void MarketPageModel::toggleFacet(const QString& raw)
{
    const std::optional<Facet> facet = facetFrom(raw);
    if (!facet)
        return;
    // erase returns how many entries it removed: 1 means the facet was chosen and is now off, 0
    // means it was not and has to be added.
    if (!m_facets.erase(*facet))
        m_facets.insert(*facet);
    forgetLists();
    emit facetsChanged();
    emit listsChanged();
}

void MarketPageModel::clearFacets()
{
    if (m_facets.empty())
        return;
    m_facets.clear();
    forgetLists();
    emit facetsChanged();
    emit listsChanged();
}

// The id changes when one work follows another although the kind stays "work": for works "a" and
// "b" it goes from "work-a" to "work-b".
QString MarketPageModel::sheetID() const
{
    if (m_sheetKind == QLatin1String("work"))
        return QStringLiteral("work-") + m_sheetWork.id;
    if (m_sheetKind == QLatin1String("starter"))
        return QStringLiteral("starter-") + m_sheetPackage;
    return m_sheetKind;
}

// Signals even for the work already shown, since the given copy may carry newer data.
void MarketPageModel::showWork(const CloudWork& work)
{
    m_sheetKind = QStringLiteral("work");
    m_sheetWork = work;
    m_sheetPackage.clear();
    emit sheetChanged();
}

void MarketPageModel::showStarter(const QString& packageID)
{
    m_sheetKind = QStringLiteral("starter");
    m_sheetPackage = packageID;
    emit sheetChanged();
}

void MarketPageModel::openAuthoring()
{
    m_sheetKind = QStringLiteral("authoring");
    emit sheetChanged();
}

void MarketPageModel::closeSheet()
{
    if (m_sheetKind.isEmpty())
        return;
    // An empty kind alone means that no sheet is open; the last work and package stay in their
    // fields.
    m_sheetKind.clear();
    emit sheetChanged();
}

// Changes the page by writing the setting that names the main window's page; no window is touched
// here, and without settings nothing happens.
void MarketPageModel::make()
{
    if (Settings* s = settings())
        s->setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::studio));
}

void MarketPageModel::setNotes(NoteQueue* notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    emit notesChanged();
}

// Only the active state counts as signed in. listingKey asks a different question, namely whether
// the account is signed out.
bool MarketPageModel::signedIn() const
{
    const CloudAccount* account = m_services.sheets.account;
    return account && account->state() == CloudAccount::State::active;
}

// Gives 0 without an account or while its user data is absent.
qint64 MarketPageModel::coins() const
{
    const CloudAccount* account = m_services.sheets.account;
    return account && account->me() ? account->me()->coins.available : 0;
}

// MARK: - Loads

QString MarketPageModel::listingKey() const
{
    const CloudAccount* account = m_services.sheets.account;
    const bool signedOut = !account || account->state() == CloudAccount::State::signedOut;
    // With a sort whose raw value is s, the query "cat" and an account that is not signed out, the
    // key is "s|cat|false". Signing out turns it into "s|cat|true", which is a different key and
    // so leads to a new listing.
    return rawValue(sort()) + QLatin1Char('|') + filter().query() + QLatin1Char('|')
           + (signedOut ? QStringLiteral("true") : QStringLiteral("false"));
}

void MarketPageModel::keyMayHaveChanged()
{
    // A hidden page leaves its key alone, since show takes the current one anyway.
    if (!m_showing)
        return;
    const QString key = listingKey();
    if (key == m_listingKey)
        return;
    // Stored when the timer starts, not when the request goes out, so further signals with the
    // same key do not push the delay back.
    m_listingKey = key;
    m_listingTimer.start();
}

// Sends a waiting listing without the rest of its delay. If none is waiting it does nothing, so a
// listing already sent is not repeated.
void MarketPageModel::runListingNow()
{
    if (!m_listingTimer.isActive())
        return;
    m_listingTimer.stop();
    sendListing();
}

void MarketPageModel::sendListing()
{
    if (!m_showing)
        return;
    // The market is asked for "new" when sorting by name and for "popular" with every other sort.
    // Sort and query are read now, so the request carries the values at the end of the delay.
    pageListingTask(m_services.sheets.market, sort() == Sort::name ? QStringLiteral("new") : QStringLiteral("popular"),
                    filter().query());
}

void MarketPageModel::loadSaved()
{
    if (signedIn())
        pageSavedTask(m_services.sheets.market);
}

// Takes a waiting link out of the market and opens its work once it has been reloaded.
void MarketPageModel::followLink()
{
    CloudMarket* market = m_services.sheets.market;
    // While the page is hidden the link stays in the market, and show calls this again.
    if (!m_showing || !market || !market->linked())
        return;
    // Copied before the link is cleared, because the next line does away with the value it comes
    // from.
    const QString id = *market->linked();
    // Clearing before the reload makes sure a link is followed once. If this signals
    // linkedChanged, the nested call finds no link and returns.
    market->setLinked(std::nullopt);
    if (!id.isEmpty())
        pageLinkedTask(this, market, id);
}

void MarketPageModel::show()
{
    // Showing a page that is already shown loads nothing; hide has to come between for a new
    // round.
    if (m_showing)
        return;
    // Must be set before the steps below, because followLink does nothing on a hidden page.
    m_showing = true;
    if (m_services.online)
        m_services.online->load();
    // Taking the key directly and starting the timer in any case makes each showing ask for a
    // listing, even if the key is the same as last time.
    m_listingKey = listingKey();
    m_listingTimer.start();
    loadSaved();
    // The user's packs are asked for at each showing (the store also starts over when the user
    // changes, and once the account turns active).
    pageSeriesTask(m_services.sheets.series, true);
    followLink();
    if (previewRoute() == QLatin1String("work"))
        m_previewTimer.start();
}

// Stops only what has not been sent. Requests under way still fill the stores, but a linked work
// that arrives now opens no sheet.
void MarketPageModel::hide()
{
    m_showing = false;
    m_listingTimer.stop();
    m_previewTimer.stop();
}

void MarketPageModel::bannerShown()
{
    CloudHall* hall = m_services.hall;
    // One request at a time, and none once the hall is loaded. If a refresh ends with the hall
    // still not loaded, the next banner asks again.
    if (!hall || hall->loaded() || m_askingHall)
        return;
    m_askingHall = true;
    // The callback holds the model by a plain this, so it needs its own share of the flag to learn
    // whether the model still exists before touching it.
    const std::shared_ptr<bool> alive = m_alive;
    pageHallTask(hall, [this, alive] {
        if (*alive)
            m_askingHall = false;
    });
}

void MarketPageModel::storesChanged()
{
    // Has to come before the signal: QML reads the lists while it is emitted and would get the old
    // ones from the cache.
    forgetLists();
    emit listsChanged();
}

// MARK: - Menus

QVariantList MarketPageModel::sourceRows() const
{
    QStringList titles;
    for (Source s : allSources)
        titles.push_back(title(s));
    return menuRows(titles, [this](int i) { return allSources[size_t(i)] == source(); });
}

QVariantList MarketPageModel::facetRows() const
{
    QStringList titles;
    for (Facet f : allFacets)
        titles.push_back(title(f));
    return menuRows(titles, [this](int i) { return m_facets.count(allFacets[size_t(i)]) > 0; });
}

QVariantList MarketPageModel::sortRows() const
{
    QStringList titles;
    for (Sort s : allSorts)
        titles.push_back(title(s));
    return menuRows(titles, [this](int i) { return allSorts[size_t(i)] == sort(); });
}

// A row outside the array is ignored here and in the two methods below, so a wrong index from QML
// never reads past the end.
void MarketPageModel::chooseSource(int row)
{
    if (row >= 0 && row < int(allSources.size()))
        setSourceRaw(rawValue(allSources[size_t(row)]));
}

void MarketPageModel::chooseFacet(int row)
{
    if (row >= 0 && row < int(allFacets.size()))
        toggleFacet(rawValue(allFacets[size_t(row)]));
}

void MarketPageModel::chooseSort(int row)
{
    if (row >= 0 && row < int(allSorts.size()))
        setSortRaw(rawValue(allSorts[size_t(row)]));
}

// MARK: - Materials

void MarketPageModel::say(const QString& text, bool problem) const
{
    sayThrough(m_notes, text, problem);
}

// Sets a material that is already in the library; an unknown id changes nothing and shows no note.
void MarketPageModel::applyMaterial(const QString& id)
{
    if (!m_services.materials || !m_services.world)
        return;
    for (const LedgeMaterial& material : m_services.materials->materials()) {
        if (material.id == id) {
            m_services.world->setMaterial(material);
            say(tr("The Tarvel is now %1.").arg(localizedName(material.names, material.id, languages())));
            return;
        }
    }
}

void MarketPageModel::chooseOnline(const QString& id)
{
    if (!m_services.online)
        return;
    for (const OnlineMaterial& item : m_services.online->items()) {
        if (item.id() == id) {
            choose(item);
            return;
        }
    }
}

void MarketPageModel::choose(const OnlineMaterial& item)
{
    // A texture already here is applied without asking anybody to sign in.
    if (m_services.materials && m_services.materials->contains(item.id())) {
        applyMaterial(item.id());
        return;
    }
    const QString name = materialName(MaterialEntry(item), languages());
    // The gate may run the closure later, so it holds the model by QPointer and has its own copy
    // of the item, whose original belongs to the online list.
    const QPointer<MarketPageModel> self = this;
    // Without a gate nothing is installed.
    if (AuthGate* gate = m_services.sheets.gate)
        gate->runSignedIn(AuthPrompts::unlockMaterial(name), [self, item] {
            if (self)
                self->installOnline(item);
        });
}

void MarketPageModel::installOnline(const OnlineMaterial& item)
{
    if (!m_services.online)
        return;
    // The install outlives the page: it speaks through the note queue and sets the shared world.
    const QString name = materialName(MaterialEntry(item), languages());
    const QPointer<NoteQueue> notes = m_notes;
    const QPointer<World> world = m_services.world;
    // Taken now because the callback keeps no model to ask for the languages.
    const QStringList names = languages();
    m_services.online->install(item, [notes, world, name, names](std::optional<LedgeMaterial> material,
                                                                std::exception_ptr error) {
        // A material means success, and the note uses its own name in the user's languages.
        // Anything else is a failure, and the note joins the online item's name with the error
        // text.
        if (material) {
            if (world)
                world->setMaterial(*material);
            sayThrough(notes, MarketPageModel::tr("Added %1").arg(localizedName(material->names, material->id, names)),
                       false);
            return;
        }
        sayThrough(notes, MarketPageModel::tr("%1: %2").arg(name, errorDescription(error)), true);
    });
}

void MarketPageModel::removeMaterial(const QString& id)
{
    if (!m_services.materials)
        return;
    for (const LedgeMaterial& material : m_services.materials->materials()) {
        if (material.id == id) {
            // The return has to follow at once, because going on would walk a list that this
            // removal may have changed.
            m_services.materials->remove(material);
            return;
        }
    }
}

QUrl MarketPageModel::view(const QString& file) const
{
    return moduleFileUrl(file);
}

QString MarketPageModel::demoCatFolder() const
{
    // Looked up once for the whole run, and a failed lookup is kept as well: the folder then stays
    // empty until the program ends.
    static const std::optional<ObjectPackage> cat = demoCatPackage();
    return cat ? cat->root() : QString();
}

// MARK: - Lists for QML

const Snapshot& MarketPageModel::currentSnapshot() const
{
    // The first read after a change gathers the snapshot and the other lists reuse it. Callers get
    // a reference into the cache, which must not be kept beyond the next forgetLists.
    if (!m_lists.snapshot)
        m_lists.snapshot = snapshot();
    return *m_lists.snapshot;
}

const std::optional<Suggestion>& MarketPageModel::currentGoesWith() const
{
    // There are two optionals here: the outer one tells whether the suggestion has been worked
    // out, the inner one whether there is any. A result of no suggestion is therefore cached too.
    if (!m_lists.goesWith)
        m_lists.goesWith = goesWith(currentSnapshot());
    return *m_lists.goesWith;
}

bool MarketPageModel::scopeEmpty() const
{
    // Tests whether an answer is cached, not what it is, so a cached false is not worked out
    // again.
    if (!m_lists.scopeEmpty)
        m_lists.scopeEmpty = isScopeEmpty(currentSnapshot(), filter(), scope());
    return *m_lists.scopeEmpty;
}

QVariantList MarketPageModel::pills() const
{
    if (m_lists.pills)
        return *m_lists.pills;
    const Snapshot& snap = currentSnapshot();
    const Filter f = filter();
    // Read before the lambda, whose parameter of the same name hides the method.
    const QString current = scopeRaw();
    QVariantList out;
    const auto pill = [&](const QString& scopeRaw, const QString& title, const QString& symbol, int count) {
        out.push_back(QVariantMap{{QStringLiteral("scope"), scopeRaw},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("symbol"), symbol},
                                  {QStringLiteral("count"), count},
                                  {QStringLiteral("selected"), scopeRaw == current}});
    };
    // A count of -1 stands for no number. The pills below use it in place of 0: three saved works
    // give 3, none give -1.
    pill(QStringLiteral("overview"), tr("Everything"), QStringLiteral("layout-grid"), -1);
    if (signedIn())
        pill(QStringLiteral("saved"), tr("Saved"), QStringLiteral("star"), snap.saved.empty() ? -1 : int(snap.saved.size()));
    // The hall's listings and the account's own adoptables.
    const int adoptables = (m_services.hall ? int(m_services.hall->listings().size()) : 0)
                           + (m_services.sheets.account ? int(m_services.sheets.account->adoptables().size()) : 0);
    // Two hall listings and one adoptable of the account give 3; a missing hall or account adds 0.
    pill(QStringLiteral("adoption"), tr("Adoption Hall"), QStringLiteral("heart"), adoptables >= 1 ? adoptables : -1);
    pill(QStringLiteral("shop"), tr("For Your Pets"), QStringLiteral("shopping-bag"), -1);
    for (PieceKind kind : PieceKind::allCases()) {
        const int n = count(snap, f, kind);
        pill(kind.rawValue(), pieceKindPluralTitle(kind), kindSymbol(kind), n >= 1 ? n : -1);
    }
    const int materials = materialsCount(snap, f);
    // Unlike the kinds, which keep their pill without entries, the materials pill is left out when
    // there are none.
    if (materials >= 1)
        pill(QStringLiteral("materials"), tr("Materials"), QStringLiteral("layers"), materials);
    m_lists.pills = out;
    return out;
}

QVariantList MarketPageModel::chips() const
{
    QVariantList out;
    // Walking allFacets gives the chips a fixed order that does not depend on which facet was
    // chosen first.
    for (Facet facet : allFacets) {
        if (m_facets.count(facet))
            out.push_back(QVariantMap{{QStringLiteral("facet"), rawValue(facet)}, {QStringLiteral("title"), title(facet)}});
    }
    return out;
}

// Makes one map for either sort of entry, so starters, saved works and suggestions share the same
// card. The keys folder and work are not in every map: a work has a folder only when it is
// installed here.
QVariantMap MarketPageModel::entryCard(const Entry& entry) const
{
    QVariantMap card{{QStringLiteral("id"), entryID(entry)}};
    const QStringList names = languages();
    if (const auto* package = std::get_if<ObjectPackage>(&entry)) {
        const Shelf* shelf = m_services.sheets.shelf;
        const bool demo = package->manifest.hasTag(QStringLiteral("demo"));
        card.insert(QStringLiteral("isWork"), false);
        card.insert(QStringLiteral("name"), package->manifest.name.resolved(names));
        card.insert(QStringLiteral("subtitle"), demo ? pieceKindTitle(PieceKind::of(package->manifest)) + QStringLiteral(" · ")
                                                            + tr("Demo")
                                                      : tr("Official"));
        card.insert(QStringLiteral("packageId"), package->manifest.id.rawValue);
        card.insert(QStringLiteral("folder"), package->root());
        // One instance on the shelf is enough for a starter to count as added, while owned is true
        // for every starter.
        const bool placed = shelf && !shelf->instancesOf(package->manifest.id).empty();
        card.insert(QStringLiteral("cardState"), int(placed ? CardState::added : CardState::none));
        card.insert(QStringLiteral("owned"), true);
        return card;
    }
    // What is not a package must be a work. A third type in Entry would need its own branch above,
    // as std::get throws when the type does not match.
    const CloudWork& work = std::get<CloudWork>(entry);
    const Shelf* shelf = m_services.sheets.shelf;
    const Settings* s = settings();
    const std::optional<ObjectID> local = s ? InstalledWorks::localID(*s, work.id) : std::nullopt;
    // Without a shelf, empty collections are passed, so the card still gets a state.
    const WorkCard state = workCard(work, local, shelf ? shelf->templates() : std::map<ObjectID, ObjectPackage>{},
                                    shelf ? shelf->instances() : std::vector<Instance>{});
    card.insert(QStringLiteral("isWork"), true);
    card.insert(QStringLiteral("name"), work.name);
    card.insert(QStringLiteral("subtitle"), work.authorName());
    card.insert(QStringLiteral("work"), QVariant::fromValue(work));
    card.insert(QStringLiteral("installs"), work.stats.installs);
    card.insert(QStringLiteral("cardState"), int(state.state));
    card.insert(QStringLiteral("owned"), state.owned);
    // Installed here: the piece's own package, whose figure stands in for a missing preview.
    if (local && shelf) {
        if (const std::optional<ObjectPackage> installed = shelf->templateFor(*local))
            card.insert(QStringLiteral("folder"), installed->root());
    }
    return card;
}

QVariantMap MarketPageModel::materialCard(const MaterialEntry& entry) const
{
    const QStringList names = languages();
    QVariantMap card{{QStringLiteral("id"), entryID(entry)}, {QStringLiteral("name"), materialName(entry, names)}};
    // Empty without a world, and then no online item is marked as added.
    const QString current = m_services.world ? m_services.world->material().id : QString();
    if (const auto* material = std::get_if<LedgeMaterial>(&entry)) {
        // Joining a list leaves no stray separator: a licence "CC0" and an author "Ann" give "CC0
        // · Ann", and a licence alone gives "CC0".
        QStringList parts;
        if (material->license)
            parts.push_back(*material->license);
        if (material->author)
            parts.push_back(*material->author);
        card.insert(QStringLiteral("online"), false);
        card.insert(QStringLiteral("materialId"), material->id);
        card.insert(QStringLiteral("material"), QVariant::fromValue(*material));
        card.insert(QStringLiteral("subtitle"), parts.join(QStringLiteral(" · ")));
        // Compares the materials themselves, whereas the online branch below compares only ids.
        const bool applied = m_services.world && m_services.world->material() == *material;
        card.insert(QStringLiteral("cardState"), int(applied ? CardState::added : CardState::none));
        card.insert(QStringLiteral("owned"), true);
        return card;
    }
    const OnlineMaterial& item = std::get<OnlineMaterial>(entry);
    const QString id = item.id();
    const bool installed = m_services.materials && m_services.materials->contains(id);
    const bool installing = m_services.online && m_services.online->installing().contains(id);
    // The order of the tests settles overlaps. An item being installed is working whatever else
    // holds; one not in the library is offered as a download; an installed one is added only if
    // the world uses it. Installed but not in use stays at none.
    CardState state = CardState::none;
    if (installing)
        state = CardState::working;
    else if (!installed)
        state = CardState::download;
    else if (current == id)
        state = CardState::added;
    card.insert(QStringLiteral("online"), true);
    card.insert(QStringLiteral("materialId"), id);
    // The services' pictures come over https; any other address (plain http, file:, data:) is
    // not fetched at all.
    card.insert(QStringLiteral("thumbnail"),
                item.thumbnail.scheme() == QLatin1String("https") ? item.thumbnail : QUrl());
    // The service is told by the start of the id: "polyhaven." means Poly Haven, and every other
    // id is labelled ambientCG.
    card.insert(QStringLiteral("subtitle"), id.startsWith(QLatin1String("polyhaven.")) ? QStringLiteral("CC0 · Poly Haven")
                                                                                      : QStringLiteral("CC0 · ambientCG"));
    card.insert(QStringLiteral("cardState"), int(state));
    card.insert(QStringLiteral("owned"), installed);
    return card;
}

QVariantList MarketPageModel::kinds() const
{
    if (m_lists.kinds)
        return *m_lists.kinds;
    const Snapshot& snap = currentSnapshot();
    const Filter f = filter();
    QVariantList out;
    // Every kind gets its section in the order of allCases, even with an empty card list, so the
    // reader has to cope with sections without cards.
    for (PieceKind kind : PieceKind::allCases()) {
        QVariantList cards;
        for (const Entry& entry : entries(snap, f, kind))
            cards.push_back(entryCard(entry));
        out.push_back(QVariantMap{{QStringLiteral("kind"), kind.rawValue()},
                                  {QStringLiteral("title"), pieceKindPluralTitle(kind)},
                                  {QStringLiteral("symbol"), kindSymbol(kind)},
                                  {QStringLiteral("blurb"), pieceKindBlurb(kind)},
                                  {QStringLiteral("cards"), cards}});
    }
    // QVariantList is implicitly shared, so keeping it and returning it does not copy the cards.
    m_lists.kinds = out;
    return out;
}

QVariantList MarketPageModel::savedCards() const
{
    if (m_lists.savedCards)
        return *m_lists.savedCards;
    QVariantList out;
    // Wrapping the work in an Entry lets the saved list use the same card code as the kinds.
    for (const CloudWork& work : savedWorks(currentSnapshot(), filter()))
        out.push_back(entryCard(Entry(work)));
    m_lists.savedCards = out;
    return out;
}

QVariantList MarketPageModel::materialCards() const
{
    if (m_lists.materialCards)
        return *m_lists.materialCards;
    QVariantList out;
    for (const MaterialEntry& entry : materialEntries(currentSnapshot(), filter()))
        out.push_back(materialCard(entry));
    m_lists.materialCards = out;
    return out;
}

QVariantList MarketPageModel::materialSections() const
{
    if (m_lists.materialSections)
        return *m_lists.materialSections;
    const Snapshot& snap = currentSnapshot();
    QVariantList out;
    // The same entries as in materialCards, but grouped, with the app's language handed to the
    // grouping. The two lists are cached separately, so reading one does not build the other.
    for (const MaterialGroup& group : materialGroups(materialEntries(snap, filter()), snap.appLanguage)) {
        QVariantList cards;
        for (const MaterialEntry& entry : group.entries)
            cards.push_back(materialCard(entry));
        out.push_back(QVariantMap{{QStringLiteral("section"), group.section},
                                  {QStringLiteral("title"), group.title},
                                  {QStringLiteral("symbol"), group.symbol},
                                  {QStringLiteral("cards"), cards}});
    }
    m_lists.materialSections = out;
    return out;
}

int MarketPageModel::materialsCountForQml() const
{
    if (!m_lists.materialsCount)
        m_lists.materialsCount = materialsCount(currentSnapshot(), filter());
    return *m_lists.materialsCount;
}

QString MarketPageModel::goesWithName() const
{
    const std::optional<Suggestion>& suggestion = currentGoesWith();
    return suggestion ? suggestion->name : QString();
}

QVariantList MarketPageModel::goesWithCards() const
{
    if (m_lists.goesWithCards)
        return *m_lists.goesWithCards;
    QVariantList out;
    // The reference points into the cache and stays good through the loop, because entryCard does
    // not forget the lists.
    if (const std::optional<Suggestion>& suggestion = currentGoesWith()) {
        for (const ObjectPackage& package : suggestion->packages)
            out.push_back(entryCard(Entry(package)));
    }
    m_lists.goesWithCards = out;
    return out;
}

// True only while nothing can be shown yet; a load that runs with items already present does not
// count as loading.
bool MarketPageModel::materialsLoading() const
{
    return m_services.online && m_services.online->state() == OnlineMaterials::State::loading
           && m_services.online->items().empty();
}

#include "moc_MarketPageModel.cpp"
