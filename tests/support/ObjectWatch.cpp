/*
 * Keeps a set of live QObjects by putting two callbacks into Qt's hook table, one run as an object
 * is constructed and one as it is destroyed. The constructor saves the callbacks it replaces, the
 * new ones pass each call on to them, and the destructor puts them back. The queries walk the set
 * under the same mutex the callbacks take, so they must not create or destroy a QObject while
 * holding it.
 */
#include "ObjectWatch.h"

#include <QMutex>
#include <QObject>
#include <QQuickItem>
#include <algorithm>
#include <unordered_set>

// Qt Core's hook table (qhooks_p.h): a version, its size, Qt's version, then the callbacks run
// in every QObject's constructor and destructor.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

// Positions in the table, so the numbers must match Qt's layout.
enum HookIndex { hookDataVersion = 0, hookAddQObject = 3, hookRemoveQObject = 4 };
using ObjectHook = void (*)(QObject*);

struct WatchState {
    QMutex mutex;
    std::unordered_set<QObject*> alive;
    quintptr previousAdd = 0;
    quintptr previousRemove = 0;
};

// Global because the hooks are plain functions with no context argument; null means no watch is
// running.
WatchState* watchState = nullptr;

void objectAdded(QObject* object)
{
    if (WatchState* state = watchState) {
        {
            QMutexLocker lock(&state->mutex);
            // Only the pointer is kept: the derived constructors have not run yet, so the class
            // can't be read until later.
            state->alive.insert(object);
        }
        // Called after the lock is released, since an earlier hook that makes a QObject would come
        // back here and block on the mutex.
        if (state->previousAdd)
            reinterpret_cast<ObjectHook>(state->previousAdd)(object);
    }
}

void objectRemoved(QObject* object)
{
    if (WatchState* state = watchState) {
        {
            QMutexLocker lock(&state->mutex);
            // Objects made before the watch are not in the set, and erasing them does nothing.
            state->alive.erase(object);
        }
        if (state->previousRemove)
            reinterpret_cast<ObjectHook>(state->previousRemove)(object);
    }
}

} // namespace

ObjectWatch::ObjectWatch()
{
    Q_ASSERT(!watchState && qtHookData[hookDataVersion] >= 1);
    // The state and the saved callbacks must be ready before the table changes, as a callback can
    // run at once.
    watchState = new WatchState;
    watchState->previousAdd = qtHookData[hookAddQObject];
    watchState->previousRemove = qtHookData[hookRemoveQObject];
    qtHookData[hookAddQObject] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[hookRemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
}

ObjectWatch::~ObjectWatch()
{
    qtHookData[hookAddQObject] = watchState->previousAdd;
    qtHookData[hookRemoveQObject] = watchState->previousRemove;
    // An object being made on another thread may still be in the callback: the state is left.
    watchState = nullptr;
}

int ObjectWatch::alive() const
{
    QMutexLocker lock(&watchState->mutex);
    return int(watchState->alive.size());
}

QHash<QString, int> ObjectWatch::strayItems() const
{
    QHash<QString, int> counts;
    QMutexLocker lock(&watchState->mutex);
    for (QObject* object : watchState->alive) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item && !item->window())
            ++counts[QString::fromLatin1(object->metaObject()->className())];
    }
    return counts;
}

QHash<QString, int> ObjectWatch::aliveByClass() const
{
    QHash<QString, int> counts;
    QMutexLocker lock(&watchState->mutex);
    for (QObject* object : watchState->alive)
        ++counts[QString::fromLatin1(object->metaObject()->className())];
    return counts;
}

QList<QObject*> ObjectWatch::aliveInheriting(const char* className) const
{
    QList<QObject*> found;
    QMutexLocker lock(&watchState->mutex);
    for (QObject* object : watchState->alive)
        if (object->inherits(className))
            found << object;
    // The order is arbitrary, and the list does not keep its objects alive.
    return found;
}

QString ObjectWatch::describe(const QHash<QString, int>& counts, int limit)
{
    QList<std::pair<QString, int>> sorted;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        sorted.append({it.key(), it.value()});
    // Equal counts fall back to the name, so the text is stable: A 3, B 5, C 3 with limit 2 gives
    // "B 5, A 3, …".
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList parts;
    for (const auto& [name, count] : sorted.mid(0, limit))
        parts << QStringLiteral("%1 %2").arg(name).arg(count);
    if (sorted.size() > limit)
        parts << QStringLiteral("…");
    return parts.join(QStringLiteral(", "));
}
