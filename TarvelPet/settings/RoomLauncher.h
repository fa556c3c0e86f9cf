#pragma once

// "Put It on the Desktop" in the Desktop Widget window: starts the desktop widget, the program
// tarvelpet-widget that is installed beside the app (the same folder as the app's own program, as
// a package installs both), else the one the PATH finds. A widget already running is only asked to
// paint afresh by the second start (it ends itself). Main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

struct RoomLauncherEnvironment {
    // The folders searched first, in order; the app's own program folder when empty.
    QStringList folders;
    // Looks a program name up in the PATH ("" when it is not there); QStandardPaths' when unset.
    std::function<QString(const QString&)> findInPath;
    // Starts a program on its own (it outlives the app); QProcess::startDetached when unset.
    std::function<bool(const QString&)> start;
    static RoomLauncherEnvironment& app();
};

class RoomLauncher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The widget program found, "" when there is none.
    Q_PROPERTY(QString program READ program CONSTANT)
    Q_PROPERTY(bool available READ available CONSTANT)
    // Why the widget cannot be started: none is installed, or the last start failed; "" else.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    static constexpr char programName[] = "tarvelpet-widget";

    explicit RoomLauncher(QObject* parent = nullptr);
    RoomLauncher(RoomLauncherEnvironment environment, QObject* parent = nullptr);

    QString program() const { return m_program; }
    bool available() const { return !m_program.isEmpty(); }
    QString problem() const { return m_problem; }

    // Starts the widget; false (and `problem` says why) when it could not.
    Q_INVOKABLE bool start();

signals:
    void problemChanged();

private:
    RoomLauncherEnvironment m_env;
    QString m_program;
    QString m_problem;
    static QString missing();
};
