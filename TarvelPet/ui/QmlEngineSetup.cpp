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
#include <QCoreApplication>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <atomic>
#include <mutex>

Q_LOGGING_CATEGORY(lcEngineUrls, "com.mivato.tarvel.ui")

namespace {

std::atomic<int> refused{0};

// The addresses refused so far, each once, the first few hundred (read by tests).
std::mutex refusedMutex;
QStringList refusedNames;
constexpr qsizetype refusedNamesKept = 256;

// Counts a refusal; true the first time this address is refused (then it is logged).
bool noteRefused(const QUrl& url)
{
    ++refused;
    const QString name = url.toString();
    const std::lock_guard lock(refusedMutex);
    if (refusedNames.contains(name))
        return false;
    if (refusedNames.size() < refusedNamesKept)
        refusedNames.append(name);
    return true;
}

// One guard for every engine: it holds no state of an engine's own.
class ItemUrlGuard : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override
    {
        if (type != UrlString || isAllowedItemUrl(url))
            return url;
        noteRefused(url);
        qCCritical(lcEngineUrls) << "refused an item's address that a QML engine would read by itself:"
                                 << url.scheme() + u':' << url.fileName().left(80);
        return {};
    }
};

// A rich text's picture (an <img> or a Markdown image in a Text, TextEdit or Label, a document's
// style sheet) never passes the interceptor above: the text document reads a file: or data:
// address itself, with QFile and the picture reader, on the thread that lays the text out, and
// gives any other address to the engine's pixmap cache. No hook of the document comes before
// that read, except its own resources: a document looks there first. So the guard watches every
// text document of the main thread (the application's event filter sees each one take its first
// child, the root frame, while it is built) and, whenever its contents change and before its
// layout hears of it, names each refused picture of the changed part as a resource holding no
// picture (a null image): the document then reads nothing and draws nothing there.
class TextDocumentGuard : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto* document = qobject_cast<QTextDocument*>(watched)) {
                connect(document, &QTextDocument::contentsChange, this, &TextDocumentGuard::contentsChanged,
                        Qt::UniqueConnection);
                connect(document, &QTextDocument::baseUrlChanged, this, &TextDocumentGuard::baseChanged,
                        Qt::UniqueConnection);
            }
        }
        return false;
    }

private:
    void contentsChanged(int from, int, int added)
    {
        if (auto* document = qobject_cast<QTextDocument*>(sender()))
            refusePictures(*document, from, from + added);
    }

    void baseChanged()
    {
        if (auto* document = qobject_cast<QTextDocument*>(sender()))
            refusePictures(*document, 0, document->characterCount());
    }

    static void refusePictures(QTextDocument& document, int from, int to)
    {
        for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                // The document looks its resources up by the address resolved against its base.
                const QUrl url = document.baseUrl().resolved(QUrl(format.toImageFormat().name()));
                if (isAllowedTextResourceUrl(url))
                    continue;
                document.addResource(QTextDocument::ImageResource, url, QImage());
                if (noteRefused(url))
                    qCCritical(lcEngineUrls) << "refused a rich text's picture that the text would read by itself:"
                                             << url.scheme() + u':' << url.fileName().left(80);
            }
        }
    }
};

void guardTextDocuments()
{
    static TextDocumentGuard* guard = [] {
        auto* made = new TextDocumentGuard; // lives for the whole process, past every document
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    Q_UNUSED(guard);
}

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

bool isAllowedTextResourceUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"qrc")
        return true;
    if (scheme == u"image")
        return url.host() == u"icon" || url.host() == u"picture";
    // file:, data:, the web, and an address with no scheme, which the document reads as a path.
    return false;
}

int refusedItemUrls()
{
    return refused.load();
}

QStringList refusedItemAddresses()
{
    const std::lock_guard lock(refusedMutex);
    return refusedNames;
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
    guardTextDocuments();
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
