// The Studio's tool page drawn in its three states, light and dark, against a tool service that
// never answers, one that cannot start, and the shipped service: the native bar and progress, the
// failure with "Restart", then the workbench page filling the page with the bar gone.

#include "QmlHarness.h"
#include "UiProbes.h"
#include "WebEngineTestSetup.h"
#include "toollab/ToolLab.h"
#include "toollab/view/ToolStudioModel.h"
#include "toollab/ToolWebBridge.h"
#include "ui/DS.h"

#include <QDir>
#include <QDirIterator>
#include <QJSEngine>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJSValue>
#include <QUuid>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

struct StudioPageRig {
    QTemporaryDir dir;
    std::unique_ptr<ToolLab> lab;
    std::unique_ptr<QmlHarness> harness;

    ~StudioPageRig()
    {
        harness.reset(); // the page goes before the lab it reads
        ToolStudioEnvironment::app() = {};
        DS::shared().setDark(false);
        DS::shared().followDesktop();
    }
    // A stand-in interpreter: a shell script.
    QString interpreter(const QByteArray& body)
    {
        const QString path = dir.filePath(QStringLiteral("py"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    // The lab the page reads, and the page on it.
    bool load(const QStringList& interpreters, const QString& resources = {})
    {
        ToolLab::Environment environment;
        environment.resourceFolder = resources.isEmpty() ? dir.filePath(QStringLiteral("Resources")) : resources;
        QDir().mkpath(environment.resourceFolder);
        environment.dataFolder = dir.filePath(QStringLiteral("data"));
        environment.interpreters = interpreters;
        environment.startMonitoring = [] {};
        environment.watchdogMilliseconds = 10 * 60 * 1000; // a silent service stays "starting"
        lab = std::make_unique<ToolLab>(environment);
        ToolStudioEnvironment studio;
        studio.lab = lab.get();
        studio.firstPlaced = [](const TarvelKit::ObjectID&) { return std::optional<QUuid>(); };
        studio.languageTag = [] { return QStringLiteral("en"); };
        ToolStudioEnvironment::app() = studio;
        harness = std::make_unique<QmlHarness>();
        const bool loaded = harness->loadText(R"(
import QtQuick
import TarvelPet
Rectangle {
    width: 720; height: 480
    color: DS.color.background
    ToolStudioPage { objectName: "page"; anchors.fill: parent; pieceId: "local/clock" }
})");
        if (!loaded)
            ADD_FAILURE() << harness->errors().toStdString();
        return loaded;
    }
    ToolStudioModel* store() const
    {
        return harness->find(QStringLiteral("page"))->property("store").value<ToolStudioModel*>();
    }
    QQuickItem* item(const QString& name) const { return UiProbes::findItem(harness->window()->contentItem(), name); }
    bool shows(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->width() > 0;
    }
    // Draws the page light and dark, checks the ground and whatever `probe` looks at.
    void shoot(const QString& name, const std::function<void(const QImage&, bool)>& probe)
    {
        for (const bool dark : {false, true}) {
            DS::shared().setDark(dark);
            QTest::qWait(0);
            const QImage shot = harness->grab(
                toolWebScreenshotPath(QStringLiteral("studio-") + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
            probe(shot, dark);
        }
        DS::shared().setDark(false);
    }
};

TEST(ToolStudioPage, WhileTheServiceStartsTheBarAndProgressShow)
{
    StudioPageRig s;
    // A service that starts and never speaks.
    ASSERT_TRUE(s.load({s.interpreter("exec sleep 600")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.lab->isStarting(); }, 60000)) << "showing the page starts the service";
    EXPECT_EQ(s.store()->stateName(), QStringLiteral("starting"));
    EXPECT_TRUE(s.shows(QStringLiteral("toolStudioBar")));
    EXPECT_EQ(s.item(QStringLiteral("studioBarTitle"))->property("text").toString(), QStringLiteral("Make a useful component"));
    EXPECT_TRUE(s.shows(QStringLiteral("toolStudioStartingLabel")));
    EXPECT_FALSE(s.shows(QStringLiteral("toolStudioFailed")));
    EXPECT_FALSE(s.item(QStringLiteral("toolStudioWorkbench"))->property("active").toBool());
    s.shoot(QStringLiteral("starting"), [&](const QImage& shot, bool dark) {
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(4, shot.height() - 4), UiProbes::token(ds::ColorToken::background, dark))) << dark;
        // The label sits in the middle of the room under the bar.
        const QQuickItem* label = s.item(QStringLiteral("toolStudioStartingLabel"));
        const QPointF centre = label->mapToScene(QPointF(label->width() / 2, label->height() / 2));
        EXPECT_NEAR(centre.x(), 360, 2);
        bool inked = false;
        for (int x = int(label->mapToScene({}).x()); x < int(label->mapToScene({label->width(), 0}).x()) && !inked; ++x)
            inked = !UiProbes::near(shot.pixelColor(x, int(centre.y())), UiProbes::token(ds::ColorToken::background, dark), 24);
        EXPECT_TRUE(inked) << "the label is drawn, " << (dark ? "dark" : "light");
    });
}

TEST(ToolStudioPage, ALaunchFailureShowsItsTextAndRestart)
{
    StudioPageRig s;
    // Each launch is counted and ends before the service speaks.
    const QString launches = s.dir.filePath(QStringLiteral("launches"));
    ASSERT_TRUE(s.load({s.interpreter("echo launched >> '" + launches.toUtf8() + "'; echo 'No module named http' >&2; exit 3")}));
    const auto launched = [&] {
        QFile file(launches);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.store()->stateName() == QLatin1String("failed"); }, 60000));
    EXPECT_TRUE(s.shows(QStringLiteral("toolStudioBar")));
    EXPECT_TRUE(s.shows(QStringLiteral("toolStudioFailedTitle")));
    EXPECT_EQ(s.item(QStringLiteral("toolStudioFailedTitle"))->property("text").toString(),
              QStringLiteral("Tool service is not running"));
    EXPECT_EQ(s.item(QStringLiteral("toolStudioProblem"))->property("text").toString(), s.lab->problem());
    EXPECT_FALSE(s.lab->problem().isEmpty());
    EXPECT_FALSE(s.shows(QStringLiteral("toolStudioStartingLabel")));
    ASSERT_TRUE(s.shows(QStringLiteral("toolStudioRestart")));
    s.shoot(QStringLiteral("failed"), [&](const QImage& shot, bool dark) {
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(4, shot.height() - 4), UiProbes::token(ds::ColorToken::background, dark))) << dark;
        const QQuickItem* restart = s.item(QStringLiteral("toolStudioRestart"));
        const QPoint edge = restart->mapToScene(QPointF(6, restart->height() / 2)).toPoint();
        // Restart is drawn as the page's main action, standing out from the ground.
        EXPECT_EQ(restart->property("kind").toInt(), 0) << "a Primary button";
        const QColor fill = restart->property("fillColor").value<QColor>();
        EXPECT_TRUE(UiProbes::near(shot.pixelColor(edge), fill, 8)) << dark;
        EXPECT_FALSE(UiProbes::near(fill, UiProbes::token(ds::ColorToken::background, dark), 40)) << dark;
    });
    // "Restart" launches again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.lab->isStarting(); }, 60000));
    EXPECT_EQ(launched(), 1);
    EXPECT_TRUE(s.harness->click(QStringLiteral("toolStudioRestart")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launched() == 2 && !s.lab->isStarting(); }, 60000));
    EXPECT_EQ(s.store()->stateName(), QStringLiteral("failed"));
}

TEST(ToolStudioPage, TheRunningServicesWorkbenchFillsThePage)
{
    StudioPageRig s;
    ASSERT_TRUE(s.load({QStringLiteral("/usr/bin/python3")}, QFileInfo(QStringLiteral(TARVEL_TOOL_SERVER)).absolutePath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.store()->stateName() != QLatin1String("starting"); }, 30000));
    ASSERT_EQ(s.store()->stateName(), QStringLiteral("workbench")) << s.lab->problem().toStdString();
    EXPECT_FALSE(s.shows(QStringLiteral("toolStudioBar"))) << "the workbench offers its own way back";
    QQuickItem* workbench = s.item(QStringLiteral("toolStudioWorkbench"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workbench->property("item").value<QObject*>() != nullptr; }, 60000));
    auto* bridge = workbench->property("item").value<QObject*>()->property("bridge").value<ToolWebBridge*>();
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->role(), ToolWebBridge::Role::Workbench);
    const QUrlQuery query(bridge->loaded());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("clock"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("workspace")), s.store()->workspace());
    EXPECT_EQ(bridge->loaded().port(), s.lab->endpoint().port());
    // The service's page draws the app's own background over the whole page.
    const QColor light = ds::toColor(ds::resolve(ds::ColorToken::background, false));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage shot = s.harness->grab();
        return UiProbes::near(shot.pixelColor(700, 460), light, 2) && UiProbes::near(shot.pixelColor(10, 10), light, 2);
    }, 60000));
    // The service's page takes the app's appearance and its colours: the dark background, with
    // light text.
    for (const bool dark : {false, true}) {
        DS::shared().setDark(dark);
        const QColor ground = ds::toColor(ds::resolve(ds::ColorToken::background, dark));
        QImage shot;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            shot = s.harness->grab();
            return UiProbes::near(shot.pixelColor(700, 460), ground, 2) && UiProbes::near(shot.pixelColor(10, 10), ground, 2);
        }, 30000)) << dark;
        // Some ink of the page's headings and text (in its column, centred as the app's pages are)
        // is lighter than its ground when dark, darker when light.
        // (The ground can show a moment before the text is drawn on it.)
        const auto inked = [&] {
            shot = s.harness->grab();
            for (int y = 0; y < std::min(shot.height(), 300); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (dark ? shot.pixelColor(x, y).lightness() > 200 : shot.pixelColor(x, y).lightness() < 60)
                        return true;
            return false;
        };
        EXPECT_TRUE(QTest::qWaitFor(inked, 30000)) << dark;
        s.harness->grab(toolWebScreenshotPath(dark ? QStringLiteral("studio-workbench-dark.png")
                                                   : QStringLiteral("studio-workbench-light.png")));
    }
    DS::shared().setDark(false);
}

// Runs `script` in the page's main frame and waits for its value (a page that does not run
// scripts gives none in time).
std::optional<QVariant> evaluate(QObject* view, const QString& script)
{
    QJSEngine* engine = qjsEngine(view);
    if (!engine)
        return std::nullopt;
    QJSValue holder = engine->newObject();
    const QJSValue keep = engine->evaluate(QStringLiteral("(function (h) { return function (r) { h.value = r; h.done = true; }; })"))
                              .call({holder});
    QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script), Q_ARG(QJSValue, keep));
    if (!QTest::qWaitFor([&] { return holder.property(QStringLiteral("done")).toBool(); }, 30000))
        return std::nullopt;
    return holder.property(QStringLiteral("value")).toVariant();
}

// Out of sight (another page of the window, or the window minimised), the workbench page does no
// work (frozen, hidden) but is kept: what was typed and not sent yet is there when the page shows
// again, the same document, for the same workspace. Nothing typed is written anywhere meanwhile.
TEST(ToolStudioPage, TheWorkbenchRestsWhileThePageIsHiddenAndKeepsWhatWasTyped)
{
    StudioPageRig s;
    ASSERT_TRUE(s.load({QStringLiteral("/usr/bin/python3")}, QFileInfo(QStringLiteral(TARVEL_TOOL_SERVER)).absolutePath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.store()->stateName() != QLatin1String("starting"); }, 30000));
    ASSERT_EQ(s.store()->stateName(), QStringLiteral("workbench")) << s.lab->problem().toStdString();
    QQuickItem* page = s.item(QStringLiteral("page"));
    QQuickItem* workbench = s.item(QStringLiteral("toolStudioWorkbench"));
    ASSERT_TRUE(page && workbench);
    const auto view = [&] { return workbench->property("item").value<QQuickItem*>(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() != nullptr && view()->property("page").value<QObject*>(); }, 60000));
    QPointer<QObject> web = view()->property("page").value<QObject*>();
    auto* bridge = view()->property("bridge").value<ToolWebBridge*>();
    ASSERT_TRUE(web && bridge);
    // The workbench page has drawn its form.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (web->property("loading").toBool())
            return false;
        const auto found = evaluate(web, QStringLiteral("String(document.getElementById('words') !== null)"));
        return found && found->toString() == u"true";
    }, 30000));

    // Typed and not sent: a description, a connection with its secret, a model key and its service.
    const QString secret = QStringLiteral("s3cret-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString key = QStringLiteral("sk-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const std::pair<const char*, QString> typed[] = {
        {"words", QStringLiteral("A tally counter that counts my cups of tea")},
        {"connectionName", QStringLiteral("tea")},
        {"connectionUrl", QStringLiteral("https://tea.example.org/cups")},
        {"connectionSecret", secret},
        {"key", key},
        {"provider", QStringLiteral("deepseek")},
    };
    QString fill = QStringLiteral("window.typedHere = true;");
    QString read = QStringLiteral("JSON.stringify([window.typedHere === true");
    for (const auto& [id, value] : typed) {
        fill += QStringLiteral("document.getElementById('%1').value = %2;").arg(QLatin1String(id), QStringLiteral("'") + value + u'\'');
        read += QStringLiteral(", document.getElementById('%1').value").arg(QLatin1String(id));
    }
    read += u"])";
    ASSERT_TRUE(evaluate(web, fill + QStringLiteral("true")));
    const std::optional<QVariant> before = evaluate(web, read);
    ASSERT_TRUE(before);
    QJsonArray expected{true};
    for (const auto& [id, value] : typed)
        expected.append(value);
    EXPECT_EQ(before->toString(), QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)));

    const int frozen = 1; // WebEngineView.LifecycleState.Frozen
    const int active = 0;
    const std::pair<const char*, std::function<void(bool)>> hidings[] = {
        {"another page", [&](bool hide) { page->setVisible(!hide); }},
        {"the window minimised", [&](bool hide) {
             s.harness->window()->setWindowStates(hide ? Qt::WindowMinimized : Qt::WindowNoState);
             if (!hide)
                 s.harness->window()->showNormal();
         }},
    };
    for (const auto& [how, hide] : hidings) {
        SCOPED_TRACE(how);
        hide(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.store()->resting(); }, 60000));
        ASSERT_TRUE(web && view()) << "the workbench page was thrown away";
        ASSERT_TRUE(QTest::qWaitFor([&] { return web && web->property("lifecycleState").toInt() == frozen; }, 60000))
            << "the hidden workbench does no work: " << web->property("lifecycleState").toInt();
        EXPECT_FALSE(view()->isVisible());
        EXPECT_EQ(view()->property("page").value<QObject*>(), web) << "the page is kept";

        hide(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.store()->resting(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return web && web->property("lifecycleState").toInt() == active; }, 60000));
        EXPECT_TRUE(view()->isVisible());
        EXPECT_EQ(view()->property("page").value<QObject*>(), web);
        EXPECT_EQ(QUrlQuery(bridge->loaded()).queryItemValue(QStringLiteral("workspace")), s.store()->workspace());
        const std::optional<QVariant> after = evaluate(web, read);
        ASSERT_TRUE(after) << "the woken page runs scripts again";
        EXPECT_EQ(after->toString(), before->toString()) << "the same document, with what was typed";
    }

    // Typed secrets stay in the page's memory: nothing the app or the service wrote holds them.
    QDirIterator files(s.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        EXPECT_FALSE(content.contains(secret.toUtf8())) << file.fileName().toStdString();
        EXPECT_FALSE(content.contains(key.toUtf8())) << file.fileName().toStdString();
    }
}

} // namespace
