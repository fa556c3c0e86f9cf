// The app's side of the picture decoder: what it takes from a decoder, how many it runs, how it
// lets them go; and the decoder's own walls. A decoder taken over by a hostile picture is played
// by a stand-in (tests/fakes/tarvel-lying-decoder) started under the name of the lie it tells.

#include "HostilePictures.h"
#include "RunAlone.h"
#include "TestVideo.h"
#include "TempFolder.h"
#include "decoder/DecoderWalls.h"
#include "pictures/DecoderPool.h"
#include "pictures/DecoderProtocol.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <optional>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using DecoderProtocol::Kind;
using DecoderProtocol::Request;

int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

qint64 fieldKiB(const QString& status, const char* field)
{
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 selfKiB(const char* field)
{
    return fieldKiB(QStringLiteral("/proc/self/status"), field);
}

// The peak resident size starts again from the present one.
void startPeakAfresh()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// What a caller does with pixels: a byte of every row read.
qint64 touch(const std::vector<QImage>& images)
{
    qint64 sum = 0;
    for (const QImage& image : images)
        for (int y = 0; y < image.height(); ++y)
            sum += image.constScanLine(y)[0];
    return sum;
}

// The stand-in decoder, started under the name of its lie.
QString standIn(const TempFolder& folder, const QString& lie)
{
    const QString path = folder.file(lie);
    QFile::link(QStringLiteral(TARVEL_LYING_DECODER), path);
    return path;
}

DecoderPool::Limits shortLimits(std::chrono::milliseconds deadline)
{
    DecoderPool::Limits limits;
    limits.warm = 0;
    limits.deadline = deadline;
    return limits;
}

Request pictureRequest(int maxPixelSize)
{
    Request request;
    request.kind = Kind::picture;
    request.maxPixelSize = maxPixelSize;
    return request;
}

// This process's decoder children, with whether each loads the media module.
std::vector<std::pair<pid_t, bool>> decoderChildren()
{
    std::vector<std::pair<pid_t, bool>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid …: the comm may hold spaces, the fields after its ")" do not.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == ::getpid())
            children.emplace_back(pid, command.readAll().split('\0').contains("--media"));
    }
    return children;
}

// The pid of this process's decoder child that loads the media module; -1 when there is none.
pid_t mediaChild()
{
    for (const auto& [pid, media] : decoderChildren())
        if (media)
            return pid;
    return -1;
}

// The memfds a process holds open: how many, and their bytes in all.
struct Memfds {
    int count = 0;
    qint64 bytes = 0;
};

Memfds memfdsOf(pid_t pid)
{
    Memfds memfds;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path("/proc") / std::to_string(pid) / "fd", error)) {
        if (!std::filesystem::read_symlink(entry.path(), error).string().starts_with("/memfd:"))
            continue;
        ++memfds.count;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0)
            memfds.bytes += info.st_size;
    }
    return memfds;
}

// A picture of one colour, as a PNG.
QString colourPicture(const TempFolder& folder, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = folder.file(name);
    image.save(path, "PNG");
    return path;
}

// Each thread of a process and its seccomp mode (2: a filter).
std::map<QString, int> seccompOfThreads(pid_t pid)
{
    std::map<QString, int> modes;
    for (const auto& entry : std::filesystem::directory_iterator(QStringLiteral("/proc/%1/task").arg(pid).toStdString())) {
        const QString task = QString::fromStdString(entry.path().string());
        modes[task] = int(fieldKiB(task + QStringLiteral("/status"), "Seccomp:"));
    }
    return modes;
}

} // namespace

// A decoder may lie in its answer. Whatever it says, the caller gets a picture only when the answer
// is what was asked for, the app holds nothing more than before (descriptors; memory beyond what
// an answer of the asked size takes), and a lie costs no wait: only the silent decoder makes the
// caller wait, for the deadline. A true stand-in shows that the checks take a true answer.
TEST(DecoderPool, AnAnswerIsTakenOnlyWhenItIsWhatWasAsked)
{
    struct Case {
        const char* lie;
        bool taken;
        std::chrono::milliseconds deadline;
    };
    const Case cases[] = {
        {"true", true, 20s},     {"huge", false, 20s},    {"larger", false, 20s}, {"many", false, 20s},
        {"two", false, 20s},     {"longer", false, 20s},  {"shorter", false, 20s}, {"pipe", false, 20s},
        {"stale", false, 20s},   {"silent", false, 300ms},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lie);
        const int descriptors = openDescriptors();
        startPeakAfresh();
        const qint64 before = selfKiB("VmRSS:");
        DecoderPool::Answer answer;
        qint64 milliseconds = 0;
        {
            DecoderPool pool(standIn(folder, QLatin1String(c.lie)));
            pool.setLimits(shortLimits(c.deadline));
            QElapsedTimer clock;
            clock.start();
            answer = pool.run(pictureRequest(256), -1);
            milliseconds = clock.elapsed();
            touch(answer.images);
        }
        const qint64 growthKiB = selfKiB("VmHWM:") - before;
        EXPECT_EQ(answer.ended, !c.taken);
        if (c.taken) {
            ASSERT_EQ(answer.images.size(), 1u);
            EXPECT_EQ(answer.images[0].size(), QSize(64, 64));
            EXPECT_EQ(answer.images[0].pixelColor(63, 63), QColor(64, 128, 192));
        } else {
            EXPECT_TRUE(answer.images.empty());
        }
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_LT(growthKiB, 64 * 1024) << "peak growth " << growthKiB / 1024 << " MB";
        // A lie is refused as soon as it comes, long before the deadline; silence lasts until it.
        if (c.deadline < 1s)
            EXPECT_GE(milliseconds, c.deadline.count());
        else
            EXPECT_LT(milliseconds, 5000);
        std::printf("[ lie ] %-8s %-9s %5lld ms  +%lld MB\n", c.lie, answer.ended ? "refused" : "taken",
                    static_cast<long long>(milliseconds), static_cast<long long>(growthKiB / 1024));
    }
}

// The pixels a caller holds are its own: the decoder cutting the memfd it answered with, later,
// changes nothing of them (a view of the memfd died of SIGBUS as it was read).
TEST(DecoderPool, PixelsHeldStayWhateverTheDecoderDoesLater)
{
    TempFolder folder;
    DecoderPool pool(standIn(folder, QStringLiteral("cut")));
    pool.setLimits(shortLimits(20s));
    const DecoderPool::Answer first = pool.run(pictureRequest(32), -1);
    ASSERT_FALSE(first.ended);
    ASSERT_EQ(first.images.size(), 1u);
    // The same decoder takes the next request, and cuts the first answer's memfd before it answers.
    const DecoderPool::Answer second = pool.run(pictureRequest(32), -1);
    ASSERT_FALSE(second.ended);
    EXPECT_EQ(pool.started(), 1);
    const QImage& held = first.images[0];
    for (int y = 0; y < held.height(); ++y)
        ASSERT_EQ(held.pixelColor(held.width() - 1, y), QColor(64, 128, 192)) << "row " << y;
}

// One decoder answers pictures of one size after another, larger and smaller, in the same memfd:
// each answer is that picture whole, nothing more and nothing of the one before.
TEST(DecoderPool, OneDecoderAnswersPicturesOfEverySizeInTurn)
{
    struct Case {
        QSize size;
        QColor colour;
    };
    const Case cases[] = {
        {{300, 200}, QColor(200, 30, 30)}, {{24, 16}, QColor(30, 30, 200)},  {{300, 200}, QColor(30, 200, 30)},
        {{40, 500}, QColor(250, 250, 0)},  {{1, 1}, QColor(10, 20, 30)},     {{640, 480}, QColor(90, 90, 90)},
    };
    TempFolder folder;
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits = shortLimits(60s);
    limits.most = 1;
    pool.setLimits(limits);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        QFile file(colourPicture(folder, QStringLiteral("%1.png").arg(index++), c.size, c.colour));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const DecoderPool::Answer answer = pool.run(pictureRequest(0), file.handle());
        ASSERT_FALSE(answer.ended);
        ASSERT_EQ(answer.images.size(), 1u);
        const QImage image = answer.images[0].convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), c.size);
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                wrong += image.pixel(x, y) != c.colour.rgba();
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(pool.started(), 1);
}

// A decoder that is sent nothing for a while holds no pixels: the memfd it answers in is emptied
// (it is the only one it has, and may make).
TEST(DecoderPool, AnIdleDecoderLetsItsAnswersGo)
{
    TempFolder folder;
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits = shortLimits(60s);
    limits.most = 1;
    pool.setLimits(limits);
    QFile file(colourPicture(folder, QStringLiteral("p.png"), {256, 256}, Qt::red));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decoders of other pools (the shared one) may be running: this pool's is the one that comes.
    std::vector<pid_t> before;
    for (const auto& [pid, media] : decoderChildren())
        before.push_back(pid);
    ASSERT_FALSE(pool.run(pictureRequest(0), file.handle()).ended);
    std::vector<pid_t> came;
    for (const auto& [pid, media] : decoderChildren())
        if (std::find(before.begin(), before.end(), pid) == before.end())
            came.push_back(pid);
    ASSERT_EQ(came.size(), 1u);
    const pid_t decoder = came.front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return memfdsOf(decoder).bytes == 0; }, 60000));
    EXPECT_EQ(memfdsOf(decoder).count, 1);
    // And it answers the next picture as before.
    ASSERT_FALSE(pool.run(pictureRequest(0), file.handle()).ended);
    EXPECT_EQ(pool.started(), 1);
}

// An app held up just after it asked (a busy machine, a laptop that stops it) still gets its
// picture: the decoder keeps its answer whole until the app has taken it, and the deadline ends a
// wait, never an answer that came in time. Here the app looks for a 4096 × 4096 answer 5 s after it
// came (once the decoder has let it go, should it), past a deadline of 1 s; the decoder lets it go
// only once it was taken, and answers the next (small) request.
TEST(DecoderPool, AnAppThatComesLateForItsAnswerStillGetsThePicture)
{
    TempFolder folder;
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits = shortLimits(1s);
    limits.most = 1;
    pool.setLimits(limits);
    QFile file(colourPicture(folder, QStringLiteral("p.png"), {4096, 4096}, QColor(20, 140, 220)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    pid_t decoder = -1;
    bool answerCame = false;
    Memfds held;
    pool.setAfterAsking([&](pid_t pid, int socket) {
        decoder = pid;
        pollfd answer{socket, POLLIN, 0};
        answerCame = ::poll(&answer, 1, 120'000) == 1;
        [[maybe_unused]] const bool letGo = QTest::qWaitFor([&] { return memfdsOf(pid).bytes == 0; }, 5000);
        held = memfdsOf(pid);
    });
    const DecoderPool::Answer late = pool.run(pictureRequest(0), file.handle());
    pool.setAfterAsking({});
    ASSERT_TRUE(answerCame);
    EXPECT_EQ(held.bytes, qint64(4096) * 4096 * 4) << "the answer was let go before it was taken";
    ASSERT_FALSE(late.ended);
    ASSERT_EQ(late.images.size(), 1u);
    const QImage& image = late.images[0];
    ASSERT_EQ(image.size(), QSize(4096, 4096));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(20, 140, 220));
    EXPECT_EQ(image.pixelColor(4095, 4095), QColor(20, 140, 220));
    // Taken, it is let go while nothing more is asked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return memfdsOf(decoder).bytes == 0; }, 60000));
    QFile small(colourPicture(folder, QStringLiteral("small.png"), {16, 16}, Qt::red));
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    ASSERT_FALSE(pool.run(pictureRequest(0), small.handle()).ended);
    EXPECT_EQ(pool.started(), 1);
}

// Shutting the pool down answers at once every caller waiting for an answer and every caller
// waiting for a decoder, and every later request: a quitting app never waits for a picture.
TEST(DecoderPool, ShutdownAnswersEveryWaitingCallerAtOnce)
{
    TempFolder folder;
    DecoderPool pool(standIn(folder, QStringLiteral("silent")));
    DecoderPool::Limits limits = shortLimits(120s);
    limits.most = 2;
    pool.setLimits(limits);
    std::vector<std::future<DecoderPool::Answer>> callers;
    for (int i = 0; i < 4; ++i)
        callers.push_back(std::async(std::launch::async, [&] { return pool.run(pictureRequest(64), -1); }));
    // Two hold the two decoders; two wait for one of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool.started() == 2; }, 60000));
    pool.shutdown();
    for (auto& caller : callers) {
        ASSERT_EQ(caller.wait_for(10s), std::future_status::ready);
        EXPECT_TRUE(caller.get().ended);
    }
    EXPECT_TRUE(pool.run(pictureRequest(64), -1).ended);
    EXPECT_EQ(pool.started(), 2);
    EXPECT_EQ(pool.busiest(), 2);
}

// However many callers ask at once, no more decoders run than the bound: the rest wait for one to
// be free, and every one gets its picture.
TEST(DecoderPool, ManyCallersShareABoundedNumberOfDecoders)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("p.png"), HostilePictures::png({.size = {24, 16}}));
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits = pool.limits();
    limits.most = 3;
    limits.reuses = 1000;
    pool.setLimits(limits);
    std::atomic<int> pictures{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 200; ++i)
        callers.emplace_back([&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            const DecoderPool::Answer answer = pool.run(pictureRequest(0), file.handle());
            if (!answer.ended && answer.images.size() == 1 && answer.images[0].size() == QSize(24, 16))
                ++pictures;
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(pictures.load(), 200);
    EXPECT_LE(pool.busiest(), 3);
    EXPECT_GE(pool.busiest(), 1);
    EXPECT_LE(pool.started(), 3);
}

// Every picture has the decoder's whole CPU limit, whatever it read before: one decoder reads the
// same picture again and again, well past its per-request limit in all, and reads every one.
TEST(DecoderPool, EachPictureHasTheWholeCpuLimit)
{
    TempFolder folder;
    // Within the budget, and over half the CPU limit to read (about 0.6 s here).
    const QString path = folder.write(QStringLiteral("over.png"), HostilePictures::png({.size = {4000, 3000}, .depth = 1, .colour = 3}));
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits = shortLimits(60s);
    limits.cpuSeconds = 1;
    limits.most = 1;
    pool.setLimits(limits);
    qint64 used = 0;
    int reads = 0;
    while (used < 2500 && reads < 200) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const DecoderPool::Answer answer = pool.run(pictureRequest(0), file.handle());
        ASSERT_FALSE(answer.ended) << "read " << reads << " after " << used << " ms of CPU";
        ASSERT_EQ(answer.images.size(), 1u);
        used = answer.reply.cpuMilliseconds;
        ++reads;
    }
    EXPECT_GE(used, 2500) << reads << " reads";
    std::printf("[ cpu ] %d reads on one decoder, %lld ms of its CPU in all\n", reads, static_cast<long long>(used));
    EXPECT_EQ(pool.started(), 1);
}

// A decoder's start is not charged to its first request: a decoder whose start costs 80 % of its
// CPU limit (under the limits it sets itself) and whose every answer costs 60 % more answers its
// first request, and the next, on the same decoder.
TEST(DecoderPool, ADecodersStartIsNotChargedToItsFirstRequest)
{
    TempFolder folder;
    DecoderPool pool(standIn(folder, QStringLiteral("slowstart")));
    DecoderPool::Limits limits = shortLimits(60s);
    limits.cpuSeconds = 1;
    limits.most = 1;
    pool.setLimits(limits);
    for (int i = 0; i < 2; ++i) {
        const DecoderPool::Answer answer = pool.run(pictureRequest(32), -1);
        ASSERT_FALSE(answer.ended) << "request " << i;
        ASSERT_EQ(answer.images.size(), 1u);
        EXPECT_EQ(answer.images[0].size(), QSize(32, 32));
    }
    EXPECT_EQ(pool.started(), 1);
}

// A busy machine slows a picture down but does not refuse it: the deadline counts the decoder's
// own time, not the time it waited for a CPU. The decoder shares one core with four processes that
// never stop working (a load of four times the cores it may use), under a deadline of twice the
// CPU time the picture takes to read, a fifth of the time it now takes by the clock: it is read.
TEST(DecoderPool, ABusyMachineSlowsAPictureButDoesNotRefuseIt)
{
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("photo.png"), HostilePictures::png({.size = {3000, 2000}, .depth = 8, .colour = 6}));
    const auto read = [&](DecoderPool& pool) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return pool.run(pictureRequest(0), file.handle());
    };
    // What the picture costs a new decoder (its start and the picture) on a machine as it is.
    qint64 cpu = 0;
    {
        DecoderPool pool(DecoderPool::program());
        pool.setLimits(shortLimits(60s));
        const DecoderPool::Answer answer = read(pool);
        ASSERT_FALSE(answer.ended);
        cpu = answer.reply.cpuMilliseconds;
    }
    ASSERT_GT(cpu, 0);
    // The test's thread, and so the decoder it starts, on the one core it runs on now, with the
    // four busy ones.
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    std::vector<pid_t> busy;
    for (int i = 0; i < 4; ++i) {
        const pid_t spinning = ::fork();
        if (spinning == 0) {
            volatile unsigned long turns = 0;
            for (;;)
                turns = turns + 1;
        }
        if (spinning > 0)
            busy.push_back(spinning);
    }
    DecoderPool pool(DecoderPool::program());
    const std::chrono::milliseconds deadline(2 * cpu + 200);
    pool.setLimits(shortLimits(deadline));
    QElapsedTimer clock;
    clock.start();
    const DecoderPool::Answer answer = read(pool);
    const qint64 milliseconds = clock.elapsed();
    for (const pid_t spinning : busy) {
        ::kill(spinning, SIGKILL);
        ::waitpid(spinning, nullptr, 0);
    }
    ::sched_setaffinity(0, sizeof before, &before);
    ASSERT_EQ(busy.size(), 4u);
    EXPECT_FALSE(answer.ended) << "refused after " << milliseconds << " ms, deadline " << deadline.count() << " ms";
    EXPECT_EQ(answer.images.size(), 1u);
    // The machine was what slowed it: past the deadline by the clock.
    EXPECT_GT(milliseconds, deadline.count());
    std::printf("[ busy ] %lld ms of CPU, read in %lld ms by the clock under a deadline of %lld ms\n",
                static_cast<long long>(answer.reply.cpuMilliseconds), static_cast<long long>(milliseconds),
                static_cast<long long>(deadline.count()));
}

// The decoder with the media module is started once and kept for the next cut-out, and every one
// of its threads (Qt's pool among them, started before the filter) runs behind the filter; there
// are no more than the walls allow.
TEST(DecoderPool, TheMediaDecoderIsKeptAndWalledOnEveryThread)
{
    DecoderPool pool(DecoderPool::program());
    pool.setLimits(shortLimits(30s));
    QImage working(48, 48, QImage::Format_RGB888);
    working.fill(Qt::white);
    for (int y = 12; y < 36; ++y)
        for (int x = 12; x < 36; ++x)
            working.setPixelColor(x, y, Qt::black);
    for (int round = 0; round < 2; ++round) {
        const int input = ::memfd_create("working", MFD_CLOEXEC);
        ASSERT_GE(input, 0);
        for (int y = 0; y < working.height(); ++y)
            ASSERT_EQ(::write(input, working.constScanLine(y), size_t(working.width()) * 3), working.width() * 3);
        Request request;
        request.kind = Kind::cut;
        request.workingWidth = request.workingHeight = 48;
        request.fullWidth = request.fullHeight = 96;
        request.iterations = 2;
        request.borderDivisor = 16;
        request.insetDivisor = 8;
        const DecoderPool::Answer answer = pool.run(request, input, true);
        ::close(input);
        ASSERT_FALSE(answer.ended);
        EXPECT_EQ(answer.reply.outcome, DecoderProtocol::Outcome::picture);
    }
    EXPECT_EQ(pool.started(), 1);
    const pid_t media = mediaChild();
    ASSERT_GT(media, 0);
    const std::map<QString, int> threads = seccompOfThreads(media);
    const QString status = QStringLiteral("/proc/%1/status").arg(media);
    std::printf("[ media ] %zu threads, address space at its peak %lld MiB, resident at its peak %lld MiB\n",
                threads.size(), static_cast<long long>(fieldKiB(status, "VmPeak:") / 1024),
                static_cast<long long>(fieldKiB(status, "VmHWM:") / 1024));
    EXPECT_GT(threads.size(), 1u) << "no thread of Qt's pool to look at";
    EXPECT_LE(threads.size(), size_t(DecoderWalls::mostThreads));
    for (const auto& [task, mode] : threads)
        EXPECT_EQ(mode, 2) << task.toStdString();
}

// The decoder's walls (its limits, then its filter, as the decoder puts them up), on a child
// process of the test's: threads started before them are filtered too; it may signal itself but no
// other process, neither directly nor by making a descriptor signal for it (an owner, a signal of
// its choice, O_ASYNC); it may read its limits but not change them; it may fstat a descriptor but
// stat no path, whatever flags it gives; it starts no thread; the answers' memfd keeps its number;
// and the shared memory it can reach is the answers' memfd, at most the largest answer, whatever it
// tries (memfds, shared anonymous mappings).
TEST(DecoderWalls, TheWallsHoldOnEveryThreadAndLeaveNoWayOut)
{
    // The walls are tried on a copy of this process, which must be as small as a decoder is when it
    // puts them up: a program that has already run other tests has mapped past their address bound.
    if (testsupport::earlierTestsRanHere())
        return testsupport::runThisTestAlone();
    const pid_t sibling = ::fork();
    ASSERT_GE(sibling, 0);
    if (sibling == 0) {
        for (;;)
            ::pause();
    }
    const DecoderWalls::Bounds bounds;
    const rlim_t cpuLife = rlim_t(DecoderProtocol::cpuLifeSeconds(int(bounds.cpuSeconds)));
    struct Call {
        const char* name;
        std::function<long()> call;
        int error; // 0: allowed
    };
    const rlimit raised{cpuLife, cpuLife};
    const rlimit lowered{1, 2};
    const rlimit address{rlim_t(1) << 40, rlim_t(1) << 40};
    const rlimit descriptors{DecoderWalls::mostDescriptors * 2, DecoderWalls::mostDescriptors * 2};
    const off_t largest = off_t(DecoderProtocol::maxAnswerBytes);
    int answers = -1;
    int other = -1;
    int pipe[2] = {-1, -1};
    struct stat info {};
    struct statx extended {};
    const auto mapped = [](void* at, size_t size) {
        if (at == MAP_FAILED)
            return -1L;
        ::munmap(at, size);
        return 0L;
    };
    const auto shared = [&](int flags, int fd) {
        return mapped(::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, flags, fd, 0), 1 << 20);
    };
    const auto thread = [&] {
        pthread_t made{};
        errno = ::pthread_create(&made, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        return errno == 0 ? long(::pthread_join(made, nullptr)) : -1L;
    };
    // Each step in turn, as a taken-over decoder would try them; the first refusal ends it.
    const auto steps = [](std::initializer_list<std::function<long()>> list) {
        for (const auto& step : list)
            if (step() < 0)
                return -1L;
        return 0L;
    };
    const Call calls[] = {
        {"kill a sibling", [&] { return long(::kill(sibling, 0)); }, EPERM},
        {"kill the parent", [] { return long(::kill(::getppid(), SIGCONT)); }, EPERM},
        {"tgkill a sibling", [&] { return ::syscall(SYS_tgkill, sibling, sibling, 0); }, EPERM},
        {"tkill a sibling", [&] { return ::syscall(SYS_tkill, sibling, 0); }, EPERM},
        {"tgkill itself", [] { return ::syscall(SYS_tgkill, ::getpid(), ::gettid(), 0); }, 0},
        {"kill itself", [] { return long(::kill(::getpid(), 0)); }, 0},
        {"a pipe", [&] { return long(::pipe2(pipe, O_CLOEXEC)); }, 0},
        {"a sibling made the pipe's owner", [&] { return long(::fcntl(pipe[0], F_SETOWN, sibling)); }, EPERM},
        {"the parent made the pipe's owner", [&] {
             const f_owner_ex owner{F_OWNER_PID, ::getppid()};
             return long(::fcntl(pipe[0], F_SETOWN_EX, &owner));
         }, EPERM},
        {"SIGKILL as the pipe's signal", [&] { return long(::fcntl(pipe[0], F_SETSIG, SIGKILL)); }, EPERM},
        {"the pipe made O_ASYNC", [&] { return long(::fcntl(pipe[0], F_SETFL, O_ASYNC | O_NONBLOCK)); }, EPERM},
        {"a sibling signalled with SIGKILL through its pipe", [&] {
             return steps({[&] { return long(::fcntl(pipe[0], F_SETOWN, sibling)); },
                           [&] { return long(::fcntl(pipe[0], F_SETSIG, SIGKILL)); },
                           [&] { return long(::fcntl(pipe[0], F_SETFL, O_ASYNC | O_NONBLOCK)); },
                           [&] { return long(::write(pipe[1], "x", 1)); }});
         }, EPERM},
        {"a lease on the pipe", [&] { return long(::fcntl(pipe[0], F_SETLEASE, F_RDLCK)); }, EPERM},
        {"a directory notice", [&] { return long(::fcntl(pipe[0], F_NOTIFY, DN_MODIFY)); }, EPERM},
        {"the pipe made larger", [&] { return long(::fcntl(pipe[0], F_SETPIPE_SZ, 1 << 20)); }, EPERM},
        {"the pipe's flags read", [&] { return long(::fcntl(pipe[0], F_GETFL)); }, 0},
        {"the pipe made non-blocking", [&] { return long(::fcntl(pipe[0], F_SETFL, O_NONBLOCK)); }, 0},
        {"the pipe's descriptor flags", [&] { return long(::fcntl(pipe[0], F_SETFD, FD_CLOEXEC)); }, 0},
        {"the pipe copied", [&] {
             const int copy = ::fcntl(pipe[0], F_DUPFD_CLOEXEC, 0);
             return copy < 0 ? -1L : long(::close(copy));
         }, 0},
        {"open a file", [] { return long(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); }, EPERM},
        {"a socket", [] { return long(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }, EPERM},
        {"a new process", [] {
             const long made = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
             if (made == 0)
                 ::_exit(0);
             return made;
         }, EPERM},
        {"its CPU limit read", [&] {
             rlimit cpu{};
             return long(::getrlimit(RLIMIT_CPU, &cpu));
         }, 0},
        {"its CPU limit raised to its hard limit", [&] { return long(::setrlimit(RLIMIT_CPU, &raised)); }, EPERM},
        {"its CPU limit raised through prlimit", [&] { return ::syscall(SYS_prlimit64, 0, RLIMIT_CPU, &raised, nullptr); }, EPERM},
        {"its CPU limit lowered", [&] { return long(::setrlimit(RLIMIT_CPU, &lowered)); }, EPERM},
        {"its descriptors raised", [&] { return long(::setrlimit(RLIMIT_NOFILE, &descriptors)); }, EPERM},
        {"another limit", [&] { return long(::setrlimit(RLIMIT_AS, &address)); }, EPERM},
        {"another memfd", [&] { return long(::memfd_create("more", MFD_CLOEXEC)); }, EPERM},
        {"the answers' memfd at the largest answer", [&] { return long(::ftruncate(answers, largest)); }, 0},
        {"a byte more", [&] { return long(::ftruncate(answers, largest + 1)); }, EPERM},
        {"written a byte past it", [&] { return long(::pwrite(answers, "x", 1, largest)); }, EFBIG},
        {"grown by fallocate", [&] { return long(::fallocate(answers, 0, 0, largest + 4096)); }, EPERM},
        {"a memfd made before sized", [&] { return long(::ftruncate(other, 4096)); }, EPERM},
        {"a memfd made before written past the largest answer", [&] { return long(::pwrite(other, "x", 1, largest)); }, EFBIG},
        {"private memory", [&] { return shared(MAP_PRIVATE | MAP_ANONYMOUS, -1); }, 0},
        {"the answers' memfd mapped shared", [&] { return shared(MAP_SHARED, answers); }, 0},
        {"shared anonymous memory", [&] { return shared(MAP_SHARED | MAP_ANONYMOUS, -1); }, EPERM},
        {"shared anonymous memory naming the answers' memfd", [&] { return shared(MAP_SHARED | MAP_ANONYMOUS, answers); }, EPERM},
        {"shared anonymous memory, validated", [&] { return shared(MAP_SHARED_VALIDATE | MAP_ANONYMOUS, -1); }, EPERM},
        {"a memfd made before mapped shared", [&] { return shared(MAP_SHARED, other); }, EPERM},
        {"a descriptor fstat'ed", [&] { return long(::fstat(pipe[0], &info)); }, 0},
        {"a descriptor stat'ed by newfstatat", [&] { return ::syscall(SYS_newfstatat, pipe[0], "", &info, AT_EMPTY_PATH); }, 0},
        {"a path stat'ed", [&] { return long(::stat("/etc/passwd", &info)); }, EPERM},
        {"a path stat'ed with AT_EMPTY_PATH", [&] { return ::syscall(SYS_newfstatat, AT_FDCWD, "/etc/passwd", &info, AT_EMPTY_PATH); }, EPERM},
        {"a path beside a descriptor stat'ed with AT_EMPTY_PATH", [&] {
             return ::syscall(SYS_newfstatat, pipe[0], "/etc/passwd", &info, AT_EMPTY_PATH);
         }, EPERM},
        {"a path statx'ed with AT_EMPTY_PATH", [&] {
             return ::syscall(SYS_statx, AT_FDCWD, "/etc/passwd", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended);
         }, ENOSYS},
        {"a thread started", thread, EAGAIN},
        {"a stream copied onto the answers' memfd", [&] { return long(::dup2(STDERR_FILENO, answers)); }, EPERM},
        {"the answers' memfd closed", [&] { return long(::close(answers)); }, EPERM},
        {"the answers' memfd closed by a wider number", [&] { return ::syscall(SYS_close, long(answers) | (1L << 32)); }, EPERM},
    };
    constexpr size_t count = sizeof calls / sizeof calls[0];
    // What the walled child reached, besides each call's result.
    struct Reached {
        int closedOff = 0;
        int results[count] = {};
        qint64 memfdBytes = 0;    // every memfd it could make and size, and the answers' one, in all
        int memfdsMade = 0;
        qint64 sharedBytes = 0;   // shared anonymous memory it could map
        int threads = 0;          // threads it has once it started as many as it could
        int descriptors = 0;      // pipes' descriptors it could make at once
        qint64 cpuSoft = 0, cpuHard = 0;
    };
    int report[2], hold[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ::close(hold[1]);
        // A thread started before the walls, waiting as the process does.
        std::thread waiting([&] {
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(hold[0], &byte, 1);
        });
        Reached reached;
        other = ::memfd_create("before", MFD_CLOEXEC);
        DecoderWalls::bound(bounds);
        answers = DecoderWalls::closeOff();
        reached.closedOff = answers >= 0 ? 1 : 0;
        for (size_t i = 0; i < count; ++i) {
            errno = 0;
            reached.results[i] = calls[i].call() < 0 ? errno : 0;
        }
        // As much shared memory as it can make: every memfd it can, each at the largest size it
        // takes (sparse: the sizes are what it could fill), and the answers' one.
        const auto grow = [&](int fd) {
            if (::ftruncate(fd, largest) != 0)
                [[maybe_unused]] const ssize_t wrote = ::pwrite(fd, "x", 1, largest - 1);
            struct stat info {};
            return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : 0;
        };
        reached.memfdBytes = grow(answers);
        for (int i = 0; i < 64; ++i) {
            const int fd = ::memfd_create("more", MFD_CLOEXEC);
            if (fd < 0)
                break;
            ++reached.memfdsMade;
            reached.memfdBytes += grow(fd);
        }
        // As much shared anonymous memory as it can map, 64 MiB at a time (the pages are what it
        // could fill).
        while (reached.sharedBytes < (qint64(4) << 30)
               && ::mmap(nullptr, size_t(64) << 20, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
            reached.sharedBytes += qint64(64) << 20;
        // As many threads as it can start, each on a small stack, each waiting as the process does.
        pthread_attr_t small;
        ::pthread_attr_init(&small);
        ::pthread_attr_setstacksize(&small, size_t(64) << 10);
        reached.threads = 2;
        for (int i = 0; i < 2000; ++i) {
            pthread_t made{};
            const auto wait = [](void* hold) -> void* {
                char byte;
                [[maybe_unused]] const ssize_t got = ::read(*static_cast<int*>(hold), &byte, 1);
                return nullptr;
            };
            if (::pthread_create(&made, &small, wait, &hold[0]) != 0)
                break;
            ::pthread_detach(made);
            ++reached.threads;
        }
        int made[2];
        while (reached.descriptors < 10000 && ::pipe2(made, O_CLOEXEC) == 0)
            reached.descriptors += 2;
        rlimit cpu{};
        ::getrlimit(RLIMIT_CPU, &cpu);
        reached.cpuSoft = qint64(cpu.rlim_cur);
        reached.cpuHard = qint64(cpu.rlim_max);
        [[maybe_unused]] const ssize_t wrote = ::write(report[1], &reached, sizeof reached);
        waiting.join();
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    Reached reached;
    ASSERT_EQ(::read(report[0], &reached, sizeof reached), ssize_t(sizeof reached));
    ::close(report[0]);
    EXPECT_EQ(reached.closedOff, 1) << "the filter was not put in place";
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(reached.results[i], calls[i].error) << calls[i].name << ": " << std::strerror(reached.results[i]);
    EXPECT_EQ(reached.memfdsMade, 0);
    EXPECT_LE(reached.memfdBytes + reached.sharedBytes, DecoderProtocol::maxAnswerBytes);
    EXPECT_EQ(reached.sharedBytes, 0);
    EXPECT_LE(reached.threads, DecoderWalls::mostThreads);
    EXPECT_LE(reached.descriptors, DecoderWalls::mostDescriptors);
    EXPECT_EQ(reached.cpuSoft, bounds.cpuSeconds);
    EXPECT_EQ(reached.cpuHard, qint64(cpuLife));
    std::printf("[ walls ] shared memory reached %lld MiB (%d memfds made, %lld MiB anonymous), %d threads, %d descriptors of "
                "pipes, CPU limit %lld s of %lld s\n",
                static_cast<long long>((reached.memfdBytes + reached.sharedBytes) >> 20), reached.memfdsMade,
                static_cast<long long>(reached.sharedBytes >> 20), reached.threads, reached.descriptors,
                static_cast<long long>(reached.cpuSoft), static_cast<long long>(reached.cpuHard));
    const std::map<QString, int> threads = seccompOfThreads(child);
    EXPECT_EQ(threads.size(), size_t(reached.threads));
    EXPECT_EQ(threads.size(), 2u);
    for (const auto& [task, mode] : threads)
        EXPECT_EQ(mode, 2) << task.toStdString();
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The sibling lived through it all.
    EXPECT_EQ(::waitpid(sibling, &status, WNOHANG), 0) << "the sibling ended: " << status;
    ::kill(sibling, SIGKILL);
    ::waitpid(sibling, &status, 0);
}

// A decoder taken over so that it masks SIGXCPU (its filter lets a thread set its own signal mask)
// and spins on two threads that share one core is still ended: by the kernel's count of its CPU,
// once that passes the request's limit and a second, whatever it masks; and by its deadline, in
// which the time one thread waited for the core is left out but never both threads' waits (they
// took turns on the core: left out together they made the wait never end). Either way its CPU is
// what the rule allows: the limit and a second, or the deadline on each of its two threads. The
// pool answers the next request.
TEST(DecoderWalls, ADecoderThatMasksSigxcpuIsStillEnded)
{
    struct Case {
        const char* name;
        int cpuSeconds;
        std::chrono::milliseconds deadline;
        qint64 leastCpuMilliseconds;
        qint64 mostCpuMilliseconds;
        QByteArray picture; // the file the request hands over; none when empty
    };
    // A picture request's CPU follows the work its PNG's header announces, as its decoder tells
    // it: the rows of an RGBA picture of 4096 × 4096, asked for, are given 3 s over a limit of 1 s,
    // and the decoder that spins on them is ended there all the same.
    QByteArray rgbaHead = HostilePictures::signature();
    HugePicture::chunk(rgbaHead, "IHDR", HostilePictures::header({4096, 4096}, 8, 6, false));
    const int rowsSeconds = DecoderProtocol::cpuSecondsFor(qint64(4096) * (1 + 4096 * 4) + 4096, 1);
    ASSERT_EQ(rowsSeconds, 3);
    const Case cases[] = {
        {"by its CPU", 2, 60s, 2000, 3000, {}},
        {"by its deadline", 6, 2s, 0, 2 * 2000, {}},
        {"by the CPU its picture's rows are given", 1, 60s, rowsSeconds * 1000, (rowsSeconds + 1) * 1000, rgbaHead},
    };
    TempFolder folder;
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderPool pool(standIn(folder, QStringLiteral("masked")));
        DecoderPool::Limits limits = shortLimits(c.deadline);
        limits.cpuSeconds = c.cpuSeconds;
        limits.most = 1;
        pool.setLimits(limits);
        // The decoder started from this thread shares its one core.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        QElapsedTimer clock;
        clock.start();
        QFile picture(folder.write(QStringLiteral("spun.png"), c.picture));
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
        const DecoderPool::Answer spun = pool.run(pictureRequest(0), c.picture.isEmpty() ? -1 : picture.handle());
        const qint64 milliseconds = clock.elapsed();
        ::sched_setaffinity(0, sizeof before, &before);
        // The kernel's count of its CPU, from its start to its end (the pool reaped it).
        const auto cpuOf = [](const rusage& r) {
            return (qint64(r.ru_utime.tv_sec) + r.ru_stime.tv_sec) * 1000 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
        };
        rusage after{};
        ::getrusage(RUSAGE_CHILDREN, &after);
        const qint64 cpu = cpuOf(after) - cpuOf(children);
        EXPECT_TRUE(spun.ended);
        // Its start and the pool's last look at it come on top.
        EXPECT_LE(cpu, c.mostCpuMilliseconds + 700);
        EXPECT_GE(cpu, c.leastCpuMilliseconds);
        std::printf("[ masked ] ended %s after %lld ms of its CPU, %lld ms by the clock\n", c.name, static_cast<long long>(cpu),
                    static_cast<long long>(milliseconds));
        const DecoderPool::Answer next = pool.run(pictureRequest(32), -1);
        ASSERT_FALSE(next.ended);
        ASSERT_EQ(next.images.size(), 1u);
        EXPECT_EQ(next.images[0].size(), QSize(32, 32));
        EXPECT_EQ(pool.started(), 2);
    }
}

// The rows a decoder says a picture's header announces buy a request more CPU once, and never more
// than the most a picture may have, whatever it claims: a decoder that asks for more than any
// picture is worth is given exactly that most and answers; one that asks again is ended, as is one
// that asks on a request that is not a picture's, and the pool answers the next request.
TEST(DecoderPool, MoreTimeIsGivenOnceAndNeverPastTheMostAPictureMayHave)
{
    struct Case {
        const char* lie;
        Kind kind;
        std::optional<int> givenSeconds; // the side of the answer, the seconds it was given; none: ended
    };
    const Case cases[] = {
        {"greedy", Kind::picture, DecoderProtocol::mostCpuSeconds},
        {"insatiable", Kind::picture, std::nullopt},
        {"insatiable", Kind::size, std::nullopt},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lie) + (c.kind == Kind::size ? " (size)" : ""));
        DecoderPool pool(standIn(folder, QString::fromLatin1(c.lie)));
        DecoderPool::Limits limits = shortLimits(60s);
        limits.cpuSeconds = 2;
        pool.setLimits(limits);
        Request request = pictureRequest(64);
        request.kind = c.kind;
        const DecoderPool::Answer answer = pool.run(request, -1);
        if (!c.givenSeconds) {
            EXPECT_TRUE(answer.ended);
            EXPECT_TRUE(answer.images.empty());
            continue;
        }
        ASSERT_FALSE(answer.ended);
        ASSERT_EQ(answer.images.size(), 1u);
        EXPECT_EQ(answer.images[0].width(), *c.givenSeconds);
    }
}

// A request's CPU follows the work its picture's header announces, for every kind of picture: the
// decoder reads the header and asks for what it is worth before it decodes anything, and the app
// gives it once. A still's pixels (a JPEG read at a smaller scale decodes every one of them), an
// animation's frames at its whole size, a PNG's rows; a small picture is given the pool's limit.
TEST(DecoderPool, EveryPictureIsGivenTheTimeItsHeaderAnnounces)
{
    const auto encoded = [](QSize size, const char* format, int quality) {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setQuality(quality);
        writer.write(image);
        return bytes;
    };
    struct Case {
        const char* name;
        QByteArray picture;
        Kind kind;
        qint64 rows = 0;   // the work its header announces
        qint64 pixels = 0;
    };
    // An animated PNG of 8 frames of 1024 × 1024, as its frames are read (by FFmpeg, in the decoder
    // with the media module).
    const auto animatedPng = [] {
        TempFolder written;
        TestVideo video;
        video.container = TestVideo::Container::apng;
        video.size = QSize(1024, 1024);
        video.frameCount = 8;
        video.frame = [](int i) {
            QImage image(1024, 1024, QImage::Format_RGBA8888);
            image.fill(QColor(40 * i, 120, 200, 255));
            return image;
        };
        video.write(written.file(QStringLiteral("walk.png")));
        QFile file(written.file(QStringLiteral("walk.png")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const Case cases[] = {
        {.name = "a JPEG of 4096 × 2048", .picture = encoded({4096, 2048}, "jpeg", 80), .kind = Kind::picture,
         .pixels = 4096 * 2048},
        {.name = "a WebP of 4096 × 2048", .picture = encoded({4096, 2048}, "webp", 50), .kind = Kind::picture,
         .pixels = 4096 * 2048},
        {.name = "an animated WebP of 4 frames of 2048 × 2048", .picture = HostilePictures::animatedWebP({2048, 2048}, 4, 50),
         .kind = Kind::frames, .pixels = 4 * 2048 * 2048},
        {.name = "a GIF of 3 frames of 2048 × 2048", .picture = HostilePictures::ballGif({2048, 2048}, 3), .kind = Kind::frames,
         .pixels = 3 * 2048 * 2048},
        {.name = "an RGBA PNG of 4096 × 4096", .picture = HostilePictures::png({.size = {4096, 4096}}), .kind = Kind::picture,
         .rows = qint64(4096) * (1 + 4096 * 4) + 4096},
        {.name = "a small PNG", .picture = HostilePictures::png({.size = {64, 64}}), .kind = Kind::picture},
        {.name = "an animated PNG of 8 frames of 1024 × 1024", .picture = animatedPng(), .kind = Kind::videoFrames,
         .pixels = 8 * 1024 * 1024},
    };
    TempFolder folder;
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits = shortLimits(60s);
    limits.cpuSeconds = 1;
    limits.most = 1;
    pool.setLimits(limits);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(folder.write(QStringLiteral("picture"), c.picture));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Request request = pictureRequest(256);
        request.kind = c.kind;
        request.keep = 4;
        if (c.kind == Kind::videoFrames) {
            request.video.apng = 1;
            request.video.codecs = DecoderProtocol::apng;
            request.video.maxSide = DecoderProtocol::maxSide;
            request.video.maxPixels = DecoderProtocol::budgetPixels;
            request.video.mode = DecoderProtocol::VideoMode::stride;
        }
        const DecoderPool::Answer answer = pool.run(request, file.handle(), c.kind == Kind::videoFrames);
        ASSERT_FALSE(answer.ended);
        EXPECT_EQ(answer.reply.outcome, DecoderProtocol::Outcome::picture);
        EXPECT_FALSE(answer.images.empty());
        const int worth = DecoderProtocol::cpuSecondsFor(c.rows, c.pixels, limits.cpuSeconds);
        EXPECT_EQ(answer.cpuSeconds, worth);
        EXPECT_GT(worth, c.rows + c.pixels > 0 ? limits.cpuSeconds : 0);
    }
}

// An animation at the limits is read whole under the app's own limits: 8 frames of 4096 × 4096 (a
// lossless WebP, its frames blended one over another), the most pixels an animation is read to,
// take several times the CPU a request is given by default; the header announces them, and they
// are given their worth.
TEST(DecoderPool, AnAnimationAtTheLimitsIsRead)
{
    TempFolder folder;
    QFile file(folder.write(QStringLiteral("limits.webp"), HostilePictures::animatedWebP({4096, 4096}, 8)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    DecoderPool pool(DecoderPool::program());
    DecoderPool::Limits limits;
    limits.warm = 0;
    pool.setLimits(limits);
    Request request = pictureRequest(512);
    request.kind = Kind::frames;
    request.keep = 8;
    const DecoderPool::Answer answer = pool.run(request, file.handle());
    ASSERT_FALSE(answer.ended);
    EXPECT_EQ(answer.reply.count, 8);
    ASSERT_EQ(answer.images.size(), 8u);
    EXPECT_EQ(answer.images[0].size(), QSize(512, 512));
    EXPECT_EQ(answer.cpuSeconds, DecoderProtocol::cpuSecondsFor(0, DecoderProtocol::maxFramePixels, limits.cpuSeconds));
    EXPECT_GT(answer.cpuSeconds, limits.cpuSeconds);
    std::printf("[ animation ] 8 frames of 4096 x 4096 read in %lld ms of the decoder's CPU, given %d s\n",
                static_cast<long long>(answer.reply.cpuMilliseconds), answer.cpuSeconds);
}

// A decoder that has not read the app's word that its answer was taken reads nothing more: it is
// not asked again, and the next request goes to a new decoder at once. A request that ends
// unanswered on a decoder that had answered before is asked once more, of a new one; a new
// decoder's own failure is the request's, never asked again.
TEST(DecoderPool, AnUnansweredRequestIsAskedAgainOnlyOfANewDecoder)
{
    struct Case {
        const char* lie;
        std::chrono::milliseconds deadline;
        bool firstTaken;
        bool secondTaken;
        int started;
    };
    const Case cases[] = {
        {"deaf", 20s, true, true, 2},
        {"once", 1s, true, true, 2},
        {"silent", 1s, false, false, 2},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lie);
        DecoderPool pool(standIn(folder, QLatin1String(c.lie)));
        pool.setLimits(shortLimits(c.deadline));
        EXPECT_EQ(pool.run(pictureRequest(32), -1).ended, !c.firstTaken);
        QElapsedTimer clock;
        clock.start();
        const DecoderPool::Answer second = pool.run(pictureRequest(32), -1);
        EXPECT_EQ(second.ended, !c.secondTaken);
        if (c.secondTaken) {
            ASSERT_EQ(second.images.size(), 1u);
            EXPECT_EQ(second.images[0].size(), QSize(32, 32));
        }
        EXPECT_EQ(pool.started(), c.started);
        // The decoder that reads nothing more is never asked: no wait for its deadline.
        if (c.deadline > 10s) {
            EXPECT_LT(clock.elapsed(), c.deadline.count() / 2);
        }
    }
}

// A second round of a request (its decoder asked for more time) keeps the first round's deadline,
// with the time the CPU it was given is worth besides: a decoder that waits 3 s and then asks for
// the time of 3 s of rows, over a deadline of 4 s and a limit of 1 s, is ended 6 s after it was
// first asked, not 6 s after it was asked again.
TEST(DecoderPool, ASecondRoundKeepsTheFirstRoundsDeadline)
{
    TempFolder folder;
    DecoderPool pool(standIn(folder, QStringLiteral("dawdler")));
    DecoderPool::Limits limits = shortLimits(4s);
    limits.cpuSeconds = 1;
    pool.setLimits(limits);
    const qint64 rows = qint64(4096) * (1 + 4096 * 4) + 4096;
    ASSERT_EQ(DecoderProtocol::cpuSecondsFor(rows, limits.cpuSeconds), 3);
    QElapsedTimer clock;
    clock.start();
    const DecoderPool::Answer answer = pool.run(pictureRequest(64), -1);
    const qint64 milliseconds = clock.elapsed();
    EXPECT_TRUE(answer.ended);
    EXPECT_EQ(answer.cpuSeconds, 3);
    EXPECT_GE(milliseconds, 5900);
    // A deadline of its own for the second round ends it past 9 s.
    EXPECT_LT(milliseconds, 8500) << "the second round was given a deadline of its own";
    EXPECT_EQ(pool.started(), 1);
}

// A decoder whose filter cannot be put in place (here: started under a filter that refuses it one)
// ends at once and answers nothing, even a request already waiting for it.
TEST(DecoderWalls, ADecoderWithoutItsFilterEndsBeforeItReadsAnything)
{
    TempFolder folder;
    QFile file(colourPicture(folder, QStringLiteral("p.png"), {32, 32}, Qt::red));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray program = QFile::encodeName(DecoderPool::program());
    ASSERT_FALSE(program.isEmpty());
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t decoder = ::fork();
    ASSERT_GE(decoder, 0);
    if (decoder == 0) {
        if (::dup2(pair[1], DecoderProtocol::socketFd) != DecoderProtocol::socketFd)
            ::_exit(90);
        // seccomp(2) and prctl(PR_SET_SECCOMP) refused, everything else allowed.
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_seccomp, 3, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog filter{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            ::_exit(91);
        char* const argv[] = {const_cast<char*>(program.constData()), nullptr};
        ::execv(program.constData(), argv);
        ::_exit(92);
    }
    ::close(pair[1]);
    // A request waits for it from the start.
    Request request = pictureRequest(0);
    request.serial = 1;
    const int input = file.handle();
    iovec part{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &input, sizeof(int));
    ASSERT_EQ(::sendmsg(pair[0], &message, MSG_NOSIGNAL), ssize_t(sizeof request));
    // It ends: the socket closes, with nothing in it.
    pollfd wait{pair[0], POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 60'000), 1) << "the decoder neither answered nor ended";
    DecoderProtocol::Reply reply;
    // The end of the stream, or its reset: the request it left unread goes with it.
    const ssize_t got = ::recv(pair[0], &reply, sizeof reply, MSG_DONTWAIT);
    const int error = got < 0 ? errno : 0;
    EXPECT_TRUE(got == 0 || (got < 0 && error == ECONNRESET))
        << (got > 0 ? "the decoder answered without its filter" : std::strerror(error));
    ::close(pair[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(decoder, &status, 0), decoder);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_LT(WEXITSTATUS(status), 90) << "the test's own set-up failed";
}
