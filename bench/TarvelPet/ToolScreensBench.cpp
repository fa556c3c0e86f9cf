// Four live tool screens: the real local tool service (Debian's python3) holding four tools made
// by a small model stand-in on 127.0.0.1, each tool a clock that redraws every second; each shown
// in a tool web view as a placed tool's screen, the four side by side in one window. After the
// pages have loaded, the program idles for the measured time. Printed: the app's resident memory
// before the first view and at the end, the Chromium helper processes' count and resident and
// proportional memory, the CPU of the app and of the helpers, and the memory per tool (the app's
// growth plus the helpers' proportional share, over four; goal: at most 80 MB).
//
// Usage: ToolScreensBench [seconds, default 60]   (offscreen unless DISPLAY is set)

#include "BenchProcess.h"
#include "ui/QmlEngineSetup.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolWebEngine.h"
#include "ToolModelStandIn.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

using namespace TarvelKit;

namespace {

// A process can exit between being listed and being read. The open then fails and the result is
// empty, which the callers turn into zero or a skipped entry.
QByteArray procFile(pid_t pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double cpuSeconds(pid_t pid)
{
    const QByteArray text = procFile(pid, "stat");
    // The program name sits in parentheses and may itself hold spaces or parentheses, so splitting
    // starts after the last closing one. Field 0 is then the state, and fields 11 and 12 are the
    // user and system ticks. With empty text both read as 0.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // At 100 ticks a second, 250 user and 50 system ticks make 3.0 seconds.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A field of /proc/<pid>/smaps_rollup ("Rss", "Pss"), in MB.
double memoryMegabytes(pid_t pid, const QByteArray& field)
{
    // The colon keeps "Pss" from matching longer names such as "Pss_Anon". A line "Rss:   51200
    // kB" leaves "51200 kB", whose first word gives 50 MB.
    for (const QByteArray& line : procFile(pid, "smaps_rollup").split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The QtWebEngineProcess processes descending from this one.
std::set<pid_t> helperProcesses()
{
    // The parents of the whole process list are gathered before any chain is climbed, because a
    // parent may be listed after its child.
    std::map<pid_t, pid_t> parents;
    std::set<pid_t> helpers;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray text = procFile(pid, "stat");
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        // Past the name, field 0 is the state and field 1 the parent's pid.
        parents[pid] = text.mid(close + 2).split(' ').value(1).toInt();
        // Linux keeps only 15 characters of a process name here, so "QtWebEngineProcess" appears
        // as "QtWebEngineProc".
        if (text.mid(open + 1, close - open - 1).startsWith("QtWebEngineProc"))
            helpers.insert(pid);
    }
    std::set<pid_t> ours;
    // The climb follows the whole chain, since a helper may have been started by another helper.
    // It ends at this process, at pid 1, or at a parent that was not in the list; the contains
    // test keeps the lookup from adding entries.
    for (const pid_t pid : helpers)
        for (pid_t up = parents[pid]; up > 1; up = parents.contains(up) ? parents[up] : 0)
            if (up == getpid()) {
                ours.insert(pid);
                break;
            }
    return ours;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is built, so the variable has to be set
    // before that.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The app draws with Qt Quick's software renderer.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Qt WebEngine needs its set-up before the application object exists, so this stays above
    // QApplication.
    prepareToolWebEngine();
    QApplication app(argc, argv);
    // An argument that is not a number reads as 0 and is raised to 1, which also keeps the later
    // division by the elapsed time away from zero.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    // Declared before the lab, so it is destroyed after it: the data folder outlasts the object
    // that uses it.
    QTemporaryDir folder;
    // Every chat request makes a clock tool named after its last words.
    ToolModelStandIn model([](const QString& words) {
        // In this text a percent sign followed by a digit is a placeholder for arg, so styles such
        // as a width in percent cannot be added as they stand.
        const QString page = QStringLiteral(
            "<!doctype html><html><body style='margin:0;font:24px sans-serif;background:#f4efe6'>"
            "<p>%1</p><p id='t'></p><script>"
            "const t = document.getElementById('t');"
            "const tick = () => { t.textContent = new Date().toLocaleTimeString(); };"
            "tick(); setInterval(tick, 1000);</script></body></html>").arg(words);
        // The same 200 by 120 is given to the views below, and four of them fill the 800 wide
        // window.
        return QJsonObject{{"name", words}, {"html", page}, {"width", 200}, {"height", 120}};
    });

    ToolLab::Environment environment;
    environment.resourceFolder = ToolLab::resourceFolderPath();
    environment.dataFolder = folder.filePath(QStringLiteral("data"));
    environment.interpreters = {QStringLiteral("/usr/bin/python3")};
    environment.startMonitoring = [] {};
    ToolLab lab(environment);

    const QStringList names = {QStringLiteral("clock one"), QStringLiteral("clock two"), QStringLiteral("clock three"),
                               QStringLiteral("clock four")};
    bool posted = false;
    int failures = 0;
    // The coroutine captures nothing: the lambda object is gone after this statement, while
    // parameters live on in the coroutine's frame. The references point at locals of main, which
    // waits for the done flag.
    [](ToolLab& l, quint16 port, QStringList words, bool& done, int& failed) -> QCoro::Task<void> {
        try {
            JSONValue::Object authoring{{"provider", "tarvelpet"}, {"api_key", "bench"},
                                        {"base_url", QString::fromLatin1("http://127.0.0.1:%1/v1").arg(port)}};
            co_await l.post(QString::fromLatin1("api/authoring"), std::move(authoring));
            for (const QString& text : words) {
                JSONValue::Object draft{{"words", text}};
                co_await l.post(QString::fromLatin1("api/drafts"), std::move(draft));
            }
        } catch (const std::exception&) {
            ++failed;
        }
        // Set after a failure too, so the wait below ends at once and the failure count tells the
        // two outcomes apart.
        done = true;
    }(lab, model.port(), names, posted, failures);
    if (!waitUntil([&] { return posted; }, 30000) || failures) {
        std::fprintf(stderr, "ToolScreensBench: the service did not take the tools (%s)\n", qPrintable(lab.problem()));
        return 1;
    }
    const QDir projects(environment.dataFolder + QStringLiteral("/ToolLab/projects"));
    // An accepted draft is not yet a finished tool, so the wait is for one project folder per
    // name.
    if (!waitUntil([&] { return projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == names.size(); }, 60000)) {
        std::fprintf(stderr, "ToolScreensBench: the tools were not made\n");
        return 1;
    }

    // Taken once the tools exist but before the QML engine does, so the engine and the window
    // count towards the growth shared among the tools.
    const double appBefore = memoryMegabytes(getpid(), "Rss");
    QByteArray qml = "import QtQuick\nimport TarvelPet\nWindow { width: 800; height: 120; visible: true; color: \"transparent\"\n"
                     "  property var screens: [";
    const QStringList ids = projects.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QUrl page = lab.endpoint();
        QUrlQuery items;
        // QUrlQuery leaves a plus sign as it is, and a form decoder reads that as a space. A token
        // "a+b" is therefore sent as "a%2Bb".
        items.addQueryItem(QStringLiteral("token"), QString(lab.token()).replace(QLatin1Char('+'), QStringLiteral("%2B")));
        items.addQueryItem(QStringLiteral("id"), id);
        items.addQueryItem(QStringLiteral("mode"), QStringLiteral("widget"));
        items.addQueryItem(QStringLiteral("instance"), ToolLab::instanceText(QUuid::createUuid()));
        page.setQuery(items);
        // The encoded address holds no raw quotation mark, so it fits inside a QML string. The
        // trailing comma adds no element to the array.
        qml += "\"" + page.toEncoded() + "\",";
    }
    qml += "]\n  Row { Repeater { model: screens.length\n"
           "    ToolWebView { required property int index; width: 200; height: 120; role: 1; address: screens[index] } } } }";
    QQmlEngine engine;
    prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("memory:/ToolScreensBench.qml")));
    waitUntil([&] { return !component.isLoading(); }, 30000);
    std::unique_ptr<QObject> window(component.create());
    if (!window) {
        std::fprintf(stderr, "ToolScreensBench: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Until every page has loaded and the helpers have settled.
    QList<QObject*> views;
    const bool loaded = waitUntil(
        [&] {
            // The list is rebuilt on every check, because views appear while the scene is still
            // being built.
            views.clear();
            auto* shown = qobject_cast<QQuickWindow*>(window.get());
            // If the root is not a window, the null entry is skipped, no views are found and the
            // wait runs out.
            QList<QQuickItem*> walk = {shown ? shown->contentItem() : nullptr};
            while (!walk.isEmpty()) {
                QQuickItem* item = walk.takeLast();
                if (!item)
                    continue;
                if (item->inherits("QQuickWebEngineView"))
                    views << item;
                walk << item->childItems();
            }
            // Without this, an empty list would pass the progress check below and count as loaded.
            if (views.size() < ids.size())
                return false;
            for (QObject* view : views)
                if (view->property("loadProgress").toInt() < 100)
                    return false;
            return true;
        },
        60000);
    if (!loaded) {
        std::fprintf(stderr, "ToolScreensBench: the screens did not load (%d views of %d)\n", int(views.size()),
                     int(ids.size()));
        for (QObject* view : views)
            std::fprintf(stderr, "  %s: %d %%\n", qPrintable(view->property("url").toUrl().path()),
                         view->property("loadProgress").toInt());
        return 1;
    }
    // An event loop rather than a sleep, so the app keeps serving its views during these three
    // seconds.
    QEventLoop settle;
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();

    std::set<pid_t> helpers = helperProcesses();
    std::map<pid_t, double> helperCPUBefore;
    for (const pid_t pid : helpers)
        helperCPUBefore[pid] = cpuSeconds(pid);
    const double appCPUBefore = cpuSeconds(getpid());
    QElapsedTimer wall;
    wall.start();
    QEventLoop rest;
    QTimer::singleShot(seconds * 1000, &rest, &QEventLoop::quit);
    rest.exec();
    const double elapsed = wall.elapsed() / 1000.0;

    const double appAfter = memoryMegabytes(getpid(), "Rss");
    const double appPss = memoryMegabytes(getpid(), "Pss");
    double helperRss = 0, helperPss = 0, helperCPU = 0;
    // Listed again, because helpers may have come or gone. A new one counts its CPU from zero; one
    // that has ended drops out along with what it used.
    helpers = helperProcesses();
    for (const pid_t pid : helpers) {
        helperRss += memoryMegabytes(pid, "Rss");
        helperPss += memoryMegabytes(pid, "Pss");
        helperCPU += cpuSeconds(pid) - (helperCPUBefore.contains(pid) ? helperCPUBefore[pid] : 0);
    }
    // Percent of one core: 0.6 CPU seconds over 60 seconds is 1 %, and several busy threads can
    // exceed 100 %.
    const double appCPU = 100.0 * (cpuSeconds(getpid()) - appCPUBefore) / elapsed;
    // The proportional figure splits shared pages among their users, where summed resident sizes
    // would count them repeatedly. Growth from 150 to 230 MB with helpers at 200 MB gives (80 +
    // 200) / 4 = 70 MB.
    const double perTool = (appAfter - appBefore + helperPss) / double(ids.size());

    std::printf("tools %d, seconds %.1f\n", int(ids.size()), elapsed);
    std::printf("app resident before the views %.1f MB, at the end %.1f MB (proportional %.1f MB)\n", appBefore, appAfter,
                appPss);
    std::printf("helper processes %d: resident %.1f MB, proportional %.1f MB\n", int(helpers.size()), helperRss, helperPss);
    std::printf("app CPU %.2f %%, helpers' CPU %.2f %%\n", appCPU, 100.0 * helperCPU / elapsed);
    std::printf("per tool %.1f MB (goal <= 80 MB)\n", perTool);
    // The views go before the service they load from is stopped.
    window.reset();
    lab.process()->terminate();
    lab.process()->waitForFinished(5000);
    // Status 2 means the goal was missed; 1 is kept for runs that gave no measurement.
    return perTool <= 80.0 ? 0 : 2;
}
