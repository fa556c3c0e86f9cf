#include "ui/PopUp.h"

#include "ui/DSPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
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

namespace {

// The menu is a window of its own: while it is open the app's window lends it the keys, and it
// gets them back as a window's focus, which draws no focus ring (Qt Quick shows the ring only for
// focus that came by the keys). A control that showed its ring as the menu opened shows it again
// once its window has the keys back, however the menu was opened.
class RingKeeper {
public:
    RingKeeper()
    {
        m_window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
        QQuickItem* focused = m_window ? m_window->activeFocusItem() : nullptr;
        if (focused && focused->property("visualFocus").toBool()) {
            m_control = focused;
            m_reason = focused->property("focusReason").value<Qt::FocusReason>();
        }
    }

    // After the menu: the ring again now, or as soon as the window is active again.
    void giveBack() const
    {
        if (!m_control || !m_window)
            return;
        if (m_window->isActive()) {
            restore(m_window, m_control, m_reason);
            return;
        }
        // Once, when the window is active again; the control's going ends the wait.
        auto* wait = new QObject(m_control);
        QObject::connect(m_window.data(), &QWindow::activeChanged, wait,
                         [wait, window = m_window, control = m_control, reason = m_reason] {
                             if (!window || !window->isActive())
                                 return;
                             restore(window, control, reason);
                             wait->deleteLater();
                         });
    }

private:
    static void restore(QQuickWindow* window, QQuickItem* control, Qt::FocusReason reason)
    {
        if (control && window->activeFocusItem() == control && !control->property("visualFocus").toBool())
            control->setProperty("focusReason", QVariant::fromValue(reason));
    }

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_control;
    Qt::FocusReason m_reason = Qt::TabFocusReason;
};

} // namespace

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
    const RingKeeper ring;
    menu->exec(position(*menu, options));
    ring.giveBack();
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
