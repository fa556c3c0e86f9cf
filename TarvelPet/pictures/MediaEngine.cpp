/*
 * Finds the media module among a few fixed places and opens it at the first engine() call, which
 * keeps the outcome in one process-wide state. The first candidate that loads and answers with the
 * expected interface version wins. loadError() and isLoaded() only read that state, so they never
 * trigger the opening.
 */
#include "MediaEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <atomic>
#include <mutex>

namespace media {

namespace {

constexpr const char* moduleFile = "tarvelpet-media.so";

struct Loaded {
    std::once_flag once;
    // Atomic because isLoaded() and loadError() read it without passing through `once`, possibly
    // while another thread is still opening.
    std::atomic<Engine*> engine = nullptr;
    QString error;
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

// Beside the program (the build folder, a bundle), the installed library folder, then where the
// build made it (tests run from folders of their own).
QStringList candidates()
{
    QStringList paths;
    // applicationDirPath() needs an application object, so without one only the built-in paths are
    // tried.
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + u'/' + QLatin1String(moduleFile);
#ifdef TARVEL_MEDIA_INSTALLED
    paths << QStringLiteral(TARVEL_MEDIA_INSTALLED);
#endif
#ifdef TARVEL_MEDIA_BUILT
    paths << QStringLiteral(TARVEL_MEDIA_BUILT);
#endif
    paths.removeDuplicates();
    return paths;
}

void open(Loaded& state)
{
    QStringList tried;
    for (const QString& path : candidates()) {
        if (!QFileInfo(path).isFile())
            continue;
        // Never unloaded: its engine lives as long as the process.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load()) {
            tried << library.errorString();
            continue;
        }
        const auto entry = reinterpret_cast<TarvelMediaEntry>(library.resolve(tarvelMediaEntryName));
        Engine* engine = entry ? entry() : nullptr;
        // Must come before any other use of the engine: a module answering 3 where 4 is expected
        // may lay out its virtual calls differently. It is passed over and the next candidate
        // tried.
        if (!engine || engine->version() != interfaceVersion) {
            tried << path + QStringLiteral(": not a media module of this version");
            continue;
        }
        state.engine = engine;
        return;
    }
    // An empty `tried` means no candidate file existed; otherwise every failure is told.
    state.error = tried.isEmpty() ? QStringLiteral("The media module (%1) is not installed.").arg(QLatin1String(moduleFile))
                                  : tried.join(QStringLiteral("; "));
    qWarning("%s", qPrintable(state.error));
}

} // namespace

Engine* engine()
{
    Loaded& state = loaded();
    // Concurrent first callers wait here until open() returns. A failure is final too: later calls
    // return null without looking again.
    std::call_once(state.once, [&] { open(state); });
    return state.engine;
}

QString loadError()
{
    Loaded& state = loaded();
    return state.engine ? QString() : state.error;
}

bool isLoaded()
{
    return loaded().engine != nullptr;
}

} // namespace media
