// The app's nudge to the desktop widget, against the real widget program on a private session bus
// (its own dbus-daemon): a reload repaints the running widget; a second widget nudges the first and
// ends with 0; without a bus a reload does nothing.

#include <RoomWidgetKind.h>
#include "platform/WidgetCenter.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WidgetCenterBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, 30000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
        ASSERT_TRUE(m_config.isValid());
    }

    void TearDown() override
    {
        for (QProcess* process : {&m_widget, &m_daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000))
                    process->kill();
                process->waitForFinished(10000);
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("widget-center-test"));
        QDBusConnection::disconnectFromBus(QStringLiteral("widget-center-nobus"));
    }

    QProcessEnvironment widgetEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvel.widget.paint.debug=true"));
        return env;
    }

    // How many times the first widget has painted its room, from its log.
    int paints()
    {
        m_log += m_widget.readAllStandardError();
        return int(m_log.count("tarvel.widget.paint: painted"));
    }

    QProcess m_daemon;
    QProcess m_widget;
    QString m_address;
    QTemporaryDir m_config;
    QByteArray m_log;
};

TEST_F(WidgetCenterBus, ReloadRepaintsTheRunningWidgetAndASecondStartEnds)
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("widget-center-test"));
    ASSERT_TRUE(bus.isConnected());
    const QString kind = QString::fromLatin1(room::widgetKind);

    // Nobody owns the name yet: nothing to call, nothing fails.
    WidgetCenter center(bus);
    center.reloadTimelines(kind);

    m_widget.setProcessEnvironment(widgetEnvironment());
    m_widget.start(QStringLiteral(TARVEL_WIDGET), {});
    ASSERT_TRUE(m_widget.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(kind).value() && paints() == 1; }, 30000))
        << m_log.toStdString();

    center.reloadTimelines(kind);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints() >= 2; }, 30000)) << m_log.toStdString();
    EXPECT_EQ(paints(), 2) << "one reload, one new painting";

    // Without a bus the same call does nothing at all.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarvel-no-bus"),
                                                         QStringLiteral("widget-center-nobus"));
    ASSERT_FALSE(none.isConnected());
    WidgetCenter(none).reloadTimelines(kind);

    // A second widget asks the first to reload and ends with 0; the first keeps running.
    QProcess second;
    second.setProcessEnvironment(widgetEnvironment());
    second.start(QStringLiteral(TARVEL_WIDGET), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints() >= 3; }, 30000)) << m_log.toStdString();
    EXPECT_EQ(paints(), 3);
    EXPECT_EQ(m_widget.state(), QProcess::Running);
    EXPECT_TRUE(bus.interface()->isServiceRegistered(kind).value());
}

} // namespace
