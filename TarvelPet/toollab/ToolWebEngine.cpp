#include "toollab/ToolWebEngine.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QOpenGLContext>
#include <QThread>
#include <unistd.h>

// Qt's own hand-over of the application-wide share context (exported by Qt GUI, used by Qt
// WebEngine itself); the public side only reads it.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

QOpenGLContext* toolWebShareContext = nullptr;

void releaseToolWebShareContext()
{
    if (qt_gl_global_share_context() == toolWebShareContext)
        qt_gl_set_global_share_context(nullptr);
    delete toolWebShareContext;
    toolWebShareContext = nullptr;
}

} // namespace

QByteArray toolWebEngineFlags(const QByteArray& given, bool asRoot)
{
    QList<QByteArray> flags = given.simplified().split(' ');
    flags.removeAll(QByteArray());
    // WebRTC sends no UDP of its own (STUN/TURN would reach any host around the service). Chromium
    // has no switch that stops TURN over TCP as well: the pages find no WebRTC to call
    // (ToolWebGuard::frameGuardScript).
    QList<QByteArray> wanted = {QByteArrayLiteral("--disable-gpu"), QByteArrayLiteral("--disable-gpu-compositing"),
                                QByteArrayLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp")};
    // Without the sandbox, pages render in processes started for them, which end with their views;
    // a zygote would stay for the app's whole life after the first view (about 190 MB). With the
    // sandbox, Chromium needs its zygote.
    if (asRoot)
        wanted << QByteArrayLiteral("--no-zygote");
    for (const QByteArray& flag : std::as_const(wanted))
        if (!flags.contains(flag))
            flags << flag;

    const QByteArray disable = QByteArrayLiteral("--disable-features=");
    QList<QByteArray> features;
    for (auto it = flags.begin(); it != flags.end();) {
        if (it->startsWith(disable)) {
            features += it->mid(disable.size()).split(',');
            it = flags.erase(it);
        } else {
            ++it;
        }
    }
    for (const QByteArray& feature : {QByteArrayLiteral("PaintHolding"), QByteArrayLiteral("PaintHoldingCrossOrigin")})
        if (!features.contains(feature))
            features << feature;
    features.removeAll(QByteArray());
    flags << disable + features.join(',');
    return flags.join(' ');
}

void prepareToolWebEngine()
{
    const bool asRoot = geteuid() == 0;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", toolWebEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), asRoot));
    if (asRoot) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qWarning("TarvelPet runs as root: tool pages run without Chromium's sandbox");
    }
}

bool toolWebSandboxOff()
{
    const QByteArray off = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    return !off.isEmpty() && off != "0";
}

QString toolWebSandboxNote()
{
    if (!toolWebSandboxOff())
        return {};
    return QCoreApplication::translate(
        "ToolWebEngine",
        "Tool pages run without the web engine's sandbox here, because TarvelPet runs as root. The code of a "
        "tool is less contained than usual: run TarvelPet as your own user to keep it sandboxed.");
}

bool startToolWebEngine()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || app->thread() != QThread::currentThread())
        return false;
    if (qt_gl_global_share_context())
        return true;
    // The context only has to exist: Chromium draws in software, nothing is drawn with it. Where
    // the display offers no OpenGL it stays uncreated, which the engine accepts as well.
    toolWebShareContext = new QOpenGLContext;
    toolWebShareContext->create();
    qt_gl_set_global_share_context(toolWebShareContext);
    qAddPostRoutine(releaseToolWebShareContext);
    return true;
}
