// tarvelpet-decoder: decodes the pictures the app is handed from outside, one request at a time,
// in a process of its own that can spend little and reach nothing. The app (pictures/DecoderPool)
// starts it with a socket on descriptor 3 and sends it requests there; it answers each, and ends
// when the socket closes.
//
// Before it reads a byte it is bounded (DecoderWalls):
//   - RLIMIT_DATA (--memory-mib, 512 MiB unless told): what its heap and private mappings may hold.
//     A picture at the budget (4096 × 4096) takes 64 MiB decoded, 128 MiB as Qt holds a 16-bit one,
//     and a copy or two while it is converted; what asks for more fails its allocation.
//   - RLIMIT_AS, 1.5 GiB above that: its libraries, its threads' stacks and the answers' memfd
//     mapped (the one shared memory it may map), which RLIMIT_DATA does not count.
//   - RLIMIT_CPU (--cpu-seconds, 4 unless told) for each request: the app moves the soft limit on
//     before each picture (the decoder itself cannot), so every picture has the whole of it
//     whatever came before. A picture whose header announces work that takes longer than the
//     request was given (a PNG's rows to inflate; a still's pixels; an animation's frames, an
//     animated PNG's among them, each at its whole size) is answered `moreTime` with that work, and
//     the app asks again with what it is worth (DecoderProtocol::cpuSecondsFor, at most
//     mostCpuSeconds); an inflate bomb
//     or a many-frame animation is ended by the kernel
//     (SIGXCPU, then SIGKILL at the hard limit, a few requests' worth over the decoder's life). The
//     app does not count on SIGXCPU, which a taken-over decoder may mask: it kills a decoder that
//     has used the limit and a second more on a request, by the kernel's count of its CPU, and one
//     that waits instead of working (pictures/DecoderPool: its deadline counts the time the decoder
//     runs or waits, not the time one of its threads waited for a CPU a busy machine held).
//   - RLIMIT_FSIZE at the largest answer (256 MiB): no file it may write grows past it.
//   - RLIMIT_NOFILE: a few dozen descriptors.
//   - no core files (RLIMIT_CORE 0).
// Then, once Qt's image plug-ins (and with --media the media module) are loaded and the threads it
// works with are started (Qt's pool, at most DecoderWalls::poolThreads; libheif, libde265, FFmpeg
// and OpenCV work on the thread that calls them), it makes the one memfd its answers go into and
// closes itself off with a seccomp filter on every thread:
// reading and writing on the descriptors it holds, private memory and a shared mapping of that
// memfd alone, wake-ups between its threads (eventfd, pipe, poll), that memfd sized up to the
// largest answer, fstat on a descriptor, descriptor flags, reading its limits, signals to itself.
// Opening or stat'ing a path, shared anonymous memory, a new thread, sockets, executing programs,
// another memfd, changing a limit, signalling another process (directly, or through a descriptor's
// owner and O_ASYNC) and every other system call fail. So what it may hold is RLIMIT_DATA, one
// answer and at most DecoderWalls::mostThreads threads. A decoder whose filter cannot be put in
// place ends at once, before it reads a byte.
//
// The bytes to read arrive as a descriptor (the app's own file opened to read, or a sealed memfd);
// the pixels go back written into the answers' memfd, sized to exactly the reply, passed with
// SCM_RIGHTS. The app copies them out before it sends the next request, so the same memfd carries
// every answer: its pages are written again instead of being made afresh for each picture (which
// costs more than the copy). An answer stays whole until the app has taken it, however late it
// comes for it (a busy or stopped app copies it out seconds after the reply): the app says so
// (a `taken` message) or sends the next request. Once taken, the memfd is emptied when the app has
// sent nothing for a while, so an idle decoder holds no pixels; no clock lets go of an answer the
// app has not taken.

#include "DecoderWalls.h"
#include "pictures/DecoderProtocol.h"
#include "pictures/PictureDecoder.h"
#include "VideoFrameReader.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <string>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using DecoderProtocol::Reply;
using DecoderProtocol::Request;

// How long the answers' memfd keeps its pages, once the app has taken the answer in them, while no
// request comes.
constexpr int keepAnswerMilliseconds = 2000;

// The memfd the answers are written into (DecoderWalls::closeOff makes it), whether it holds pages
// now, and whether the app has taken what they hold (the answer to `answeredSerial`).
int answerFd = -1;
bool answerHeld = false;
bool answerTaken = true;
quint32 answeredSerial = 0;

void emptyAnswerFd()
{
    if (ftruncate(answerFd, 0) == 0)
        answerHeld = false;
}

// Waits for the next message; the answers' memfd is emptied once the app has taken its answer and
// sent nothing for a while.
void waitForMessage()
{
    pollfd socket{DecoderProtocol::socketFd, POLLIN, 0};
    int timeout = answerHeld && answerTaken ? keepAnswerMilliseconds : -1;
    for (;;) {
        const int ready = poll(&socket, 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            emptyAnswerFd();
            timeout = -1;
            continue;
        }
        return;
    }
}

// One message and the descriptor beside it (-1 when none came); false when the socket closed.
bool receiveMessage(Request& request, int& input)
{
    input = -1;
    waitForMessage();
    iovec part{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = recvmsg(DecoderProtocol::socketFd, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int)))
            std::memcpy(&input, CMSG_DATA(c), sizeof(int));
    if (got != ssize_t(sizeof request))
        request.magic = 0;
    return true;
}

// The next request and the descriptor beside it; false when the socket closed. The app's word that
// it has taken an answer is heard on the way; a request says as much of the answer before it.
bool receive(Request& request, int& input)
{
    for (;;) {
        if (!receiveMessage(request, input))
            return false;
        if (request.magic != DecoderProtocol::magic || request.kind != DecoderProtocol::Kind::taken) {
            answerTaken = true;
            return true;
        }
        if (input >= 0)
            close(input);
        if (request.serial == answeredSerial)
            answerTaken = true;
    }
}

bool send(const Reply& reply, int pixels)
{
    iovec part{const_cast<Reply*>(&reply), sizeof reply};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (pixels >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &pixels, sizeof(int));
    }
    ssize_t sent;
    do
        sent = sendmsg(DecoderProtocol::socketFd, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(sizeof reply);
}

// The images, one after the other, written into the answers' memfd, sized to exactly them; -1
// when it cannot be made (or would be larger than an answer may be).
int pixelsOf(const PictureDecoder::Result& result, Reply& reply)
{
    const QImage& first = result.images.front();
    reply.images = int(result.images.size());
    reply.width = first.width();
    reply.height = first.height();
    reply.format = int(first.format());
    reply.bytesPerLine = int(first.bytesPerLine());
    reply.sRGB = first.colorSpace().isValid() && first.colorSpace() == QColorSpace(QColorSpace::SRgb) ? 1 : 0;
    const qint64 one = qint64(first.bytesPerLine()) * first.height();
    const qint64 total = one * qint64(result.images.size());
    if (total > DecoderProtocol::maxAnswerBytes)
        return -1;
    const int fd = answerFd;
    answerHeld = true;
    answerTaken = false;
    // An image of another shape is left out as zeros: nothing of an earlier answer stays there.
    const auto sameShape = [&](const QImage& image) {
        return image.size() == first.size() && image.format() == first.format() && image.bytesPerLine() == first.bytesPerLine();
    };
    const bool uniform = std::all_of(result.images.begin(), result.images.end(), sameShape);
    if ((!uniform && ftruncate(fd, 0) != 0) || ftruncate(fd, off_t(total)) != 0) {
        emptyAnswerFd();
        return -1;
    }
    qint64 at = 0;
    for (const QImage& image : result.images) {
        if (sameShape(image)) {
            const auto* from = reinterpret_cast<const char*>(image.constBits());
            for (qint64 done = 0; done < one;) {
                const ssize_t wrote = pwrite(fd, from + done, size_t(one - done), off_t(at + done));
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0) {
                    emptyAnswerFd();
                    return -1;
                }
                done += wrote;
            }
        }
        at += one;
    }
    return fd;
}

// A movie described: its track's header read as a videoFrames request opens it (the request's
// `video` says which codecs and sizes), its frames told by its length and rate. Without codecs to
// read, or without the media module, nothing is read: the movie is one the app cannot describe.
PictureDecoder::Result describeMovie(const Request& request, int input, Reply& reply)
{
    using DecoderProtocol::Outcome;
    PictureDecoder::Result result;
    result.description.contents = DecoderProtocol::Contents::movie;
    result.description.moves = 1;
    if (request.video.codecs == 0) {
        result.outcome = Outcome::failed;
        return result;
    }
    Request opening = request;
    opening.kind = DecoderProtocol::Kind::videoFrames;
    opening.video.mode = DecoderProtocol::VideoMode::open;
    opening.video.apng = 0;
    const DecoderProtocol::Reply::Description described = result.description;
    result = VideoFrameReader::read(opening, input, reply);
    result.description = described;
    result.images.clear();
    if (result.outcome != Outcome::picture)
        return result;
    const auto& v = reply.video;
    const double rate = v.averageNumerator > 0 && v.averageDenominator > 0 ? double(v.averageNumerator) / v.averageDenominator
                        : v.baseNumerator > 0 && v.baseDenominator > 0   ? double(v.baseNumerator) / v.baseDenominator
                                                                         : 0;
    if (std::isfinite(v.duration) && v.duration > 0) {
        result.description.milliseconds = qint64(v.duration * 1000);
        if (rate > 0)
            result.description.frames = int(std::clamp(v.duration * rate, 1.0, 1e9));
    }
    const qint64 shorter = std::min(result.stored.width(), result.stored.height());
    const qint64 longer = std::max(result.stored.width(), result.stored.height());
    result.description.thin = shorter < 1 || longer > shorter * DecoderProtocol::mostAspect ? 1 : 0;
    return result;
}

void answer(const Request& request, int input)
{
    Reply reply;
    PictureDecoder::Result result;
    if (request.kind == DecoderProtocol::Kind::videoFrames) {
        // An animated PNG whose frames take longer than the request was given asks for their
        // worth before FFmpeg reads any of them.
        std::optional<PictureDecoder::Result> more;
        QFile file;
        if (input >= 0 && lseek(input, 0, SEEK_SET) == 0 && file.open(input, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            more = PictureDecoder::animatedPngNeedsMoreTime(request, file);
        file.close();
        result = more ? *std::move(more) : VideoFrameReader::read(request, input, reply);
    } else if (input >= 0) {
        lseek(input, 0, SEEK_SET);
        QFile file;
        if (file.open(input, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            result = PictureDecoder::decode(request, file);
        if (request.kind == DecoderProtocol::Kind::describe
            && result.description.contents == DecoderProtocol::Contents::movie)
            result = describeMovie(request, input, reply);
    }
    reply.describe = result.description;
    reply.outcome = result.outcome;
    reply.storedWidth = result.stored.width();
    reply.storedHeight = result.stored.height();
    reply.count = result.count;
    reply.rowBytes = result.rowBytes;
    reply.pixels = result.pixels;
    for (size_t i = 0; i < result.delays.size() && i < size_t(DecoderProtocol::maxFrames); ++i)
        reply.delays[i] = result.delays[i];
    for (size_t i = 0; i < result.kept.size() && i < size_t(DecoderProtocol::maxKept); ++i)
        reply.kept[i] = result.kept[i];
    int pixels = -1;
    if (reply.outcome == DecoderProtocol::Outcome::picture && !result.images.empty()) {
        pixels = pixelsOf(result, reply);
        if (pixels < 0) {
            reply = Reply();
            reply.outcome = DecoderProtocol::Outcome::tooLarge;
        }
    }
    // The images are let go before the answer leaves: the next request starts with an empty heap.
    result = {};
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    reply.cpuMilliseconds = qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
    reply.serial = request.serial;
    answeredSerial = request.serial;
    send(reply, pixels);
}

// Starts the threads of Qt's pool (it scales and converts large pictures on them) before the walls,
// which refuse a new thread, and keeps them for the decoder's life: a task never waits for a
// thread the pool cannot start.
void startPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = std::clamp(QThread::idealThreadCount(), 1, DecoderWalls::poolThreads);
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(threads);
    // Static: a pool thread may still be leaving go.acquire() when this returns.
    static QSemaphore running;
    static QSemaphore go;
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            running.release();
            go.acquire();
        });
    running.acquire(threads);
    go.release(threads);
}

} // namespace

// libheif starts a worker thread in libde265 for every HEVC picture (and every tile of one) it
// decodes, and libde265 then waits on it for each picture it decodes. The decoder starts no thread
// once walled: this one, which the executable exports ahead of libde265's own, starts none, and
// libde265 decodes on the thread that asks.
extern "C" __attribute__((visibility("default"))) int de265_start_worker_threads(void*, int)
{
    return 0; // DE265_OK
}

int main(int argc, char** argv)
{
    long memoryMiB = 512;
    long cpuSeconds = 4;
    bool media = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--memory-mib" && i + 1 < argc)
            memoryMiB = std::max(64L, std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--cpu-seconds" && i + 1 < argc)
            cpuSeconds = std::max(1L, std::strtol(argv[++i], nullptr, 10));
        else if (arg == "--media")
            media = true;
    }
    // Limits first: the plug-ins and the media module load under them.
    DecoderWalls::bound({.memoryMiB = memoryMiB, .cpuSeconds = cpuSeconds});

    // Qt finds its image plug-ins through an application object. Its threads (Qt scales large
    // pictures on a pool of them) wake each other through eventfds, without GLib.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    startPool();
    PictureDecoder::loadDecoders(media);
    // On every thread, Qt's pool among them. Without the filter nothing is read.
    answerFd = DecoderWalls::closeOff();
    if (answerFd < 0) {
        std::fputs("tarvelpet-decoder: its seccomp filter could not be put in place\n", stderr);
        std::_Exit(70);
    }
    // Ready: the app counts each request's CPU time from here, its start and walls left out.
    Reply ready;
    ready.outcome = DecoderProtocol::Outcome::picture;
    ready.serial = DecoderProtocol::readySerial;
    if (!send(ready, -1))
        return 0;

    Request request;
    int input = -1;
    while (receive(request, input)) {
        answer(request, input);
        if (input >= 0)
            close(input);
    }
    return 0;
}
