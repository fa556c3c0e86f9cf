#include "DecoderPool.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QColorSpace>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <mutex>
#include <optional>
#include <thread>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* programName = "tarvelpet-decoder";

struct Helper {
    pid_t pid = -1;
    int socket = -1;
    bool media = false;
    int answered = 0;
    int generation = 0;
    bool ready = false; // its unasked "ready" reply has been read
};

// Ends a decoder for good: killed (it may be in the middle of a picture) and reaped.
void end(Helper& helper)
{
    if (helper.socket >= 0)
        ::close(helper.socket);
    if (helper.pid > 0) {
        ::kill(helper.pid, SIGKILL);
        while (::waitpid(helper.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    helper = {};
}

bool sendRequest(int socket, const DecoderProtocol::Request& request, int input)
{
    iovec part{const_cast<DecoderProtocol::Request*>(&request), sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (input >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &input, sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(sizeof request);
}

// The descriptors a message may carry at most (the kernel's SCM_MAX_FD): room for all of them, so
// that every one that came is seen, and closed.
constexpr int mostDescriptors = 253;

// The time each thread of a decoder has waited for a CPU held by other work (the kernel's count of
// its run-queue delay), in nanoseconds, by thread id; empty when it cannot be read.
std::vector<std::pair<long, unsigned long long>> queuedOfThreads(pid_t pid)
{
    std::vector<std::pair<long, unsigned long long>> threads;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    DIR* tasks = ::opendir(path);
    if (!tasks)
        return threads;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] < '0' || task->d_name[0] > '9')
            continue;
        char stat[320];
        std::snprintf(stat, sizeof stat, "/proc/%d/task/%s/schedstat", int(pid), task->d_name);
        const int fd = ::open(stat, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char line[128] = {};
        const ssize_t got = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        // "<time on a CPU> <time waiting for one> <slices>", in nanoseconds.
        unsigned long long running = 0, waiting = 0;
        if (got > 0 && std::sscanf(line, "%llu %llu", &running, &waiting) == 2)
            threads.emplace_back(std::strtol(task->d_name, nullptr, 10), waiting);
    }
    ::closedir(tasks);
    return threads;
}

// The CPU time a decoder has used, in milliseconds: the kernel's count of all its threads, whatever
// they mask or catch; -1 when it cannot be read.
qint64 cpuMillisecondsOf(pid_t pid)
{
    clockid_t clock;
    timespec used{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return -1;
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

// How long a wait for an answer lasts before the decoder is first looked at (most pictures are
// answered within it, and cost no look), and at most between two looks after it.
constexpr qint64 firstLookMilliseconds = 50;
constexpr qint64 mostBetweenLooksMilliseconds = 250;

// What a request may take of a decoder: its time (`deadline`) from `start`, less what earlier
// rounds of the same request took of it (`spentBefore`, milliseconds, as receiveReply counts it),
// and CPU time, by the kernel's count, up to `cpuSeconds` and one more past what it had used when
// the request was sent (`cpuBefore`, milliseconds).
struct Allowance {
    Clock::time_point start;
    std::chrono::milliseconds deadline;
    qint64 cpuBefore = 0;
    int cpuSeconds = 0;
    qint64 spentBefore = 0;
};

// Waits for the reply of decoder `pid` within `allowance`, or until `stop` is readable (the pool
// shuts down); false when the decoder closed, died, ran out of time or CPU, or sent anything but
// one reply with at most one descriptor. Whenever a wait ends with no answer the decoder is looked
// at: once it has used more CPU since the request than its limit and a second (whatever signals it
// masks: the kernel's SIGXCPU comes within that second), it is done; and the time it spent is the
// time since the request, less the time one of its threads waited for a CPU that other work held
// since the first look (the one that waited longest): on a busy machine a decoder at work is given
// what its CPU limit allows, and one that waits (for nothing, or for a trickle of its own work)
// still ends at the deadline. Threads that wait side by side never count twice. `pixels` is that
// descriptor (-1 when none came); every other one is closed. `spent`, when given, is the time
// counted against the deadline when the wait ended (milliseconds), earlier rounds' included.
bool receiveReply(int socket, int stop, pid_t pid, const Allowance& allowance, DecoderProtocol::Reply& reply, int& pixels,
                  qint64* spent = nullptr)
{
    pixels = -1;
    const qint64 mostCpu = qint64(allowance.cpuSeconds + 1) * 1000;
    std::vector<std::pair<long, unsigned long long>> queuedAtFirstLook;
    bool looked = false;
    qint64 queued = 0; // the longest one thread waited since the first look, milliseconds
    qint64 nextWait = firstLookMilliseconds;
    const auto spentNow = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - allowance.start).count() - queued
               + allowance.spentBefore;
    };
    for (;;) {
        if (spent)
            *spent = spentNow();
        // A wait never ends before the deadline: it is rounded up, and counted again after it. An
        // answer that came in time is taken however late the app looks (its own process stopped,
        // or waiting for a CPU): the deadline ends a wait, never a reply already there.
        const qint64 left = std::max<qint64>(0, allowance.deadline.count() - spentNow());
        pollfd wait[2]{{socket, POLLIN, 0}, {stop, POLLIN, 0}};
        const int ready = ::poll(wait, 2, int(std::min(left, nextWait)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (wait[1].revents & POLLIN))
            return false;
        if (ready > 0) {
            if (spent)
                *spent = spentNow();
            break;
        }
        if (left == 0)
            return false;
        // No answer yet: how much CPU the request took so far, and how long its threads waited.
        const qint64 cpu = cpuMillisecondsOf(pid);
        const qint64 used = cpu < 0 ? 0 : cpu - allowance.cpuBefore;
        if (used > mostCpu)
            return false;
        const std::vector<std::pair<long, unsigned long long>> now = queuedOfThreads(pid);
        if (!looked) {
            queuedAtFirstLook = now;
            looked = true;
        } else {
            unsigned long long longest = 0;
            for (const auto& [thread, waiting] : now) {
                unsigned long long before = 0;
                for (const auto& [known, waited] : queuedAtFirstLook)
                    if (known == thread)
                        before = waited;
                longest = std::max(longest, waiting > before ? waiting - before : 0);
            }
            queued = std::max(queued, qint64(longest / 1'000'000));
        }
        // Looked at again before its threads, all at work, could pass the CPU it has left.
        const qint64 threads = std::max<qint64>(1, qint64(now.size()));
        nextWait = std::clamp<qint64>((mostCpu - used) / threads, 10, mostBetweenLooksMilliseconds);
    }
    iovec part{&reply, sizeof reply};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * mostDescriptors)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    std::vector<int> came;
    if (got >= 0) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0))
                continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                came.push_back(fd);
            }
        }
    }
    const bool whole = got == ssize_t(sizeof reply) && !(message.msg_flags & (MSG_CTRUNC | MSG_TRUNC))
                       && reply.magic == DecoderProtocol::magic && came.size() <= 1;
    if (whole && !came.empty())
        pixels = came.front();
    for (const int fd : came)
        if (fd != pixels)
            ::close(fd);
    return whole;
}

// Gives a decoder's next request `cpuSeconds` of CPU time from now: its RLIMIT_CPU soft limit
// moved past what it has used so far, never past the hard limit it set itself at its start. The
// decoder cannot set its own limits; the app moves this one between requests, while it waits.
// The CPU time it had used (milliseconds), -1 when the limit could not be moved.
qint64 freshBudget(pid_t pid, int cpuSeconds)
{
    const qint64 used = cpuMillisecondsOf(pid);
    rlimit cpu{};
    if (used < 0 || ::prlimit(pid, RLIMIT_CPU, nullptr, &cpu) != 0)
        return -1;
    // RLIMIT_CPU counts whole seconds of the process's time: the limit is the second after what
    // was used, plus the request's own.
    rlim_t soft = rlim_t(used / 1000) + 1 + rlim_t(cpuSeconds);
    if (cpu.rlim_max != RLIM_INFINITY && soft > cpu.rlim_max)
        soft = cpu.rlim_max;
    cpu.rlim_cur = soft;
    return ::prlimit(pid, RLIMIT_CPU, &cpu, nullptr) == 0 ? used : -1;
}

// The bytes of one line of an image `width` pixels wide, as QImage lays it out.
qint64 lineBytes(int width, QImage::Format format)
{
    const qint64 bits = qint64(width) * (format == QImage::Format_Grayscale8 ? 8 : 32);
    return ((bits + 31) >> 5) << 2;
}

// Whether an outcome may end a request (moreTime asks for more of it).
bool known(DecoderProtocol::Outcome outcome)
{
    using DecoderProtocol::Outcome;
    switch (outcome) {
    case Outcome::picture:
    case Outcome::tooLarge:
    case Outcome::unreadable:
    case Outcome::notAPicture:
    case Outcome::failed:
        return true;
    case Outcome::moreTime:
        return false;
    }
    return false;
}

// Whether a request is given CPU time by the work its header announces (Request::cpuSeconds): a
// picture, an animation's frames, a video's or an animated PNG's frames.
bool followsItsWork(DecoderProtocol::Kind kind)
{
    using DecoderProtocol::Kind;
    return kind == Kind::picture || kind == Kind::frames || kind == Kind::videoFrames;
}

// Whether a reply asks for a request again with more CPU time, as a decoder may: to this request,
// one of a kind whose time follows its work, with no images, telling the work it asks for.
bool asksMoreTime(const DecoderProtocol::Request& request, const DecoderProtocol::Reply& reply, bool hasPixels)
{
    return reply.serial == request.serial && reply.outcome == DecoderProtocol::Outcome::moreTime
           && followsItsWork(request.kind) && reply.images == 0 && !hasPixels
           && (reply.rowBytes > 0 || reply.pixels > 0) && reply.rowBytes >= 0 && reply.pixels >= 0;
}

// Whether a decoder has read every message the app sent it (the word that its last answer was
// taken among them), by the kernel's count of what waits unread on its socket; one at work is given
// a moment to get to it. One that has not is not asked again: it reads nothing more.
bool hasReadEverything(int socket)
{
    constexpr int mostWaitMilliseconds = 200;
    for (int waited = 0;; waited += 2) {
        int unread = 0;
        if (::ioctl(socket, SIOCOUTQ, &unread) != 0)
            return false;
        if (unread == 0)
            return true;
        if (waited >= mostWaitMilliseconds)
            return false;
        ::poll(nullptr, 0, 2);
    }
}

// Whether a reply answers `request` as the decoder may: its own outcome, as many images as the
// kind of request gives at most, each within the request's bounds and the budget, in the kind's
// format, the frames' numbers within their ranges; `hasPixels` when a descriptor came with it,
// which it does exactly when there are images.
bool answers(const DecoderProtocol::Request& request, const DecoderProtocol::Reply& reply, bool hasPixels)
{
    using DecoderProtocol::Kind;
    if (reply.serial != request.serial || !known(reply.outcome))
        return false;
    if (reply.outcome != DecoderProtocol::Outcome::picture)
        return reply.images == 0 && !hasPixels;
    int mostImages = 1;
    switch (request.kind) {
    case Kind::size:
    case Kind::describe:
        mostImages = 0;
        break;
    case Kind::picture:
    case Kind::cut:
        break;
    default:
        mostImages = std::clamp(request.keep, 1, DecoderProtocol::maxKept);
        break;
    }
    if (reply.images < 0 || reply.images > mostImages || (reply.images > 0) != hasPixels)
        return false;
    if (reply.storedWidth < 0 || reply.storedHeight < 0 || reply.storedWidth > DecoderProtocol::maxSide
        || reply.storedHeight > DecoderProtocol::maxSide)
        return false;
    if (request.kind == Kind::describe) {
        const auto& described = reply.describe;
        if (quint32(described.contents) > quint32(DecoderProtocol::Contents::otherMovie) || described.frames < 0
            || described.milliseconds < 0)
            return false;
    }
    if (request.kind == Kind::frames) {
        if (reply.count < 0 || reply.count > DecoderProtocol::maxFrames)
            return false;
        for (int i = 0; i < reply.images; ++i)
            if (reply.kept[i] < 0 || reply.kept[i] >= reply.count)
                return false;
    }
    if (reply.images == 0)
        return true;
    const auto format = QImage::Format(reply.format);
    const int width = reply.width;
    const int height = reply.height;
    if (width < 1 || height < 1)
        return false;
    if (request.kind == Kind::cut) {
        if (format != QImage::Format_Grayscale8 || width != request.fullWidth || height != request.fullHeight)
            return false;
    } else {
        if (format != QImage::Format_RGBA8888_Premultiplied)
            return false;
        if (request.maxPixelSize > 0 && std::max(width, height) > request.maxPixelSize)
            return false;
        if (request.maxHeight > 0 && height > request.maxHeight)
            return false;
    }
    if (std::max(width, height) > DecoderProtocol::maxSide || qint64(width) * height > DecoderProtocol::budgetPixels)
        return false;
    if (reply.bytesPerLine != lineBytes(width, format))
        return false;
    return qint64(reply.bytesPerLine) * height * reply.images <= DecoderProtocol::maxAnswerBytes;
}

// Reads exactly `size` bytes from the start of `at` into `to`.
bool readAll(int fd, char* to, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, to, size_t(size), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        to += got;
        at += got;
        size -= got;
    }
    return true;
}

// The kernel copies a file's pages slowly into memory that lies a few bytes past the same offset
// in its own 4 KiB (its stores and loads alias): 16 bytes past, where a large malloc'd QImage lies,
// reading a picture takes from twice to 15 times as long as at the same offset. Each image is read
// into memory placed at its pixels' own offset within 4 KiB.
constexpr qint64 aliasBytes = 4096;

void releasePixels(void* block)
{
    std::free(block);
}

// The reply's images, copied out of its memfd (a regular file of exactly their size); none when
// it holds anything else. The reply has been checked (answers()).
std::optional<std::vector<QImage>> imagesOf(const DecoderProtocol::Reply& reply, int pixels)
{
    if (reply.images == 0)
        return std::vector<QImage>();
    const auto format = QImage::Format(reply.format);
    const qint64 one = qint64(reply.bytesPerLine) * reply.height;
    struct stat info {};
    if (::fstat(pixels, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != one * reply.images)
        return std::nullopt;
    std::vector<QImage> images;
    for (int i = 0; i < reply.images; ++i) {
        const qint64 at = one * i;
        const qint64 shift = at % aliasBytes;
        const qint64 size = (shift + one + aliasBytes - 1) / aliasBytes * aliasBytes;
        void* block = std::aligned_alloc(size_t(aliasBytes), size_t(size));
        if (!block)
            return std::nullopt;
        auto* bits = static_cast<uchar*>(block) + shift;
        if (!readAll(pixels, reinterpret_cast<char*>(bits), one, at)) {
            std::free(block);
            return std::nullopt;
        }
        // The image owns the memory (released with it); being another's, it is converted into a
        // copy rather than in place.
        QImage image(bits, reply.width, reply.height, reply.bytesPerLine, format, releasePixels, block);
        if (image.isNull()) {
            std::free(block);
            return std::nullopt;
        }
        if (reply.sRGB)
            image.setColorSpace(QColorSpace::SRgb);
        images.push_back(std::move(image));
    }
    return images;
}

// Whether a decoder has `cpuSeconds` and a second to spare left within its life's CPU limit, by
// the kernel's count of its time rather than its own word.
bool hasTimeFor(pid_t pid, const DecoderPool::Limits& limits, int cpuSeconds)
{
    const qint64 lifeMilliseconds = DecoderProtocol::cpuLifeSeconds(limits.cpuSeconds) * 1000;
    const qint64 used = cpuMillisecondsOf(pid);
    return used >= 0 && used + qint64(cpuSeconds + 1) * 1000 <= lifeMilliseconds;
}

// Whether a decoder that answered may be asked again: within its reuses, and with a whole
// request's CPU time left within its life's limit.
bool mayAskAgain(const Helper& helper, const DecoderPool::Limits& limits)
{
    return helper.answered < limits.reuses && hasTimeFor(helper.pid, limits, limits.cpuSeconds);
}

// A new decoder; pid -1 when it cannot be started.
Helper start(const QString& program, const DecoderPool::Limits& limits, bool media, int generation)
{
    Helper helper;
    if (program.isEmpty())
        return helper;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return helper;
    const QByteArray path = QFileInfo(program).absoluteFilePath().toLocal8Bit();
    const QByteArray memory = QByteArray::number(limits.memoryMiB);
    const QByteArray cpu = QByteArray::number(limits.cpuSeconds);
    std::vector<char*> argv{const_cast<char*>(path.constData()), const_cast<char*>("--memory-mib"),
                            const_cast<char*>(memory.constData()), const_cast<char*>("--cpu-seconds"),
                            const_cast<char*>(cpu.constData())};
    if (media)
        argv.push_back(const_cast<char*>("--media"));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket, and nothing else of the app's, is what the decoder holds besides its
    // standard streams.
    posix_spawn_file_actions_adddup2(&actions, pair[1], DecoderProtocol::socketFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, DecoderProtocol::socketFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals the app blocks or catches are the decoder's defaults.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (failed != 0) {
        ::close(pair[0]);
        return helper;
    }
    helper.pid = pid;
    helper.socket = pair[0];
    helper.media = media;
    helper.generation = generation;
    return helper;
}

} // namespace

struct DecoderPool::State {
    mutable std::mutex mutex;
    std::condition_variable freed; // a decoder went back, or went: room for a waiting request
    Limits limits;
    int generation = 0;
    std::deque<Helper> warm;    // idle decoders, plain and with the media module
    std::vector<pid_t> busy;    // decoders at work; shutdown() kills them, their callers reap them
    int alive = 0;              // decoders started and not yet reaped (warm, busy or being started)
    int busiest = 0;
    int started = 0;
    std::array<int, 8> asked{}; // requests handed to run(), by kind
    quint32 serial = 0;
    bool stopped = false;
    int stop[2] = {-1, -1};     // readable once the pool is shut down: wakes every wait for an answer
    QString program;
    std::function<void(pid_t, int)> afterAsking;

    int most() const
    {
        return limits.most > 0 ? limits.most : std::max(2, int(std::thread::hardware_concurrency()));
    }

    int idle(bool media) const
    {
        return int(std::count_if(warm.begin(), warm.end(), [&](const Helper& h) { return h.media == media; }));
    }

    // A room for one more decoder, counted as alive; false when there is none.
    bool reserve()
    {
        if (alive >= most())
            return false;
        ++alive;
        busiest = std::max(busiest, alive);
        return true;
    }

    // A decoder for a request: an idle one of its kind, else a new one while there is room (made
    // by letting an idle one of the other kind go if need be), else the first to be free. pid -1
    // when the pool is shut down or no decoder can be started. `fresh`: only one that has answered
    // nothing yet (one started ahead, or a new one; the others stay idle).
    // An idle decoder is taken only with `cpuSeconds` and a second left within its life's CPU
    // limit, and once it has read every message sent to it; one without is let go.
    Helper take(bool media, int cpuSeconds, bool fresh, std::unique_lock<std::mutex>& lock)
    {
        for (;;) {
            if (stopped)
                return {};
            const auto idle = std::find_if(warm.begin(), warm.end(),
                                           [&](const Helper& h) { return h.media == media && (!fresh || h.answered == 0); });
            if (idle != warm.end()) {
                Helper helper = *idle;
                warm.erase(idle);
                busy.push_back(helper.pid);
                bool usable = hasTimeFor(helper.pid, limits, cpuSeconds);
                if (usable && helper.answered > 0) {
                    lock.unlock();
                    usable = hasReadEverything(helper.socket);
                    lock.lock();
                }
                if (!usable || stopped) {
                    busy.erase(std::remove(busy.begin(), busy.end(), helper.pid), busy.end());
                    lock.unlock();
                    end(helper);
                    lock.lock();
                    --alive;
                    freed.notify_all();
                    continue;
                }
                return helper;
            }
            if (reserve()) {
                const Limits now = limits;
                const int made = generation;
                lock.unlock();
                Helper helper = start(program, now, media, made);
                lock.lock();
                if (helper.pid < 0) {
                    --alive;
                    freed.notify_all();
                    return {};
                }
                ++started;
                busy.push_back(helper.pid);
                return helper;
            }
            if (!warm.empty()) {
                Helper other = warm.back();
                warm.pop_back();
                lock.unlock();
                end(other);
                lock.lock();
                --alive;
                continue;
            }
            freed.wait(lock);
        }
    }

    // Takes a decoder back from a request: kept idle, or ended.
    void giveBack(Helper helper, bool keep, std::unique_lock<std::mutex>& lock)
    {
        busy.erase(std::remove(busy.begin(), busy.end(), helper.pid), busy.end());
        const int room = helper.media ? 1 : limits.warm + 1;
        if (keep && !stopped && helper.generation == generation && idle(helper.media) < room) {
            warm.push_front(helper);
            freed.notify_one();
            return;
        }
        lock.unlock();
        end(helper);
        lock.lock();
        --alive;
        freed.notify_all();
    }

    // Starts plain decoders ahead, up to `warm` idle ones, while there is room.
    void topUp(std::unique_lock<std::mutex>& lock)
    {
        while (!stopped && idle(false) < limits.warm && reserve()) {
            const Limits now = limits;
            const int made = generation;
            lock.unlock();
            Helper helper = start(program, now, false, made);
            lock.lock();
            if (helper.pid < 0) {
                --alive;
                return;
            }
            ++started;
            if (stopped || helper.generation != generation) {
                lock.unlock();
                end(helper);
                lock.lock();
                --alive;
                return;
            }
            warm.push_back(helper);
            freed.notify_one();
        }
    }
};

namespace {

// The shared pool is shut down as the application quits, once there is an application to say so.
std::atomic<bool> quitWatched{false};

void watchQuit(DecoderPool& pool)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || quitWatched.exchange(true))
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [&pool] { pool.shutdown(); });
}

} // namespace

DecoderPool::DecoderPool(const QString& program) : m_state(std::make_unique<State>())
{
    m_state->program = program;
    if (::pipe2(m_state->stop, O_CLOEXEC | O_NONBLOCK) != 0)
        m_state->stop[0] = m_state->stop[1] = -1;
}

DecoderPool::~DecoderPool()
{
    shutdown();
    for (const int fd : m_state->stop)
        if (fd >= 0)
            ::close(fd);
}

DecoderPool& DecoderPool::shared()
{
    static DecoderPool pool(program());
    if (!quitWatched.load(std::memory_order_relaxed))
        watchQuit(pool);
    return pool;
}

QString DecoderPool::program()
{
    const QByteArray chosen = qgetenv("TARVEL_DECODER");
    if (!chosen.isEmpty())
        return QFileInfo(QString::fromLocal8Bit(chosen)).isExecutable() ? QString::fromLocal8Bit(chosen) : QString();
    const QString beside = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!beside.isEmpty()) {
        const QString path = QFileInfo(beside).absolutePath() + u'/' + QLatin1String(programName);
        if (QFileInfo(path).isExecutable())
            return path;
    }
#ifdef TARVEL_DECODER_BUILT
    if (QFileInfo(QStringLiteral(TARVEL_DECODER_BUILT)).isExecutable())
        return QStringLiteral(TARVEL_DECODER_BUILT);
#endif
    return {};
}

void DecoderPool::setAfterAsking(std::function<void(pid_t, int)> afterAsking)
{
    std::lock_guard lock(m_state->mutex);
    m_state->afterAsking = std::move(afterAsking);
}

DecoderPool::Limits DecoderPool::limits() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->limits;
}

void DecoderPool::setLimits(const Limits& limits)
{
    std::deque<Helper> old;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->limits = limits;
        ++m_state->generation;
        old.swap(m_state->warm);
    }
    for (Helper& helper : old)
        end(helper);
    std::lock_guard lock(m_state->mutex);
    m_state->alive -= int(old.size());
    m_state->freed.notify_all();
}

void DecoderPool::shutdown()
{
    std::deque<Helper> idle;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped)
            return;
        m_state->stopped = true;
        idle.swap(m_state->warm);
        // Killed under the lock: a busy decoder is reaped by its caller, after it has left `busy`
        // under the same lock, so no pid here is one reaped and reused.
        for (const pid_t pid : m_state->busy)
            ::kill(pid, SIGKILL);
        if (m_state->stop[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t wrote = ::write(m_state->stop[1], &byte, 1);
        }
    }
    m_state->freed.notify_all();
    for (Helper& helper : idle)
        end(helper);
    std::lock_guard lock(m_state->mutex);
    m_state->alive -= int(idle.size());
}

bool DecoderPool::isShutDown() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
}

int DecoderPool::started() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->started;
}

int DecoderPool::asked(DecoderProtocol::Kind kind) const
{
    std::lock_guard lock(m_state->mutex);
    const auto index = size_t(kind);
    return index < m_state->asked.size() ? m_state->asked[index] : 0;
}

int DecoderPool::busiest() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->busiest;
}

DecoderPool::Answer DecoderPool::run(const DecoderProtocol::Request& asked, int input, bool media)
{
    Answer answer;
    answer.ended = true;
    {
        std::lock_guard lock(m_state->mutex);
        if (size_t(asked.kind) < m_state->asked.size())
            ++m_state->asked[size_t(asked.kind)];
    }
    // A request is given the pool's limit, or what the work its header announces is worth once its
    // decoder has read the header (a `moreTime` answer: the rows of a PNG, the pixels of a still or
    // of an animation's frames): it is asked again once with that, within the time left of the
    // first round's deadline and the time that CPU is worth (the time between the rounds, the
    // app's own, left out).
    qint64 rows = 0;
    qint64 pixels = 0;
    bool raised = false;
    pid_t raisedOn = -1;
    qint64 spentBefore = 0;
    // A request that ends unanswered on a decoder that had answered before (a warm one may have
    // gone meanwhile, been killed from outside, or be stuck) is asked once more, of a decoder that
    // has answered nothing. A new decoder's own failure is the request's: a picture that ends a
    // decoder is not read twice.
    bool retried = false;
    for (;;) {
        DecoderProtocol::Request request = asked;
        Helper helper;
        Limits limits;
        int cpuSeconds = 0;
        std::function<void(pid_t, int)> afterAsking;
        {
            std::unique_lock lock(m_state->mutex);
            afterAsking = m_state->afterAsking;
            limits = m_state->limits;
            cpuSeconds = DecoderProtocol::cpuSecondsFor(rows, pixels, limits.cpuSeconds);
            helper = m_state->take(media, cpuSeconds, retried, lock);
            if (helper.pid < 0)
                return answer;
            limits = m_state->limits;
            cpuSeconds = DecoderProtocol::cpuSecondsFor(rows, pixels, limits.cpuSeconds);
            if (followsItsWork(request.kind))
                request.cpuSeconds = cpuSeconds;
            request.serial = ++m_state->serial;
            if (request.serial == DecoderProtocol::readySerial)
                request.serial = ++m_state->serial;
        }
        // Answers it gave before this request (its first round's `moreTime` is this request's own).
        const bool reused = helper.answered > (helper.pid == raisedOn ? 1 : 0);
        if (!helper.ready) {
            // A new decoder is first waited for until it is walled and says so: the limit it sets
            // itself at its start would otherwise replace the request's, and its start would be
            // charged to the request. The wait has a deadline of its own, and the decoder's own CPU
            // limit holds its start.
            DecoderProtocol::Reply hello;
            int none = -1;
            const Allowance starting{Clock::now(), limits.deadline, 0, limits.cpuSeconds};
            helper.ready = receiveReply(helper.socket, m_state->stop[0], helper.pid, starting, hello, none)
                           && none < 0 && hello.serial == DecoderProtocol::readySerial
                           && hello.outcome == DecoderProtocol::Outcome::picture && hello.images == 0;
            if (none >= 0)
                ::close(none);
            if (!helper.ready) {
                std::unique_lock lock(m_state->mutex);
                m_state->giveBack(helper, false, lock);
                return answer;
            }
        }
        const qint64 cpuBefore = freshBudget(helper.pid, cpuSeconds);
        const bool sent = cpuBefore >= 0 && sendRequest(helper.socket, request, input);
        answer.cpuSeconds = cpuSeconds;
        {
            // Decoders are started ahead while this one reads the picture, not before it is sent.
            std::unique_lock lock(m_state->mutex);
            if (!sent) {
                // Nothing was read: the request is asked once more, of a decoder that has answered nothing.
                m_state->giveBack(helper, false, lock);
                if (retried)
                    return answer;
                retried = true;
                continue;
            }
            m_state->topUp(lock);
        }
        int replyPixels = -1;
        // A request given more CPU than the pool's limit has as much more time besides.
        const Allowance allowance{Clock::now(), limits.deadline + std::chrono::seconds(cpuSeconds - limits.cpuSeconds),
                                  cpuBefore, cpuSeconds, spentBefore};
        if (afterAsking)
            afterAsking(helper.pid, helper.socket);
        qint64 spent = 0;
        const bool replied =
            receiveReply(helper.socket, m_state->stop[0], helper.pid, allowance, answer.reply, replyPixels, &spent);
        if (replied && !raised && asksMoreTime(request, answer.reply, replyPixels >= 0)) {
            const int worth = DecoderProtocol::cpuSecondsFor(answer.reply.rowBytes, answer.reply.pixels, limits.cpuSeconds);
            if (worth > cpuSeconds) {
                // Asked again, on this decoder when it has the time left in its life, else a new one.
                raised = true;
                raisedOn = helper.pid;
                rows = answer.reply.rowBytes;
                pixels = answer.reply.pixels;
                spentBefore = spent;
                answer.reply = DecoderProtocol::Reply();
                ++helper.answered;
                const bool keep = mayAskAgain(helper, limits);
                std::unique_lock lock(m_state->mutex);
                m_state->giveBack(helper, keep, lock);
                continue;
            }
        }
        bool taken = replied && answers(request, answer.reply, replyPixels >= 0);
        if (taken) {
            std::optional<std::vector<QImage>> images = imagesOf(answer.reply, replyPixels);
            taken = images.has_value();
            if (taken)
                answer.images = std::move(*images);
        }
        // Copied out: the decoder may let the answer's memory go (it keeps it whole until then). One
        // that cannot be told is not asked again.
        bool told = true;
        if (taken && replyPixels >= 0) {
            DecoderProtocol::Request copied;
            copied.kind = DecoderProtocol::Kind::taken;
            copied.serial = request.serial;
            told = sendRequest(helper.socket, copied, -1);
        }
        if (replyPixels >= 0)
            ::close(replyPixels);
        answer.ended = !taken;
        if (!taken) {
            // No reply, or one that does not answer the request: the decoder is not trusted again.
            answer.reply = DecoderProtocol::Reply();
            answer.images.clear();
        }
        ++helper.answered;
        const bool keep = taken && told && answer.reply.outcome == DecoderProtocol::Outcome::picture
                          && mayAskAgain(helper, limits);
        std::unique_lock lock(m_state->mutex);
        m_state->giveBack(helper, keep, lock);
        if (!taken && reused && !retried && !m_state->stopped) {
            retried = true;
            spentBefore = 0;
            continue;
        }
        return answer;
    }
}
