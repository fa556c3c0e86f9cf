#pragma once

// The context menu of a placed piece, built afresh on every right-click: the pet menu for a pet
// (stroke it, ask it to do what it learned, its own actions, its moves, quiet or wake it) and the
// piece menu for anything else (a local tool's workbench and quick actions, the piece's own
// actions, its moves, its settings), both ending with the same handling items (size, flip,
// duplicate, open its page, put away).
//
// A menu is a plain tree of items that each carry their own action, so it can be read and run
// without a display; `popup` turns it into a QMenu at a screen position (a menu inside the ledge's
// own small window could not reach past its edges). The actions keep copies of the instance and
// package as they were when the menu was built and reach the piece's life weakly: a life that is
// gone when an item is chosen is left alone. Fixed titles go through the string table; piece texts
// are resolved for the app's languages (appLanguages). Main thread only.

#include "PetCommands.h"
#include "toollab/ToolLabRecords.h"

#include "ObjectPackage.h"
#include "Term.h"
#include "WorldDocument.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

class Life;
class QMenu;
class Settings;
class Shelf;
class StageInteraction;
struct ActionEnvironment;

// One entry of a stage menu: an action, a separator, or a submenu.
struct StageMenuItem {
    // What the item is for, so that code and tests can find it whatever its title.
    enum class Role {
        separator,
        name,           // the pet's name, a heading
        petIt,
        askItTo,        // submenu of the pet's commands
        command,        // one command of "Ask It To"
        manifestAction, // one entry of the piece's own menu
        moves,          // submenu "Its Moves"
        move,           // one move of "Its Moves"
        wake,
        quiet,
        changeTool,
        quickAction,
        settings,
        size,           // submenu of the size choices
        sizeChoice,
        flip,
        duplicate,
        openPage,
        putAway,
        putAllAway,
    };

    Role role = Role::separator;
    QString title;
    bool enabled = true;
    bool checked = false; // only size choices are ever checked
    std::vector<StageMenuItem> submenu;
    std::function<void()> action;

    bool isSeparator() const { return role == Role::separator; }
    bool hasSubmenu() const { return role == Role::askItTo || role == Role::moves || role == Role::size; }
    // Runs the action when the item is enabled and has one.
    void choose() const
    {
        if (enabled && action)
            action();
    }
};

using StageMenuModel = std::vector<StageMenuItem>;

// One quick action of a local tool, as its "source.json" lists them: `ToolQuickAction` of the
// tool lab's records.

// What the menus reach outside themselves. `app()` is the app's; tests build their own. A hook
// that is not set leaves its item in the menu, disabled.
struct StageMenuEnvironment {
    Shelf* shelf = nullptr;
    Settings* settings = nullptr;           // the remembered piece sizes
    StageInteraction* interaction = nullptr; // where "Settings…" asks for the settings panel
    const ActionEnvironment* actions = nullptr; // runs the pieces' own actions; opens the tool workbench
    // The languages piece texts are resolved for; empty: the app's languages at the
    // time the menu is built.
    QStringList languages;
    // The registered life of an instance, or null.
    std::function<Life*(const QUuid&)> lifeFor;
    // The "Ask It To" commands of a pet.
    std::function<std::vector<PetCommands::Command>(const TarvelKit::ObjectPackage&)> commands;
    // A local tool's quick actions, and running one (action id, tool id, placed instance).
    std::function<std::vector<ToolQuickAction>(const TarvelKit::ObjectPackage&)> quickActions;
    std::function<void(const QString& action, const QString& tool, const QUuid& instance)> runQuickAction;
    // Opens the Studio on the workbench of a piece ("Open Its Page").
    std::function<void(const TarvelKit::ObjectID&)> openPage;
    // Brings the app to the front before its settings panel opens.
    std::function<void()> activate;

    // The shared Shelf, Settings, StageInteraction, ActionEnvironment and Lives, the pet commands
    // and the tools' quick actions from their "source.json". Running a quick action and opening a
    // piece's page are left unset until the tool lab and the Studio set them.
    static StageMenuEnvironment& app();
};

namespace StageMenu {

// One entry of "Its Moves": a clip of the look that stays in place.
struct Move {
    QString name;
    std::optional<TarvelKit::Term> meaning;
    bool operator==(const Move&) const = default;
};

// The clips of the look that do not move, by name in plain string order.
std::vector<Move> moves(const TarvelKit::ObjectPackage& package);
// The same without the moves whose title is one of `titles` (a pet's command titles).
std::vector<Move> moves(const TarvelKit::ObjectPackage& package, const QStringList& titles);
// The everyday word of the move's meaning, else its name with the first letter in upper case.
QString title(const Move& move);

StageMenuModel petMenu(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life& life,
                       const StageMenuEnvironment& env);
StageMenuModel pieceMenu(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life& life,
                         const StageMenuEnvironment& env);
void addHandlingItems(StageMenuModel& menu, const TarvelKit::Instance& instance,
                      const TarvelKit::ObjectPackage& package, bool openable, const StageMenuEnvironment& env);

// The menu of a placed instance: the pet menu when its package's tags hold "pet", else the piece
// menu; none when the instance, its package or its life cannot be found.
std::optional<StageMenuModel> menuFor(const QUuid& instance, const StageMenuEnvironment& env);

// A local tool's quick actions (toolQuickActionsOfFile of the package's "source.json"); none for a
// piece that is no local tool (isLocalTool), and when the file is missing, unreadable or too large.
std::vector<ToolQuickAction> quickActions(const TarvelKit::ObjectPackage& package);

// The widest an item's text is drawn, in pixels; a longer one ends in "…".
inline constexpr int menuTextWidth = 360;

// A QMenu of the model (deleted when it closes, unless `parent` owns it).
QMenu* makeMenu(const StageMenuModel& model, QWidget* parent = nullptr);

// Shows the menu of a placed instance at a screen position; false (and nothing shown) when there
// is no instance or no menu for it. The menu deletes itself when it closes.
bool popup(std::optional<QUuid> instance, QPoint screenPosition,
           const StageMenuEnvironment& env = StageMenuEnvironment::app());

} // namespace StageMenu
