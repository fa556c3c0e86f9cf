// The tool screen inspector in a real web view: it renders a service page at the asked size in an
// invisible window, takes the page's first valid report only, and hands the service one report
// with a PNG of the page; against the shipped tool service, that picture becomes the tool's still.
// A placed tool's screen from the same service tells the app where the tool's controls lie, and
// its settings panel shows the tool's page at the panel's size, inside the panel's round corners,
// in the ledge's appearance as the page's colour scheme.

#include "WebEngineTestSetup.h"
#include "toollab/ToolMessage.h"
#include "toollab/ToolWebBridge.h"
#include "toollab/ToolDesktopView.h"
#include "QmlHarness.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolScreenInspector.h"
#include "toollab/ToolSettingsPanel.h"
#include "ui/DS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QQuickView>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <memory>

namespace {

// Serves pages by path (HTML) and answers every POST with 200 "{}", noting each with its headers
// and JSON body.
class InspectionStandIn : public QObject {
public:
    struct Post {
        QByteArray path;
        QByteArray token;
        QByteArray language;
        QJsonObject body;
    };
    std::map<QByteArray, QByteArray> pages;
    std::vector<Post> posts;

    InspectionStandIn()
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
                    const auto header = [&head](const QByteArray& name) {
                        for (const QByteArray& line : head.split('\n'))
                            if (line.toLower().startsWith(name.toLower() + ':'))
                                return line.mid(name.size() + 1).trimmed();
                        return QByteArray();
                    };
                    const int length = header("Content-Length").toInt();
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
                    QByteArray path = line.value(1);
                    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
                    QByteArray reply = "{}";
                    QByteArray type = "application/json";
                    if (line.value(0) == "POST") {
                        posts.push_back({path, header("X-Tool-Token"), header("Accept-Language"),
                                         QJsonDocument::fromJson(buffer->mid(end + 4, length)).object()});
                    } else {
                        const auto page = pages.find(path);
                        reply = page == pages.end() ? QByteArray("missing") : page->second;
                        type = "text/html; charset=utf-8";
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type
                                  + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(reply.size())
                                  + "\r\n\r\n" + reply);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url(const QString& pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery));
    }

private:
    QTcpServer m_server;
};

QImage inspectionPicture(const QJsonObject& body)
{
    return QImage::fromData(QByteArray::fromBase64(body.value(QStringLiteral("image")).toString().toLatin1()), "PNG");
}

// A page that paints itself and then, in one go: a report that is an object (ignored), one for
// another inspection (ignored), a valid one, and a second valid one (too late).
const QByteArray kReportingPage = R"(<html><body style="margin:0;background:#00c000">
<iframe srcdoc="<script>parent.postMessage('x','*')</script>" style="display:none"></iframe>
<script>
const post = b => window.webkit.messageHandlers.toolLab.postMessage(b);
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
    post({type: "inspection", id: "i-7", report: "{\"loaded\":true}"});
    post({type: "inspection", id: "i-8", report: "[]"});
    post({type: "inspection", id: "i-7", report: "[{\"first\":true}]"});
    post({type: "inspection", id: "i-7", report: "[{\"second\":true}]"});
}, 100)));
</script></body></html>)";

TEST(ToolScreenInspector, ReportsOnceWithAPictureOfTheAskedSize)
{
    InspectionStandIn service;
    service.pages["/"] = kReportingPage;
    ToolScreenInspector inspector(service.url("/?token=tk&inspection=i-7"), QStringLiteral("i-7"),
                                  QStringLiteral("tk"), QSize(120, 80));
    ASSERT_TRUE(inspector.window()) << inspector.failure().toStdString();
    // Invisible and out of the way: no frame, no input, no focus, nothing seen.
    const Qt::WindowFlags flags = inspector.window()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(inspector.window()->opacity(), 0.0);
    EXPECT_EQ(inspector.window()->size(), QSize(120, 80));
    QSignalSpy reported(&inspector, &ToolScreenInspector::reported);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.count() > 0; }, 60000));
    EXPECT_EQ(inspector.stage(), ToolScreenInspector::Stage::closed);
    EXPECT_EQ(inspector.window(), nullptr) << "a closed inspector holds no page";
    // Anything still under way would have arrived by the time the service answers again.
    ASSERT_EQ(service.posts.size(), 1u);
    const InspectionStandIn::Post& post = service.posts.front();
    EXPECT_EQ(post.path, QByteArray("/api/inspection"));
    EXPECT_EQ(post.token, QByteArray("tk"));
    EXPECT_FALSE(post.language.isEmpty());
    EXPECT_EQ(post.body.value(QStringLiteral("id")).toString(), QStringLiteral("i-7"));
    const QJsonArray firstReport{QJsonObject{{QStringLiteral("first"), true}}};
    EXPECT_EQ(post.body.value(QStringLiteral("reports")).toArray(), firstReport);
    const QImage picture = inspectionPicture(post.body);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(120, 80));
    const QColor middle = picture.pixelColor(60, 40);
    EXPECT_TRUE(middle.green() > 150 && middle.red() < 60 && middle.blue() < 60) << middle.name().toStdString();
    picture.save(toolWebScreenshotPath("inspection.png"));
    EXPECT_EQ(reported.count(), 1);
    inspector.close(); // a second close does no harm
    EXPECT_EQ(reported.count(), 1);
}

TEST(ToolScreenInspector, EndedBeforeAnyReportSendsNothing)
{
    InspectionStandIn service;
    service.pages["/"] = "<html><body>silent</body></html>";
    auto inspector = std::make_unique<ToolScreenInspector>(service.url("/?token=tk&inspection=i-1"), QStringLiteral("i-1"),
                                                           QStringLiteral("tk"), QSize(60, 40));
    ASSERT_TRUE(inspector->window());
    QObject* view = inspector->window()->property("view").value<QObject*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("loadProgress").toInt() == 100; }, 60000));
    inspector->close();
    EXPECT_EQ(inspector->stage(), ToolScreenInspector::Stage::closed);
    inspector->receive(QJsonObject{{QStringLiteral("type"), QStringLiteral("inspection")},
                                   {QStringLiteral("id"), QStringLiteral("i-1")},
                                   {QStringLiteral("report"), QStringLiteral("[]")}});
    inspector.reset();
    QTest::qWait(0);
    EXPECT_TRUE(service.posts.empty());
}

// A chat endpoint shaped like OpenAI's that answers every request with one tool: a page painted
// in one colour, 200 × 100 (or the page given).
class InspectionFakeModel : public QObject {
public:
    QString page = QStringLiteral("<html><body style='margin:0;background:#0000e0'>card</body></html>");

    InspectionFakeModel()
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
                    const QByteArray lower = buffer->left(end).toLower();
                    const qsizetype at = lower.indexOf("content-length:");
                    const int length = at < 0 ? 0 : lower.mid(at + 15, lower.indexOf("\r\n", at) - at - 15).trimmed().toInt();
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QJsonObject tool{
                        {QStringLiteral("name"), QStringLiteral("Blue Card")},
                        {QStringLiteral("html"), page},
                        {QStringLiteral("width"), 200},
                        {QStringLiteral("height"), 100}};
                    const QJsonObject message{{QStringLiteral("content"),
                                               QString::fromUtf8(QJsonDocument(tool).toJson(QJsonDocument::Compact))}};
                    const QByteArray reply = QJsonDocument(QJsonObject{
                        {QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}})
                                                 .toJson(QJsonDocument::Compact);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " + QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// Sends one request to the service and waits for it.
bool inspectionPost(ToolLab& lab, const QString& path, TarvelKit::JSONValue::Object body)
{
    bool done = false;
    [](ToolLab& lab, QString path, TarvelKit::JSONValue::Object body, bool& done) -> QCoro::Task<void> {
        try {
            co_await lab.post(path, std::move(body));
        } catch (...) {
            ADD_FAILURE() << "the service refused " << path.toStdString();
        }
        done = true;
    }(lab, path, std::move(body), done);
    return QTest::qWaitFor([&] { return done; }, 30000);
}

// Has the service write tools with the stand-in model.
bool inspectionAuthoring(ToolLab& lab, const InspectionFakeModel& model)
{
    using TarvelKit::JSONValue;
    return inspectionPost(lab, QStringLiteral("api/authoring"),
                          {{QStringLiteral("provider"), JSONValue(QStringLiteral("tarvelpet"))},
                           {QStringLiteral("api_key"), JSONValue(QStringLiteral("cloud-key"))},
                           {QStringLiteral("base_url"), JSONValue(QStringLiteral("http://127.0.0.1:%1/v1").arg(model.port()))}});
}

// The real tool service's environment over `dataFolder`, with no inspections of its own.
ToolLab::Environment inspectionEnvironment(const QString& dataFolder)
{
    ToolLab::Environment environment;
    environment.resourceFolder = QFileInfo(QStringLiteral(TARVEL_TOOL_SERVER)).absolutePath();
    environment.dataFolder = dataFolder;
    environment.interpreters = {QStringLiteral("/usr/bin/python3")};
    environment.startMonitoring = [] {};
    environment.startInspection = [](const QString&, const QUrl&, double, double) {};
    environment.endInspection = [](const QString&) {};
    return environment;
}

TEST(ToolScreenInspector, TheServicesInspectionBecomesTheToolsStillInBothSchemes)
{
    QTemporaryDir data;
    InspectionFakeModel model;
    // Blue in the light scheme, red in the dark one.
    model.page = QStringLiteral("<!doctype html><html><head><style>body { margin: 0; background: #0000e0 }"
                                " @media (prefers-color-scheme: dark) { body { background: #e00000 } }"
                                "</style></head><body>card</body></html>");
    ToolLab::Environment environment = inspectionEnvironment(data.path());
    std::map<QString, std::unique_ptr<ToolScreenInspector>> inspectors;
    QStringList started;
    environment.startInspection = [&](const QString& id, const QUrl& page, double width, double height) {
        started << QStringLiteral("%1x%2").arg(width).arg(height);
        inspectors[id] = std::make_unique<ToolScreenInspector>(page, id, QUrlQuery(page).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
                                                               QSize(int(width), int(height)));
    };
    environment.endInspection = [&](const QString& id) { inspectors.erase(id); };
    ToolLab lab(environment);
    lab.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 30000));
    ASSERT_FALSE(lab.endpoint().isEmpty()) << lab.problem().toStdString();

    ASSERT_TRUE(inspectionAuthoring(lab, model));
    ASSERT_TRUE(inspectionPost(lab, QStringLiteral("api/drafts"),
                               {{QStringLiteral("words"), TarvelKit::JSONValue(QStringLiteral("a blue card"))}}));

    // The status names the inspection; the inspector reports; the status stops naming it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (started.isEmpty())
            lab.refreshStatus();
        return !started.isEmpty();
    }, 30000));
    EXPECT_EQ(started, QStringList{QStringLiteral("400x100")}) << "the tool twice, light beside dark";
    ToolScreenInspector* inspector = inspectors.begin()->second.get();
    QSignalSpy reported(inspector, &ToolScreenInspector::reported);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.count() > 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!inspectors.empty())
            lab.refreshStatus();
        return inspectors.empty();
    }, 30000));

    QDir objects(data.filePath(QStringLiteral("Objects")));
    const QStringList tools = objects.entryList({QStringLiteral("local__*")}, QDir::Dirs);
    ASSERT_EQ(tools.size(), 1);
    for (const bool dark : {false, true}) {
        const QString name = dark ? QStringLiteral("still-dark.png") : QStringLiteral("still.png");
        const QImage still(objects.filePath(tools.front() + u'/' + name));
        ASSERT_EQ(still.size(), QSize(200, 100)) << name.toStdString();
        // The whole picture is the tool in its scheme: no edge of the other half, no card.
        for (const QPoint at : {QPoint(100, 50), QPoint(1, 1), QPoint(198, 1), QPoint(1, 98), QPoint(198, 98)}) {
            const QColor c = still.pixelColor(at);
            const int mine = dark ? c.red() : c.blue(), other = dark ? c.blue() : c.red();
            EXPECT_TRUE(mine > 180 && other < 60 && c.green() < 60)
                << name.toStdString() << " at " << at.x() << "," << at.y() << ": " << c.name().toStdString();
        }
        still.save(toolWebScreenshotPath(dark ? "inspection-still-dark.png" : "inspection-still.png"));
    }
}

// A placed tool's screen from the shipped service tells the app where the tool's controls lie,
// in the unit square of its screen, and tells it again when they move.
TEST(ToolScreenInspector, APlacedToolsScreenTellsWhereItsControlsLie)
{
    QTemporaryDir data;
    InspectionFakeModel model;
    model.page = QStringLiteral(
        "<html><body style='margin:0'><button id='go' style='position:absolute;left:50px;top:20px;width:100px;"
        "height:40px'>Go</button><script>document.getElementById('go').onclick = () => {"
        " document.getElementById('go').style.top = '50px'; };</script></body></html>");
    ToolLab lab(inspectionEnvironment(data.path()));
    lab.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lab.isStarting(); }, 30000));
    ASSERT_FALSE(lab.endpoint().isEmpty()) << lab.problem().toStdString();
    ASSERT_TRUE(inspectionAuthoring(lab, model));
    ASSERT_TRUE(inspectionPost(lab, QStringLiteral("api/drafts"),
                               {{QStringLiteral("words"), TarvelKit::JSONValue(QStringLiteral("a button"))}}));
    QDir objects(data.filePath(QStringLiteral("Objects")));
    // The model writes the tool while the service answers.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return objects.entryList({QStringLiteral("local__*")}, QDir::Dirs).size() == 1;
    }, 60000));
    const auto package = TarvelKit::ObjectPackage::load(
        objects.filePath(objects.entryList({QStringLiteral("local__*")}, QDir::Dirs).front()));
    const QUuid instance = QUuid::createUuid();
    const QUrl page = ToolPlacedPages::desktopPage(ToolPageService::of(lab), package.manifest, instance);
    ASSERT_FALSE(page.isEmpty());

    std::vector<std::vector<QRectF>> told;
    ToolWebBridge::handler() = [&](const ToolMessage& message, ToolWebBridge&) {
        if (message.kind == ToolMessage::Kind::Controls && message.instance == instance)
            told.push_back(message.rects);
    };
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nWindow { width: 200; height: 100; visible: true\n"
                                 "  ToolWebView { anchors.fill: parent; role: 1; screen: Qt.rect(0, 0, 1, 1);"
                                 " address: \"" + page.toEncoded() + "\" } }"))
        << harness.errors().toStdString();
    const auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 && std::abs(a.width() - b.width()) < 0.01
               && std::abs(a.height() - b.height()) < 0.01;
    };
    const auto lastIs = [&](const QRectF& wanted) {
        return !told.empty() && told.back().size() == 1 && near(told.back().front(), wanted);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastIs(QRectF(0.25, 0.2, 0.5, 0.4)); }, 60000)) << told.size();
    // The button moves once pressed: the app hears its new place.
    const auto before = told.size();
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, QPoint(100, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastIs(QRectF(0.25, 0.5, 0.5, 0.4)); }, 30000)) << told.size();
    EXPECT_EQ(told.size(), before + 1) << "each place is told once";
    ToolWebBridge::handler() = {};
}

// A tool written for both schemes: red when light, blue when dark, over its whole frame; a mark
// near its bottom-right corner turns from green to cyan when its scheme query says dark.
const QString kSchemeTool = QStringLiteral(R"HTML(<!doctype html><html><head><style>
html, body { margin: 0; height: 100%; background: #e00000; }
@media (prefers-color-scheme: dark) { html, body { background: #0000e0; } }
#mark { position: fixed; right: 24px; bottom: 24px; width: 12px; height: 12px; background: #00c000; }
</style></head><body><div id="mark"></div><script>
const dark = matchMedia("(prefers-color-scheme: dark)");
const paint = () => document.getElementById("mark").style.background = dark.matches ? "#00c0c0" : "#00c000";
dark.addEventListener("change", paint);
paint();
</script></body></html>)HTML");

// The shipped service with one tool the stand-in model wrote (`page`), installed as a package.
struct SchemeServiceRig {
    QTemporaryDir data;
    InspectionFakeModel model;
    std::unique_ptr<ToolLab> lab;

    // The installed tool's id (without "local/"), or none when the service did not install it.
    std::optional<QString> install(const QString& page)
    {
        model.page = page;
        lab = std::make_unique<ToolLab>(inspectionEnvironment(data.path()));
        lab->start();
        if (!QTest::qWaitFor([&] { return !lab->isStarting(); }, 30000) || lab->endpoint().isEmpty()
            || !inspectionAuthoring(*lab, model)
            || !inspectionPost(*lab, QStringLiteral("api/drafts"),
                               {{QStringLiteral("words"), TarvelKit::JSONValue(QStringLiteral("a tool"))}}))
            return std::nullopt;
        QDir objects(data.filePath(QStringLiteral("Objects")));
        if (!QTest::qWaitFor([&] { return objects.entryList({QStringLiteral("local__*")}, QDir::Dirs).size() == 1; },
                             60000))
            return std::nullopt;
        return objects.entryList({QStringLiteral("local__*")}, QDir::Dirs).front().mid(7);
    }
};

// The settings panel is the service's form for the placement (not the tool again), drawn in the
// app's colours for the ledge's scheme, round at its corners, at its size.
TEST(ToolScreenInspector, TheSettingsPanelShowsItsFormRoundAtItsSizeInTheLedgesScheme)
{
    SchemeServiceRig rig;
    const std::optional<QString> key = rig.install(kSchemeTool);
    ASSERT_TRUE(key) << rig.lab->problem().toStdString();
    ToolLab& lab = *rig.lab;

    const bool ledgeDark = DS::ledge().dark();
    const auto is = [](QColor c, int r, int g, int b) {
        return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40 && c.alpha() > 200;
    };
    // Opened in either appearance, then turned to the other and back while it shows.
    for (const bool openedDark : {false, true}) {
        SCOPED_TRACE(openedDark ? "opened dark" : "opened light");
        DS::ledge().setDark(openedDark);
        QQuickView* view = openToolSettingsPanel(*key, QUuid::createUuid(), QRect(300, 600, 80, 80), &lab);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        for (const bool dark : {openedDark, !openedDark, openedDark}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            DS::ledge().setDark(dark);
            // The app's background for the scheme (never the tool's own red or blue ground).
            const QColor ground = ds::toColor(ds::resolve(ds::ColorToken::background, dark));
            const QColor text = ds::toColor(ds::resolve(ds::ColorToken::text, dark));
            QImage shot;
            const auto drawn = [&] {
                shot = view->grabWindow();
                const int w = shot.width(), h = shot.height();
                if (w != 340 || h != 480 || !is(shot.pixelColor(w / 2, h - 12), ground.red(), ground.green(), ground.blue())
                    || !is(shot.pixelColor(12, 2), ground.red(), ground.green(), ground.blue()))
                    return false;
                // Its title is drawn in the app's text colour near the top.
                for (int y = 10; y < 50; ++y)
                    for (int x = 10; x < 200; ++x)
                        if (is(shot.pixelColor(x, y), text.red(), text.green(), text.blue()))
                            return true;
                return false;
            };
            ASSERT_TRUE(QTest::qWaitFor(drawn, 60000))
                << "bottom " << shot.pixelColor(shot.width() / 2, shot.height() - 12).name(QColor::HexArgb).toStdString();
            // The panel's corners stay round: the page is cut away outside them, on every corner.
            // (The form's ground is the panel's own colour: the page is painted red to tell them apart.)
            auto* web = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("toolSettingsPage"));
            ToolWebBridge* bridge = web && web->property("item").value<QQuickItem*>()
                                        ? web->property("item").value<QQuickItem*>()->property("bridge").value<ToolWebBridge*>()
                                        : nullptr;
            ASSERT_NE(bridge, nullptr);
            bridge->runScript(QStringLiteral("document.getElementById('sheet').style.background = '#e00000';"));
            ASSERT_TRUE(QTest::qWaitFor([&] {
                shot = view->grabWindow();
                return is(shot.pixelColor(shot.width() / 2, shot.height() - 12), 0xe0, 0, 0);
            }, 30000));
            for (const QPoint corner : {QPoint(2, 2), QPoint(shot.width() - 3, 2), QPoint(2, shot.height() - 3),
                                        QPoint(shot.width() - 3, shot.height() - 3)})
                EXPECT_FALSE(is(shot.pixelColor(corner), 0xe0, 0, 0))
                    << corner.x() << "," << corner.y() << " " << shot.pixelColor(corner).name(QColor::HexArgb).toStdString();
            bridge->runScript(QStringLiteral("document.getElementById('sheet').style.background = '';"));
            ASSERT_TRUE(QTest::qWaitFor([&] {
                shot = view->grabWindow();
                return is(shot.pixelColor(shot.width() / 2, shot.height() - 12), ground.red(), ground.green(), ground.blue());
            }, 30000));
            if (dark != openedDark)
                continue;
            const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            EXPECT_TRUE(shot.save(toolWebScreenshotPath(QStringLiteral("settings-panel-%1.png").arg(scheme))));
            // On a display, also the panel as it stands on the desktop (its corners as the X server
            // or a compositor shows them).
            if (QGuiApplication::platformName() == u"xcb") {
                const QRect around = view->geometry().adjusted(-16, -16, 16, 16);
                EXPECT_TRUE(view->screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height())
                                .save(toolWebScreenshotPath(QStringLiteral("settings-panel-tool-desktop-%1.png").arg(scheme))));
            }
        }
        view->close();
    }
    DS::ledge().setDark(ledgeDark);
}

// Each stripe is grey unless a way a page asks for the colour scheme answers "dark" (or "light",
// where the row says so), when it is blue; the last two are drawn in the system's Canvas colour
// under a colour-scheme of both light and dark, of their own and of the root.
const QString kSchemeRulesTool = QStringLiteral(R"HTML(<!doctype html><html><head>
<style>
body { margin: 0; } div { height: 20px; margin-bottom: 4px; background: #808080; }
@media (prefers-color-scheme: dark) { #plain { background: #0000ff; } }
@media screen and (prefers-color-scheme: light) { #light-and { background: #0000ff; } }
@media not screen and (prefers-color-scheme: dark) { #negated { background: #0000ff; } }
@media (prefers-color-scheme: dark), print { #listed { background: #0000ff; } }
@supports (display: block) { @media (prefers-color-scheme: dark) { #nested { background: #0000ff; } } }
#canvas { color-scheme: light dark; background: Canvas; }
:root { color-scheme: light dark; } #rootcanvas { background: Canvas; }
</style>
<style media="(prefers-color-scheme: dark)">#sheet { background: #0000ff; }</style>
</head><body>
<div id="plain"></div><div id="light-and"></div><div id="negated"></div><div id="listed"></div><div id="nested"></div>
<div id="sheet"></div><div id="query"></div><div id="later"></div><div id="canvas"></div><div id="rootcanvas"></div>
<script>
const light = matchMedia("(prefers-color-scheme: light)");
const paint = () => document.getElementById("query").style.background = light.matches ? "#0000ff" : "";
light.onchange = paint;
paint();
addEventListener("load", () => {
  const later = document.createElement("style");
  later.textContent = "@media (prefers-color-scheme: dark) { #later { background: #0000ff; } }";
  document.head.append(later);
});
</script></body></html>)HTML");

// A placed tool's screen on the ledge: each of the ten ways the tool's page asks for the colour
// scheme answers the ledge's, when the screen opens light and as the ledge turns dark and back.
TEST(ToolPlacedScheme, EveryWayAToolAsksForTheColourSchemeAnswersTheLedges)
{
    SchemeServiceRig rig;
    const std::optional<QString> key = rig.install(kSchemeRulesTool);
    ASSERT_TRUE(key) << rig.lab->problem().toStdString();
    enum Seen { grey, blue, canvas };
    struct Row {
        const char* id;
        Seen light;
        Seen dark;
    };
    const Row rows[] = {
        {"plain", grey, blue},  {"light-and", blue, grey}, {"negated", blue, grey},
        {"listed", grey, blue}, {"nested", grey, blue},    {"sheet", grey, blue},
        {"query", blue, grey},  {"later", grey, blue},     {"canvas", canvas, canvas},
        {"rootcanvas", canvas, canvas},
    };
    const auto seen = [](QColor c, Seen wanted, bool dark) {
        switch (wanted) {
        case grey: return std::abs(c.red() - 128) < 12 && std::abs(c.blue() - 128) < 12;
        case blue: return c.red() < 20 && c.green() < 20 && c.blue() > 230;
        // Canvas: white in the light scheme, near black in the dark one.
        case canvas: return dark ? c.lightness() < 60 : c.lightness() > 240;
        }
        return false;
    };
    const bool ledgeDark = DS::ledge().dark();
    const auto restore = qScopeGuard([ledgeDark] { DS::ledge().setDark(ledgeDark); });
    DS::ledge().setDark(false);

    // The ledge's engine hands out the ledge's appearance; the tool stands on it as placed.
    QmlHarness harness;
    DS::useLedgeAppearance(harness.engine());
    ASSERT_TRUE(harness.loadText("import QtQuick\nWindow { width: 340; height: 300; visible: true; color: \"white\" }"))
        << harness.errors().toStdString();
    const TarvelKit::ObjectPackage package =
        TarvelKit::ObjectPackage::load(rig.data.filePath(QStringLiteral("Objects/local__") + *key));
    ToolDesktopView::setEngine(&harness.engine());
    auto* view = new ToolDesktopView(harness.window()->contentItem());
    auto end = qScopeGuard([view] {
        delete view;
        ToolDesktopView::setEngine(nullptr);
    });
    view->setSize(QSizeF(340, 300));
    view->setService(ToolPageService::of(*rig.lab));
    view->setPackage(package, QUuid::createUuid());
    ASSERT_NE(view->pageItem(), nullptr) << "the placed tool shows its page";
    const QPointer<QQuickItem> page = view->pageItem();
    // Opened light, then turned dark and light again while it shows.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::ledge().setDark(dark);
        QImage shot;
        // The stripes fill the page from its top, each probed in its middle.
        const auto at = [&](int row) { return shot.pixelColor(170, row * 24 + 10); };
        const bool all = QTest::qWaitFor([&] {
            shot = harness.grab();
            for (int i = 0; i < int(std::size(rows)); ++i)
                if (!seen(at(i), dark ? rows[i].dark : rows[i].light, dark))
                    return false;
            return true;
        }, 60000);
        for (int i = 0; i < int(std::size(rows)) && !all; ++i)
            EXPECT_TRUE(seen(at(i), dark ? rows[i].dark : rows[i].light, dark))
                << rows[i].id << " " << at(i).name().toStdString();
        if (!all)
            shot.save(toolWebScreenshotPath(QStringLiteral("scheme-rules-%1.png").arg(dark ? "dark" : "light")));
    }
    // Taken off the ledge, the screen takes its page (and the page's renderer) with it.
    end.dismiss();
    delete view;
    ToolDesktopView::setEngine(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 60000)) << "the page outlived its screen";
}

// The workbench previews a tool in the app's appearance, and turns it as the app turns.
TEST(ToolScreenInspector, TheWorkbenchsPreviewTurnsWithTheApp)
{
    SchemeServiceRig rig;
    const std::optional<QString> key = rig.install(kSchemeTool);
    ASSERT_TRUE(key) << rig.lab->problem().toStdString();
    const bool appDark = DS::shared().dark();
    const auto restore = qScopeGuard([appDark] { DS::shared().setDark(appDark); });
    DS::shared().setDark(false);
    QUrl workbench = rig.lab->endpoint();
    workbench.setQuery(QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(rig.lab->token())));
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nWindow { width: 700; height: 900; visible: true\n"
                                 "  ToolWebView { objectName: \"web\"; anchors.fill: parent; role: 0; address: \""
                                 + workbench.toEncoded() + "\" } }"))
        << harness.errors().toStdString();
    auto* bridge = harness.find("web")->property("bridge").value<ToolWebBridge*>();
    ASSERT_NE(bridge, nullptr);
    // The tool's ground in the preview (red when light, blue when dark): how much of each is seen.
    const auto grounds = [&] {
        const QImage shot = harness.grab();
        std::pair<int, int> seen;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) {
                const QColor c = shot.pixelColor(x, y);
                seen.first += c.red() > 200 && c.green() < 40 && c.blue() < 40;
                seen.second += c.blue() > 200 && c.red() < 40 && c.green() < 40;
            }
        return seen;
    };
    // Once the page's script has run (it says so as a job), it shows the tool, as a click on it
    // in "Your tools" does.
    std::vector<QString> jobs;
    ToolWebBridge::handler() = [&](const ToolMessage& message, ToolWebBridge&) { jobs.push_back(message.id); };
    const auto forget = qScopeGuard([] { ToolWebBridge::handler() = {}; });
    ASSERT_TRUE(QTest::qWaitFor([&] {
        bridge->runScript(QStringLiteral("typeof show === 'function' && "
                                         "window.webkit.messageHandlers.toolLab.postMessage({type: 'job', id: 'ready'})"));
        return QTest::qWaitFor([&] { return !jobs.empty(); }, 60000);
    }, 60000));
    bridge->runScript(QStringLiteral("show('%1')").arg(*key));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grounds().first > 100; }, 60000));
    DS::shared().setDark(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { const auto seen = grounds(); return seen.second > 100 && seen.first == 0; }, 30000));
    DS::shared().setDark(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { const auto seen = grounds(); return seen.first > 100 && seen.second == 0; }, 30000));
}

// "Change This Tool…": the workbench opened for a tool shows that tool at once, in the app's
// colours, and asks the app where it stands on the ledge.
TEST(ToolScreenInspector, TheWorkbenchOpenedForAToolShowsThatTool)
{
    SchemeServiceRig rig;
    const std::optional<QString> key = rig.install(kSchemeTool);
    ASSERT_TRUE(key) << rig.lab->problem().toStdString();
    const bool appDark = DS::shared().dark();
    const auto restore = qScopeGuard([appDark] { DS::shared().setDark(appDark); });
    std::vector<ToolMessage> received;
    ToolWebBridge::handler() = [&](const ToolMessage& message, ToolWebBridge&) { received.push_back(message); };
    const auto forget = qScopeGuard([] { ToolWebBridge::handler() = {}; });
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::shared().setDark(dark);
        received.clear();
        QUrl workbench = rig.lab->endpoint();
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), rig.lab->token()); // URL-safe text
        query.addQueryItem(QStringLiteral("id"), *key);
        query.addQueryItem(QStringLiteral("workspace"), QStringLiteral("w1"));
        workbench.setQuery(query);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText("import QtQuick\nimport TarvelPet\nWindow { width: 760; height: 900; visible: true\n"
                                     "  ToolWebView { objectName: \"web\"; anchors.fill: parent; role: 0; address: \""
                                     + workbench.toEncoded() + "\" } }"))
            << harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::any_of(received.begin(), received.end(), [&](const ToolMessage& m) {
                return m.kind == ToolMessage::Kind::SyncPlacement && m.id == *key;
            });
        }, 60000));
        // The tool itself in the preview (its ground red when light, blue when dark).
        const auto toolShown = [&] {
            const QImage shot = harness.grab();
            int seen = 0;
            for (int y = 0; y < shot.height(); y += 4)
                for (int x = 0; x < shot.width(); x += 4) {
                    const QColor c = shot.pixelColor(x, y);
                    seen += dark ? (c.blue() > 200 && c.red() < 40 && c.green() < 40)
                                 : (c.red() > 200 && c.green() < 40 && c.blue() < 40);
                }
            return seen > 100;
        };
        ASSERT_TRUE(QTest::qWaitFor(toolShown, 60000));
        // The page's own ground is the app's background for the scheme.
        const QImage shot = harness.grab();
        const QColor ground = ds::toColor(ds::resolve(ds::ColorToken::background, dark));
        EXPECT_EQ(shot.pixelColor(4, shot.height() - 4).rgb(), ground.rgb());
        EXPECT_TRUE(shot.save(toolWebScreenshotPath(QStringLiteral("workbench-tool-%1.png").arg(dark ? "dark" : "light"))));
    }
}

} // namespace
