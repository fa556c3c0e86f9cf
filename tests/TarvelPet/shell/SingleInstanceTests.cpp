#include "shell/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs the sender on its own thread (it blocks) while this thread serves the listener's events.
bool sendWhileServing(const SingleInstance& sender, const QString& message)
{
    auto sent = std::async(std::launch::async, [&] { return sender.sendToRunning(message); });
    QElapsedTimer clock;
    clock.start();
    while (sent.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && clock.elapsed() < 5000)
        QCoreApplication::processEvents();
    return sent.get();
}

// What a start killed with -9 leaves behind: a socket file nobody listens on.
void leaveDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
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
    // Only the user may connect.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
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
