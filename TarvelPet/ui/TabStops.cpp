#include "ui/TabStops.h"

#include <QQuickItem>

namespace {

// Set on an item once it is kept out, so that it is followed only once.
constexpr char keptOut[] = "_tarvelNoTabStop";

} // namespace

void TabStops::leaveOut(QQuickItem* root)
{
    if (!root)
        return;
    root->setActiveFocusOnTab(false);
    if (!root->property(keptOut).toBool()) {
        root->setProperty(keptOut, true);
        // An item that takes a Tab stop again (a view that sets itself up late) loses it at once.
        QObject::connect(root, &QQuickItem::activeFocusOnTabChanged, root, [root](bool on) {
            if (on)
                root->setActiveFocusOnTab(false);
        });
        QObject::connect(root, &QQuickItem::childrenChanged, root, [root] {
            for (QQuickItem* child : root->childItems())
                leaveOut(child);
        });
    }
    for (QQuickItem* child : root->childItems())
        leaveOut(child);
}
