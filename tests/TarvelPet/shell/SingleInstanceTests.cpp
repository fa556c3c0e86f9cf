#include "shell/SingleInstance.h"

#include "TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <atomic>
#include <future>
#include <thread>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs `work` on its own thread (it blocks) while this thread serves the listener's events.
template <class F>
auto whileServing(F work)
{
    auto result = std::async(std::launch::async, std::move(work));
    QElapsedTimer clock;
    clock.start();
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && clock.elapsed() < 60000)
        QCoreApplication::processEvents();
    return result.get();
}

bool sendWhileServing(const SingleInstance& sender, const QString& message)
{
    return whileServing([&] { return sender.sendToRunning(message); });
}

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}

// What a start killed with -9 leaves behind: a socket file nobody listens on.
void leaveDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A plain connection that sends what it is told, or nothing.
struct RawClient {
    int fd = -1;
    explicit RawClient(const QString& path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // The other end has closed the connection (what it answered before is read and dropped).
    bool closedByServer() const
    {
        pollfd entry {fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || (entry.revents & POLLHUP);
    }
};

int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsMessageToTheFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    SingleInstance first(path);
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });

    SingleInstance second(path);
    EXPECT_TRUE(sendWhileServing(second, QStringLiteral("tarvelpet://invite/ab-c1")));
    EXPECT_TRUE(sendWhileServing(second, SingleInstance::reopenMessage));
    EXPECT_EQ(received, (QStringList{"tarvelpet://invite/ab-c1", "reopen"}));
    // Only the user may connect, or open the lock.
    EXPECT_EQ(modeOf(SingleInstance::lockPathOf(path)), 0600);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    // start() hands its message over the same way and leaves this start not listening.
    EXPECT_EQ(whileServing([&] { return second.start(QStringLiteral("tarvelpet://work/w-1"), 5000); }),
              SingleInstance::Start::handedOver);
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(received.last(), QStringLiteral("tarvelpet://work/w-1"));
}

TEST(SingleInstance, NobodyListeningMeansThisStartIsTheFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    SingleInstance lone(path);
    EXPECT_FALSE(lone.sendToRunning(SingleInstance::reopenMessage, 300));

    // A socket file left by a killed start is removed and listened on again.
    leaveDeadSocket(path);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(lone.sendToRunning(SingleInstance::reopenMessage, 300));
    EXPECT_TRUE(lone.listen());

    // While one listens, another cannot take its place.
    SingleInstance rival(path);
    EXPECT_FALSE(rival.listen());
    lone.close();
    EXPECT_TRUE(rival.listen());
}

// After kill -9: a socket nobody listens on and a lock file nobody holds. The next start takes
// both over; a start that finds the lock held by another never listens beside it.
TEST(SingleInstance, TheLockDecidesWhichStartRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    leaveDeadSocket(path);
    ::close(::open(QFile::encodeName(SingleInstance::lockPathOf(path)).constData(), O_RDWR | O_CREAT, 0600));

    SingleInstance next(path);
    EXPECT_EQ(next.start(SingleInstance::reopenMessage, 2000), SingleInstance::Start::running);
    EXPECT_TRUE(next.isListening());

    // Another process holds the lock but has not listened yet: this start waits for it and, when
    // it goes away without ever listening, runs in its place.
    next.close();
    const int held = ::open(QFile::encodeName(SingleInstance::lockPathOf(path)).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    auto letGo = std::async(std::launch::async, [held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(held);
    });
    SingleInstance waiting(path);
    EXPECT_EQ(waiting.start(SingleInstance::reopenMessage, 10000), SingleInstance::Start::running);
    EXPECT_TRUE(waiting.isListening());
    letGo.get();

    // A holder that never answers: the start gives up rather than run as a second one.
    waiting.close();
    const int stuck = ::open(QFile::encodeName(SingleInstance::lockPathOf(path)).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(stuck, LOCK_EX | LOCK_NB), 0);
    SingleInstance late(path);
    EXPECT_EQ(late.start(SingleInstance::reopenMessage, 300), SingleInstance::Start::unanswered);
    EXPECT_FALSE(late.isListening());
    ::close(stuck);
}

// The socket's folder is this user's alone, or it is not used.
TEST(SingleInstance, TheSocketLivesInAPrivateFolderOnly)
{
    TempFolder root;
    const auto folder = [&](const QString& name, int mode) {
        const QString path = root.file(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        return path;
    };
    const QString privateRuntime = folder(QStringLiteral("runtime"), 0700);
    const QString openRuntime = folder(QStringLiteral("shared-runtime"), 0755);
    const QString linkedRuntime = root.file(QStringLiteral("linked-runtime"));
    ASSERT_TRUE(QFile::link(privateRuntime, linkedRuntime));
    const QString cache = folder(QStringLiteral("cache"), 0755);
    const QString ours = cache + QStringLiteral("/Tarvel-private/tarvelpet.socket");
    // A cache whose folder of ours is open to others, or a link somewhere else.
    const QString openCache = folder(QStringLiteral("open-cache"), 0755);
    folder(QStringLiteral("open-cache/Tarvel-private"), 0777);
    const QString linkedCache = folder(QStringLiteral("linked-cache"), 0755);
    ASSERT_TRUE(QFile::link(privateRuntime, linkedCache + QStringLiteral("/Tarvel-private")));
    const QString deepCache = folder(QString(110, u'd'), 0755);

    struct Case {
        const char* name;
        QString runtime;
        QString cache;
        std::optional<QString> path;
    } cases[] = {
        {"a private runtime folder", privateRuntime, cache, privateRuntime + QStringLiteral("/tarvelpet.socket")},
        {"a runtime folder others may enter", openRuntime, cache, ours},
        {"a runtime folder that is a link", linkedRuntime, cache, ours},
        {"no runtime folder", QString(), cache, ours},
        {"a relative runtime folder", QStringLiteral("runtime"), cache, ours},
        {"our folder open to others", QString(), openCache, std::nullopt},
        {"our folder a link", QString(), linkedCache, std::nullopt},
        {"a path too long for a socket", QString(), deepCache, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleInstance::socketPathIn(c.runtime, c.cache), c.path);
    }
    // Made for the socket: 0700, and left as it was found otherwise.
    EXPECT_EQ(modeOf(cache + QStringLiteral("/Tarvel-private")), 0700);
    EXPECT_EQ(modeOf(openCache + QStringLiteral("/Tarvel-private")), 0777);
    EXPECT_EQ(modeOf(openRuntime), 0755);

    // A folder of another user's is not ours, whatever its mode (only root can make one here).
    if (::geteuid() == 0) {
        const QString foreign = folder(QStringLiteral("foreign"), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_EQ(SingleInstance::socketPathIn(foreign, cache), ours);
    }
}

// Each end talks only to a start of its own user: the listener closes a connection of another
// user before reading it, and a sender hands nothing to a listener of another user.
TEST(SingleInstance, AnotherUsersPeerIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    const uid_t someoneElse = ::getuid() + 1;
    QStringList received;

    SingleInstance forOthers(path, someoneElse, {});
    ASSERT_TRUE(forOthers.listen());
    QObject::connect(&forOthers, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });
    SingleInstance mine(path);
    EXPECT_FALSE(sendWhileServing(mine, SingleInstance::reopenMessage));
    forOthers.close();

    SingleInstance listener(path);
    ASSERT_TRUE(listener.listen());
    QObject::connect(&listener, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });
    SingleInstance toOthers(path, someoneElse, {});
    EXPECT_FALSE(sendWhileServing(toOthers, QStringLiteral("tarvelpet://paid")));
    EXPECT_EQ(whileServing([&] { return toOthers.start(QStringLiteral("tarvelpet://paid"), 500); }),
              SingleInstance::Start::unanswered);
    EXPECT_TRUE(received.isEmpty());

    // The same user is heard.
    EXPECT_TRUE(sendWhileServing(mine, SingleInstance::reopenMessage));
    EXPECT_EQ(received, QStringList{"reopen"});
}

// Connections are limited. Beyond the limit the oldest one still waiting for its line gives way to
// the newcomer, whether it sent nothing or part of a line, so neither idle nor slow connections
// keep a real start out; a whole line that already came is taken rather than pushed out.
TEST(SingleInstance, OverTheLimitTheOldestWaitingConnectionGivesWay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    SingleInstance listener(path, ::getuid(), {.idleMs = 600000, .connections = 4});
    ASSERT_TRUE(listener.listen());
    QStringList received;
    QObject::connect(&listener, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });

    // Nine idle connections, then one half-way through its line.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 9; ++i) {
        idle.push_back(std::make_unique<RawClient>(path));
        ASSERT_GE(idle.back()->fd, 0) << i;
    }
    RawClient sending(path);
    ASSERT_GE(sending.fd, 0);
    ASSERT_EQ(::send(sending.fd, "tarvelpet://pa", 14, MSG_NOSIGNAL), 14);
    std::vector<bool> closed(idle.size(), false);
    const auto closedOnes = [&] {
        std::vector<int> out;
        for (std::size_t i = 0; i < idle.size(); ++i) {
            closed[i] = closed[i] || idle[i]->closedByServer();
            if (closed[i])
                out.push_back(int(i));
        }
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedOnes().size() == 6; }, 60000)) << closedOnes().size();
    EXPECT_EQ(closedOnes(), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "the oldest ones gave way";
    EXPECT_FALSE(sending.closedByServer());

    // A real start is heard at once, while the others are still there.
    EXPECT_TRUE(sendWhileServing(SingleInstance(path), QStringLiteral("tarvelpet://cancel")));
    EXPECT_EQ(closedOnes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The half-sent line was kept waiting and is taken once whole.
    ASSERT_EQ(::send(sending.fd, "id\n", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, 60000));
    EXPECT_EQ(received, (QStringList{"tarvelpet://cancel", "tarvelpet://paid"}));

    // Every place taken by a connection that sent part of a line: a newcomer pushes out the oldest
    // of them and is kept itself.
    idle.clear();
    std::vector<std::unique_ptr<RawClient>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<RawClient>(path));
        ASSERT_GE(busy.back()->fd, 0);
        ASSERT_EQ(::send(busy.back()->fd, "tarvelpet://w", 13, MSG_NOSIGNAL), 13);
    }
    RawClient late(path);
    ASSERT_GE(late.fd, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return busy[0]->closedByServer(); }, 60000));
    EXPECT_FALSE(late.closedByServer());
    for (std::size_t i = 1; i < busy.size(); ++i)
        EXPECT_FALSE(busy[i]->closedByServer()) << i;

    // A whole line that came before the listener read it is taken, though newcomers need its place.
    busy.clear();
    RawClient whole(path);
    ASSERT_GE(whole.fd, 0);
    ASSERT_EQ(::send(whole.fd, "tarvelpet://whole\n", 18, MSG_NOSIGNAL), 18);
    std::vector<std::unique_ptr<RawClient>> after;
    for (int i = 0; i < 6; ++i) {
        after.push_back(std::make_unique<RawClient>(path));
        ASSERT_GE(after.back()->fd, 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }, 60000));
    EXPECT_EQ(received.last(), QStringLiteral("tarvelpet://whole"));
}

// A flood of a few hundred idle connections, held open, does not keep a second start from handing
// over its link: the running start keeps taking its own kind of message.
TEST(SingleInstance, ALinkGetsThroughAFloodOfIdleConnections)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    // Idle connections are never timed out here: only making room lets the link in.
    SingleInstance listener(path, ::getuid(), {.idleMs = 600000, .connections = SingleInstance::Limits().connections});
    ASSERT_TRUE(listener.listen());
    QStringList received;
    QObject::connect(&listener, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });

    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 400; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(path);
    }
    const auto count = [&](QLocalSocket::LocalSocketState state) {
        return std::count_if(flood.begin(), flood.end(), [&](const auto& s) { return s->state() == state; });
    };
    // Every one of them was taken in and all but the newest few were let go again.
    const qsizetype kept = SingleInstance::Limits().connections;
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(QLocalSocket::UnconnectedState) == qsizetype(flood.size()) - kept; },
                                60000))
        << count(QLocalSocket::UnconnectedState);
    EXPECT_EQ(count(QLocalSocket::ConnectedState), kept);

    const QString link = QStringLiteral("tarvelpet://invite/ab-c1");
    EXPECT_EQ(whileServing([&] { return SingleInstance(path).start(link, 10000); }), SingleInstance::Start::handedOver);
    EXPECT_EQ(received, QStringList{link});
    EXPECT_TRUE(listener.isListening());
}

// A flood of connections that each send one byte and stay open, still coming while a second start
// hands over its link: the link arrives, and the listener keeps listening.
TEST(SingleInstance, ALinkGetsThroughAFloodOfOneByteConnections)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    // Nothing is timed out here: only making room lets the link in.
    SingleInstance listener(path, ::getuid(), {.idleMs = 600000, .connections = SingleInstance::Limits().connections});
    ASSERT_TRUE(listener.listen());
    QStringList received;
    QObject::connect(&listener, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });

    std::atomic<bool> stop {false};
    std::atomic<int> opened {0};
    const sockaddr_un address = addressOf(path);
    auto flood = std::async(std::launch::async, [&] {
        std::vector<int> held;
        while (!stop) {
            // A new connection that sends one byte, while the listener has room in its queue.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (held.size() < 512 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1) {
                held.push_back(fd);
                ++opened;
            } else {
                ::close(fd);
                std::this_thread::yield();
            }
            // Those the listener closed are let go; the others stay open.
            std::erase_if(held, [](int open) {
                char c = 0;
                const ssize_t n = ::recv(open, &c, 1, MSG_DONTWAIT);
                const bool gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                if (gone)
                    ::close(open);
                return gone;
            });
        }
        for (int open : held)
            ::close(open);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened >= 50; }, 60000)) << opened;

    const QString link = QStringLiteral("tarvelpet://invite/ab-c1");
    const int before = opened;
    const auto outcome = whileServing([&] { return SingleInstance(path).start(link, 5000); });
    const int during = opened - before;
    stop = true;
    flood.get();
    EXPECT_EQ(outcome, SingleInstance::Start::handedOver);
    EXPECT_GT(during, 0) << "the flood went on while the link was handed over";
    EXPECT_EQ(received, QStringList{link});
    EXPECT_TRUE(listener.isListening());
}

// A flood of connections that send nothing never closes the listener: each is dropped once idle
// too long, and a real start is heard afterwards.
TEST(SingleInstance, IdleConnectionsAreDroppedAndAFloodIsOutlasted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    SingleInstance listener(path, ::getuid(), {.idleMs = 300, .connections = 4});
    ASSERT_TRUE(listener.listen());
    QStringList received;
    QObject::connect(&listener, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });

    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(std::make_unique<RawClient>(path));
        ASSERT_GE(flood.back()->fd, 0) << i;
        QCoreApplication::processEvents();
    }
    std::vector<bool> closed(flood.size(), false);
    const auto allClosed = [&] {
        for (std::size_t i = 0; i < flood.size(); ++i)
            closed[i] = closed[i] || flood[i]->closedByServer();
        return std::count(closed.begin(), closed.end(), true) == qsizetype(flood.size());
    };
    ASSERT_TRUE(QTest::qWaitFor(allClosed, 60000));
    flood.clear();

    EXPECT_TRUE(listener.isListening());
    EXPECT_TRUE(sendWhileServing(SingleInstance(path), QStringLiteral("tarvelpet://cancel")));
    EXPECT_EQ(received, QStringList{"tarvelpet://cancel"});
}

namespace {

// A running start played by hand: it holds the lock and listens on a plain socket, and meets each
// connection in turn as told — closing it before reading anything, or answering its line — then
// closes whatever else comes. Returns the lines it answered and how many connections came.
struct ScriptedStart {
    enum class Meet { close, answer };
    int lock = -1;
    int listener = -1;
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
    std::future<std::pair<QStringList, int>> served;

    ScriptedStart(const QString& path, std::vector<Meet> script)
    {
        lock = ::open(QFile::encodeName(SingleInstance::lockPathOf(path)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 16), 0);
        served = std::async(std::launch::async, [fd = listener, script = std::move(script), stop = stopping] {
            QStringList lines;
            int connections = 0;
            while (!*stop) {
                pollfd waiting{fd, POLLIN, 0};
                if (::poll(&waiting, 1, 50) != 1)
                    continue;
                const int connection = ::accept(fd, nullptr, nullptr);
                if (connection < 0)
                    continue;
                const std::size_t turn = std::size_t(connections++);
                if (turn < script.size() && script[turn] == Meet::answer) {
                    QByteArray line;
                    char c = 0;
                    while (::recv(connection, &c, 1, 0) == 1 && c != '\n')
                        line += c;
                    lines << QString::fromUtf8(line);
                    ::send(connection, "ok\n", 3, MSG_NOSIGNAL);
                }
                ::close(connection);
            }
            return std::make_pair(lines, connections);
        });
    }
    // What it served, once it stopped.
    std::pair<QStringList, int> stop()
    {
        *stopping = true;
        return served.get();
    }
    ~ScriptedStart()
    {
        if (served.valid())
            stop();
        ::close(listener);
        ::close(lock);
    }
};

} // namespace

// A second start whose connection the running one closes before taking the message (too busy
// with others) tries again, within its patience, and is heard once; one that is never let in
// gives up when its patience is spent, without running beside the first.
TEST(SingleInstance, ASecondStartTriesAgainUntilItsPatienceIsSpent)
{
    using Meet = ScriptedStart::Meet;
    struct Case {
        const char* name;
        std::vector<Meet> script;
        int patienceMs;
        SingleInstance::Start outcome;
        int answered;
        int atLeastConnections;
    };
    const Case cases[] = {
        {"let in at the third try", {Meet::close, Meet::close, Meet::answer}, 10000, SingleInstance::Start::handedOver, 1, 3},
        {"let in at once", {Meet::answer}, 10000, SingleInstance::Start::handedOver, 1, 1},
        {"never let in", {}, 400, SingleInstance::Start::unanswered, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.socket"));
        const QString link = QStringLiteral("tarvelpet://work/w-1");
        std::pair<QStringList, int> served;
        {
            ScriptedStart running(path, c.script);
            SingleInstance second(path);
            EXPECT_EQ(second.start(link, c.patienceMs), c.outcome);
            EXPECT_FALSE(second.isListening());
            served = running.stop();
        }
        EXPECT_EQ(served.first, QStringList(c.answered, link)) << "heard once, never twice";
        EXPECT_GE(served.second, c.atLeastConnections);
        if (c.outcome == SingleInstance::Start::handedOver) {
            EXPECT_EQ(served.second, int(c.script.size())) << "no try after the answer";
        }
    }
}

// A message longer than a line may be is never sent, and a line that long is not read: neither
// side takes it for a message, and the start that had it does not run beside the first.
TEST(SingleInstance, ALinkOver64KiBIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.socket"));
    SingleInstance first(path);
    ASSERT_TRUE(first.listen());
    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const QString& m) { received << m; });

    const QString longest = QStringLiteral("tarvelpet://work/") + QString(SingleInstance::maxMessageBytes - 18, u'w');
    const QString tooLong = longest + u'w';
    EXPECT_TRUE(SingleInstance::fits(longest));
    EXPECT_FALSE(SingleInstance::fits(tooLong));

    SingleInstance second(path);
    EXPECT_FALSE(sendWhileServing(second, tooLong));
    EXPECT_EQ(whileServing([&] { return second.start(tooLong, 2000); }), SingleInstance::Start::unanswered);
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(received.isEmpty());

    // Sent by hand, the line fills the listener's buffer without an end: the connection is closed.
    RawClient raw(path);
    ASSERT_GE(raw.fd, 0);
    const QByteArray flood(SingleInstance::maxMessageBytes + 1024, 'x');
    qsizetype written = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ssize_t n = ::send(raw.fd, flood.constData() + written, size_t(flood.size() - written),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                written += n;
            return written == flood.size() || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || raw.closedByServer();
        },
        60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return raw.closedByServer(); }, 60000));
    EXPECT_TRUE(received.isEmpty());

    // The longest line that fits is taken whole.
    EXPECT_TRUE(sendWhileServing(second, longest));
    EXPECT_EQ(received, QStringList{longest});
}
