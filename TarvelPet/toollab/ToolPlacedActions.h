#pragma once

// What the app does for the accepted messages about a tool placed on the ledge (see
// ToolMessage.h for what each kind of view may send):
// - "controls": records where the tool's clickable controls lie in the window of the sending
//   view, for the stage's hit test (StageInteraction::toolControls, keyed by instance and by the
//   window's number, `winId`). Entries of instances no longer placed and of windows that no
//   longer exist are dropped at the same time.
// - "configuration": fetches the instance's live package again, then asks its screen to show
//   its newest state.
// - "focus": the sending screen's window takes the keyboard and the screen the focus.
// - "syncPlacement": tells the sending page where its tool stands
//   (`window.toolPlacementUpdated?.({id, count, instance, instances})`).
// - "place" (the workbench): reloads the project, then places the tool once: a placed tool only
//   gets its report; a new one gets the preview's state, then the report naming it.
// - "removePlacement": removes the named placed instance (its exact text), else the tool's
//   first, then reports.
// - "showPlacement": minimises the sending view's window while the tool is placed, so the ledge
//   shows.
// - "publish": reloads the project, then asks for the share sheet of its package.
// - "source": opens the package's "source" folder.
// The instance a message names must be a placed instance of "local/" + id.

#include "WorldDocument.h"
#include "toollab/ToolMessage.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class Shelf;
class ToolWebBridge;

struct ToolPlacedActions {
    Shelf* shelf = nullptr;
    // The rectangles the stage's hit test reads (StageInteraction::toolControls).
    QMap<QUuid, QMap<int, QList<QRectF>>>* toolControls = nullptr;
    // The numbers of the app's windows now.
    std::function<QList<int>()> windowNumbers;
    // The number of the window the bridge's view is in; none outside a window.
    std::function<std::optional<int>(ToolWebBridge&)> windowOf;
    // "configuration": fetch the live package again, then refresh the instance's screen.
    std::function<void(const QString& id, const QUuid& instance)> refreshInstance;
    // "focus": gives the bridge's view the keyboard (nothing outside a window).
    std::function<void(ToolWebBridge&)> giveKeyboard;
    // Reads the project's package again ("changed", "place", "publish").
    std::function<void(const QString& id)> reloadProject;
    // "place": hands the workbench preview's state to the new instance, then calls `done`.
    std::function<void(const QString& id, const QUuid& instance, std::function<void()> done)> transferPreview;
    // "showPlacement": minimises the bridge's view's window; false outside a window.
    std::function<bool(ToolWebBridge&)> minimiseWindow;
    std::function<void(const TarvelKit::ObjectPackage&)> publish;
    std::function<void(const QString& folder)> openFolder;
    // Runs an answer in the sending page; unset: the bridge's own page.
    std::function<void(ToolWebBridge&, const QString& script)> answer;

    // Acts on the message; returns false for a kind it leaves to others.
    bool perform(const ToolMessage& message, ToolWebBridge& bridge) const;

    // The rectangles of one instance in one window, replacing what that window had; instances
    // not in `placed` and windows not in `windows` are dropped first.
    using Controls = QMap<QUuid, QMap<int, QList<QRectF>>>;
    static void recordControls(Controls& controls, const std::vector<QUuid>& placed, const QList<int>& windows,
                               const QUuid& instance, int window, const std::vector<QRectF>& rects);

    // The placement report for a tool whose placed instances are `instances` (ledge order): the
    // preferred one when it is among them, else the first, else none.
    static QString placementScript(const QString& id, const QString& preferred,
                                   const std::vector<TarvelKit::Instance>& instances);

    // The app's, as the composition (shell/compose/) made them: the shared shelf and stage, the
    // app's windows and the shared lab.
    static ToolPlacedActions app();

private:
    void reply(ToolWebBridge& bridge, const QString& script) const;
};
