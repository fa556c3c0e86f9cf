#pragma once

// What the page benches share: Qt Quick offscreen on its software renderer unless the environment
// says otherwise, a page shown up to its first frame, waiting for a window's next frame, and the
// median of their samples.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Offscreen and the software renderer, as the app draws, unless QT_QPA_PLATFORM or QT_QUICK_BACKEND
// say otherwise. Call before the application object is made.
inline void offscreenSoftwareUnlessTold()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}

// Runs events until `window` has swapped a frame; false when none came within `timeoutMs`.
inline bool waitForFrame(QQuickWindow& window, int timeoutMs = 10000)
{
    bool swapped = false;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    QElapsedTimer t;
    t.start();
    while (!swapped && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
    return swapped;
}

// Makes the component's item, puts it in `window`, shows the window and waits for its first frame.
// Null, with the reason on stderr, when the item cannot be made or no frame came within `timeoutMs`.
inline std::unique_ptr<QObject> showFirstFrame(QQmlComponent& component, QQuickWindow& window, int timeoutMs = 10000)
{
    std::unique_ptr<QObject> root(component.create());
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParentItem(window.contentItem());
    window.show();
    if (!waitForFrame(window, timeoutMs)) {
        std::fprintf(stderr, "no frame\n");
        return nullptr;
    }
    return root;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
