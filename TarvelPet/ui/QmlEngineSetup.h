#pragma once

#include <QStringList>
#include <memory>

class QObject;
class QUrl;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickView;

// Prepares an engine to load the app's QML modules: the import path of the compiled-in modules,
// the icon provider, a network that refuses every request (pictures from outside come through
// RemoteImage) and the address guard below. Called for every engine the app or a test builds.
// Main thread.
void prepareEngine(QQmlEngine& engine);

// The address guard of every engine: the one place where a QML item's address (an Image's
// source, a Loader's, an <img> in rich text) becomes a URL the engine reads. A file from outside
// must never be decoded by the engine itself (on the main thread, or on its pixmap thread without
// Raster's checks), so a file: or data: address is refused there: it becomes an empty address,
// logged as critical and counted. What passes: the program's own files (qrc:), the app's image
// providers (image://icon, image://picture, which decodes through Raster off the main thread),
// and web addresses, which the engine's network refuses in its turn (EngineNetwork) and which
// RemoteImage and the tool views fetch by themselves. The QML, script and qmldir files an engine
// loads are not addresses of items and pass; so does the file: address of a .qml or .js component
// a Loader or Component is given (a page registered from a folder), unless the file there is a
// picture the engine's reader would recognise.
// A rich text's pictures (an <img> in a Text, TextEdit or Label of rich or Markdown text) are
// read by the text document itself, past that interceptor; the guard names each refused one as a
// resource with no picture in every text document of the main thread before it is laid out, and
// more strictly: only the program's own files (qrc:) and the two image providers pass. Styled
// text (Text.StyledText, or AutoText that looks like markup) hands its <img> to the engine's
// pixmap cache with no hook on the way; that is why text from outside is always PlainText.
// Whether an item's address passes the guard.
bool isAllowedItemUrl(const QUrl& url);
// Whether a rich text's resource address passes the guard.
bool isAllowedTextResourceUrl(const QUrl& url);
// Refusals so far, all engines and text documents together (read by tests).
int refusedItemUrls();
// The addresses refused so far, each once, the first 256 (read by tests).
QStringList refusedItemAddresses();

// Every QML engine of the app is made by one of these three, and so prepared: no engine is made
// any other way (a test reads the sources for one). Main thread.
// An engine of its own, owned by `parent` when there is one, else by the caller.
QQmlEngine* makeEngine(QObject* parent = nullptr);
// The application's main engine.
std::unique_ptr<QQmlApplicationEngine> makeApplicationEngine();
// A view (a pop-up, a panel) in an engine made for it, which the view owns and takes with it.
QQuickView* makeQuickView();

class QString;
class QUrl;

// The address of one of the app's QML files by its file name ("AdoptionHall.qml"), in whichever
// area's module holds it (qrc:/qt/qml/TarvelPet/<Area>/[View/]<file>); empty when no module of
// this program has it. For a page that places another area's page by name.
QUrl moduleFileUrl(const QString& file);
