#include "ui/QmlEngineSetup.h"

#include "pictures/Raster.h"
#include "ui/EngineNetwork.h"
#include "ui/PictureImageProvider.h"
#include "ui/TarvelIconProvider.h"

#include <QDirIterator>
#include <QImageReader>
#include <QLoggingCategory>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>
#include <atomic>

Q_LOGGING_CATEGORY(lcEngineUrls, "com.mivato.tarvel.ui")

namespace {

std::atomic<int> refused{0};

// One guard for every engine: it holds no state of an engine's own.
class ItemUrlGuard : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override
    {
        if (type != UrlString || isAllowedItemUrl(url))
            return url;
        ++refused;
        qCCritical(lcEngineUrls) << "refused an item's address that a QML engine would read by itself:"
                                 << url.scheme() + u':' << url.fileName().left(80);
        return {};
    }
};

ItemUrlGuard& itemUrlGuard()
{
    static ItemUrlGuard* shared = new ItemUrlGuard; // lives for the whole process, past every engine
    return *shared;
}

// A component the engine compiles (a page or a hook registered from a folder, a script it
// imports) may live on disk: a Loader or Component is given its file: address, and the type
// loader reads it as source text, never as a picture. An Image given that same address would
// read the file itself, and the picture reader knows a file by its content, not its name; so such
// an address passes only while the file carries a component's name and no picture the reader
// recognises (it looks at the file's first bytes, decoding nothing).
bool isComponentFile(const QUrl& url)
{
    const QString path = url.toLocalFile();
    const bool componentName = path.endsWith(u".qml", Qt::CaseInsensitive)
                               || path.endsWith(u".js", Qt::CaseInsensitive)
                               || path.endsWith(u".mjs", Qt::CaseInsensitive);
    return componentName && QImageReader::imageFormat(path).isEmpty();
}

} // namespace

bool isAllowedItemUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"file")
        return isComponentFile(url);
    if (scheme == u"data")
        return false;
    if (scheme == u"image")
        return url.host() == u"icon" || url.host() == u"picture";
    // qrc:, the web (refused by the engine's network), and an empty address.
    return true;
}

int refusedItemUrls()
{
    return refused.load();
}

void prepareEngine(QQmlEngine& engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerIconProvider(engine);
    registerPictureProvider(engine);
    // An Image decodes only the app's own pictures: anything larger than those is refused.
    Raster::limitAllocation();
    EngineNetwork::installOn(engine);
    engine.addUrlInterceptor(&itemUrlGuard());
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
