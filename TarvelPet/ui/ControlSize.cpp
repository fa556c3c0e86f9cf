/*
 * Finds the size that holds for each attached object by walking up its owner's parents, and keeps
 * the result in m_effective. Setting or resetting a size makes every live object walk again
 * through resolveAll(), while a reparenting makes just the objects watching that item do so. The
 * set behind live() is shared by all of them and has no lock, so everything here belongs on one
 * thread.
 */
#include "ui/ControlSize.h"

#include "ui/DS.h"

#include <QQuickItem>
#include <QtQml/qqml.h>
#include <unordered_set>

namespace {

// Every live attached object, so that a container's change reaches the controls inside it.
std::unordered_set<ControlSizeAttached*>& live()
{
    static std::unordered_set<ControlSizeAttached*> objects;
    return objects;
}

QObject* parentOf(QObject* object)
{
    // The visual parent comes first, as it is the one that says which container an item sits in;
    // the QObject parent serves items without one.
    if (auto* item = qobject_cast<QQuickItem*>(object))
        return item->parentItem() ? static_cast<QObject*>(item->parentItem()) : item->parent();
    return object->parent();
}

} // namespace

ControlSize::ButtonMetrics ControlSize::buttonMetrics(Size size)
{
    namespace s = ds::size;
    switch (size) {
    case Mini:
    case Small:
        // The pill radius is half the minimum height: 24 gives 12.
        return {s::controlSM, ds::space::sm, s::controlSM / 2};
    case Regular:
        return {s::controlMD, ds::space::md, s::controlMD / 2};
    case Large:
        return {s::controlLG, ds::space::md, s::controlLG / 2};
    case ExtraLarge:
        return {s::controlXL, ds::space::md, s::controlXL / 2};
    }
    return buttonMetrics(Regular);
}

double ControlSize::fieldHeight(Size size)
{
    return size == ExtraLarge ? ds::size::controlXL : ds::size::controlLG;
}

ControlSizeAttached* ControlSize::qmlAttachedProperties(QObject* object)
{
    return new ControlSizeAttached(object);
}

ControlSizeAttached::ControlSizeAttached(QObject* owner) : QObject(owner), m_owner(owner)
{
    live().insert(this);
    resolve();
}

ControlSizeAttached::~ControlSizeAttached()
{
    // Without this, resolveAll() would call into a destroyed object.
    live().erase(this);
    for (const auto& watch : m_watches)
        disconnect(watch);
}

void ControlSizeAttached::setSize(ControlSize::Size size)
{
    // Setting Regular on an unset object is still a change: it then shields its contents from an
    // outer container's size.
    if (m_set && m_size == size)
        return;
    m_size = size;
    m_set = true;
    emit sizeChanged();
    resolveAll();
}

void ControlSizeAttached::resetSize()
{
    if (!m_set)
        return;
    m_set = false;
    m_size = ControlSize::Regular;
    emit sizeChanged();
    resolveAll();
}

void ControlSizeAttached::resolveAll()
{
    // Copy: a change handler may create or destroy controls.
    const std::vector<ControlSizeAttached*> objects(live().begin(), live().end());
    // Objects destroyed by an earlier handler are skipped; those created meanwhile have resolved
    // themselves in their constructor.
    for (ControlSizeAttached* object : objects)
        if (live().count(object))
            object->resolve();
}

void ControlSizeAttached::resolve()
{
    for (const auto& watch : m_watches)
        disconnect(watch);
    m_watches.clear();

    ControlSize::Size found = ControlSize::Regular;
    bool settled = false;
    for (QObject* object = m_owner; object; object = parentOf(object)) {
        if (!settled) {
            // The owner's own object is taken as `this`, because the constructor runs resolve()
            // before the engine has it on record. The argument false keeps the lookup from
            // creating attached objects on ancestors that have none.
            auto* attached = object == m_owner
                ? this
                : qobject_cast<ControlSizeAttached*>(qmlAttachedPropertiesObject<ControlSize>(object, false));
            if (attached && attached->isSet()) {
                found = attached->size();
                settled = true;
            }
        }
        // Any reparenting on the chain up to the window can change the answer.
        if (auto* item = qobject_cast<QQuickItem*>(object))
            m_watches.append(connect(item, &QQuickItem::parentChanged, this, &ControlSizeAttached::resolve));
    }
    // The watches are complete by now, so a handler that reparents an item triggers a fresh walk.
    if (found != m_effective) {
        m_effective = found;
        emit effectiveChanged();
    }
}

#include "moc_ControlSize.cpp"
