#pragma once

// The Market page's state over the shared stores: the scope, source and sort (kept in Settings
// under "marketScope", "marketSource" and "marketSort"), the search text, the facets and the sheet
// shown over the page, and every list the page draws (MarketLists), recomputed whenever a store it
// reads says it changed. Each list is worked out once per change and kept until the next: the page
// reads some of them many times a frame (every card reads its item through the list).
//
// While the page shows it keeps these loads going: the online texture catalogue once on showing,
// the market listing 250 ms after the sort, the trimmed query or the signed-out state last
// changed (a change inside the pause restarts it, so one request carries the last query), the
// saved works whenever the account turns active, the series packs once, and a linked work. All
// stop when the page hides.
//
// Main thread. Tests hand in their own stores through MarketPageEnvironment.

#include "base/NoteQueue.h"
#include "market/MarketLists.h"
#include "market/MarketSheetEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>


class CloudHall;
class MaterialLibrary;
class OnlineMaterials;
class World;

struct MarketPageEnvironment {
    MarketSheetEnvironment sheets;
    QPointer<MaterialLibrary> materials;
    QPointer<OnlineMaterials> online;
    QPointer<World> world;
    // The Adoption Hall: its listings count on the hall's pill and show on the banner.
    QPointer<CloudHall> hall;
    // The preferred languages names are resolved for; appLanguages() when unset.
    std::function<QStringList()> languages;

    // The app's services, as the composition makes them (setAppMaker, shell/compose/), afresh for
    // each page.
    static MarketPageEnvironment app();
    static void setAppMaker(std::function<MarketPageEnvironment()> maker);
};

class MarketPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString scope READ scopeRaw WRITE setScopeRaw NOTIFY scopeChanged)
    Q_PROPERTY(QString source READ sourceRaw WRITE setSourceRaw NOTIFY sourceChanged)
    Q_PROPERTY(QString sort READ sortRaw WRITE setSortRaw NOTIFY sortChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QStringList facets READ facetList NOTIFY facetsChanged)
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY sourceChanged)
    Q_PROPERTY(QString sortTitle READ sortTitle NOTIFY sortChanged)
    Q_PROPERTY(QString sheet READ sheetID NOTIFY sheetChanged)
    Q_PROPERTY(CloudWork sheetWork READ sheetWork NOTIFY sheetChanged)
    Q_PROPERTY(QString sheetPackage READ sheetPackage NOTIFY sheetChanged)
    Q_PROPERTY(NoteQueue* notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    Q_PROPERTY(qint64 coins READ coins NOTIFY accountChanged)
    // Everything below follows `listsChanged`.
    Q_PROPERTY(bool unfiltered READ unfiltered NOTIFY listsChanged)
    Q_PROPERTY(bool scopeEmpty READ scopeEmpty NOTIFY listsChanged)
    Q_PROPERTY(QVariantList pills READ pills NOTIFY listsChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY listsChanged)
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY listsChanged)
    Q_PROPERTY(QVariantList savedCards READ savedCards NOTIFY listsChanged)
    Q_PROPERTY(QVariantList materialCards READ materialCards NOTIFY listsChanged)
    Q_PROPERTY(QVariantList materialSections READ materialSections NOTIFY listsChanged)
    Q_PROPERTY(int materialsCount READ materialsCountForQml NOTIFY listsChanged)
    Q_PROPERTY(QString goesWithName READ goesWithName NOTIFY listsChanged)
    Q_PROPERTY(QVariantList goesWithCards READ goesWithCards NOTIFY listsChanged)
    Q_PROPERTY(bool materialsLoading READ materialsLoading NOTIFY listsChanged)

public:
    static inline const QString scopeKey = QStringLiteral("marketScope");
    static inline const QString sourceKey = QStringLiteral("marketSource");
    static inline const QString sortKey = QStringLiteral("marketSort");
    static constexpr int listingDelay = 250; // ms

    explicit MarketPageModel(QObject* parent = nullptr);
    explicit MarketPageModel(MarketPageEnvironment services, QObject* parent = nullptr);
    ~MarketPageModel() override;

    MarketLists::Scope scope() const;
    MarketLists::Source source() const;
    MarketLists::Sort sort() const;
    MarketLists::Filter filter() const;
    MarketLists::Snapshot snapshot() const;

    QString scopeRaw() const { return scope().rawValue(); }
    void setScopeRaw(const QString& raw);
    QString sourceRaw() const { return MarketLists::rawValue(source()); }
    void setSourceRaw(const QString& raw);
    QString sortRaw() const { return MarketLists::rawValue(sort()); }
    void setSortRaw(const QString& raw);
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    QStringList facetList() const;
    Q_INVOKABLE void toggleFacet(const QString& raw);
    Q_INVOKABLE void clearFacets();
    QString sourceTitle() const { return MarketLists::title(source()); }
    QString sortTitle() const { return MarketLists::title(sort()); }

    // The sheet: "work-<id>", "starter-<id>", "authoring", or empty.
    QString sheetID() const;
    const CloudWork& sheetWork() const { return m_sheetWork; }
    QString sheetPackage() const { return m_sheetPackage; }
    Q_INVOKABLE void showWork(const CloudWork& work);
    Q_INVOKABLE void showStarter(const QString& packageID);
    Q_INVOKABLE void openAuthoring();
    Q_INVOKABLE void closeSheet();
    // "Make One", "Open Studio": the main window shows the Studio.
    Q_INVOKABLE void make();

    NoteQueue* notes() const { return m_notes; }
    void setNotes(NoteQueue* notes);
    bool signedIn() const;
    qint64 coins() const;

    // The page came on screen / left it.
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    bool showing() const { return m_showing; }
    // A listing request waits out its pause; runNow sends it at once (tests, and the timer).
    bool listingPending() const { return m_listingTimer.isActive(); }
    void runListingNow();

    // The menus: rows of {title, checked}, and applying the chosen row.
    Q_INVOKABLE QVariantList sourceRows() const;
    Q_INVOKABLE QVariantList facetRows() const;
    Q_INVOKABLE QVariantList sortRows() const;
    Q_INVOKABLE void chooseSource(int row);
    Q_INVOKABLE void chooseFacet(int row);
    Q_INVOKABLE void chooseSort(int row);

    // Material cards: apply a library material; choose an online texture (applied when it is
    // here, else downloaded after the sign-in gate); remove a library material.
    Q_INVOKABLE void applyMaterial(const QString& id);
    Q_INVOKABLE void chooseOnline(const QString& id);
    Q_INVOKABLE void removeMaterial(const QString& id);
    void choose(const OnlineMaterial& item);
    void installOnline(const OnlineMaterial& item);

    // The address of a view of the app by file name; empty while the app has none.
    Q_INVOKABLE QUrl view(const QString& file) const;
    // Hall portraits the banner has room for.
    Q_INVOKABLE int portraitCount(double width) const { return MarketLists::portraitCount(width); }
    // The adoption banner came on screen: the hall's listings are asked for while the hall has
    // none loaded (one request at a time).
    Q_INVOKABLE void bannerShown();
    // The app's demo cat's folder; empty without one.
    Q_INVOKABLE QString demoCatFolder() const;

    bool unfiltered() const { return filter().isUnfiltered(); }
    bool scopeEmpty() const;
    QVariantList pills() const;
    QVariantList chips() const;
    QVariantList kinds() const;
    QVariantList savedCards() const;
    QVariantList materialCards() const;
    QVariantList materialSections() const;
    int materialsCountForQml() const;
    QString goesWithName() const;
    QVariantList goesWithCards() const;
    bool materialsLoading() const;

    // One card of the page, as QML reads it.
    QVariantMap entryCard(const MarketLists::Entry& entry) const;
    QVariantMap materialCard(const MarketLists::MaterialEntry& entry) const;

signals:
    void scopeChanged();
    void sourceChanged();
    void sortChanged();
    void searchChanged();
    void facetsChanged();
    void sheetChanged();
    void notesChanged();
    void accountChanged();
    void listsChanged();

private:
    void say(const QString& text, bool problem = false) const;
    QString listingKey() const;
    void keyMayHaveChanged();
    void sendListing();
    void loadSaved();
    void followLink();
    void storesChanged();
    QStringList languages() const;
    Settings* settings() const;

    // The lists as last worked out; each is made on first reading after a change. Every change
    // forgets them before its signal goes out (QML hears a signal before any connected slot).
    struct ListsCache {
        std::optional<MarketLists::Snapshot> snapshot;
        std::optional<bool> scopeEmpty;
        std::optional<QVariantList> pills, kinds, savedCards, materialCards, materialSections, goesWithCards;
        std::optional<int> materialsCount;
        std::optional<std::optional<MarketLists::Suggestion>> goesWith;
    };
    const MarketLists::Snapshot& currentSnapshot() const;
    const std::optional<MarketLists::Suggestion>& currentGoesWith() const;
    void forgetLists() { m_lists = ListsCache{}; }

    MarketPageEnvironment m_services;
    mutable ListsCache m_lists;
    QPointer<NoteQueue> m_notes;
    QString m_search;
    std::set<MarketLists::Facet> m_facets;
    QString m_sheetKind;
    CloudWork m_sheetWork;
    QString m_sheetPackage;
    bool m_showing = false;
    bool m_askingHall = false;
    QString m_listingKey;
    QTimer m_listingTimer;
    QTimer m_previewTimer;
    std::optional<int> m_lastState;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
