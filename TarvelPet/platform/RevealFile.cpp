/*
 * Asks the file manager over D-Bus without waiting for its answer, and opens the containing folder
 * when the bus is absent or the call fails.
 */
#include "RevealFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

QUrl revealFallbackFolder(const QString& path)
{
    // Works on the path's text, so the item need not exist: /a/b.txt gives /a.
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

void revealFile(const QString& path)
{
    const QUrl folder = revealFallbackFolder(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    // The bus starts a file manager on demand; one that cannot be started answers with an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* done) {
        if (done->isError())
            QDesktopServices::openUrl(folder);
        done->deleteLater();
    });
}
