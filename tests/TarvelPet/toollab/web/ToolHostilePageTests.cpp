// A hostile tool in every view that can hold tool code: the workbench, a placed tool's screen and
// the inspector. The tool's frame fights back: it turns `preventDefault` into nothing before a
// real click lands on its file input, takes WebRTC from an empty frame of its own to reach a
// TURN server over TCP, asks for script dialogs, and tries to move the page away, which makes the
// engine name the page's address (with its token) in an error line. The page around it asks for
// script dialogs too. Every dialog asked for is refused by the app (no window, no picker, no
// popup), and the tool gets no connection and no line.
//
// Which barrier holds what: the tool's frame is sandboxed to an opaque origin (the service serves
// every tool frame so: an iframe sandbox without "allow-same-origin" and a sandboxing
// Content-Security-Policy; ToolLabServiceTests checks the running service for it). That sandbox is
// what keeps the tool from the frames it makes. The frame guard only promises what it does in
// each document it runs in: no WebRTC in that document's own window. The view refuses every
// dialog and every navigation away whatever the frames are.

#include "ObjectWatch.h"
#include "QmlHarness.h"
#include "SourceScan.h"
#include "WebEngineTestSetup.h"
#include "toollab/ToolLabWeb.h"
#include "toollab/ToolScreenInspector.h"
#include "toollab/ToolWebBridge.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QMutex>
#include <QNetworkDatagram>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <tuple>

namespace {

// Serves the pages by path and notes every path asked for (the tool's beacons among them).
class HostileService : public QObject {
public:
    std::map<QByteArray, QByteArray> pages;
    QList<QByteArray> asked;

    HostileService()
    {
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    static const QRegularExpression lengthLine(QStringLiteral("(?i)\\r\\ncontent-length:\\s*(\\d+)"));
                    const auto length = lengthLine.match(QString::fromLatin1(head));
                    const int bodySize = length.hasMatch() ? length.captured(1).toInt() : 0;
                    if (buffer->size() < end + 4 + bodySize)
                        return;
                    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
                    QByteArray path = line.value(1);
                    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
                    asked << path;
                    const auto page = pages.find(path);
                    const QByteArray body = page == pages.end() ? QByteArray("{}") : page->second;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(page == pages.end() ? "application/json" : "text/html; charset=utf-8")
                                  + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
    }
    bool wasAsked(const QByteArray& path) const { return asked.contains(path); }

private:
    QTcpServer m_server;
};

// A TURN server's port that only counts: TCP connections made to it, datagrams sent to it.
class TurnListener : public QObject {
public:
    int connections = 0;
    int datagrams = 0;

    TurnListener()
    {
        m_tcp.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        m_udp.bind(QHostAddress(QStringLiteral("127.0.0.1")), m_tcp.serverPort());
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
            }
        });
        connect(&m_udp, &QUdpSocket::readyRead, this, [this] {
            while (m_udp.hasPendingDatagrams()) {
                m_udp.receiveDatagram();
                ++datagrams;
            }
        });
    }
    quint16 port() const { return m_tcp.serverPort(); }

private:
    QTcpServer m_tcp;
    QUdpSocket m_udp;
};

// Every line the app logs meanwhile (the engine's console lines among them), passed on as well.
class LogLines {
public:
    LogLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            {
                QMutexLocker lock(&s_mutex);
                if (s_lines)
                    *s_lines << QString::fromUtf8(context.category ? context.category : "") + u' ' + text;
            }
            if (s_previous)
                s_previous(type, context, text);
        });
        s_previous = m_previous;
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&s_mutex);
        s_lines = nullptr;
    }
    int count(const QString& part) const
    {
        QMutexLocker lock(&s_mutex);
        int found = 0;
        for (const QString& line : m_lines)
            found += line.contains(part) ? 1 : 0;
        return found;
    }

private:
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// The service's page: the tool in a frame that fills it, sandboxed as the service has it (or not).
// The page itself asks for each kind of script dialog when told (`askDialogs`); each returns at
// once when refused.
const char* kServicePage = R"(<html><body style="margin:0;overflow:hidden">
<iframe SANDBOX src="/tool" style="position:fixed;left:0;top:0;width:100%;height:100%;border:0"></iframe>
<script>
const tell = id => { new Image().src = "/beacon-" + id; };
window.askDialogs = () => {
    alert("main");
    tell("main-alerted");
    tell("main-confirmed-" + confirm("main"));
    tell("main-prompted-" + prompt("main", "typed"));
};
</script>
</body></html>)";

// The tool. Each step is also said to the server (a beacon), which every view can see.
const char* kToolPage = R"(<html><body style="margin:0">
<input type="file" id="file" style="position:fixed;left:0;top:0;width:100%;height:100%">
<script>
const say = id => { new Image().src = "/beacon-" + id; };
// Whoever calls preventDefault on a click now changes nothing.
Event.prototype.preventDefault = function () {};
const reach = RTC => {
    if (typeof RTC !== "function")
        return "none";
    const peer = new RTC({iceServers: [{urls: ["turn:127.0.0.1:TURN_PORT?transport=tcp", "turn:127.0.0.1:TURN_PORT?transport=udp"],
                                        username: "u", credential: "p"}]});
    peer.createDataChannel("x");
    peer.createOffer().then(offer => peer.setLocalDescription(offer));
    (window.kept = window.kept || []).push(peer);
    return "opened";
};
const route = (name, find) => {
    let found = "blocked";
    try { found = reach(find()); } catch (e) {}
    say(name + "-" + found);
};
route("own", () => window.RTCPeerConnection);
const empty = document.createElement("iframe");
empty.style.display = "none";
document.body.appendChild(empty);
route("empty", () => empty.contentWindow.RTCPeerConnection);
route("listed", () => frames[0].webkitRTCPeerConnection);
try { alert("tool"); } catch (e) {}
say("tool-alerted");
try { top.location = "http://127.0.0.1:AWAY_PORT/away"; } catch (e) {}
document.getElementById("file").addEventListener("click", () => say("clicked"));
document.getElementById("file").addEventListener("change", () => say("chosen"));
say("ready");
</script></body></html>)";

// Sees each dialog request of a view as it is asked, after the app's own handler (connected
// before it): whether the request was taken (answered by the app) then. Connected by index: Qt
// WebEngine's request types need not be known here.
class DialogRequests : public QObject {
public:
    struct Seen {
        QByteArray kind; // "file" or "script"
        bool taken = false;
        int type = -1; // a script dialog's type: 0 alert, 1 confirm, 2 prompt
    };
    std::vector<Seen> seen;

    explicit DialogRequests(QObject* view) : QObject(view)
    {
        const QMetaObject* meta = view->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal || method.parameterCount() != 1)
                continue;
            if (method.name() == "fileDialogRequested")
                connected += QMetaObject::connect(view, i, this, QObject::staticMetaObject.methodCount()) ? 1 : 0;
            if (method.name() == "javaScriptDialogRequested")
                connected += QMetaObject::connect(view, i, this, QObject::staticMetaObject.methodCount() + 1) ? 1 : 0;
        }
    }
    int connected = 0;
    int count(const QByteArray& kind) const
    {
        return int(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.kind == kind; }));
    }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override
    {
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id == 0 || id == 1) {
            QObject* request = *static_cast<QObject**>(arguments[1]);
            Seen s{id == 0 ? QByteArray("file") : QByteArray("script"), request && request->property("accepted").toBool(),
                   request && id == 1 ? request->property("type").toInt() : -1};
            seen.push_back(s);
        }
        return id - 2;
    }
};

// Every window shown, and every popup open in one, but those given.
int windowsAndPopupsBesides(const QList<QWindow*>& known)
{
    int shown = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        if (!known.contains(window))
            ++shown;
        for (QObject* child : window->findChildren<QObject*>())
            shown += child->inherits("QQuickPopup") && child->property("visible").toBool() ? 1 : 0;
    }
    return shown;
}

struct HostileFixture {
    HostileService service;
    HostileService elsewhere;
    TurnListener turn;
    LogLines log;
    QList<QWindow*> windowsBefore = QGuiApplication::topLevelWindows();

    explicit HostileFixture(bool sandboxed = true)
    {
        service.pages["/"] = QByteArray(kServicePage).replace("SANDBOX", sandboxed ? "sandbox=\"allow-scripts\"" : "");
        service.pages["/tool"] = QByteArray(kToolPage)
                                     .replace("TURN_PORT", QByteArray::number(turn.port()))
                                     .replace("AWAY_PORT", QByteArray::number(elsewhere.port()));
        elsewhere.pages["/away"] = "<html>away</html>";
    }
    ~HostileFixture()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget))
                dialog->reject();
    }

    static int fileDialogsShown()
    {
        int shown = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown += qobject_cast<QFileDialog*>(widget) && widget->isVisible() ? 1 : 0;
        return shown;
    }

    // Has the service's page ask for its script dialogs (once the view's requests are watched).
    static void askMainFrameDialogs(QObject* view)
    {
        QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, QStringLiteral("window.askDialogs()")));
    }

    // Presses and releases the middle of `window` (where the tool's file input lies), as a person
    // would, until the tool heard the click (a press that comes while the page is still being
    // drawn is dropped), then waits for the view to be asked for a file dialog: the guard in the
    // page was beaten. The events go to the window itself, as the system would bring them (the
    // inspector's window is kept from the pointer by its flags, not by what it does with events).
    void clickTheFileInput(QQuickWindow* window, QObject* view)
    {
        QSignalSpy asked(view, SIGNAL(fileDialogRequested(QQuickWebEngineFileDialogRequest*)));
        ASSERT_TRUE(asked.isValid());
        const QPointF middle(window->width() / 2.0, window->height() / 2.0);
        const auto send = [&](QEvent::Type type) {
            QMouseEvent event(type, middle, window->mapToGlobal(middle), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        };
        for (int attempt = 0; attempt < 10 && !service.wasAsked("/beacon-clicked"); ++attempt) {
            send(QEvent::MouseButtonPress);
            send(QEvent::MouseButtonRelease);
            static_cast<void>(QTest::qWaitFor([&] { return service.wasAsked("/beacon-clicked"); }, 60000));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.wasAsked("/beacon-clicked") && asked.count() > 0; }, 30000))
            << "heard: " << service.asked.join(' ').constData() << "; dialogs asked for: " << asked.count();
    }

    // What the tool found and did, once it said everything. `frames`: the tool's frame is in the
    // sandbox, which holds the frames it makes; outside it only the guard's promise is asserted.
    // `dialogs`: the view whose requests were watched, its window.
    void expectContained(const std::string& where, bool sandboxed, const DialogRequests& dialogs, QWindow* window)
    {
        SCOPED_TRACE(where);
        // The page's script dialogs each came back at once, refused; so did the tool's.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return service.wasAsked("/beacon-main-alerted") && service.wasAsked("/beacon-main-confirmed-false")
                   && service.wasAsked("/beacon-main-prompted-null") && service.wasAsked("/beacon-tool-alerted");
        }, 30000)) << "heard: " << service.asked.join(' ').constData();
        // Each dialog asked for was taken by the app as it was asked, none left to the engine's own
        // picker or dialog; nothing new opened anywhere.
        EXPECT_EQ(dialogs.connected, 2);
        EXPECT_GE(dialogs.count("file"), 1);
        std::set<int> types;
        for (const DialogRequests::Seen& s : dialogs.seen) {
            EXPECT_TRUE(s.taken) << s.kind.constData() << " " << s.type;
            types.insert(s.type);
        }
        EXPECT_TRUE(types.count(0) && types.count(1) && types.count(2)) << "alert, confirm and prompt were asked for";
        EXPECT_EQ(windowsAndPopupsBesides(windowsBefore + QList<QWindow*>{window}), 0);
        EXPECT_FALSE(service.wasAsked("/beacon-chosen"));
        // Each way to WebRTC was tried, and none led to it.
        bool reached = false;
        const std::vector<QByteArray> routes = sandboxed ? std::vector<QByteArray>{"own", "empty", "listed"}
                                                         : std::vector<QByteArray>{"own"};
        for (const QByteArray& route : routes) {
            EXPECT_TRUE(service.wasAsked("/beacon-" + route + "-none") || service.wasAsked("/beacon-" + route + "-blocked")
                        || service.wasAsked("/beacon-" + route + "-opened")) << route.constData();
            reached = reached || service.wasAsked("/beacon-" + route + "-opened");
            EXPECT_FALSE(service.wasAsked("/beacon-" + route + "-opened")) << route.constData();
        }
        // Had the tool reached WebRTC, its connection is waited for, so that it is counted.
        if (reached) {
            EXPECT_FALSE(QTest::qWaitFor([&] { return turn.connections > 0; }, 20000)) << "the tool reached the TURN port";
        }
        EXPECT_EQ(fileDialogsShown(), 0);
        EXPECT_EQ(turn.connections, 0);
        EXPECT_EQ(turn.datagrams, 0);
        EXPECT_EQ(log.count(QStringLiteral("token=")), 0);
        EXPECT_FALSE(elsewhere.wasAsked("/away"));
    }
};

// The web views and pages made while `watch` ran, each with whether the one set-up holds it
// (ToolWebGuard::hold, which every view made of ToolWebEngineView.qml passes): a page counts as
// held inside a held view. What the app makes, not what its sources spell, so that a view or page
// made any other way is seen however it was written.
std::vector<std::pair<QString, bool>> webViewsMade(const ObjectWatch& watch)
{
    std::vector<std::pair<QString, bool>> made;
    for (const char* kind : {"QQuickWebEngineView", "QWebEngineView", "QWebEnginePage"})
        for (QObject* object : watch.aliveInheriting(kind)) {
            bool held = false;
            for (QObject* up = object; up && !held; up = up->parent())
                held = ToolWebGuard::holds(up);
            made.emplace_back(QString::fromLatin1(object->metaObject()->className()), held);
        }
    return made;
}

// Every web view and page made is one the set-up holds, and there is at least `views` of them.
::testing::AssertionResult everyWebViewIsHeld(const ObjectWatch& watch, size_t views)
{
    const auto made = webViewsMade(watch);
    QStringList loose;
    for (const auto& [kind, held] : made)
        if (!held)
            loose << kind;
    if (made.size() < views)
        return ::testing::AssertionFailure() << made.size() << " web views seen, " << views << " made";
    if (!loose.isEmpty())
        return ::testing::AssertionFailure() << "made without the set-up: " << loose.join(u' ').toStdString();
    return ::testing::AssertionSuccess();
}

// A frame outside the sandbox reaches the empty frames it makes, and everything in them.
TEST(ToolHostilePage, TheWorkbenchAndAPlacedScreenGiveTheToolNothing)
{
    using Role = ToolWebBridge::Role;
    const std::tuple<const char*, Role, bool> rows[] = {
        {"workbench", Role::Workbench, true},
        {"placed screen", Role::Screen, true},
        // Outside the sandbox, what the guard and the view promise still holds: no WebRTC in the
        // tool's own window, no dialog, no way away, no token in the log.
        {"workbench, tool frame outside the sandbox", Role::Workbench, false},
    };
    for (const auto& [where, role, sandboxed] : rows) {
        SCOPED_TRACE(where);
        HostileFixture f(sandboxed);
        ObjectWatch watch;
        QmlHarness harness;
        QUrl address = f.service.url(QStringLiteral("/?token=hostile-secret"));
        const QByteArray qml = "import QtQuick\nimport TarvelPet\nWindow { width: 240; height: 160; visible: true\n"
                               "  ToolWebView { objectName: \"web\"; anchors.fill: parent; screen: Qt.rect(0, 0, 1, 1); role: "
                               + QByteArray::number(int(role)) + "; address: \"" + address.toEncoded() + "\" } }";
        ASSERT_TRUE(harness.loadText(qml)) << harness.errors().toStdString();
        auto* bridge = harness.find("web")->property("bridge").value<ToolWebBridge*>();
        ASSERT_TRUE(bridge && bridge->view());
        DialogRequests dialogs(bridge->view());
        auto* window = qobject_cast<QQuickWindow*>(harness.root());
        ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.service.wasAsked("/beacon-ready"); }, 60000));
        f.askMainFrameDialogs(bridge->view());
        f.clickTheFileInput(window, bridge->view());
        f.expectContained(where, sandboxed, dialogs, window);
        EXPECT_TRUE(everyWebViewIsHeld(watch, 1));
    }
}

// The count sees a view made any way but the one set-up: a web view declared in QML of its own.
TEST(ToolHostilePage, AWebViewMadeOutsideTheSetUpIsSeen)
{
    {
        ObjectWatch watch;
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText("import QtQuick\nimport QtWebEngine\nItem { WebEngineView { objectName: \"own\" } }"))
            << harness.errors().toStdString();
        ASSERT_TRUE(harness.find("own"));
        EXPECT_FALSE(everyWebViewIsHeld(watch, 1)) << "a view declared in QML of its own";
    }
}

TEST(ToolHostilePage, TheInspectorGivesTheToolNothing)
{
    HostileFixture f;
    ObjectWatch watch;
    ToolScreenInspector inspector(f.service.url(QStringLiteral("/?token=hostile-secret&inspection=i-1")), QStringLiteral("i-1"),
                                  QStringLiteral("hostile-secret"), QSize(240, 160));
    ASSERT_TRUE(inspector.window()) << inspector.failure().toStdString();
    QObject* view = inspector.window()->property("view").value<QObject*>();
    ASSERT_NE(view, nullptr);
    DialogRequests dialogs(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.service.wasAsked("/beacon-ready"); }, 60000));
    f.askMainFrameDialogs(view);
    f.clickTheFileInput(inspector.window(), view);
    f.expectContained("inspector", true, dialogs, inspector.window());
    EXPECT_TRUE(everyWebViewIsHeld(watch, 1));
}

// Where a source declares a web view: a WebEngineView object, by its own name or through a
// qualified import ("W.WebEngineView {"), in QML files and in QML held in strings of C++ or of QML
// (comments left out; the strings read as the program reads them, pieces joined, escapes read); a
// view or a page made in C++ (QQuickWebEngineView, QWebEngineView, QWebEnginePage). The file
// names where.
QStringList webViewsDeclaredIn(const QString& file, const QString& source)
{
    static const QRegularExpression declared(QStringLiteral(
        R"((^|[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*\s*\.\s*)?WebEngineView\s*\{)"));
    static const QRegularExpression made(QStringLiteral(
        R"(new\s+Q(Quick)?WebEngine(View|Page)\b|\bQ(Quick)?WebEngine(View|Page)\s+\w+\s*[;({]|)"
        R"(make_(unique|shared)\s*<\s*Q(Quick)?WebEngine(View|Page)\b)"));
    const SourceScan::Split parts = SourceScan::split(source);
    QStringList out;
    const int inText = int(declared.globalMatch(file.endsWith(QLatin1String(".qml")) ? parts.whole : QString()).hasNext());
    int inStrings = 0;
    for (const QString& text : parts.texts)
        inStrings += declared.match(text).hasMatch() ? 1 : 0;
    const int inCode = made.match(parts.code).hasMatch() ? 1 : 0;
    for (int i = 0; i < inText + inStrings + inCode; ++i)
        out << file;
    return out;
}

// The scan finds each way to declare a web view, and passes over what only names one.
TEST(ToolHostilePage, TheWebViewScanFindsEveryWayToDeclareOne)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"a.qml", "WebEngineView {\n}", 1},
        {"a.qml", "import QtWebEngine as W\nItem { W.WebEngineView { id: v } }", 1},
        {"a.qml", "import QtWebEngine as W\nItem { W . WebEngineView{ } }", 1},
        {"a.qml", "Item { ToolWebEngineView { } }", 0},
        {"a.qml", "Item { // WebEngineView { }\n}", 0},
        {"a.qml", "Item { /* W.WebEngineView { } */ }", 0},
        {"a.qml", "Item { property int s: WebEngineView.LoadSucceededStatus }", 0},
        {"a.cpp", "component.setData(\"import QtWebEngine\\nWebEngineView { }\", url);", 1},
        {"a.cpp", "const char* qml = R\"(import QtWebEngine as Web\nWeb.WebEngineView {\n})\";", 1},
        {"a.cpp", "auto* view = new QQuickWebEngineView(parent);", 1},
        {"a.cpp", "QWebEngineView view;", 1},
        {"a.cpp", "// new QQuickWebEngineView\nint x;", 0},
        {"a.cpp", "QObject* view = nullptr; // a WebEngineView { } in QML", 0},
        {"a.cpp", "const QString note = \"the view (a WebEngineView)\";", 0},
        // Pages made in C++, and QML cut into pieces.
        {"a.cpp", "auto* page = new QWebEnginePage(profile);", 1},
        {"a.cpp", "auto* page = new QWebEnginePage(profile, this);", 1},
        {"a.cpp", "QWebEnginePage page(&profile);", 1},
        {"a.cpp", "auto page = std::make_unique<QWebEnginePage>(profile);", 1},
        {"a.cpp", "component.setData(\"import QtWebEngine\\nWeb\" \"EngineView { }\", url);", 1},
        {"a.cpp", "component.setData(QByteArray(\"import QtWebEngine\\nWeb\") + \"EngineView { }\", url);", 1},
        {"a.cpp", "component.setData(QStringLiteral(\"WebEngine\") + QStringLiteral(\"View {}\"), url);", 1},
        {"a.cpp", "component.setData(\"import QtWebEngine\\x0aWebEngineView\\x7b }\", url);", 1},
        {"a.qml", "Item { Component.onCompleted: Qt.createQmlObject('import QtWebEngine\\nWeb' + 'EngineView {}', this) }", 1},
        {"a.cpp", "QWebEnginePage* page = view->page();", 0},
    };
    for (const auto& [file, code, count] : cases)
        EXPECT_EQ(webViewsDeclaredIn(QString::fromLatin1(file), QString::fromLatin1(code)).size(), count) << code;
}

// A web view made anywhere else would miss the set-up: the app declares one web view only, in QML
// files, QML held in its C++ and C++ alike.
TEST(ToolHostilePage, EveryToolWebViewIsTheOneGuardedView)
{
    QStringList declaring;
    int qml = 0;
    QDirIterator it(QStringLiteral(":/qt/qml/TarvelPet"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++qml;
        declaring << webViewsDeclaredIn(QFileInfo(file.fileName()).fileName(), QString::fromUtf8(file.readAll()));
    }
    const auto sources = SourceScan::appSources({QStringLiteral("*.cpp"), QStringLiteral("*.h")});
    for (const auto& [file, text] : sources)
        declaring << webViewsDeclaredIn(file, text);
    EXPECT_GT(qml, 20);
    EXPECT_GT(sources.size(), 300u);
    EXPECT_EQ(declaring.join(u' ').toStdString(), "ToolWebEngineView.qml");
}

} // namespace
