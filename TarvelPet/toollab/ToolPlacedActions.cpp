#include "toollab/ToolPlacedActions.h"

#include "stage/StageInteraction.h"
#include "toollab/ToolDesktopView.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolWebBridge.h"
#include "world/Shelf.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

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

void ToolPlacedActions::recordControls(Controls& controls, const std::vector<QUuid>& placed, const QList<int>& windows,
                                       const QUuid& instance, int window, const std::vector<QRectF>& rects)
{
    for (auto it = controls.begin(); it != controls.end();) {
        if (std::find(placed.begin(), placed.end(), it.key()) == placed.end())
            it = controls.erase(it);
        else
            ++it;
    }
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

bool ToolPlacedActions::perform(const ToolMessage& message, ToolWebBridge& bridge) const
{
    using Kind = ToolMessage::Kind;
    switch (message.kind) {
    case Kind::Controls: {
        if (!shelf || !interaction || !windowOf)
            return true;
        const std::optional<int> window = windowOf(bridge);
        if (!window || !isPlacedOfTool(*shelf, message.id, message.instance))
            return true;
        std::vector<QUuid> placed;
        for (const Instance& instance : shelf->instances())
            placed.push_back(instance.id());
        recordControls(interaction->toolControls, placed, windowNumbers ? windowNumbers() : QList<int>{}, message.instance,
                       *window, message.rects);
        return true;
    }
    case Kind::Configuration:
        if (shelf && isPlacedOfTool(*shelf, message.id, message.instance) && refreshInstance)
            refreshInstance(message.id, message.instance);
        return true;
    case Kind::SyncPlacement:
        if (shelf)
            bridge.runScript(placementScript(message.id, message.instanceText, placedOfTool(*shelf, message.id)));
        return true;
    default:
        return false;
    }
}

ToolPlacedActions ToolPlacedActions::app()
{
    ToolPlacedActions actions;
    actions.shelf = &Shelf::shared();
    actions.interaction = &StageInteraction::shared();
    actions.windowNumbers = [] {
        QList<int> numbers;
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle())
                numbers.append(int(quint32(window->winId())));
        return numbers;
    };
    actions.windowOf = [](ToolWebBridge& bridge) -> std::optional<int> {
        auto* item = qobject_cast<QQuickItem*>(bridge.view());
        if (!item || !item->window())
            return std::nullopt;
        return int(quint32(item->window()->winId()));
    };
    actions.refreshInstance = [](const QString& id, const QUuid& instance) {
        [](QString id, QUuid instance) -> QCoro::Task<void> {
            QPointer<ToolLab> lab(&ToolLab::shared());
            co_await lab->syncRuntime(id, instance);
            if (lab)
                ToolDesktopView::refreshScreen(instance);
        }(id, instance);
    };
    return actions;
}
