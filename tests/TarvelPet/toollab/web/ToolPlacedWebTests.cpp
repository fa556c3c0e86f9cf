// A placed tool's web view with a real page: outside its screen the pointer falls through to
// what lies below, also when the tool is mirrored; the page hears whether it is seen and whether
// the app pauses its motion; a placed tool's desktop view shows its page once the service runs.

#include "../PlacedToolPackage.h"
#include "QmlHarness.h"
#include "TempFolder.h"
#include "WebEngineTestSetup.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "toollab/ToolDesktopView.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolLabWeb.h"
#include "toollab/ToolPlacedActions.h"
#include "toollab/ToolSettingsPanel.h"
#include "ui/DS.h"
#include "toollab/ToolWebBridge.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/SystemHooks.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Serves one page at every path and notes each address asked for.
class PlacedPageServer : public QObject {
public:
    QByteArray page;
    QList<QByteArray> asked;

    PlacedPageServer()
    {
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    asked << buffer->split(' ').value(1);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

struct PlacedWebFixture {
    PlacedPageServer server;
    QmlHarness harness;
    std::vector<QString> received;
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    FakeSystemSource source;
    ManualClock clock;
    SystemHooks hooks{source, clock};
    PowerGuard guard{hooks, source, settings};

    PlacedWebFixture()
    {
        ToolWebBridge::handler() = [this](const ToolMessage& message, ToolWebBridge&) { received.push_back(message.id); };
        ToolWebActivity::setDefaultGuard(&guard);
    }
    ~PlacedWebFixture()
    {
        ToolWebBridge::handler() = {};
        ToolWebActivity::setDefaultGuard(nullptr);
    }

    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(harness.root()); }
    bool load(const QByteArray& qml)
    {
        if (!harness.loadText(qml)) {
            ADD_FAILURE() << harness.errors().toStdString();
            return false;
        }
        return QTest::qWaitForWindowExposed(window());
    }
    bool waitFor(const QString& id, int times = 1)
    {
        return QTest::qWaitFor([&] { return std::count(received.begin(), received.end(), id) >= times; }, 60000);
    }
    void click(QPoint at) { QTest::mouseClick(window(), Qt::LeftButton, {}, at); }
};

// Posts "ready" once loaded, and "down-<x>" with the page's own x of every press; drawn blue.
const QByteArray kClickPage = R"(<html style="height:100%"><body style="margin:0;height:100%;background:#0000c8">
<script>
const post = b => window.webkit.messageHandlers.toolLab.postMessage(b);
document.addEventListener("mousedown", e => post({type: "job", id: "down-" + Math.round(e.clientX)}));
window.addEventListener("load", () => post({type: "job", id: "ready"}));
</script></body></html>)";

void checkPressesOnTheScreenOnly(bool rightHalf)
{
    // The view is 200 × 200; its screen is the left half of the page. Mirrored, the page turns
    // itself and its left half is drawn on the right, where the press lands.
    struct Row {
        const char* what;
        bool mirrored;
        QPoint outside;
        QPoint inside;
        const char* pageX;
        QByteArray screen = "Qt.rect(0, 0, 0.5, 1)";
    };
    const Row rows[] = {
        {"as drawn", false, {150, 100}, {30, 100}, "down-30"},
        {"as drawn, the right half", false, {30, 100}, {150, 100}, "down-150", "Qt.rect(0.5, 0, 0.5, 1)"},
        {"mirrored", true, {30, 100}, {150, 100}, "down-150"},
    };
    // Each view is a new page in a new renderer: views made once the engine runs draw their
    // pages sooner than the first, and were pressed sooner. Run the rows twice.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            if ((row.inside.x() > 100) != rightHalf)
                continue;
            SCOPED_TRACE(row.what);
            SCOPED_TRACE(round);
            PlacedWebFixture f;
            f.server.page = kClickPage;
            const QByteArray qml = "import QtQuick\nimport TarvelPet\nWindow { width: 200; height: 200; visible: true\n"
                                   "  MouseArea { objectName: \"below\"; anchors.fill: parent; property int presses: 0;"
                                   " onPressed: presses++ }\n"
                                   "  ToolWebView { objectName: \"web\"; anchors.fill: parent; role: 0; mirrored: "
                                   + QByteArray(row.mirrored ? "true" : "false")
                                   + "; screen: " + row.screen + "; address: \"" + f.server.url().toEncoded() + "\" } }";
            ASSERT_TRUE(f.load(qml));
            ASSERT_TRUE(f.waitFor(QStringLiteral("ready")));
            // A person presses what they see, as soon as they see it: the page is drawn in the
            // window, and the press follows at once. (The page has no text or picture: Chromium's
            // paint holding would keep dropping its presses for 500 ms after it shows.)
            ASSERT_TRUE(QTest::qWaitFor([&] {
                const QColor drawn = f.window()->grabWindow().pixelColor(row.inside);
                return drawn.blue() > 150 && drawn.red() < 60;
            }, 30000));
            QObject* below = f.harness.find("below");
            f.click(row.outside);
            ASSERT_TRUE(QTest::qWaitFor([&] { return below->property("presses").toInt() == 1; }, 60000));
            f.click(row.inside);
            ASSERT_TRUE(f.waitFor(QString::fromLatin1(row.pageX))) << QStringList(f.received.begin(), f.received.end()).join(u' ').toStdString() << " presses below "
                << below->property("presses").toInt();
            // Posts travel in order: a press of the page outside its screen would be here by now.
            const auto downs = std::count_if(f.received.begin(), f.received.end(),
                                             [](const QString& id) { return id.startsWith(u"down-"); });
            EXPECT_EQ(downs, 1);
            EXPECT_EQ(below->property("presses").toInt(), 1) << "the page's press stayed with the page";
        }
    }
}

TEST(ToolPlacedWeb, OutsideItsScreenThePointerFallsThrough)
{
    checkPressesOnTheScreenOnly(false);
}

// A screen away from the view's left edge (its right half, or the left half turned).
TEST(ToolPlacedWeb, PressesOnTheRightOfTheViewReachThePage)
{
    checkPressesOnTheScreenOnly(true);
}

// Puts the caret in its field and asks for the keyboard once loaded, with no press (which must
// not give it), and again on every press; its title is what the field holds (a placed screen may
// post nothing but its own requests).
const QByteArray kFocusPage = R"(<html><body style="margin:0"><input id="field" style="width:100%;height:100px"><script>
const post = b => window.webkit.messageHandlers.toolLab.postMessage(b);
const query = new URLSearchParams(location.search);
const field = document.getElementById("field");
const focus = () => post({type: "focus", id: query.get("id"), instance: query.get("instance")});
field.addEventListener("input", () => { document.title = "typed " + field.value; });
document.addEventListener("pointerdown", focus, true);
window.addEventListener("load", () => {
  field.focus();
  post({type: "job", id: "ready"});
  focus();
});
</script></body></html>)";

TEST(ToolPlacedWeb, APlacedScreenAskingForTheKeyboardGetsItInAPanelThatOtherwiseNeverTakesIt)
{
    // A window of the app has the keyboard; the screen stands in a panel like the ledge's, which
    // never takes the keyboard by itself.
    if (QGuiApplication::platformName() == u"offscreen")
        GTEST_SKIP() << "the offscreen platform activates every window it shows (run on X11)";
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed" : "not placed");
        PlacedWebFixture f;
        f.server.page = kFocusPage;
        Shelf shelf(f.folder.file(QStringLiteral("data")), QString(), f.clock, f.settings);
        const QUuid instance = QUuid::createUuid();
        if (placed)
            shelf.setInstances({TarvelKit::Instance(
                instance, TarvelKit::ObjectID(QStringLiteral("local/clock")),
                TarvelKit::Placement(0.5, TarvelKit::Placement::Layer::ledge, 1, false),
                std::map<QString, TarvelKit::JSONValue>{}, std::map<QString, TarvelKit::JSONValue>{},
                QDateTime::fromSecsSinceEpoch(0))});
        ToolPlacedActions actions;
        actions.shelf = &shelf;
        actions.giveKeyboard = [](ToolWebBridge& bridge) {
            giveToolScreenKeyboard(qobject_cast<QQuickItem*>(bridge.view()));
        };
        ToolWebBridge::handler() = [&](const ToolMessage& message, ToolWebBridge& bridge) {
            f.received.push_back(message.kind == ToolMessage::Kind::Focus ? QStringLiteral("focus") : message.id);
            actions.perform(message, bridge);
        };

        QQuickWindow other;
        other.resize(120, 80);
        other.show();
        other.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

        QUrl address = f.server.url();
        address.setQuery(QStringLiteral("id=clock&mode=widget&instance=") + ToolLab::instanceText(instance));
        const QByteArray qml = "import QtQuick\nimport TarvelPet\nWindow { width: 200; height: 120; visible: true\n"
                               "  flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus"
                               " | Qt.BypassWindowManagerHint\n"
                               "  ToolWebView { objectName: \"web\"; anchors.fill: parent; role: 1;"
                               " screen: Qt.rect(0, 0, 1, 1); address: \"" + address.toEncoded() + "\" } }";
        ASSERT_TRUE(f.load(qml));
        ASSERT_TRUE(f.waitFor(QStringLiteral("focus")));
        auto* page = f.harness.find("web")->property("page").value<QQuickItem*>();
        ASSERT_NE(page, nullptr);
        // Asked for without a press: refused, placed or not.
        EXPECT_TRUE(f.window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_EQ(QGuiApplication::focusWindow(), &other);
        // A press on the screen, and the page asks again.
        f.received.clear();
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, QPoint(100, 50));
        ASSERT_TRUE(f.waitFor(QStringLiteral("focus")));
        if (!placed) {
            // The message was handled as it came: nothing changed.
            EXPECT_TRUE(f.window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
            EXPECT_FALSE(page->hasActiveFocus());
            EXPECT_EQ(QGuiApplication::focusWindow(), &other);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window()));
        // The keyboard goes to the view's own input item, inside the view.
        auto* focused = qobject_cast<QQuickItem*>(QGuiApplication::focusObject());
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused == page || page->isAncestorOf(focused)) << focused->metaObject()->className();
        EXPECT_TRUE(focused->hasActiveFocus());
        // Keys typed on the keyboard, through the X server to the window that has the keyboard,
        // reach the page's field.
        QProcess typing;
        typing.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                 QStringLiteral("30"), QStringLiteral("ok 7")});
        ASSERT_TRUE(typing.waitForFinished(20000)) << "xdotool";
        ASSERT_EQ(typing.exitCode(), 0) << typing.readAllStandardError().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->property("title").toString() == u"typed ok 7"; }, 60000))
            << page->property("title").toString().toStdString();

        // Another window takes the keyboard: the panel never takes it again by itself.
        other.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus); }, 60000));
    }
}

// Posts each activity report as "v-<visible>-p-<paused>".
const QByteArray kActivityPage = R"(<html><body><script>
window.toolActivityChanged = a => window.webkit.messageHandlers.toolLab.postMessage(
    {type: "job", id: "v-" + a.visible + "-p-" + a.paused});
</script></body></html>)";

TEST(ToolPlacedWeb, ThePageHearsWhenItIsHiddenAndWhenMotionPauses)
{
    PlacedWebFixture f;
    f.server.page = kActivityPage;
    const QByteArray qml = "import QtQuick\nimport TarvelPet\nWindow { width: 160; height: 120; visible: true\n"
                           "  ToolWebView { objectName: \"web\"; anchors.fill: parent; role: 0; address: \""
                           + f.server.url().toEncoded() + "\" } }";
    ASSERT_TRUE(f.load(qml));
    // Once loaded: seen, not paused.
    ASSERT_TRUE(f.waitFor(QStringLiteral("v-true-p-false")));
    QQuickItem* web = qobject_cast<QQuickItem*>(f.harness.find("web"));
    web->setVisible(false);
    ASSERT_TRUE(f.waitFor(QStringLiteral("v-false-p-false")));
    // The guard pausing reports at once, with the current visibility.
    f.source.setLowPowerMode(true);
    ASSERT_TRUE(f.guard.weatherPaused());
    ASSERT_TRUE(f.waitFor(QStringLiteral("v-false-p-true")));
    web->setVisible(true);
    ASSERT_TRUE(f.waitFor(QStringLiteral("v-true-p-true")));
    f.source.setLowPowerMode(false);
    ASSERT_TRUE(f.waitFor(QStringLiteral("v-true-p-false"), 2));
    // The window minimised: not seen.
    f.window()->showMinimized();
    ASSERT_TRUE(f.waitFor(QStringLiteral("v-false-p-false")));
    const auto reports = f.harness.find("web")->property("activity").value<ToolWebActivity*>()->reports();
    EXPECT_GE(reports, 6);
}

// A settings page as the service might serve one: its own heading and a field, on the panel's
// ground (the page is transparent).
const QByteArray kSettingsPage = R"(<html><body style="margin:16px;background:transparent;font:14px sans-serif">
<h3 style="color:#c03030">Clock settings</h3>
<label>Time zone <input value="Europe/Berlin"></label>
<script>window.addEventListener("load", () =>
    window.webkit.messageHandlers.toolLab.postMessage({type: "job", id: "clock"}));</script>
</body></html>)";

TEST(ToolPlacedWeb, ALiveToolShowsItsPageOnceTheServiceRuns)
{
    PlacedWebFixture f;
    // A placed tool's screen speaks only for its own tool: the page posts as "clock".
    f.server.page = kSettingsPage;
    ASSERT_TRUE(f.load("import QtQuick\nWindow { width: 200; height: 200; visible: true }"));
    const QUuid instance = QUuid::createUuid();
    const TarvelKit::ObjectPackage package
        = writePlacedTool(f.folder.path(), QStringLiteral("local/clock"), QRectF(0, 0, 0.5, 1), false);
    ToolDesktopView::setEngine(&f.harness.engine());
    auto* view = new ToolDesktopView(f.window()->contentItem());
    int starts = 0;
    view->startService = [&] { ++starts; };
    view->setSize(QSizeF(200, 200));
    view->setService(ToolPageService{});
    view->setPackage(package, instance);
    EXPECT_EQ(view->content().kind, ToolDesktopContent::Kind::still);
    EXPECT_EQ(view->pageItem(), nullptr);

    view->setService(ToolPageService{f.server.url(), QStringLiteral("tok"), QStringLiteral("en")});
    ASSERT_NE(view->pageItem(), nullptr);
    EXPECT_EQ(view->stillItem(), nullptr);
    ASSERT_TRUE(f.waitFor(QStringLiteral("clock")));
    ASSERT_EQ(f.server.asked.size(), 1);
    const QUrlQuery query(QUrl(QString::fromLatin1(f.server.asked[0])).query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("mode")), QStringLiteral("widget"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("clock"));
    EXPECT_EQ(ToolDesktopView::screenOf(instance), view->bridge());
    EXPECT_GE(starts, 1);
    EXPECT_TRUE(ToolDesktopView::anyScreenShown());

    // The service stops: the picture again, and the screen is gone.
    view->setService(ToolPageService{});
    EXPECT_EQ(view->content().kind, ToolDesktopContent::Kind::still);
    EXPECT_EQ(ToolDesktopView::screenOf(instance), nullptr);
    delete view;
    ToolDesktopView::setEngine(nullptr);
}

TEST(ToolPlacedWeb, TheSettingsPanelShowsItsPageOnceTheServiceRunsInBothAppearances)
{
    PlacedWebFixture f;
    f.server.page = kSettingsPage;
    const bool ledgeDark = DS::ledge().dark();
    const QUuid instance = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    QQuickView* view = openToolSettingsPanel(QStringLiteral("clock"), instance, QRect(300, 600, 80, 80), nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
    auto* model = view->rootObject()->property("model").value<ToolSettingsModel*>();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_EQ(model->kind(), ToolSettingsModel::Kind::Loading);
    EXPECT_TRUE(f.server.asked.isEmpty());

    model->setService(ToolPageService{f.server.url(), QStringLiteral("tok"), QStringLiteral("en")}, QString());
    // The page speaks for its own tool only, as a panel.
    ASSERT_TRUE(f.waitFor(QStringLiteral("clock")));
    ASSERT_EQ(f.server.asked.size(), 1);
    const QUrlQuery query(QUrl(QString::fromLatin1(f.server.asked[0])).query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("mode")), QStringLiteral("settings"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("instance")), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    auto* web = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("toolSettingsPage"));
    ASSERT_TRUE(web && web->property("item").value<QQuickItem*>());
    EXPECT_EQ(web->property("item").value<QQuickItem*>()->property("role").toInt(), int(ToolWebBridge::Role::Panel));

    for (const bool dark : {false, true}) {
        DS::ledge().setDark(dark);
        const QColor ground = ds::toColor(ds::resolve(ds::ColorToken::background, dark));
        // The page draws its heading in red over the panel's own ground.
        bool drawn = false;
        QImage shot;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            shot = view->grabWindow();
            bool red = false;
            for (int y = 0; y < 80 && !red; ++y)
                for (int x = 0; x < 200 && !red; ++x)
                    red = shot.pixelColor(x, y).red() > 150 && shot.pixelColor(x, y).green() < 90;
            drawn = red && shot.pixelColor(shot.width() / 2, shot.height() - 30).rgb() == ground.rgb();
            return drawn;
        }, 30000)) << (dark ? "dark" : "light");
        EXPECT_TRUE(shot.save(toolWebScreenshotPath(
            dark ? QStringLiteral("settings-panel-page-dark.png") : QStringLiteral("settings-panel-page-light.png"))));
    }
    DS::ledge().setDark(ledgeDark);
    view->close();
}

} // namespace
