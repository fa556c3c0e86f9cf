#pragma once

// What happens when the user clicks a placed piece, presses it through the accessibility
// interface or picks one of its actions in the context menu: a local tool opens in the Studio, a
// pet is stroked, any other piece runs its own command (a reaction, a clip, a pose, a line of
// speech, a link or a Shortcut). Feedback is shown in bubbles over the piece. Main thread only.
//
// Trust. A piece counts as the user's own only when its origin is known to be the user's: a
// starter piece shipped with the app, or a piece whose installed-works record says `mine`. A
// visitor's piece, a market work of someone else, a copy of such a work (the copy carries its
// source's record, see InstalledWorks::recordCopy) and any piece of unknown origin (a dropped
// .tarvel file, say) count as someone else's. On this system "open" follows only http, https and
// mailto links, and "shortcut" runs only an executable the user put in
// $XDG_CONFIG_HOME/Tarvel/Shortcuts, by name, without a shell.

#include "InstalledWorks.h"
#include "Interaction.h"
#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class Bubbles;
class Life;
class Shelf;

// Everything the runner reaches outside itself. `app()` holds the app's defaults; tests make
// their own.
struct ActionEnvironment {
    // Asks the user whether to run; `answer(true)` runs. The default posts an alert bubble with
    // the key "confirm." + action id over the piece, or shows a dialog (plain text) when the text
    // would not fit on a bubble's one line whole.
    using Asker = std::function<void(const TarvelKit::Instance& instance, const QString& actionID,
                                     const QString& text, std::function<void(bool run)> answer)>;

    Bubbles* bubbles = nullptr;
    // Where confirmations are remembered; none: they are not remembered.
    Shelf* shelf = nullptr;
    Asker ask;
    // Hands a checked link to the desktop (QDesktopServices by default).
    std::function<void(const QUrl&)> openLink;
    // The installed-works record of a package id.
    std::function<std::optional<InstalledWorks::Record>(const TarvelKit::ObjectID&)> installedRecord;
    // The package ships with the app.
    std::function<bool(const TarvelKit::ObjectPackage&)> isStarter;
    // The folder of the user's Shortcuts ($XDG_CONFIG_HOME/Tarvel/Shortcuts).
    QString shortcutsFolder;
    // Opens the Studio's tools page on a local tool placed as `instance`; unset: a local tool's
    // click does nothing and "Change This Tool…" stays disabled.
    std::function<void(const TarvelKit::ObjectID& tool, const QUuid& instance)> openTool;
    // Sends a usage event at most once per local day; unset: none is sent.
    std::function<void(const QString& event)> captureDaily;
    // How long a Shortcut's result stays, in seconds.
    double resultShownFor = 4.0;

    static ActionEnvironment& app();
    // The app's way of asking, on `bubbles`: an alert with the buttons "run" and "cancel", or a
    // dialog for a question too long for a bubble.
    static Asker bubbleAsker(Bubbles& bubbles);
    static QString defaultShortcutsFolder();
};

// The messages, in English (the keys of the string table).
namespace ActionText {
inline const QString notAvailable = QStringLiteral("Not available yet");
inline const QString running = QStringLiteral("Running…");
inline const QString done = QStringLiteral("Done ✓");
inline const QString shortcutFailed = QStringLiteral("Shortcut failed");
inline const QString statusKey = QStringLiteral("action");
}

void performPrimaryAction(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life& life,
                          const ActionEnvironment& env = ActionEnvironment::app());
void runObjectAction(const std::optional<QString>& actionID, const TarvelKit::Instance& instance,
                     const TarvelKit::ObjectPackage& package, Life& life,
                     const ActionEnvironment& env = ActionEnvironment::app());
// Carries out one command; links and Shortcuts are still held to this system's rules.
void runCommand(const TarvelKit::Command& command, const TarvelKit::Instance& instance, Life& life,
                const ActionEnvironment& env = ActionEnvironment::app());
void runShortcut(const QString& name, const TarvelKit::Instance& instance,
                 const ActionEnvironment& env = ActionEnvironment::app());

// The rule for pieces the user did not make: never "shortcut"; "open" only for an https link.
bool isAllowedFromOthers(const TarvelKit::Command& command);
// The piece counts as someone else's (see the trust note above).
bool isMadeByOthers(const TarvelKit::ObjectPackage& package, const ActionEnvironment& env);
// The link an "open" argument may follow here: it parses strictly, names no user or password
// before its host (TarvelKit::hasUserInfo), and its scheme is http or https with a host, or
// mailto; none otherwise.
std::optional<QUrl> openableLink(const QString& argument);
// The name is one plain path segment: not empty, not "." or "..", no "/", "\" or control characters.
bool isSafeShortcutName(const QString& name);
// The confirmation's text: "Run “title”?", the title folded, short and set apart
// (TarvelKit::isolatedLabel), then where the command leads, each on a line of its own: for a link
// its host in ASCII (TarvelKit::asciiHost, at most linkHostLength, its end kept) and then the
// address without user part (TarvelKit::shownAddress, at most linkAddressLength, cut in the
// middle); for a Shortcut its name, unless the title is already that. A link without a label is
// titled by its host. Those are the only breaks.
inline constexpr qsizetype linkHostLength = 120;
inline constexpr qsizetype linkAddressLength = 160;
QString confirmationText(const TarvelKit::Action& action, const QStringList& languages);
