#pragma once

// One TarvelPet per user. The running start holds an exclusive lock on a file beside its socket
// for as long as it runs (the kernel lets go of it when the process dies, even by kill -9) and
// listens on the socket; a later start that finds the lock taken hands the running one a message
// — a "tarvelpet" link, or "reopen" — and ends. Taking the lock is what makes a start the running
// one, so two starts racing over a socket left by a killed one cannot both end up listening.
//
// The socket lives in a folder only this user can enter: $XDG_RUNTIME_DIR when it is ours alone,
// else a 0700 folder of our own in the cache folder. Both ends check that the other is this user
// (SO_PEERCRED). The listener keeps at most `Limits::connections` connections waiting for their
// line, and drops one that has not sent it within `Limits::idleMs`, so idle connections cannot use
// up the process's files. A connection that finds them all taken makes room by closing the oldest
// one still waiting for its line, whether it sent nothing or part of one (what came on it is read
// first: a whole line is taken, not closed). So a flood of connections, silent or sending a byte
// each, cannot keep a real start out: its line comes at once and is taken before the flood's next
// connections push it out.
//
// Wire: one UTF-8 line per connection (at most maxMessageBytes with its newline), answered by
// "ok\n" once the running start has taken it. A connection closed before its answer was not taken:
// the sender tries again, for as long as its patience lasts.

#include <QObject>
#include <QString>
#include <optional>
#include <vector>
#include <sys/types.h>
#include <unistd.h>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int idleMs = 2000;
        int connections = 8;
    };

    // `owner`: the user whose starts may talk to each other (this process's user; tests name
    // another to see a peer refused).
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    SingleInstance(QString socketPath, uid_t owner, Limits limits, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path in the first private folder of: `runtimeFolder` (used as it is, never
    // made or changed), then "Tarvel-private" in `cacheFolder` (made 0700 when missing). A folder
    // counts as private when it is a real directory (not a link) owned by this user with no access
    // for group or others. None when neither is, or when the path is too long for a socket.
    static std::optional<QString> socketPathIn(const QString& runtimeFolder, const QString& cacheFolder);
    // The same for $XDG_RUNTIME_DIR and the user's cache folder.
    static std::optional<QString> defaultSocketPath();
    // The lock file beside a socket.
    static QString lockPathOf(const QString& socketPath);

    static inline const QString reopenMessage = QStringLiteral("reopen");
    // The longest line, newline included: a link or a word.
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    // The message can be sent (it fits one line of at most maxMessageBytes).
    static bool fits(const QString& message);

    enum class Start {
        running,    // this start took the lock and listens (or at least runs alone)
        handedOver, // the running start took the message: this one ends
        unanswered, // another start holds the lock but did not take the message in time
    };
    // Takes the lock and listens, or hands `message` to the start that holds it. A running start
    // that is still starting up (not yet listening, or not yet reading), or that closed the
    // connection before taking the message (too busy with other connections), is tried again
    // until `patienceMs` have passed in all. Once the message is written whole and the connection
    // stays open, it is never sent again: a running start that does not answer in time is
    // unanswered. A message that does not fit is never sent (unanswered).
    Start start(const QString& message, int patienceMs = 30000);

    // Hands `message` to a running start once: true once it answered; false when none listens,
    // the listener is another user, the message does not fit, the connection is closed before
    // the answer or no answer comes within `timeoutMs`.
    bool sendToRunning(const QString& message, int timeoutMs = 2000) const;

    // Takes the lock and listens, first removing a socket file left by a start that died. False
    // while another start holds the lock, or when the lock or the socket cannot be had.
    bool listen();
    // Stops listening, removes the socket and lets go of the lock (a relaunch closes it before
    // starting the next).
    void close();
    bool isListening() const;
    QString socketPath() const { return m_path; }

signals:
    void messageReceived(const QString& message);

private:
    enum class Sent {
        answered,
        notListening, // nobody took the connection
        dropped,      // the listener closed it before taking the message: it may be sent again
        refused,      // another user's listener, a message that does not fit, or no answer in time
    };
    Sent send(const QString& message, int timeoutMs) const;
    bool takeLock();
    void accept();
    bool makeRoom();
    void drop(QLocalSocket* socket);
    void read(QLocalSocket* socket);

    QString m_path;
    uid_t m_owner;
    Limits m_limits;
    int m_lock = -1;
    // The connections waiting for their line, oldest first.
    std::vector<QLocalSocket*> m_waiting;
    QLocalServer* m_server = nullptr;
};
