/*
 * Carries out accepted messages about placed tools, using the shelf, the shared map of control
 * rectangles and a set of callbacks. perform picks the action by kind, and a case whose pointer or
 * callback is unset skips that work. Placement answers are built from the shelf as it stands after
 * the action, and reach the page through `answer` or the bridge itself.
 */
#include "toollab/ToolPlacedActions.h"

#include "base/Composed.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolLabWeb.h"
#include "toollab/ToolWebBridge.h"
#include "world/Shelf.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using TarvelKit::Instance;

namespace {

// The placed instances of the tool `id`.
std::vector<Instance> placedOfTool(const Shelf& shelf, const QString& id)
{
    return shelf.instancesOf(TarvelKit::ObjectID(QStringLiteral("local/") + id));
}

bool isPlacedOfTool(const Shelf& shelf, const QString& id, const QUuid& instance)
{
    const auto placed = placedOfTool(shelf, id);
    return std::any_of(placed.begin(), placed.end(), [&](const Instance& i) { return i.id() == instance; });
}

} // namespace

// Instances are pruned across the whole map, windows within the named instance's entry. With
// windows [7], an entry for windows 5 and 7 loses 5, and a report from 7 then replaces its old
// rectangles.
void ToolPlacedActions::recordControls(Controls& controls, const std::vector<QUuid>& placed, const QList<int>& windows,
                                       const QUuid& instance, int window, const std::vector<QRectF>& rects)
{
    for (auto it = controls.begin(); it != controls.end();) {
        if (std::find(placed.begin(), placed.end(), it.key()) == placed.end())
            it = controls.erase(it);
        else
            ++it;
    }
    // value() returns a copy, empty for an instance not yet known, so the edits take effect when
    // it is stored back at the end.
    QMap<int, QList<QRectF>> entry = controls.value(instance);
    for (auto it = entry.begin(); it != entry.end();) {
        if (!windows.contains(it.key()))
            it = entry.erase(it);
        else
            ++it;
    }
    entry[window] = QList<QRectF>(rects.begin(), rects.end());
    controls[instance] = entry;
}

// With placed instances A and B, preferring B names B, while an unknown or empty preference names
// A. With none placed, the count is 0 and the instance text is empty. The match is on exact text,
// letter case included.
QString ToolPlacedActions::placementScript(const QString& id, const QString& preferred,
                                           const std::vector<Instance>& instances)
{
    QJsonArray texts;
    QString chosen;
    for (const Instance& instance : instances) {
        const QString text = ToolLab::instanceText(instance.id());
        texts.append(text);
        if (!preferred.isEmpty() && text == preferred && chosen.isEmpty())
            chosen = text;
    }
    if (chosen.isEmpty() && !texts.isEmpty())
        chosen = texts.first().toString();
    const QJsonObject report{{QStringLiteral("id"), id},
                             {QStringLiteral("count"), int(instances.size())},
                             {QStringLiteral("instance"), chosen},
                             {QStringLiteral("instances"), texts}};
    return QStringLiteral("window.toolPlacementUpdated?.(")
           + QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact)) + u')';
}

void ToolPlacedActions::reply(ToolWebBridge& bridge, const QString& script) const
{
    if (answer)
        answer(bridge, script);
    else
        bridge.runScript(script);
}

// True means the kind belongs here, not that something was done: a message naming an instance that
// is not placed also returns true.
bool ToolPlacedActions::perform(const ToolMessage& message, ToolWebBridge& bridge) const
{
    using Kind = ToolMessage::Kind;
    switch (message.kind) {
    case Kind::Controls: {
        if (!shelf || !toolControls || !windowOf)
            return true;
        const std::optional<int> window = windowOf(bridge);
        if (!window || !isPlacedOfTool(*shelf, message.id, message.instance))
            return true;
        std::vector<QUuid> placed;
        // Collects the instances of all tools, not just the sender's; recordControls would
        // otherwise erase the rectangles of the other tools.
        for (const Instance& instance : shelf->instances())
            placed.push_back(instance.id());
        recordControls(*toolControls, placed, windowNumbers ? windowNumbers() : QList<int>{}, message.instance,
                       *window, message.rects);
        return true;
    }
    case Kind::Focus:
        // Only a press the person just made on this tool's screen lets it take the keyboard: a
        // tool asking on its own, at any other moment, is ignored.
        if (shelf && isPlacedOfTool(*shelf, message.id, message.instance) && giveKeyboard && bridge.takeRecentPress())
            giveKeyboard(bridge);
        return true;
    case Kind::Configuration:
        if (shelf && isPlacedOfTool(*shelf, message.id, message.instance) && refreshInstance)
            refreshInstance(message.id, message.instance);
        return true;
    case Kind::SyncPlacement:
        if (shelf)
            reply(bridge, placementScript(message.id, message.instanceText, placedOfTool(*shelf, message.id)));
        return true;
    case Kind::Place: {
        if (!shelf)
            return true;
        // Runs ahead of the template lookup, so the lookup comes after the request to read the
        // package again.
        if (reloadProject)
            reloadProject(message.id);
        const TarvelKit::ObjectID tool(QStringLiteral("local/") + message.id);
        if (!shelf->templateFor(tool))
            return true;
        if (!placedOfTool(*shelf, message.id).empty()) {
            reply(bridge, placementScript(message.id, message.instanceText, placedOfTool(*shelf, message.id)));
            return true;
        }
        const QUuid placed = shelf->place(tool);
        // The report may run after perform has returned, so it holds guarded pointers, checks both
        // before use, and takes its own copy of `answer` instead of relying on this struct.
        QPointer<ToolWebBridge> sender(&bridge);
        QPointer<Shelf> shelfLeft(shelf);
        const QString id = message.id;
        auto report = [sender, shelfLeft, id, placed, answer = answer] {
            if (!sender || !shelfLeft)
                return;
            const QString script = placementScript(id, ToolLab::instanceText(placed), placedOfTool(*shelfLeft, id));
            if (answer)
                answer(*sender, script);
            else
                sender->runScript(script);
        };
        // A null id means nothing was placed: there is no state to hand over, and the report goes
        // out at once.
        if (transferPreview && !placed.isNull())
            transferPreview(id, placed, report);
        else
            report();
        return true;
    }
    case Kind::RemovePlacement: {
        if (!shelf)
            return true;
        const auto placed = placedOfTool(*shelf, message.id);
        auto target = std::find_if(placed.begin(), placed.end(), [&](const Instance& instance) {
            return !message.instanceText.isEmpty() && ToolLab::instanceText(instance.id()) == message.instanceText;
        });
        // A text that matches no placed instance falls back to the first as well, not just an
        // empty one.
        if (target == placed.end() && !placed.empty())
            target = placed.begin();
        if (target != placed.end())
            shelf->remove(target->id());
        // Reads the shelf again because `placed` still holds the removed instance. After removing
        // A from A and B, the report names B with a count of 1.
        reply(bridge, placementScript(message.id, message.instanceText, placedOfTool(*shelf, message.id)));
        return true;
    }
    case Kind::ShowPlacement:
        if (shelf && !placedOfTool(*shelf, message.id).empty() && minimiseWindow)
            minimiseWindow(bridge);
        return true;
    case Kind::Publish: {
        if (!shelf)
            return true;
        if (reloadProject)
            reloadProject(message.id);
        if (auto package = shelf->templateFor(TarvelKit::ObjectID(QStringLiteral("local/") + message.id)); package && publish)
            publish(*package);
        return true;
    }
    case Kind::Source:
        if (!shelf)
            return true;
        if (auto package = shelf->templateFor(TarvelKit::ObjectID(QStringLiteral("local/") + message.id)); package && openFolder)
            openFolder(package->root() + QStringLiteral("/source"));
        return true;
    // Kinds such as "copy" and "secret" end here, and false leaves them to the caller.
    default:
        return false;
    }
}

ToolPlacedActions ToolPlacedActions::app()
{
    // Returned by value, but the copy's shelf and toolControls pointers still lead to the shared
    // objects.
    return Composed<ToolPlacedActions>::instance();
}
