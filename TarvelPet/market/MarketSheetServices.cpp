#include "market/MarketSheetServices.h"

#include "cloud/AuthGate.h"
#include "base/Analytics.h"
#include "cloud/CloudAccount.h"
#include "cloud/CloudConfig.h"
#include "market/CloudMarket.h"
#include "market/SeriesStore.h"
#include "platform/Settings.h"
#include "base/NoteQueue.h"
#include "social/CloudSocial.h"
#include "studio/Studio.h"
#include "ui/MainWindowOpener.h"
#include "world/Shelf.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {

std::optional<MarketSheetServices>& standIn()
{
    static std::optional<MarketSheetServices> services;
    return services;
}

} // namespace

void MarketSheetServices::replaceApp(std::optional<MarketSheetServices> services)
{
    standIn() = std::move(services);
}

MarketSheetContext::MarketSheetContext(QObject* parent) : QObject(parent)
{
    const MarketSheetServices services = MarketSheetServices::app();
    m_gate = services.gate;
    m_account = services.account;
}

MarketSheetServices MarketSheetServices::app()
{
    if (standIn())
        return *standIn();
    MarketSheetServices services;
    services.market = &CloudMarket::shared();
    services.series = &SeriesStore::shared();
    services.shelf = &Shelf::shared();
    services.settings = &Settings::shared();
    services.account = CloudConfig::shared().isOn() ? &CloudAccount::shared() : nullptr;
    services.gate = &AuthGate::shared();
    services.social = &CloudSocial::shared();
    services.openWorkbench = [](const TarvelKit::ObjectID& id) {
        Studio::shared().setRoute(StudioRoute::workbench(id));
        Settings::shared().setValue(mainWindowPageKey, mainWindowPageName(MainWindowPage::studio));
    };
    services.copyText = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    services.capture = [](const QString& event, const QVariantMap& properties) {
        Analytics::shared().capture(event, properties);
    };
    return services;
}

void sayThrough(const QPointer<NoteQueue>& notes, const QString& text, bool isProblem)
{
    if (notes)
        notes->say(Note{text, isProblem});
}

QString ledgeUnchanged(const Shelf& shelf)
{
    if (shelf.storageError() && !shelf.storageError()->isEmpty())
        return *shelf.storageError();
    return QCoreApplication::translate("MarketSheets", "Your Tarvel can't be saved right now, so nothing changed on it.");
}
