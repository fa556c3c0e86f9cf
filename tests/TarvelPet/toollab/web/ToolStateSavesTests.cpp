// A tool that saves its state back to back, in each page of the real tool service that holds a
// tool's frame (the ledge's holder, the workbench's preview): the page keeps one save under way and
// only the newest waiting, and that newest state reaches the service.

#include "WebEngineTestSetup.h"
#include "toollab/ToolWebEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A tool that saves {n: 0} once loaded and, asked by the page holding it, `saves` states of
// `size` characters each, as fast as it can.
const QByteArray kSavingTool = R"(<!doctype html><p>tally</p><script>
addEventListener("message", (event) => {
  if (event.source !== parent || !event.data || typeof event.data.saves !== "number") return;
  const pad = "x".repeat(event.data.size);
  for (let n = 1; n <= event.data.saves; n++) toolSaveState({ n, pad });
});
toolSaveState({ n: 0 });
</script>)";

// Put into the page under test: its posts of a state to the service are counted and, from `hold()`
// to `release()`, held back (the service is slow); the tool's state messages are counted as the
// page hears them; `stored(instance)` reads what the service keeps into `probe.stored`.
const char* kProbe = R"((() => {
  if (window.probe) return true;
  const real = window.fetch.bind(window);
  const token = new URLSearchParams(location.search).get("token");
  window.probe = { posts: 0, held: [], holding: false, heard: 0, stored: null };
  window.fetch = (address, init) => {
    if (String(address).startsWith("/api/state") && init && init.method === "POST") {
      probe.posts += 1;
      if (probe.holding)
        return new Promise((resolve, reject) => probe.held.push(() => real(address, init).then(resolve, reject)));
    }
    return real(address, init);
  };
  window.hold = () => { probe.holding = true; probe.posts = 0; probe.heard = 0; return true; };
  window.release = () => { probe.holding = false; probe.held.splice(0).forEach((send) => send()); return true; };
  addEventListener("message", (event) => { if (event.data && event.data.toolLab === "state") probe.heard += 1; });
  window.stored = (instance) => {
    real("/api/state?id=tally&instance=" + instance, { headers: { "X-Tool-Token": token } })
      .then((reply) => reply.json()).then((state) => { probe.stored = state.n === undefined ? null : state.n; });
    return probe.stored;
  };
  return true;
})())";

struct ServiceRig {
    QTemporaryDir data;
    QProcess service;
    int port = 0;
    QString token;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    ~ServiceRig()
    {
        window.reset();
        service.terminate();
        service.waitForFinished(10000);
    }

    bool start()
    {
        const QString project = data.filePath(QStringLiteral("ToolLab/projects/tally"));
        QDir().mkpath(project);
        QFile record(project + QStringLiteral("/project.json"));
        QFile tool(project + QStringLiteral("/tool.html"));
        if (!record.open(QIODevice::WriteOnly) || !tool.open(QIODevice::WriteOnly))
            return false;
        record.write(R"({"id": "tally", "name": "Tally", "version": 1, "width": 160, "height": 80, "connections": []})");
        tool.write(kSavingTool);
        record.close();
        tool.close();
        service.setProgram(QStringLiteral("/usr/bin/python3"));
        service.setArguments({QStringLiteral("-B"), QStringLiteral(TARVEL_TOOL_SERVER), QStringLiteral("--root"), data.path()});
        service.setStandardInputFile(QProcess::nullDevice());
        service.setStandardErrorFile(data.filePath(QStringLiteral("ToolLab/server.log")));
        service.start();
        if (!service.waitForStarted(10000) || !service.waitForReadyRead(30000))
            return false;
        const QJsonObject announcement = QJsonDocument::fromJson(service.readAllStandardOutput()).object();
        port = announcement.value(QStringLiteral("port")).toInt();
        token = announcement.value(QStringLiteral("token")).toString();
        return port > 0 && !token.isEmpty();
    }

    bool show(const QString& query)
    {
        if (!startToolWebEngine())
            return false;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtWebEngine
Window {
    width: 400; height: 300
    property alias view: web
    property string answer: ""
    function ask(script) {
        answer = "";
        web.runJavaScript(script, function (result) { answer = JSON.stringify(result === undefined ? null : result); });
    }
    WebEngineView { id: web; anchors.fill: parent }
})", QUrl(QStringLiteral("memory:/StateSaves.qml")));
        if (!QTest::qWaitFor([&] { return !component.isLoading(); }, 30000))
            return false;
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        window->property("view").value<QObject*>()->setProperty(
            "url", QUrl(QStringLiteral("http://127.0.0.1:%1/?token=%2&%3").arg(port).arg(token, query)));
        window->show();
        return true;
    }

    // What a script evaluated in the page gives, as JSON ("" when no answer came).
    QByteArray evaluate(const QString& script)
    {
        QMetaObject::invokeMethod(window.get(), "ask", Q_ARG(QVariant, script));
        if (!QTest::qWaitFor([&] { return !window->property("answer").toString().isEmpty(); }, 60000))
            return {};
        return window->property("answer").toString().toUtf8();
    }
    bool waitFor(const QString& script, const QByteArray& wanted, int milliseconds = 60000)
    {
        return QTest::qWaitFor([&] { return evaluate(script) == wanted; }, milliseconds);
    }
};

struct SavingPage {
    const char* name;
    QString query;    // what opens the page, besides the token
    QString instance; // the placement whose state the page saves
};

void PrintTo(const SavingPage& page, std::ostream* out)
{
    *out << page.name;
}

class ToolStateSaves : public testing::TestWithParam<SavingPage> {};

TEST_P(ToolStateSaves, ABurstOfSavesKeepsOneUnderWayAndTheNewestWaiting)
{
    ServiceRig rig;
    ASSERT_TRUE(rig.start()) << rig.service.readAllStandardError().toStdString();
    ASSERT_TRUE(rig.show(GetParam().query));
    const QString stored = QStringLiteral("stored(\"%1\")").arg(GetParam().instance);
    // The page runs and its tool has saved once: that state reached the service.
    ASSERT_TRUE(rig.waitFor(QStringLiteral("typeof window.toolRefresh"), "\"function\""));
    ASSERT_EQ(rig.evaluate(QString::fromLatin1(kProbe)), "true");
    ASSERT_TRUE(rig.waitFor(stored, "0")) << rig.evaluate(stored).toStdString();

    // While the service is slow to answer, the tool saves 200 states of 100,000 characters.
    constexpr int saves = 200;
    ASSERT_EQ(rig.evaluate(QStringLiteral("hold()")), "true");
    ASSERT_EQ(rig.evaluate(QStringLiteral("document.getElementById(\"frame\").contentWindow"
                                          ".postMessage({ saves: %1, size: 100000 }, \"*\"), true").arg(saves)),
              "true");
    ASSERT_TRUE(rig.waitFor(QStringLiteral("probe.heard"), QByteArray::number(saves)));
    const auto posts = [&] { return rig.evaluate(QStringLiteral("probe.posts")).toInt(); };
    // (The first save's request may still be finishing: then none of these is under way yet.)
    EXPECT_LE(posts(), 1) << "one save under way, the others waiting";

    // Once the service answers, the newest state follows the one under way, and no other.
    ASSERT_EQ(rig.evaluate(QStringLiteral("release()")), "true");
    ASSERT_TRUE(rig.waitFor(stored, QByteArray::number(saves))) << rig.evaluate(stored).toStdString();
    const int sent = posts();
    EXPECT_GE(sent, 1);
    EXPECT_LE(sent, 2) << "the states in between were sent too";

    // A later save goes out at once, alone.
    ASSERT_EQ(rig.evaluate(QStringLiteral("document.getElementById(\"frame\").contentWindow"
                                          ".postMessage({ saves: 1, size: 10 }, \"*\"), true")),
              "true");
    ASSERT_TRUE(rig.waitFor(stored, "1")) << rig.evaluate(stored).toStdString();
    EXPECT_EQ(posts(), sent + 1);
}

const QString kPlacement = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

INSTANTIATE_TEST_SUITE_P(
    Pages, ToolStateSaves,
    testing::Values(SavingPage{"holder", QStringLiteral("mode=widget&id=tally&instance=") + kPlacement, kPlacement},
                    SavingPage{"workbench", QStringLiteral("id=tally"), QStringLiteral("preview")}),
    [](const testing::TestParamInfo<SavingPage>& info) { return std::string(info.param.name); });

} // namespace
