#pragma once

// Every QObject made while a watch runs and not destroyed since, seen through Qt's own object
// hooks (the ones debugging tools install): what a closed window left behind. One watch at a
// time; objects made on any thread count.

#include <QHash>
#include <QList>
#include <QString>

class QObject;

class ObjectWatch {
public:
    ObjectWatch();
    ~ObjectWatch();
    ObjectWatch(const ObjectWatch&) = delete;
    ObjectWatch& operator=(const ObjectWatch&) = delete;

    // How many objects made since the watch began are still alive.
    int alive() const;
    // Of those, the Qt Quick items in no window, by class name ("QQuickRectangle": 3): what is
    // left of a window's tree once the window is gone (an item a live window shows is its own).
    QHash<QString, int> strayItems() const;
    // Of those, every object by class name.
    QHash<QString, int> aliveByClass() const;
    // Of those, the objects of class `className` or a class derived from it (QObject::inherits).
    // Read them on the thread that made them, before anything can destroy them.
    QList<QObject*> aliveInheriting(const char* className) const;
    // "QQuickText 146, QQuickRectangle 12, …", largest first, at most `limit` classes.
    static QString describe(const QHash<QString, int>& counts, int limit = 12);
};
