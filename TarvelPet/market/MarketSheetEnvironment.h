#pragma once

// What the market's sheets act on: the shared stores, the main window's note queue, and the two
// ways out of a sheet into the rest of the app (the Studio's workbench, the clipboard). Sheet
// models keep these by QPointer: the tasks a sheet starts run to their end after the sheet has
// gone, against the stores, and speak through the note queue, never through the sheet.
//
// The app's sheets take app(); tests build their own over test stores.

#include "ObjectID.h"
#include "cloud/AuthGate.h"
#include "cloud/CloudAccount.h"

#include <QObject>
#include <QPointer>

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class CloudMarket;
class CloudSocial;
class NoteQueue;
class SeriesStore;
class Settings;
class Shelf;
struct Note;

struct MarketSheetEnvironment {
    QPointer<CloudMarket> market;
    QPointer<SeriesStore> series;
    QPointer<Shelf> shelf;
    QPointer<Settings> settings;
    QPointer<CloudAccount> account; // null without a backend
    QPointer<AuthGate> gate;
    QPointer<CloudSocial> social;
    // Shows the Studio at the workbench of a piece.
    std::function<void(const TarvelKit::ObjectID&)> openWorkbench;
    // Puts a text on the clipboard.
    std::function<void(const QString&)> copyText;
    // The app's language tag (appLanguageTag() when unset).
    std::function<QString()> languageTag;
    // Usage events (the analytics wrapper's capture); nothing is sent when unset.
    std::function<void(const QString&, const QVariantMap&)> capture;

    // The shared stores; the Studio route and the page setting "page"; the system clipboard: as
    // the composition makes them (setAppMaker, shell/compose/), afresh for each sheet. A test may
    // stand in other services for the sheets QML makes (replaceApp; none restores).
    static MarketSheetEnvironment app();
    static void setAppMaker(std::function<MarketSheetEnvironment()> maker);
    static void replaceApp(std::optional<MarketSheetEnvironment> services);
};

// Says a note through `notes` while it stands.
void sayThrough(const QPointer<NoteQueue>& notes, const QString& text, bool isProblem);

// The sentence for a change of the ledge that did not happen: the world store's storage error, or
// a general one.
QString ledgeUnchanged(const Shelf& shelf);
