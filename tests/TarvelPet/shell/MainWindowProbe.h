#pragma once

// The app's main window as the whole-app tests look at it: a page's item by name (loaded or
// not), showing a page and waiting until it knows it shows, and following the window that a
// change of person makes anew.
#include "UiProbes.h"
#include "shell/MainWindowModel.h"
#include "shell/WindowScenes.h"
#include "ui/PageLife.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

inline PageLife* lifeOf(QQuickItem* item)
{
    return item ? qobject_cast<PageLife*>(qmlAttachedPropertiesObject<PageLife>(item, true)) : nullptr;
}

struct MainWindowProbe {
    // Followed, not owned: the app makes the window anew at a change of person.
    QPointer<QQuickWindow> window;
    MainWindowModel* model = nullptr;
    int patience = 60000;

    // The window open now and its model; false when there is none.
    bool take(WindowScenes& scenes)
    {
        window = scenes.window(QStringLiteral("main"));
        model = window ? window->property("model").value<MainWindowModel*>() : nullptr;
        return model != nullptr;
    }

    // After a change of person: waits until the old window is gone and takes the one open now.
    bool follow(WindowScenes& scenes)
    {
        if (!QTest::qWaitFor([&] { return !window; }, patience))
            return false;
        return take(scenes);
    }

    // The page's item, loaded or not.
    QQuickItem* page(const QString& name) const
    {
        for (const QString& loaderName : {QStringLiteral("pageLoader"), QStringLiteral("pageLoader_") + name}) {
            QQuickItem* loader = UiProbes::findItem(window->contentItem(), loaderName);
            if (loader && loader->property("modelData").toString() == name)
                return loader->property("item").value<QQuickItem*>();
        }
        return nullptr;
    }

    // Shows the page and waits until it knows it shows.
    bool show(const QString& name) const
    {
        model->showPage(name);
        return QTest::qWaitFor([&] {
            PageLife* life = lifeOf(page(name));
            return life && life->showing();
        }, patience);
    }
};
