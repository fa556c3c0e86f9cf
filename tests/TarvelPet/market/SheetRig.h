#pragma once

// The market's sheets over the fake backend: the market rig (account, market store, world store
// with the starter "tarvel/plant"), a series store, a friend store, a sign-in gate over the
// account, a note queue whose notes are recorded, the pages a "Make Your Own" opened and the texts
// put on the clipboard.

#include "MarketRig.h"

#include "FakeSocialBackend.h"

#include "cloud/AuthGate.h"
#include "market/MarketSheetEnvironment.h"
#include "market/SeriesStore.h"
#include "base/NoteQueue.h"
#include "social/CloudSocial.h"

struct SheetRig {
    MarketRig market;
    FakeSocialBackend socialBackend{market.account.rig.cloud};
    std::unique_ptr<SeriesStore> series;
    std::unique_ptr<CloudSocial> social;
    std::unique_ptr<AuthGate> gate;
    NoteQueue notes;
    std::vector<Note> said;
    std::vector<QString> workbenches;
    std::vector<QString> copied;

    explicit SheetRig(bool readOnlyWorld = false) : market(readOnlyWorld)
    {
        socialBackend.install();
        SeriesStore::Environment seriesEnvironment;
        seriesEnvironment.languageTag = [] { return QStringLiteral("en"); };
        series = std::make_unique<SeriesStore>(*market.account.rig.client, market.account.account.get(), seriesEnvironment);
        CloudSocial::Environment socialEnvironment;
        socialEnvironment.languageTag = [] { return QStringLiteral("en"); };
        socialEnvironment.shelf = market.shelf.get();
        socialEnvironment.settings = &market.account.settings;
        social = std::make_unique<CloudSocial>(*market.account.rig.client, market.account.account.get(), socialEnvironment);
        gate = std::make_unique<AuthGate>(
            [this] { return market.account.account->state() == CloudAccount::State::active; });
        notes.setScheduler([](int, std::function<void()>) {});
        QObject::connect(&notes, &NoteQueue::noteChanged, [this] {
            if (notes.showing())
                said.push_back(notes.note());
        });
    }

    MarketSheetEnvironment services()
    {
        MarketSheetEnvironment s;
        s.market = market.store.get();
        s.series = series.get();
        s.shelf = market.shelf.get();
        s.settings = &market.account.settings;
        s.account = market.account.account.get();
        s.gate = gate.get();
        s.social = social.get();
        s.openWorkbench = [this](const TarvelKit::ObjectID& id) { workbenches.push_back(id.rawValue); };
        s.copyText = [this](const QString& text) { copied.push_back(text); };
        s.languageTag = [] { return QStringLiteral("en"); };
        return s;
    }

    Shelf& shelf() { return *market.shelf; }
    FakeCloud& cloud() { return market.account.rig.cloud; }
    size_t placed(const QString& id) { return shelf().instancesOf(TarvelKit::ObjectID(id)).size(); }

    // Offers a package written as files as a work of the fake market.
    FakeMarketBackend::Work offerPackage(const QString& workID, const QString& packageID, const QString& name,
                                         FakeMarketBackend::Work work = {})
    {
        const QString folder = writeTestPackage(market.home.file(QStringLiteral("packages/") + workID), packageID, name);
        if (work.name.isEmpty())
            work.name = name;
        return market.offer(workID, folder, std::move(work));
    }
};

// Waits until `done` holds (a minute at most).
inline bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 60000);
}
