#include "DecoderPool.h"

#include <QByteArray>
#include <QColorSpace>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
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

// Waits for the reply up to `until`; false when the decoder closed, died or ran out of time.
bool receiveReply(int socket, Clock::time_point until, DecoderProtocol::Reply& reply, int& pixels)
{
    pixels = -1;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait{socket, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left, 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        break;
    }
    iovec part{&reply, sizeof reply};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&pixels, CMSG_DATA(c), sizeof(int));
    if (got != ssize_t(sizeof reply) || reply.magic != DecoderProtocol::magic || (message.msg_flags & MSG_CTRUNC)) {
        if (pixels >= 0)
            ::close(pixels);
        pixels = -1;
        return false;
    }
    return true;
}

// The reply's images as read-only views of its memfd, or none when the memfd does not hold what
// the reply says.
std::vector<QImage> imagesOf(const DecoderProtocol::Reply& reply, int pixels)
{
    const auto format = QImage::Format(reply.format);
    const bool knownFormat = format == QImage::Format_RGBA8888_Premultiplied || format == QImage::Format_Grayscale8;
    if (pixels < 0 || reply.images < 1 || reply.images > DecoderProtocol::maxKept || reply.width < 1 || reply.height < 1
        || !knownFormat)
        return {};
    const qint64 minimumLine = qint64(reply.width) * (format == QImage::Format_Grayscale8 ? 1 : 4);
    if (reply.bytesPerLine < minimumLine || reply.bytesPerLine % 4 != 0)
        return {};
    const qint64 one = qint64(reply.bytesPerLine) * reply.height;
    const qint64 total = one * reply.images;
    struct stat info {};
    if (::fstat(pixels, &info) != 0 || info.st_size < total || total <= 0)
        return {};
    void* map = ::mmap(nullptr, size_t(total), PROT_READ, MAP_SHARED, pixels, 0);
    if (map == MAP_FAILED)
        return {};
    // One mapping for all the images: each holds a share of it, the last to go unmaps it.
    const std::shared_ptr<void> mapping(map, [total](void* at) { ::munmap(at, size_t(total)); });
    std::vector<QImage> images;
    for (int i = 0; i < reply.images; ++i) {
        auto* hold = new std::shared_ptr<void>(mapping);
        const auto* bits = static_cast<const uchar*>(map) + one * i;
        QImage image(bits, reply.width, reply.height, reply.bytesPerLine, format,
                     [](void* held) { delete static_cast<std::shared_ptr<void>*>(held); }, hold);
        if (reply.sRGB)
            image.setColorSpace(QColorSpace::SRgb);
        images.push_back(std::move(image));
    }
    return images;
}

} // namespace

struct DecoderPool::State {
    mutable std::mutex mutex;
    Limits limits;
    int generation = 0;
    std::deque<Helper> warm;
    int started = 0;
    QString program;

    // A new decoder; pid -1 when it cannot be started.
    Helper start(bool media)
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
        ++started;
        helper.pid = pid;
        helper.socket = pair[0];
        helper.media = media;
        helper.generation = generation;
        return helper;
    }

    // Called with the lock held.
    void topUp()
    {
        while (int(warm.size()) < limits.warm) {
            Helper helper = start(false);
            if (helper.pid < 0)
                return;
            warm.push_back(helper);
        }
    }
};

DecoderPool::DecoderPool() : m_state(std::make_unique<State>())
{
    m_state->program = program();
}

DecoderPool::~DecoderPool()
{
    std::lock_guard lock(m_state->mutex);
    for (Helper& helper : m_state->warm)
        end(helper);
}

DecoderPool& DecoderPool::shared()
{
    static DecoderPool pool;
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
}

int DecoderPool::started() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->started;
}

DecoderPool::Answer DecoderPool::run(const DecoderProtocol::Request& request, int input, bool media)
{
    Answer answer;
    answer.ended = true;
    // A warm decoder may have gone meanwhile (killed from outside): the request is tried once more
    // on a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Helper helper;
        Limits limits;
        {
            std::lock_guard lock(m_state->mutex);
            limits = m_state->limits;
            if (!media && !m_state->warm.empty()) {
                helper = m_state->warm.front();
                m_state->warm.pop_front();
            } else {
                helper = m_state->start(media);
            }
            m_state->topUp();
        }
        if (helper.pid < 0)
            return answer;
        if (!sendRequest(helper.socket, request, input)) {
            end(helper);
            continue;
        }
        int pixels = -1;
        const bool replied = receiveReply(helper.socket, Clock::now() + limits.deadline, answer.reply, pixels);
        if (!replied) {
            end(helper);
            return answer;
        }
        answer.ended = false;
        answer.images = imagesOf(answer.reply, pixels);
        if (pixels >= 0)
            ::close(pixels);
        const bool picture = answer.reply.outcome == DecoderProtocol::Outcome::picture;
        if (picture && answer.reply.images > 0 && answer.images.empty()) {
            // Pixels promised and not delivered: the decoder is not trusted again.
            answer.ended = true;
            end(helper);
            return answer;
        }
        ++helper.answered;
        std::lock_guard lock(m_state->mutex);
        // Its CPU limit counts from its start: it takes another picture only with three quarters
        // of the limit left.
        const bool fresh = answer.reply.cpuMilliseconds < qint64(m_state->limits.cpuSeconds) * 250;
        if (picture && fresh && !helper.media && helper.answered < m_state->limits.reuses && helper.generation == m_state->generation
            && int(m_state->warm.size()) < m_state->limits.warm + 1) {
            m_state->warm.push_front(helper);
            return answer;
        }
        end(helper);
        return answer;
    }
    return answer;
}
