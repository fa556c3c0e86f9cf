/*
 * Provides the process-wide keychain and imports items from a handover file into a given store.
 * The import runs in stages: read the file, delete it, check its whole shape, then copy the
 * entries the store lacks.
 */
#include "platform/KeychainStore.h"

#include "platform/DataFolder.h"
#include "platform/SecretServiceKeychain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

KeychainStore::~KeychainStore() = default;

QString KeychainStore::defaultService()
{
    return QStringLiteral("com.mivato.tarvel");
}

KeychainStore& KeychainStore::shared()
{
    // Created on first use and never deleted, so the reference stays valid even while static
    // objects are destroyed at exit.
    static SecretServiceKeychain* keychain = new SecretServiceKeychain(defaultService());
    return *keychain;
}

namespace KeychainHandover {

QString defaultPath()
{
    return DataFolder::path() + QStringLiteral("/.keychain-handover.json");
}

void write()
{
}

void read(KeychainStore& keychain, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    // Removed before parsing, so the values do not stay on disk even when the content is
    // malformed.
    QFile::remove(path);

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    const QJsonObject handover = document.object();
    const QJsonValue team = handover.value(QLatin1String("team"));
    const QJsonValue values = handover.value(QLatin1String("values"));
    if (!team.isString() || !values.isObject())
        return;
    const QJsonObject entries = values.toObject();
    // A separate pass before any write: with one string and one number among the values, neither
    // is copied.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isString())
            return; // not the handover's shape: nothing is copied
    }
    // The same team means the same service, whose items this build sees already.
    if (team.toString().isEmpty())
        return;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An item already in the store wins over the file's value for the same account.
        if (!keychain.get(it.key()))
            keychain.set(it.value().toString(), it.key());
    }
}

} // namespace KeychainHandover
