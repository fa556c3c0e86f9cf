/*
 * Splits a drop into local files and everything else, calling the callbacks in URL order on the
 * caller's thread; only the slot outlives a call.
 */
#include "FileIntake.h"

#include <QCoreApplication>

namespace FileIntake {

Intake& slot()
{
    static Intake intake;
    return intake;
}

bool accepts(const QList<QUrl>& urls)
{
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QString unreadableSentence()
{
    return QCoreApplication::translate("FileIntake", "Could not read the dropped file. Try choosing it from a file picker.");
}

void take(const QList<QUrl>& urls, const std::function<void()>& showStudio, const Say& say, const Intake& intake)
{
    // An empty std::function throws when called, so each callback is tested first; two files in
    // one drop call `showStudio` twice.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            if (say)
                say(Note{unreadableSentence(), true});
            continue;
        }
        if (showStudio)
            showStudio();
        if (intake)
            intake(url, say);
    }
}

} // namespace FileIntake
