#include "shell/AppServices.h"

#include "platform/SystemSource.h"
#include "base/Analytics.h"
#include "services/Heartbeat.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

void AppServices::registerHeartbeatDefaults()
{
    Heartbeat::shared().registerDefaults();
}

void AppServices::sendHeartbeat()
{
    Heartbeat::shared().send();
}

void AppServices::startHeartbeatLoop()
{
    Heartbeat& heartbeat = Heartbeat::shared();
    heartbeat.startLoop();
    // The hourly timer stands still while the machine sleeps.
    heartbeat.followSleep(SystemSource::shared());
}

void AppServices::startAnalytics()
{
    Analytics::shared().start();
}

void AppServices::showUpdateDialog(QQmlEngine& engine)
{
    static QPointer<QWindow> dialog;
    if (!dialog) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/UpdateDialog.qml")));
        QObject* made = component.create();
        dialog = qobject_cast<QWindow*>(made);
        if (!dialog) {
            qCWarning(lcShell) << "cannot make the update dialog:" << component.errorString();
            delete made;
            return;
        }
        QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    }
    dialog->show();
    dialog->raise();
    dialog->requestActivate();
}
