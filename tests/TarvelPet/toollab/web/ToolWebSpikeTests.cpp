// A tool web view draws under the software renderer, offscreen and on a virtual X display: the
// page's own pixels reach a window grab.

#include "WebEngineTestSetup.h"
#include "toollab/ToolWebEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Returns a shown window with the page still loading, or null with the failure recorded. The
// caller owns the window and must declare the engine before it, so that the window is destroyed
// first.
std::unique_ptr<QQuickWindow> spikeWindow(QQmlEngine& engine, const QByteArray& html)
{
    if (!startToolWebEngine()) {
        ADD_FAILURE() << "the web engine cannot start";
        return {};
    }
    QQmlComponent component(&engine);
    // The window is blue behind a view with a transparent background. Blue in a grab therefore
    // means that the page has not drawn there or lets the window through.
    component.setData(R"(
import QtQuick
import QtWebEngine
Window {
    width: 160; height: 100; color: "#0000ff"
    property alias view: web
    WebEngineView { id: web; anchors.fill: parent; backgroundColor: "transparent" }
})", QUrl("memory:/Spike.qml"));
    // The engine's QML module may finish loading after setData returns.
    if (!QTest::qWaitFor([&] { return !component.isLoading(); }, 30000)) {
        ADD_FAILURE() << "the view's component is still loading";
        return {};
    }
    // The component is local to this function, but what create() returns belongs to the caller, so
    // the window outlives it.
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window) {
        ADD_FAILURE() << component.errorString().toStdString();
        return {};
    }
    QObject* view = window->property("view").value<QObject*>();
    QMetaObject::invokeMethod(view, "loadHtml", Q_ARG(QString, QString::fromUtf8(html)), Q_ARG(QUrl, QUrl()));
    window->show();
    return std::unique_ptr<QQuickWindow>(window);
}

TEST(ToolWebSpike, PageContentReachesAWindowGrab)
{
    QQmlEngine engine;
    auto window = spikeWindow(engine, "<html><body style='margin:0;background:#ff0000'></body></html>");
    ASSERT_TRUE(window);
    // Loading and drawing go on after the window is shown, so it is grabbed again and again until
    // the colour is right. A null grab only means to try once more.
    bool red = QTest::qWaitFor([&] {
        QImage shot = window->grabWindow();
        if (shot.isNull())
            return false;
        QColor c = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        return c.red() > 230 && c.green() < 30 && c.blue() < 30;
    }, 30000);
    ASSERT_TRUE(red);
    window->grabWindow().save(toolWebScreenshotPath("spike-red.png"));
}

TEST(ToolWebSpike, TransparentPageShowsTheWindowBehind)
{
    QQmlEngine engine;
    auto window = spikeWindow(engine,
        "<html><body style='margin:0;background:transparent'>"
        "<div style='width:80px;height:100px;background:#00ff00'></div></body></html>");
    ASSERT_TRUE(window);
    bool drawn = QTest::qWaitFor([&] {
        QImage shot = window->grabWindow();
        if (shot.isNull())
            return false;
        // The green block is 80 wide, so x = 20 lies on it and x = 140 beside it, where the
        // window's blue must show. An opaque white page would fail there, as its green is 255.
        QColor left = shot.pixelColor(20, 50), right = shot.pixelColor(140, 50);
        return left.green() > 230 && left.blue() < 30 && right.blue() > 230 && right.green() < 30;
    }, 30000);
    ASSERT_TRUE(drawn);
    window->grabWindow().save(toolWebScreenshotPath("spike-transparent.png"));
}

} // namespace
