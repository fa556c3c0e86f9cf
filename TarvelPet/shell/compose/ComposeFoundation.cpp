/*
 * Installs the makers of the lowest floor: the design store, the world with its shelf and
 * materials, and the pets' lives. Each maker asks for its dependencies through shared(), so making
 * one store first makes those it stands on. Where two stores need each other, the link is a lambda
 * that is resolved only when called. Everything above builds on the shelf, settings and clock used
 * here.
 */
#include "shell/compose/Compose.h"
#include "shell/compose/PersonStores.h"

#include "base/Composed.h"
#include "life/Bubbles.h"
#include "life/InstalledWorks.h"
#include "life/Lives.h"
#include "life/PetDiary.h"
#include "life/PrimaryAction.h"
#include "platform/AccessibilityDisplay.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/SystemSource.h"
#include "ui/DS.h"
#include "world/MaterialLibrary.h"
#include "world/OnlineMaterials.h"
#include "world/PetFiles.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/ShippedAnimals.h"
#include "world/SystemHooks.h"
#include "world/World.h"

#include <QDesktopServices>
#include <QDir>
#include <QNetworkAccessManager>
#include <QStandardPaths>

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

namespace {


void composeUi()
{
    compose<DS>([] { return new DS(AccessibilityDisplay::shared()); });
}

void composeWorld()
{
    compose<SystemHooks>([] { return new SystemHooks(SystemSource::shared(), Clock::system()); });
    // The guard gets the same source the hooks are built on, so both follow one state of the
    // system.
    compose<PowerGuard>(
        [] { return new PowerGuard(SystemHooks::shared(), SystemSource::shared(), Settings::shared()); });
    compose<Shelf>(
        [] { return new Shelf(DataFolder::path(), Shelf::starterFolder(), Clock::system(), Settings::shared()); });
    // World and MaterialLibrary need each other. Both links are lambdas that look the other up
    // when called; asking for the library directly here, and for the world directly there, could
    // send the two makers round in a circle.
    compose<World>([] {
        return new World(Settings::shared(), SystemHooks::shared(),
                         [](const QString& id) { return MaterialLibrary::shared().material(id); });
    });
    compose<MaterialLibrary>([] {
        // This location carries no app name, so the folder is added by hand: on Linux,
        // ~/.local/share becomes ~/.local/share/Tarvel/Materials.
        const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Tarvel/Materials");
        MaterialLibrary::Environment hooks;
        hooks.world = [] { return &World::shared(); };
        return new MaterialLibrary(root, MaterialLibrary::resourceMaterialsFolder(), Settings::shared(),
                                   std::move(hooks));
    });
    compose<OnlineMaterials>([] {
        auto* network = new QNetworkAccessManager;
        return new OnlineMaterials(*network, OnlineMaterials::publicHosts(), OnlineMaterials::defaultCacheFile(),
                                   MaterialLibrary::shared());
    });
    compose<PetFiles>([] {
        return new PetFiles(PetFiles::Neighbours::of(Shelf::shared(), Clock::system(), speciesCatalog()));
    });
}

void composeLife()
{
    compose<PetDiary>([] { return new PetDiary(Settings::shared(), Clock::system(), Shelf::shared()); });
    // Asking for the lives first makes the shelf, the diary and the power guard and, through the
    // guard, the system hooks.
    compose<Lives>([] {
        LifeEnvironment services;
        services.clock = &Clock::system();
        services.powerGuard = &PowerGuard::shared();
        // Pieces without their own temperament start at their species' one.
        return new Lives(Shelf::shared(), PetDiary::shared(), services, speciesCatalog());
    });
    // What a piece's primary action reaches. openTool belongs to the tool lab and captureDaily to
    // usage analytics: the app's composition fills what this build has.
    compose<ActionEnvironment>([] {
        auto* e = new ActionEnvironment;
        e->bubbles = &Bubbles::shared();
        e->shelf = &Shelf::shared();
        e->ask = ActionEnvironment::bubbleAsker(Bubbles::shared());
        e->openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        // Read from the settings at each call, so a record written after this environment was made
        // is found too.
        e->installedRecord = [](const ObjectID& id) { return InstalledWorks::record(Settings::shared(), id); };
        e->isStarter = [](const ObjectPackage& package) {
            // While the shelf has no starter, no piece counts as one.
            const auto& starter = Shelf::shared().starter();
            if (!starter)
                return false;
            // cleanPath drops a trailing slash, and one is put back so that only whole folder
            // names match: with the root /a/starter/, the piece /a/starter/cat is a starter, while
            // /a/starter2/cat is not.
            const QString root = QDir::cleanPath(starter->root()) + u'/';
            return QDir::cleanPath(package.root()).startsWith(root);
        };
        e->shortcutsFolder = ActionEnvironment::defaultShortcutsFolder();
        return e;
    });
}

} // namespace

void composeFoundation()
{
    composeUi();
    composeWorld();
    composeLife();
}
