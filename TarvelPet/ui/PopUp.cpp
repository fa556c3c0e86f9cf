#include "ui/PopUp.h"

#include "ui/DSPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickItem>
#include <QVariantMap>
#include <algorithm>
#include <memory>

QMenu* popup::makeMenu(const std::vector<Item>& items, bool exclusive)
{
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("popUpMenu"));
    QActionGroup* group = nullptr;
    if (exclusive) {
        group = new QActionGroup(menu);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(items[i].title);
        action->setData(int(i));
        if (group) {
            // A radio item each: the reader sees which one of them is the current value.
            action->setCheckable(true);
            group->addAction(action);
        } else {
            // Only checked items are checkable: the others show no empty box, as a native menu does.
            action->setCheckable(items[i].checked);
        }
        action->setChecked(items[i].checked);
    }
    return menu;
}

std::optional<int> popup::choose(const std::vector<Item>& items, const Options& options)
{
    if (std::none_of(items.begin(), items.end(), [](const Item& item) { return !item.separator; }))
        return std::nullopt;
    std::unique_ptr<QMenu> menu(makeMenu(items, options.exclusive));
    std::optional<int> picked;
    // An item triggered other than by the menu's own pointer or keys (a screen reader's Press)
    // leaves the menu open: closing it ends exec() with the choice.
    QObject::connect(menu.get(), &QMenu::triggered, menu.get(), [&picked, shown = menu.get()](QAction* action) {
        picked = action->data().toInt();
        shown->close();
    });
    menu->exec(position(*menu, options));
    return picked;
}

QPoint popup::position(QMenu& menu, const Options& options)
{
    if (options.anchor && !options.anchor->isEmpty()) {
        menu.ensurePolished();
        const QPointF at = placement::under(*options.anchor, menu.sizeHint(), options.bounds);
        return at.toPoint();
    }
    return options.at.value_or(QCursor::pos());
}

QVariant PopUp::choose(const QVariantList& items, const QVariantMap& options) const
{
    std::vector<popup::Item> list;
    list.reserve(items.size());
    for (const QVariant& entry : items) {
        const QVariantMap map = entry.toMap();
        list.push_back({map.value(QStringLiteral("title")).toString(), map.value(QStringLiteral("checked")).toBool(),
                        map.value(QStringLiteral("separator")).toBool()});
    }
    popup::Options chosen;
    if (options.contains(QStringLiteral("x")) && options.contains(QStringLiteral("y")))
        chosen.at = QPointF(options.value(QStringLiteral("x")).toDouble(), options.value(QStringLiteral("y")).toDouble())
                        .toPoint();
    if (auto* anchor = qobject_cast<QQuickItem*>(options.value(QStringLiteral("anchor")).value<QObject*>())) {
        chosen.anchor = placement::globalRect(anchor);
        chosen.bounds = placement::globalBounds(anchor);
    }
    chosen.exclusive = options.value(QStringLiteral("exclusive")).toBool();
    const std::optional<int> index = popup::choose(list, chosen);
    return index ? QVariant(*index) : QVariant();
}

#include "moc_PopUp.cpp"
