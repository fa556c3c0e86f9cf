/*
 * Looks for the widget program once, when the launcher is made, and starts it on request. The
 * result holds for the object's life, so a program installed later is found only by a new
 * launcher. start() sets the problem text from its latest attempt, and a success clears it.
 */
#include "settings/RoomLauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

RoomLauncherEnvironment& RoomLauncherEnvironment::app()
{
    // Every member starts unset, which means the defaults. Launchers copy it, so changes affect
    // only those made afterwards.
    static RoomLauncherEnvironment environment;
    return environment;
}

RoomLauncher::RoomLauncher(QObject* parent) : RoomLauncher(RoomLauncherEnvironment::app(), parent) {}

RoomLauncher::RoomLauncher(RoomLauncherEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment))
{
    const QString name = QString::fromLatin1(programName);
    const QStringList folders =
        m_env.folders.isEmpty() ? QStringList{QCoreApplication::applicationDirPath()} : m_env.folders;
    for (const QString& folder : folders) {
        const QFileInfo beside(folder + u'/' + name);
        // A folder of that name, or a file that may not be run, is passed over and the search goes
        // on.
        if (beside.isFile() && beside.isExecutable()) {
            m_program = beside.absoluteFilePath();
            break;
        }
    }
    if (m_program.isEmpty())
        m_program = m_env.findInPath ? m_env.findInPath(name) : QStandardPaths::findExecutable(name);
    if (!available())
        m_problem = missing();
}

QString RoomLauncher::missing()
{
    return tr("A Little Room is not installed beside TarvelPet.");
}

bool RoomLauncher::start()
{
    const bool started = available() && (m_env.start ? m_env.start(m_program) : QProcess::startDetached(m_program, {}));
    const QString problem = started ? QString()
                            : available() ? tr("A Little Room could not be started.")
                                          : missing();
    if (problem != m_problem) {
        m_problem = problem;
        emit problemChanged();
    }
    return started;
}

#include "moc_RoomLauncher.cpp"
