#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <utility>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

Q_LOGGING_CATEGORY(lcInstance, "com.mivato.tarvel.shell")

namespace {

const QString socketName = QStringLiteral("tarvelpet.socket");
const QString privateFolderName = QStringLiteral("Tarvel-private");

// A real directory (no link), owned by `owner`, that group and others cannot enter or change.
bool isPrivateFolder(const QString& path, uid_t owner)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == owner && (info.st_mode & 077) == 0;
}

bool fitsSocketAddress(const QString& path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// The user on the other end of a connected local socket; none when it cannot be told.
std::optional<uid_t> peerOf(const QLocalSocket& socket)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : SingleInstance(std::move(socketPath), ::getuid(), Limits(), parent)
{
}

SingleInstance::SingleInstance(QString socketPath, uid_t owner, Limits limits, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_owner(owner)
    , m_limits(limits)
{
}

SingleInstance::~SingleInstance()
{
    close();
    // The waiting connections go with this object, after the list they would leave.
    for (QLocalSocket* socket : std::exchange(m_waiting, {}))
        QObject::disconnect(socket, nullptr, this, nullptr);
}

std::optional<QString> SingleInstance::socketPathIn(const QString& runtimeFolder, const QString& cacheFolder)
{
    const uid_t me = ::getuid();
    if (QDir::isAbsolutePath(runtimeFolder) && isPrivateFolder(runtimeFolder, me)) {
        const QString path = QDir(runtimeFolder).filePath(socketName);
        if (fitsSocketAddress(path))
            return path;
    }
    if (!QDir::isAbsolutePath(cacheFolder) || !QDir().mkpath(cacheFolder))
        return std::nullopt;
    const QString folder = QDir(cacheFolder).filePath(privateFolderName);
    // Made 0700 from the start; one found wider, or not ours, is not used.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(folder, me)) {
        qCWarning(lcInstance) << "not using" << folder << "for the single-instance socket: it is not private";
        return std::nullopt;
    }
    const QString path = QDir(folder).filePath(socketName);
    if (!fitsSocketAddress(path))
        return std::nullopt;
    return path;
}

std::optional<QString> SingleInstance::defaultSocketPath()
{
    return socketPathIn(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString SingleInstance::lockPathOf(const QString& socketPath)
{
    return socketPath + QStringLiteral(".lock");
}

bool SingleInstance::fits(const QString& message)
{
    return message.toUtf8().size() + 1 <= maxMessageBytes;
}

SingleInstance::Start SingleInstance::start(const QString& message, int patienceMs)
{
    if (!fits(message))
        return Start::unanswered;
    const QDeadlineTimer deadline(patienceMs);
    qint64 pauseMs = 10;
    while (true) {
        if (listen() || (m_lock >= 0))
            return Start::running;
        switch (send(message, int(std::max<qint64>(1, deadline.remainingTime())))) {
        case Sent::answered:
            return Start::handedOver;
        case Sent::refused:
            return Start::unanswered;
        case Sent::notListening:
        case Sent::dropped:
            break;
        }
        // The start holding the lock is about to listen, has just died and let go of it, or was
        // too busy with other connections to take this one: tried again after a pause that grows.
        if (deadline.hasExpired())
            return Start::unanswered;
        QThread::msleep(quint64(std::min(pauseMs, std::max<qint64>(1, deadline.remainingTime()))));
        pauseMs = std::min<qint64>(pauseMs * 2, 250);
    }
}

bool SingleInstance::sendToRunning(const QString& message, int timeoutMs) const
{
    return send(message, timeoutMs) == Sent::answered;
}

SingleInstance::Sent SingleInstance::send(const QString& message, int timeoutMs) const
{
    if (!fits(message))
        return Sent::refused;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
        return Sent::notListening;
    // The link goes to a start of this user only.
    if (peerOf(socket) != m_owner) {
        qCWarning(lcInstance) << "the single-instance socket belongs to another user:" << m_path;
        return Sent::refused;
    }
    QByteArray line = message.toUtf8();
    line.replace('\n', ' ');
    line.append('\n');
    // The listener closes a connection only before it takes the line: one closed without an
    // answer has not delivered the message.
    const auto closedOrLate = [&socket] {
        return socket.state() != QLocalSocket::ConnectedState ? Sent::dropped : Sent::refused;
    };
    socket.write(line);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return closedOrLate();
    }
    // Once written to an open connection, the message is the running start's: it is never sent a
    // second time, however long the answer takes.
    while (!socket.canReadLine()) {
        if (deadline.hasExpired())
            return Sent::refused;
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return closedOrLate();
    }
    return socket.readLine().trimmed() == "ok" ? Sent::answered : Sent::refused;
}

bool SingleInstance::takeLock()
{
    if (m_lock >= 0)
        return true;
    const QByteArray path = QFile::encodeName(lockPathOf(m_path));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcInstance) << "cannot open the single-instance lock" << lockPathOf(m_path) << ::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        qCWarning(lcInstance) << "the single-instance lock is not a file of ours:" << lockPathOf(m_path);
        ::close(fd);
        return false;
    }
    int taken;
    do
        taken = ::flock(fd, LOCK_EX | LOCK_NB);
    while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        ::close(fd);
        return false;
    }
    m_lock = fd;
    return true;
}

bool SingleInstance::listen()
{
    if (isListening())
        return true;
    if (!takeLock())
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    // Holding the lock, this is the only start: a socket file still there was left by one that
    // died.
    QLocalServer::removeServer(m_path);
    if (m_server->listen(m_path))
        return true;
    // The lock is kept: this start runs, only without hearing from later ones.
    qCWarning(lcInstance) << "cannot listen for other starts:" << m_server->errorString();
    return false;
}

void SingleInstance::close()
{
    if (m_server && m_server->isListening())
        m_server->close();
    if (m_lock >= 0) {
        ::close(m_lock);
        m_lock = -1;
    }
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // From another user, or beyond the limit with no idle one to give way: closed at once, so
        // the files this process may open are never used up by connections.
        if (peerOf(*socket) != m_owner || (qsizetype(m_waiting.size()) >= m_limits.connections && !makeRoom())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_waiting.push_back(socket);
        socket->setParent(this);
        socket->setReadBufferSize(maxMessageBytes);
        connect(socket, &QObject::destroyed, this, [this, socket] { std::erase(m_waiting, socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [this, socket] { drop(socket); });
        idle->start(m_limits.idleMs);
    }
}

namespace {

// Bytes that came on the connection and wait in the system, not yet read.
bool hasUnread(QLocalSocket& socket)
{
    int pending = 0;
    return ::ioctl(int(socket.socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0;
}

} // namespace

bool SingleInstance::makeRoom()
{
    if (m_waiting.empty())
        return false;
    QLocalSocket* oldest = m_waiting.front();
    // What already came on it is read first: a line that arrived is taken (and leaves the waiting
    // ones), so a start's link is never pushed out by the connections that came after it.
    if (hasUnread(*oldest))
        oldest->waitForReadyRead(0);
    if (!m_waiting.empty() && m_waiting.front() == oldest)
        drop(oldest);
    return true;
}

void SingleInstance::drop(QLocalSocket* socket)
{
    std::erase(m_waiting, socket);
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::read(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        // A full buffer without a line end: not a message of ours.
        if (socket->bytesAvailable() >= maxMessageBytes)
            drop(socket);
        return;
    }
    // One message per connection; a connection that has given its line no longer waits.
    std::erase(m_waiting, socket);
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (auto* idle = socket->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        idle->stop();
    const QString message = QString::fromUtf8(socket->readLine()).trimmed();
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    emit messageReceived(message);
}

#include "moc_SingleInstance.cpp"
