// A tool web view against a page server on 127.0.0.1: what its pages post reaches the app only
// from the main frame, checked for the view's role; the view stays on the service's origin.

#include "QmlHarness.h"
#include "WebEngineTestSetup.h"
#include "toollab/ToolLabWeb.h"
#include "toollab/ToolWebBridge.h"
#include "ui/DS.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// Serves fixed pages by path and notes every path asked for.
class PageServer : public QObject {
public:
    // Keyed by path without the query. A path that has no entry is answered with 404 and the body
    // "missing", so a test fills the map before it shows a view.
    std::map<QByteArray, QByteArray> pages;
    // In order of arrival, with repeats kept and queries cut off. A path is noted even when it
    // gets the 404, so an empty list or a missing path proves that no complete request for it
    // came.
    QList<QByteArray> asked;

    PageServer()
    {
        // Port 0 lets the system pick a free port, which port() reads back. That way two servers
        // can run in one test, each being an origin of its own.
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // One buffer for each connection, shared with the lambda because readyRead may
                // fire several times for one request and the pieces have to add up.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // The blank line ends the request's headers. Answering earlier could read a
                    // path that was cut in half, or answer the same request twice.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // "GET /page?v=2 HTTP/1.1" split at its spaces gives "/page?v=2" as the second
                    // part, and the next line cuts that to "/page".
                    QByteArray path = buffer->split(' ').value(1);
                    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
                    asked << path;
                    const auto page = pages.find(path);
                    const QByteArray body = page == pages.end() ? QByteArray("missing") : page->second;
                    // The length counts the body's UTF-8 bytes, not characters. The header says
                    // close because each connection serves a single request.
                    socket->write(QByteArray(page == pages.end() ? "HTTP/1.1 404 X" : "HTTP/1.1 200 OK")
                                  + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Bytes still waiting to be written are sent before the socket closes, so the
                    // page is not cut short.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }

private:
    QTcpServer m_server;
};

// Shows one tool web view and collects the messages its bridge lets through. The server is
// declared first and so outlives the harness with the view, which may still be asking it for pages
// while it is torn down.
struct BridgeFixture {
    PageServer server;
    QmlHarness harness;
    std::vector<ToolMessage> received;
    ToolWebBridge* bridge = nullptr;

    BridgeFixture()
    {
        // The handler belongs to the class, not to one bridge, and the lambda holds this fixture's
        // address. Only one fixture may therefore live at a time: a second would take over the
        // messages of the first.
        ToolWebBridge::handler() = [this](const ToolMessage& message, ToolWebBridge&) { received.push_back(message); };
    }
    // The handler is emptied before the members are destroyed, so a message that arrives while the
    // view goes down cannot be added to a vector that is gone.
    ~BridgeFixture() { ToolWebBridge::handler() = {}; }

    // Loads a window whose only content is the view. On failure it records the reason and returns
    // false without ending the test, so callers wrap it in ASSERT_TRUE before they use bridge or
    // view().
    bool show(ToolWebBridge::Role role, const QUrl& url)
    {
        // The role goes into the QML as its number. The address is percent-encoded, so a quote in
        // it would become %22 and could not end the QML string early.
        const QByteArray qml = "import QtQuick\nimport TarvelPet\nWindow { width: 200; height: 120; visible: true\n"
                               "  ToolWebView { objectName: \"web\"; anchors.fill: parent; role: "
                               + QByteArray::number(int(role)) + "; address: \"" + url.toEncoded() + "\" } }";
        if (!harness.loadText(qml)) {
            ADD_FAILURE() << harness.errors().toStdString();
            return false;
        }
        // A borrowed pointer read from the view's property; the fixture does not delete it.
        bridge = harness.find("web")->property("bridge").value<ToolWebBridge*>();
        if (!bridge || !bridge->engineReady() || !bridge->view()) {
            ADD_FAILURE() << "no page made";
            return false;
        }
        return true;
    }
    // The WebEngineView, once the view made it.
    QObject* view() const { return bridge ? bridge->view() : nullptr; }
    // Keeps the event loop running, which the server, the view and the bridge all need to make
    // progress. It searches everything received so far, so a message that came before the call
    // counts too. The 60 seconds are only a limit: it returns as soon as the id is there.
    bool waitForMessage(const QString& id)
    {
        return QTest::qWaitFor([&] {
            return std::any_of(received.begin(), received.end(), [&](const ToolMessage& m) { return m.id == id; });
        }, 60000);
    }
};

// The page posts once loaded; its inner frame, same origin, builds its own channel and tries
// to post too, then asks the page to post a last message. Messages travel in order, so once
// that one arrived the frame's would have too.
const QByteArray kPostingPage = R"(<html><body style="background:transparent">
<iframe src="/frame"></iframe>
<script>
window.addEventListener("message", e => {
    if (e.data === "frame-tried")
        window.webkit.messageHandlers.toolLab.postMessage({type: "job", id: "after-frame"});
});
window.webkit.messageHandlers.toolLab.postMessage({type: "job", id: "clock"});
window.webkit.messageHandlers.toolLab.postMessage({type: "job", id: "clock", count: 3});
</script></body></html>)";

// Builds the frame's page with the bridge's own page script in it, so the frame has the same means
// to post as the main page. It tries two ways, the script's postMessage and a channel made by
// hand, each in its own try so that an error in the first does not skip the second. The channel
// connects asynchronously, so the frame waits 200 ms before it tells its parent that it has tried.
QByteArray framePage()
{
    return "<html><body><script>" + ToolWebBridge::pageScript().toUtf8() + R"(
try { window.webkit.messageHandlers.toolLab.postMessage({type: "job", id: "frame-shim"}); } catch (e) {}
try {
    new QWebChannel(qt.webChannelTransport, ch => ch.objects.toolLab.post({type: "job", id: "frame-channel"}));
} catch (e) {}
setTimeout(() => parent.postMessage("frame-tried", "*"), 200);
</script></body></html>)";
}

TEST(ToolWebBridge, MainFramePostsArriveAndInnerFramesNever)
{
    BridgeFixture f;
    f.server.pages["/"] = kPostingPage;
    f.server.pages["/frame"] = framePage();
    ASSERT_TRUE(f.show(ToolWebBridge::Role::Workbench, f.server.url("/")));
    ASSERT_TRUE(f.waitForMessage("after-frame"));
    // The whole list is compared, not just searched. The post with count: 3 has the id "clock" as
    // well, so letting it through would give "clock", "clock", "after-frame", and a frame's post
    // would show up as "frame-shim" or "frame-channel".
    std::vector<QString> ids;
    for (const ToolMessage& message : f.received)
        ids.push_back(message.id);
    // The post with a number value is dropped as a whole.
    EXPECT_EQ(ids, (std::vector<QString>{"clock", "after-frame"}));
    EXPECT_TRUE(f.server.asked.contains("/frame")) << "the inner frame was loaded";
}

// What a tool's sandboxed frame tries, reported to the page that holds it: WebRTC to reach a host
// of its own, and its file input (clicked by script, or its picker asked for).
const QByteArray kGuardedFrame = R"(<html><body><input type="file" id="f"><script>
const report = id => parent.postMessage(id, "*");
report("frame-rtc-" + typeof RTCPeerConnection + "-" + typeof webkitRTCPeerConnection + "-" + typeof RTCDataChannel);
const input = document.getElementById("f");
input.addEventListener("click", e => report("frame-click-" + (e.defaultPrevented ? "stopped" : "open")));
input.click();
let picker = "opened";
try { input.showPicker(); } catch (e) { picker = "refused"; }
report("frame-picker-" + picker);
report("frame-done");
</script></body></html>)";

TEST(ToolWebBridge, AToolsFrameFindsNoWebRtcAndOpensNoFileDialog)
{
    BridgeFixture f;
    // With allow-scripts alone the sandboxed frame runs scripts but has an opaque origin of its
    // own. It therefore reports through parent.postMessage, and the main page passes each string
    // on as the id of a job.
    f.server.pages["/"] = R"(<html><body><iframe sandbox="allow-scripts" src="/frame"></iframe><script>
const post = id => window.webkit.messageHandlers.toolLab.postMessage({type: "job", id});
window.addEventListener("message", e => { if (typeof e.data === "string") post(e.data); });
post("main-rtc-" + typeof RTCPeerConnection);
</script></body></html>)";
    f.server.pages["/frame"] = kGuardedFrame;
    ASSERT_TRUE(f.show(ToolWebBridge::Role::Workbench, f.server.url("/")));
    ASSERT_TRUE(f.waitForMessage("frame-done"));
    std::vector<QString> ids;
    for (const ToolMessage& message : f.received)
        ids.push_back(message.id);
    // The order is fixed. The main page's own post runs before it can handle any message event,
    // and input.click() calls the click listener at once, so the click report precedes the
    // picker's.
    EXPECT_EQ(ids, (std::vector<QString>{"main-rtc-undefined", "frame-rtc-undefined-undefined-undefined",
                                         "frame-click-stopped", "frame-picker-refused", "frame-done"}));
}

// The status is read often while a person looks at any tool page: a settings panel as much as a
// placed tool's screen or the workbench.
TEST(ToolWebBridge, EveryShownToolViewCountsAsLookedAt)
{
    // Each role gets a fresh fixture, so the view of the round before is gone. This matters
    // because anyToolWebViewSeen() takes no view and asks about them all.
    for (const auto role : {ToolWebBridge::Role::Panel, ToolWebBridge::Role::Workbench}) {
        SCOPED_TRACE(int(role));
        BridgeFixture f;
        f.server.pages["/"] = "<html><body>settings</body></html>";
        ASSERT_TRUE(f.show(role, f.server.url("/")));
        auto* window = qobject_cast<QQuickWindow*>(f.harness.root());
        ASSERT_NE(window, nullptr);
        // Showing a window takes effect only once the window system exposes it, so both checks for
        // a seen view wait for that. After hide() the answer has to change at once, without a
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(anyToolWebViewSeen());
        window->hide();
        EXPECT_FALSE(anyToolWebViewSeen());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(anyToolWebViewSeen());
    }
}

TEST(ToolWebBridge, APlacedToolsScreenSpeaksOnlyForItself)
{
    BridgeFixture f;
    // The one post that may pass comes last. Since messages travel in order, its arrival means the
    // three before it have already been dealt with.
    f.server.pages["/"] = R"(<html><body><script>
const post = b => window.webkit.messageHandlers.toolLab.postMessage(b);
post({type: "secret", id: "clock", connection: "db", value: "x"});
post({type: "place", id: "clock"});
post({type: "job", id: "other"});
post({type: "job", id: "clock"});
</script></body></html>)";
    const QString instance = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    QUrl url = f.server.url("/");
    // The query makes this the screen of one placed "clock": the tool's id, the widget mode and
    // the instance. The post for "other" is refused against that id, while the secret and the
    // place are refused although their id is right.
    url.setQuery(QStringLiteral("id=clock&mode=widget&instance=") + instance);
    ASSERT_TRUE(f.show(ToolWebBridge::Role::Screen, url));
    ASSERT_TRUE(f.waitForMessage("clock"));
    // The wait alone proves little, because the secret and the place carry the id "clock" too. A
    // single message whose kind is Job shows which of them came through.
    ASSERT_EQ(f.received.size(), 1u);
    EXPECT_EQ(f.received[0].kind, ToolMessage::Kind::Job);
}

// Reports, as its first script runs and once loaded, the appearance it was told and its root's
// colour scheme; an inner frame reports too, were it told anything.
const QByteArray kAppearancePage = R"(<html><head><script>
const post = b => window.webkit.messageHandlers.toolLab.postMessage(b);
post({type: "job", id: "first-" + window.toolAppearance});
window.toolAppearanceChanged = s => post({type: "job", id: "changed-" + s + "-" + document.documentElement.dataset.appearance});
window.addEventListener("message", e => post({type: "job", id: "frame-" + e.data}));
window.addEventListener("load", () => post({type: "job", id: "loaded-" + document.documentElement.dataset.appearance
    + "-" + getComputedStyle(document.documentElement).colorScheme}));
</script></head><body><iframe src="/frame"></iframe></body></html>)";

TEST(ToolWebBridge, ThePageLearnsTheAppearanceBeforeItsScriptsAndWhenItChanges)
{
    // The appearance lives in an object shared by the whole test program, so it is put back at the
    // end for the tests that follow.
    const bool wasDark = DS::shared().dark();
    for (const bool dark : {false, true}) {
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString other = dark ? QStringLiteral("light") : QStringLiteral("dark");
        SCOPED_TRACE(scheme.toStdString());
        // Set before the view exists, so that the first page is already made in this appearance.
        DS::shared().setDark(dark);
        BridgeFixture f;
        f.server.pages["/"] = kAppearancePage;
        f.server.pages["/frame"] = R"(<html><body><script>
parent.postMessage(String(window.toolAppearance) + "-" + document.documentElement.dataset.appearance, "*");
</script></body></html>)";
        ASSERT_TRUE(f.show(ToolWebBridge::Role::Workbench, f.server.url("/")));
        // In the dark round this waits for "loaded-dark-dark": first the root's data-appearance,
        // then the colour scheme computed for it.
        ASSERT_TRUE(f.waitForMessage(QStringLiteral("loaded-") + scheme + u'-' + scheme));
        // The frame reads two values that were never set in it, which as text give
        // "undefined-undefined"; the parent puts "frame-" before them.
        ASSERT_TRUE(f.waitForMessage(QStringLiteral("frame-undefined-undefined")));
        // The head script posts before anything else in the page, so the front message tells what
        // was known at that moment. A value that came late would read "first-undefined".
        EXPECT_EQ(f.received.front().id, QStringLiteral("first-") + scheme);

        // The app turns: the loaded page hears it, and the next page is made in the new one.
        DS::shared().setDark(!dark);
        // Starting from dark this is "changed-light-light". The first word is the callback's
        // argument and the second the root's attribute, so the attribute has to be updated before
        // the callback runs.
        ASSERT_TRUE(f.waitForMessage(QStringLiteral("changed-") + other + u'-' + other));
        // Without this, front() below would still be the first page's message and not that of the
        // reloaded one.
        f.received.clear();
        QMetaObject::invokeMethod(f.view(), "reload");
        ASSERT_TRUE(f.waitForMessage(QStringLiteral("loaded-") + other + u'-' + other));
        EXPECT_EQ(f.received.front().id, QStringLiteral("first-") + other);
    }
    DS::shared().setDark(wasDark);
}

TEST(ToolWebBridge, TheMainFrameStaysOnTheServiceOrigin)
{
    BridgeFixture f;
    PageServer elsewhere; // 127.0.0.1, another port
    elsewhere.pages["/away"] = "<html>away</html>";
    f.server.pages["/"] = "<html><body>start</body></html>";
    f.server.pages["/landed"] = R"(<html><body><script>
window.webkit.messageHandlers.toolLab.postMessage({type: "job", id: "landed"});
</script></body></html>)";
    ASSERT_TRUE(f.show(ToolWebBridge::Role::Workbench, f.server.url("/")));
    // The view is not loading before its load starts either, so waiting for "loading" to be false
    // could end too early. Seeing the request first rules that out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.asked.contains("/"); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view()->property("loading").toBool(); }, 60000));
    const QString hop = QStringLiteral("location.href = '%1';");
    // Two refused targets, then an allowed one: this server under another host name, the same host
    // on another port, and a page of the service itself. The allowed one comes last, so its
    // message also shows that the view still navigates after a refusal.
    for (const QString& target : {QStringLiteral("http://localhost:%1/away").arg(f.server.port()),
                                  elsewhere.url("/away").toString(), f.server.url("/landed").toString()})
        QMetaObject::invokeMethod(f.view(), "runJavaScript", Q_ARG(QString, hop.arg(target)));
    ASSERT_TRUE(f.waitForMessage("landed"));
    EXPECT_TRUE(elsewhere.asked.isEmpty());
    EXPECT_FALSE(f.server.asked.contains("/away")) << "localhost is refused before any request";
    // The address loaded last, set again, does not reload (the page moved on by itself meanwhile);
    // a new one loads once.
    const qsizetype asked = f.server.asked.size();
    // By now the page stands at /landed, but "/" is still the last address that was set, and that
    // is what the bridge compares with.
    f.bridge->setUrl(f.server.url("/"));
    QUrl next = f.server.url("/");
    next.setQuery(QStringLiteral("v=2"));
    f.bridge->setUrl(next);
    f.bridge->setUrl(next);
    EXPECT_EQ(f.bridge->loaded(), next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.server.asked.size() > asked; }, 60000));
    // The server notes paths without their query, so the load of "/?v=2" appears as "/". One entry
    // accounts for all three calls: a reload by the first or a second load of the same address
    // would add another.
    EXPECT_EQ(f.server.asked.mid(asked), (QList<QByteArray>{"/"}));
}

TEST(ToolWebBridge, NavigationPolicyTable)
{
    const QUrl loaded(QStringLiteral("http://127.0.0.1:4711/?token=t"));
    // Each row is the target, whether the main frame goes there, and whether that is allowed. For
    // the main frame, host and port must both match the loaded address; the path may differ, and
    // so may the query with its token.
    const std::tuple<const char*, bool, bool> rows[] = {
        {"http://127.0.0.1:4711/page", true, true},
        {"http://localhost:4711/page", true, false},
        {"http://127.0.0.1:4712/page", true, false},
        {"http://127.0.0.1/page", true, false},
        {"https://example.org/", true, false},
        {"https://example.org/", false, true}, // a sub-frame may load from anywhere
    };
    for (const auto& [url, mainFrame, allowed] : rows)
        EXPECT_EQ(ToolWebBridge::allowsNavigation(loaded, QUrl(url), mainFrame), allowed) << url;
    // Ports are compared as written. An address without a port matches another without one, but
    // not the same address with :80, although 80 is the default for http.
    EXPECT_TRUE(ToolWebBridge::allowsNavigation(QUrl("http://127.0.0.1/"), QUrl("http://127.0.0.1/x"), true));
    EXPECT_FALSE(ToolWebBridge::allowsNavigation(QUrl("http://127.0.0.1/"), QUrl("http://127.0.0.1:80/x"), true));
}

} // namespace
