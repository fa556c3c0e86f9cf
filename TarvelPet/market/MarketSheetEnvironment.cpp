#include "market/MarketSheetEnvironment.h"

#include "base/NoteQueue.h"
#include "cloud/AuthGate.h"
#include "cloud/CloudAccount.h"
#include "world/Shelf.h"

#include <QCoreApplication>

namespace {

std::optional<MarketSheetEnvironment>& standIn()
{
    // A function-local static is built on first use, so a call during another file's static
    // initialisation still finds it constructed.
    static std::optional<MarketSheetEnvironment> services;
    return services;
}

std::function<MarketSheetEnvironment()>& appMaker()
{
    static std::function<MarketSheetEnvironment()> maker;
    return maker;
}

} // namespace

void MarketSheetEnvironment::replaceApp(std::optional<MarketSheetEnvironment> services)
{
    standIn() = std::move(services);
}

MarketSheetEnvironment MarketSheetEnvironment::app()
{
    if (standIn())
        return *standIn();
    if (!appMaker())
        qFatal("MarketSheetEnvironment::app() is used before anything said how to make it (shell/compose/)");
    return appMaker()();
}

void MarketSheetEnvironment::setAppMaker(std::function<MarketSheetEnvironment()> maker)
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
    if (shelf.storageError() && !shelf.storageError()->isEmpty())
        return *shelf.storageError();
    return QCoreApplication::translate("MarketSheets", "Your Tarvel can't be saved right now, so nothing changed on it.");
}

