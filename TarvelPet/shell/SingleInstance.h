#pragma once

// One TarvelPet per user. The first start listens on a local socket in $XDG_RUNTIME_DIR
// (user-only); a second start hands it one message — a "tarvelpet" link, or "reopen" — and exits.
//
// Wire: one UTF-8 line per connection, answered by "ok\n" once the first start has taken it.

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/tarvelpet.socket; without a runtime folder, one named by the user id in
    // the temporary folder.
    static QString defaultSocketPath();

    static inline const QString reopenMessage = QStringLiteral("reopen");

    // Hands `message` to a running start. True once it answered; false when none listens (or it
    // does not answer within `timeoutMs`).
    bool sendToRunning(const QString& message, int timeoutMs = 2000) const;

    // Listens, first removing a socket file left by a start that died. False when it cannot.
    bool listen();
    // Stops listening and removes the socket (a relaunch closes it before starting the next).
    void close();
    bool isListening() const;
    QString socketPath() const { return m_path; }

signals:
    void messageReceived(const QString& message);

private:
    void accept();

    QString m_path;
    QLocalServer* m_server = nullptr;
};
