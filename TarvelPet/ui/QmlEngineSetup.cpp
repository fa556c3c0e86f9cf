#include "ui/QmlEngineSetup.h"

#include "ui/EngineNetwork.h"
#include "ui/TarvelIconProvider.h"

#include <QDirIterator>
#include <QQmlEngine>
#include <QUrl>

void prepareEngine(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerIconProvider(engine);
    EngineNetwork::installOn(engine);
}

QUrl moduleFileUrl(const QString& file)
{
    QDirIterator it(QStringLiteral(":/qt/qml/TarvelPet"), {file}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? QUrl(QStringLiteral("qrc") + it.next()) : QUrl();
}
