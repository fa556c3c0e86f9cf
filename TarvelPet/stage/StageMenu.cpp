/*
 * Builds the context menu of a placed piece and carries out what is chosen in it. popup() passes
 * an instance id to menuFor(), which finds the instance, its package and its life and picks
 * petMenu() or pieceMenu(). These fill a plain StageMenuModel, which makeMenu() turns into a
 * QMenu. Labels, marks and counts are settled while the model is built, but actions run later,
 * when the piece may have changed or gone, so they hold ids, copies and guarded pointers. The
 * Settings and ActionEnvironment pointers are held raw and must outlive an open menu.
 */
#include "StageMenu.h"

#include "base/Composed.h"
#include "StageInteraction.h"
#include "base/AppLanguage.h"
#include "life/Life.h"
#include "life/Lives.h"
#include "life/PrimaryAction.h"
#include "platform/Settings.h"
#include "stage/EverydayWord.h"
#include "TextKit.h"
#include "ui/PieceSizes.h"
#include "world/Shelf.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

using namespace TarvelKit;
using Role = StageMenuItem::Role;

namespace {

// Free functions have no QObject::tr, so the translation context is named here; the catalogues
// must list these texts under the same context.
QString tr(const char* text) { return QCoreApplication::translate("StageMenu", text); }

// The languages piece texts are resolved for: the environment's, else the app's as they are now.
QStringList languagesOf(const StageMenuEnvironment& env)
{
    return env.languages.isEmpty() ? appLanguages() : env.languages;
}

StageMenuItem item(Role role, QString title, std::function<void()> action = {})
{
    StageMenuItem i;
    i.role = role;
    i.title = std::move(title);
    i.action = std::move(action);
    return i;
}

// A default-made item is the separator: it has neither title nor action, and makeMenu() recognises
// it with isSeparator().
StageMenuItem separator() { return {}; }

// A hook that may be unset: the item stays, disabled.
StageMenuItem hooked(Role role, QString title, bool available, std::function<void()> action)
{
    // An unavailable item loses its action as well as being disabled. Callers rely on this: their
    // lambdas use the hook without testing it again.
    StageMenuItem i = item(role, std::move(title), available ? std::move(action) : std::function<void()>());
    i.enabled = available;
    return i;
}

// Runs `what` on the life as a guarded change, when the life is still there.
std::function<void()> onLife(Life& life, std::function<void(Life&)> what)
{
    // The menu can stay open after the life is destroyed; the QPointer then reads null and the
    // choice does nothing. `what` is borrowed by reference in the inner lambda, so change() has to
    // run it before returning.
    QPointer<Life> weak(&life);
    return [weak, what = std::move(what)] {
        if (Life* l = weak.data())
            l->change([l, &what] { what(*l); });
    };
}

// The manifest's own menu entries, each running its action on the placed piece.
void addManifestEntries(StageMenuModel& menu, const Instance& instance, const ObjectPackage& package, Life& life,
                        const StageMenuEnvironment& env)
{
    // The pointer is copied out of `env` because the action runs after this call, when the
    // reference to `env` may no longer be valid. Instance and package are captured by value for
    // the same reason.
    const ActionEnvironment* actions = env.actions;
    QPointer<Life> weak(&life);
    for (const MenuEntry& entry : package.manifest.menu(languagesOf(env))) {
        menu.push_back(hooked(Role::manifestAction, entry.label, actions != nullptr,
                              [actions, weak, id = entry.id, instance, package] {
                                  if (Life* l = weak.data())
                                      runObjectAction(id, instance, package, *l, *actions);
                              }));
    }
}

void addMoves(StageMenuModel& menu, const std::vector<StageMenu::Move>& moves, Life& life)
{
    // Without moves the parent item is left out altogether, rather than opening an empty submenu.
    if (moves.empty())
        return;
    StageMenuItem list = item(Role::moves, tr("Its Moves"));
    for (const StageMenu::Move& move : moves)
        list.submenu.push_back(item(Role::move, StageMenu::title(move),
                                    onLife(life, [name = move.name](Life& l) { l.perform(name); })));
    menu.push_back(std::move(list));
}

// Returns a copy, so the caller holds nothing that points into the shelf's list while that list
// changes.
std::optional<Instance> placed(const Shelf& shelf, const QUuid& id)
{
    for (const Instance& i : shelf.instances())
        if (i.id() == id)
            return i;
    return std::nullopt;
}

// Changes the placed instance with that id, when the world can be saved and the instance is still
// there, and saves.
void changePlaced(Shelf& shelf, const QUuid& id, const std::function<void(Instance&)>& change)
{
    if (!shelf.canSave())
        return;
    // The edit is made on a copy of the whole list, which then replaces the shelf's own. An
    // instance removed since the menu opened is not found, and nothing is written.
    std::vector<Instance> next = shelf.instances();
    const auto it = std::find_if(next.begin(), next.end(), [&](const Instance& i) { return i.id() == id; });
    if (it == next.end())
        return;
    change(*it);
    shelf.setInstances(std::move(next));
    shelf.save();
}

// The size belongs to the object, not to one piece: it is stored under the object's id and then
// given to each placed copy. Each copy goes through changePlaced(), which reads the list afresh,
// so a later copy's change keeps the earlier ones; three copies mean three saves.
void setSize(Shelf& shelf, Settings* settings, const ObjectID& id, double factor)
{
    if (settings)
        savePieceSize(*settings, factor, id.rawValue);
    for (const Instance& copy : shelf.instancesOf(id))
        changePlaced(shelf, copy.id(), [factor](Instance& i) { i.placement.scale = factor; });
}

// Rounds up and never goes below 1: 90 seconds give 2 minutes, 3600 give 60, and a time just
// reached or already past gives 1.
int minutesLeft(const QDateTime& now, const QDateTime& until)
{
    const double seconds = double(now.msecsTo(until)) / 1000.0;
    return std::max(1, int(std::ceil(seconds / 60.0)));
}

} // namespace

// MARK: - Environment

StageMenuEnvironment& StageMenuEnvironment::app()
{
    return Composed<StageMenuEnvironment>::instance();
}

namespace StageMenu {

// MARK: - Moves

std::vector<Move> moves(const ObjectPackage& package)
{
    std::vector<Move> result;
    // Clips for which moves() is true are left out of the list.
    for (const auto& [name, clip] : package.manifest.look.clips) // std::map: ascending by name
        if (!clip.moves())
            result.push_back({name, clip.meaning});
    return result;
}

std::vector<Move> moves(const ObjectPackage& package, const QStringList& titles)
{
    std::vector<Move> result = moves(package);
    // Compares titles as displayed, not clip names, since the aim is to avoid two entries that
    // read the same: a move without a meaning named "sit" is dropped when a command is titled
    // "Sit".
    std::erase_if(result, [&titles](const Move& m) { return titles.contains(title(m)); });
    return result;
}

QString title(const Move& move)
{
    // A clip's name and word are the package's own texts: folded as its labels are.
    if (move.meaning)
        return outsideLabel(everydayWord(*move.meaning), ObjectManifest::maxTextLength);
    const QString name = outsideLabel(move.name, ObjectManifest::maxTextLength);
    // Folding can leave nothing of a name; the boundary search below needs at least one character.
    if (name.isEmpty())
        return name;
    // Capitalises the first whole grapheme, so that a letter stays together with its combining
    // marks. For "wave" the boundary is 1, giving "W" + "ave". The lower limit of 1 covers the -1
    // that toNextBoundary() returns when it finds no boundary.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = std::max<qsizetype>(graphemes.toNextBoundary(), 1);
    return name.left(end).toUpper() + name.mid(end);
}

// MARK: - Menus

StageMenuModel petMenu(const Instance& instance, const ObjectPackage& package, Life& life,
                       const StageMenuEnvironment& env)
{
    const ObjectManifest& manifest = package.manifest;
    StageMenuModel menu;
    StageMenuItem name = item(Role::name, manifest.name.resolved(languagesOf(env)));
    name.enabled = false;
    menu.push_back(std::move(name));
    menu.push_back(separator());
    menu.push_back(item(Role::petIt, tr("Pet It"), onLife(life, [](Life& l) { l.react(QStringLiteral("happy")); })));

    const std::vector<PetCommands::Command> commands =
        env.commands ? env.commands(package) : std::vector<PetCommands::Command>();
    // Collects the command titles so that addMoves() below can leave out moves that would repeat
    // them; the commands therefore have to be gathered first.
    QStringList titles;
    if (!commands.empty()) {
        StageMenuItem ask = item(Role::askItTo, tr("Ask It To"));
        QPointer<Life> weak(&life);
        for (const PetCommands::Command& command : commands) {
            titles.append(command.title);
            // The command is handed the life directly, without the change() wrapper that onLife()
            // adds.
            ask.submenu.push_back(item(Role::command, command.title, [weak, run = command.run] {
                if (Life* l = weak.data())
                    run(*l);
            }));
        }
        menu.push_back(std::move(ask));
    }

    addManifestEntries(menu, instance, package, life, env);
    addMoves(menu, moves(package, titles), life);

    // Waking is offered only when the life is quiet and also has an end time, as the label needs
    // one to count down to. In all other cases the item for going quiet appears.
    const auto until = life.isQuiet() ? life.quietUntil() : std::nullopt;
    if (until) {
        QPointer<Life> weak(&life);
        // The minutes are measured on the life's own clock and do not count down while the menu is
        // open.
        menu.push_back(item(Role::wake, tr("Wake It Up (%1 min left)").arg(minutesLeft(life.currentDate(), *until)),
                            [weak] {
                                if (weak)
                                    weak->wake();
                            }));
    } else {
        menu.push_back(item(Role::quiet, tr("Quiet for an Hour"), onLife(life, [](Life& l) { l.quiet(3600); })));
    }

    // A pet tagged "avatar" gets no item for opening its page.
    addHandlingItems(menu, instance, package, !manifest.hasTag(QStringLiteral("avatar")), env);
    return menu;
}

StageMenuModel pieceMenu(const Instance& instance, const ObjectPackage& package, Life& life,
                         const StageMenuEnvironment& env)
{
    const ObjectManifest& manifest = package.manifest;
    // Only a piece the tool lab made here is a tool: the tag alone, on a piece from anywhere, is not.
    const bool tool = isLocalTool(manifest);
    StageMenuModel menu;

    if (tool) {
        // openTool is tested while the menu is built and called through this pointer at the click,
        // so it must still be set then.
        const ActionEnvironment* actions = env.actions;
        // Changing the tool is its maker's (the Shelf's owner rule); using it is anybody's.
        if (!env.shelf || env.shelf->mayChange(package))
            menu.push_back(hooked(Role::changeTool, tr("Change This Tool…"), actions && actions->openTool,
                                  [actions, id = manifest.id, instance = instance.id()] {
                                      actions->openTool(id, instance);
                                  }));
        // The quick action hook receives the template id without its first six characters.
        const QString toolID = instance.templateID.rawValue.mid(6);
        const auto run = env.runQuickAction;
        for (const ToolQuickAction& quick : env.quickActions ? env.quickActions(package) : std::vector<ToolQuickAction>())
            menu.push_back(hooked(Role::quickAction, quick.label, bool(run),
                                  [run, action = quick.id, toolID, instance = instance.id()] {
                                      run(action, toolID, instance);
                                  }));
    }
    addManifestEntries(menu, instance, package, life, env);
    // Tools list no moves; for other pieces there are no command titles to filter out, so the full
    // list is used.
    if (!tool)
        addMoves(menu, moves(package), life);
    // Divides the piece's own entries from the shared ones, and is skipped when there are none
    // above it.
    if (!menu.empty())
        menu.push_back(separator());
    // A tool always gets a settings item; another piece only when its manifest declares
    // parameters.
    if (tool || !manifest.interaction.params.empty()) {
        QPointer<StageInteraction> interaction = env.interaction;
        menu.push_back(hooked(Role::settings, tr("Settings…"), !interaction.isNull(),
                              [interaction, activate = env.activate, id = instance.id()] {
                                  // Activation comes before the settings are requested. The
                                  // interaction is tested again because it may have been destroyed
                                  // while the menu was open.
                                  if (activate)
                                      activate();
                                  if (interaction)
                                      interaction->setSettingsFor(id);
                              }));
    }
    addHandlingItems(menu, instance, package, false, env);
    return menu;
}

// Adds the items both menus end with. They capture the shelf as a guarded pointer and the piece by
// id, so a click acts on the shelf as it is then, not on the `instance` given here.
void addHandlingItems(StageMenuModel& menu, const Instance& instance, const ObjectPackage& package, bool openable,
                      const StageMenuEnvironment& env)
{
    const ObjectID id = package.manifest.id;
    QPointer<Shelf> shelf = env.shelf;
    Settings* settings = env.settings;
    const std::vector<Instance> copies = shelf ? shelf->instancesOf(id) : std::vector<Instance>();
    // The first placed copy speaks for all of them, since setSize() gives every copy the same
    // scale. With no copies the saved size counts, and without settings 1.0.
    const double current = !copies.empty() ? copies.front().placement.scale
                           : settings      ? savedPieceSize(*settings, id.rawValue)
                                           : 1.0;

    // This separator may come first or follow another one; by default QMenu hides leading
    // separators and merges neighbouring ones.
    menu.push_back(separator());
    StageMenuItem size = item(Role::size, tr("Size"));
    for (const PieceSizeChoice& choice : pieceSizeChoices()) {
        StageMenuItem c = item(Role::sizeChoice, choice.title, [shelf, settings, id, factor = choice.factor] {
            if (shelf)
                setSize(*shelf, settings, id, factor);
        });
        // Scales are compared with a tolerance, as floating-point values need not match exactly: a
        // current scale of 0.99 still marks a choice of 1.0. If no choice is that close, none is
        // marked.
        c.checked = std::abs(choice.factor - current) < 0.02;
        size.submenu.push_back(std::move(c));
    }
    menu.push_back(std::move(size));
    const QUuid self = instance.id();
    menu.push_back(item(Role::flip, tr("Flip"), [shelf, self] {
        // Toggles the value stored at the click, so it is right even if the piece was flipped
        // after the menu opened.
        if (shelf)
            changePlaced(*shelf, self, [](Instance& i) { i.placement.flipped = !i.placement.flipped; });
    }));
    menu.push_back(item(Role::duplicate, tr("Duplicate"), [shelf, self] {
        if (shelf)
            shelf->duplicate(self);
    }));
    if (openable)
        menu.push_back(hooked(Role::openPage, tr("Open Its Page"), bool(env.openPage),
                              [open = env.openPage, id] { open(id); }));
    menu.push_back(separator());
    // One copy gives "Put Away" alone; three give "Put This One Away" and "Put All 3 Away". The
    // number is the count at building time, while removal goes by object id.
    const qsizetype count = qsizetype(copies.size());
    menu.push_back(item(Role::putAway, count < 2 ? tr("Put Away") : tr("Put This One Away"), [shelf, self] {
        if (shelf)
            shelf->remove(self);
    }));
    if (count >= 2)
        menu.push_back(item(Role::putAllAway, tr("Put All %1 Away").arg(count), [shelf, id] {
            if (shelf)
                shelf->removeInstances(id);
        }));
}

// Answers nothing when the shelf, the instance, its package or its life cannot be found, so the
// builders can take all of them by reference. The "pet" tag alone decides between the two menus.
std::optional<StageMenuModel> menuFor(const QUuid& id, const StageMenuEnvironment& env)
{
    if (!env.shelf)
        return std::nullopt;
    const auto instance = placed(*env.shelf, id);
    if (!instance)
        return std::nullopt;
    const auto package = env.shelf->package(*instance);
    Life* life = env.lifeFor ? env.lifeFor(id) : nullptr;
    if (!package || !life)
        return std::nullopt;
    if (package->manifest.hasTag(QStringLiteral("pet")))
        return petMenu(*instance, *package, *life, env);
    return pieceMenu(*instance, *package, *life, env);
}

// MARK: - Tool quick actions

std::vector<ToolQuickAction> quickActions(const ObjectPackage& package)
{
    // The source file is consulted only for a local tool; any other package yields no quick
    // actions.
    if (!isLocalTool(package.manifest))
        return {};
    return toolQuickActionsOfFile(package.root() + QStringLiteral("/source.json"));
}

// MARK: - Showing

QMenu* makeMenu(const StageMenuModel& model, QWidget* parent)
{
    // Submenus are made by the recursive call with this menu as parent, so deleting the top menu
    // deletes the whole tree.
    auto* menu = new QMenu(parent);
    // The size choices exclude each other: radio items, the current size marked.
    QActionGroup* sizes = nullptr;
    for (const StageMenuItem& entry : model) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        // A piece's name or label is plain text: "&" is not a shortcut mark. However long, it
        // ends in "…" at menuTextWidth: the menu never grows past it.
        const QString text = menu->fontMetrics()
                                 .elidedText(entry.title, Qt::ElideRight, menuTextWidth)
                                 .replace(u'&', QStringLiteral("&&"));
        // An entry with a submenu ends here: it is never connected to a click, so an action of its
        // own would not run.
        if (entry.hasSubmenu()) {
            QMenu* sub = makeMenu(entry.submenu, menu);
            sub->setTitle(text);
            sub->setEnabled(entry.enabled);
            menu->addMenu(sub);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setEnabled(entry.enabled);
        if (entry.role == Role::sizeChoice) {
            // The group is made at the first size choice and belongs to this menu, so each menu
            // level has its own.
            if (!sizes) {
                sizes = new QActionGroup(menu);
                sizes->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            action->setCheckable(true);
            action->setChecked(entry.checked);
            sizes->addAction(action);
        }
        // A click closes the menu before the item runs; an item chosen otherwise (a screen
        // reader's Press triggers the action alone) closes it too, so that no menu is left
        // holding the pointer and the keyboard.
        QObject::connect(action, &QAction::triggered, action, [menu, entry] {
            // Climbs from the menu holding the item through its parent menus and stops at the
            // first parent that is not a QMenu. The entry was captured by value because the model
            // may be gone by the time of the click.
            for (QMenu* m = menu; m; m = qobject_cast<QMenu*>(m->parentWidget()))
                if (m->isVisible())
                    m->close();
            entry.choose();
        });
    }
    return menu;
}

bool popup(std::optional<QUuid> instance, QPoint screenPosition, const StageMenuEnvironment& env)
{
    if (!instance)
        return false;
    const auto model = menuFor(*instance, env);
    if (!model)
        return false;
    // The menu has no parent, so WA_DeleteOnClose is what frees it. QMenu::popup() returns at
    // once, without waiting for a choice: true means that the menu was opened, not that something
    // was chosen.
    QMenu* menu = makeMenu(*model);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(screenPosition);
    return true;
}

} // namespace StageMenu
