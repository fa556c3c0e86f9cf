#pragma once

// Web view tests: where their screenshots go.

#include <QDir>
#include <QString>

inline QString toolWebScreenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(TARVEL_SCREENSHOT_DIR));
    return QStringLiteral(TARVEL_SCREENSHOT_DIR "/") + name;
}
