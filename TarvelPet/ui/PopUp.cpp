#include "ui/PopUp.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QVariantMap>

std::optional<int> popup::choose(const std::vector<Item>& items)
{
    if (items.empty())
        return std::nullopt;
    QMenu menu;
    menu.setObjectName(QStringLiteral("popUpMenu"));
    std::optional<int> picked;
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* action = menu.addAction(items[i].title);
        // Only checked items are checkable: the others show no empty box, as a native menu does.
        action->setCheckable(items[i].checked);
        action->setChecked(items[i].checked);
        QObject::connect(action, &QAction::triggered, &menu, [&picked, i] { picked = int(i); });
    }
    menu.exec(QCursor::pos());
    return picked;
}

QVariant PopUp::choose(const QVariantList& items) const
{
    std::vector<popup::Item> list;
    list.reserve(items.size());
    for (const QVariant& entry : items) {
        const QVariantMap map = entry.toMap();
        list.push_back({map.value(QStringLiteral("title")).toString(), map.value(QStringLiteral("checked")).toBool()});
    }
    const std::optional<int> index = popup::choose(list);
    return index ? QVariant(*index) : QVariant();
}
