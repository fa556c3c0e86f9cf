#include "toollab/ToolWebEngine.h"

#include <QByteArray>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <unistd.h>

void prepareToolWebEngine()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const QByteArray flag : {QByteArrayLiteral("--disable-gpu"), QByteArrayLiteral("--disable-gpu-compositing")})
        if (!flags.contains(flag))
            flags += ' ' + flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
}
