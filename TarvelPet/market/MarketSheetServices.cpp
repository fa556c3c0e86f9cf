#include "market/MarketSheetServices.h"

#include "base/NoteQueue.h"
#include "cloud/AuthGate.h"
#include "cloud/CloudAccount.h"
#include "world/Shelf.h"

#include <QCoreApplication>

namespace {

std::optional<MarketSheetServices>& standIn()
{
    static std::optional<MarketSheetServices> services;
    return services;
}

std::function<MarketSheetServices()>& appMaker()
{
    static std::function<MarketSheetServices()> maker;
    return maker;
}

} // namespace

void MarketSheetServices::replaceApp(std::optional<MarketSheetServices> services)
{
    standIn() = std::move(services);
}

// Reads app() once, so gate and account come from the same set; a later replaceApp or setAppMaker
// does not reach a context that already exists.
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
    if (!appMaker())
        qFatal("MarketSheetServices::app() is used before anything said how to make it (shell/compose/)");
    return appMaker()();
}

void MarketSheetServices::setAppMaker(std::function<MarketSheetServices()> maker)
{
    appMaker() = std::move(maker);
}

void sayThrough(const QPointer<NoteQueue>& notes, const QString& text, bool isProblem)
{
    if (notes)
        notes->say(Note{text, isProblem});
}

QString ledgeUnchanged(const Shelf& shelf)
{
    // An error can be present and still be empty; that case gets the general sentence, so the note
    // is not blank.
    if (shelf.storageError() && !shelf.storageError()->isEmpty())
        return *shelf.storageError();
    return QCoreApplication::translate("MarketSheets", "Your Tarvel can't be saved right now, so nothing changed on it.");
}

#include "moc_MarketSheetServices.cpp"
