// The tool lab at rest: the real local tool service (Debian's python3) holding three installed
// tools, each placed on the ledge, no tool page shown. After the tools are made (by a small model
// stand-in on 127.0.0.1) and the service has nothing left to do, the lab's own status loop runs
// for the measured time. Printed: template reloads (goal: none, nothing changed),
// the app's CPU (goal ≤ 1 %), the service's CPU and its largest resident memory (goal ≤ 40 MB).
//
// Usage: ToolLabIdleBench [seconds, default 60]

#include "BenchProcess.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "toollab/ToolLab.h"
#include "world/Shelf.h"
#include "ToolModelStandIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace TarvelKit;

namespace {

double cpuSeconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double residentMegabytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    Settings settings(folder.filePath(QStringLiteral("settings.conf")));
    ManualClock clock;
    Shelf shelf(data, QString(), clock, settings);
    // Every chat request makes a tool named after its last words.
    ToolModelStandIn model([](const QString& words) {
        return QJsonObject{{"name", words}, {"html", "<!doctype html><p>" + words + "</p>"}, {"width", 200}, {"height", 100}};
    });

    ToolLab::Environment environment;
    environment.resourceFolder = ToolLab::resourceFolderPath();
    environment.dataFolder = data;
    environment.interpreters = {QStringLiteral("/usr/bin/python3")};
    environment.shelf = &shelf;
    ToolLab lab(environment);

    bool posted = false;
    int failures = 0;
    [](ToolLab& l, quint16 port, bool& done, int& failed) -> QCoro::Task<void> {
        try {
            JSONValue::Object authoring{{"provider", "tarvelpet"}, {"api_key", "bench"},
                                        {"base_url", QString::fromLatin1("http://127.0.0.1:%1/v1").arg(port)}};
            co_await l.post(QString::fromLatin1("api/authoring"), std::move(authoring));
            for (const char* words : {"clock one", "clock two", "clock three"}) {
                JSONValue::Object draft{{"words", QString::fromUtf8(words)}};
                co_await l.post(QString::fromLatin1("api/drafts"), std::move(draft));
            }
        } catch (const std::exception&) {
            ++failed;
        }
        done = true;
    }(lab, model.port(), posted, failures);
    if (!waitUntil([&] { return posted; }, 30000) || failures) {
        std::fprintf(stderr, "ToolLabIdleBench: the service did not take the tools (%s)\n", qPrintable(lab.problem()));
        return 1;
    }
    // Until the three tools are installed, placed, and the service has nothing left to do (its
    // unanswered inspections lapse).
    const std::vector<ObjectID> ids = {ObjectID(QStringLiteral("local/clock-one")), ObjectID(QStringLiteral("local/clock-two")),
                                       ObjectID(QStringLiteral("local/clock-three"))};
    bool reading = false;
    const bool settled = waitUntil(
        [&] {
            bool all = true;
            for (const ObjectID& id : ids)
                all = all && shelf.templateFor(id).has_value();
            if (all && shelf.instances().size() < 2 + ids.size())
                for (const ObjectID& id : ids)
                    shelf.place(id);
            if (all && !lab.isBusy() && !reading)
                return true;
            if (!reading) {
                reading = true;
                [](ToolLab& l, bool& r) -> QCoro::Task<void> {
                    co_await l.refreshStatus();
                    r = false;
                }(lab, reading);
            }
            return false;
        },
        120000);
    if (!settled || !lab.process()) {
        std::fprintf(stderr, "ToolLabIdleBench: the tools did not settle\n");
        return 1;
    }

    int reloads = 0;
    QObject::connect(&shelf, &Shelf::templatesChanged, [&] { ++reloads; });
    const pid_t service = pid_t(lab.process()->processId());
    const double appBefore = cpuSeconds();
    const double serviceBefore = cpuSeconds(service);
    double largest = residentMegabytes(service);
    QElapsedTimer wall;
    wall.start();
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { largest = std::max(largest, residentMegabytes(service)); });
    sample.start(1000);
    QEventLoop rest;
    QTimer::singleShot(seconds * 1000, &rest, &QEventLoop::quit);
    rest.exec();
    const double elapsed = wall.elapsed() / 1000.0;
    const double appCPU = 100.0 * (cpuSeconds() - appBefore) / elapsed;
    const double serviceCPU = 100.0 * (cpuSeconds(service) - serviceBefore) / elapsed;

    std::printf("seconds %.1f\n", elapsed);
    std::printf("template reloads %d (goal 0)\n", reloads);
    std::printf("app CPU %.2f %% (goal <= 1 %%)\n", appCPU);
    std::printf("service CPU %.2f %%\n", serviceCPU);
    std::printf("service resident %.1f MB (goal <= 40 MB)\n", largest);
    lab.process()->terminate();
    lab.process()->waitForFinished(5000);
    return reloads == 0 && appCPU <= 1.0 && largest <= 40.0 ? 0 : 2;
}
