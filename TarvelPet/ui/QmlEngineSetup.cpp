#include "ui/QmlEngineSetup.h"

#include "pictures/Raster.h"
#include "ui/EngineNetwork.h"
#include "ui/PictureImageProvider.h"
#include "ui/TarvelIconProvider.h"

#include <QDirIterator>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

void prepareEngine(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerIconProvider(engine);
    registerPictureProvider(engine);
    // Whatever an Image decodes by itself stays within Qt's ceiling on one decoded picture.
    Raster::raiseAllocationLimit();
    EngineNetwork::installOn(engine);
}

QQmlEngine* makeEngine(QObject* parent)
{
    auto* engine = new QQmlEngine(parent);
    prepareEngine(*engine);
    return engine;
}

std::unique_ptr<QQmlApplicationEngine> makeApplicationEngine()
{
    auto engine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(*engine);
    return engine;
}

QQuickView* makeQuickView()
{
    QQmlEngine* engine = makeEngine();
    auto* view = new QQuickView(engine, nullptr);
    // The engine goes with the view, after it (children are deleted last).
    engine->setParent(view);
    return view;
}

QUrl moduleFileUrl(const QString& file)
{
    QDirIterator it(QStringLiteral(":/qt/qml/TarvelPet"), {file}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? QUrl(QStringLiteral("qrc") + it.next()) : QUrl();
}
