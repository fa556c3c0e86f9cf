// Chromium's helper processes end with the last tool web view: none is left running once every
// view is gone (the app may run for days after a tool page was opened once). With the sandbox on,
// Chromium keeps its zygotes; only they may stay.

#include "QmlHarness.h"
#include "WebEngineTestSetup.h"
#include "toollab/ToolWebBridge.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

// Whether a helper is one of Chromium's zygotes, which it keeps while its sandbox is on.
bool isZygote(int pid)
{
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return command.open(QIODevice::ReadOnly) && command.readAll().contains("--type=zygote");
}

// The QtWebEngineProcess processes descending from this one, by pid; with the sandbox on (not
// root), its zygotes are left out.
std::set<int> webEngineProcesses()
{
    std::map<int, int> parents;
    std::map<int, QByteArray> names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        names[pid] = text.mid(open + 1, close - open - 1);
        // After the name: state, then the parent's pid.
        parents[pid] = text.mid(close + 2).split(' ').value(1).toInt();
    }
    std::set<int> found;
    for (const auto& [pid, name] : names) {
        if (!name.startsWith("QtWebEngineProc"))
            continue;
        for (int up = parents[pid]; up > 1; up = parents.contains(up) ? parents[up] : 0)
            if (up == getpid()) {
                if (geteuid() == 0 || !isZygote(pid))
                    found.insert(pid);
                break;
            }
    }
    return found;
}

class ShutdownPageServer : public QObject {
public:
    ShutdownPageServer()
    {
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray body = "<html><body style='background:#ff0000'>tool</body></html>";
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

TEST(ToolWebEngineShutdown, NoHelperProcessOutlivesTheLastView)
{
    ShutdownPageServer server;
    for (int round = 0; round < 2; ++round) {
        auto harness = std::make_unique<QmlHarness>();
        const QByteArray qml = "import QtQuick\nimport TarvelPet\nWindow { width: 160; height: 100; visible: true\n"
                               "  ToolWebView { objectName: \"a\"; width: 80; height: 100; address: \"" + server.url().toEncoded()
                               + "\" }\n  ToolWebView { objectName: \"b\"; x: 80; width: 80; height: 100; role: 1; address: \""
                               + server.url().toEncoded() + "?id=clock&mode=widget\" } }";
        ASSERT_TRUE(harness->loadText(qml)) << harness->errors().toStdString();
        for (const char* name : {"a", "b"}) {
            QObject* view = harness->find(QString::fromLatin1(name))->property("page").value<QObject*>();
            ASSERT_TRUE(view) << name;
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("loadProgress").toInt() == 100; }, 60000)) << name;
        }
        EXPECT_FALSE(webEngineProcesses().empty()) << "the pages render in helper processes, round " << round;
        harness.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return webEngineProcesses().empty(); }, 30000))
            << webEngineProcesses().size() << " helper processes left, round " << round;
    }
}

} // namespace
