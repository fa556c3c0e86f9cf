#pragma once

// What the page benches share: waiting for a window's next frame, and the median of their samples.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <algorithm>
#include <vector>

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

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
