// tarvel-lying-decoder: a stand-in for tarvelpet-decoder that answers as a decoder taken over by a
// hostile picture might. Started by a DecoderPool of the tests in its place, with the socket on
// descriptor 3; what it does is told by the name it is started under (a link to it), one of:
//
//   true     a true answer: a picture of min(64, maxPixelSize) a side, every pixel (64, 128, 192, 255)
//   huge     16384 × 16384 whatever was asked, its memfd that large (sparse)
//   larger   twice the side asked for
//   many     a true answer, and 200 more descriptors beside its memfd
//   two      a true answer, and its memfd twice
//   longer   a true answer in a memfd longer than the reply says
//   shorter  a true answer in a memfd shorter than the reply says
//   pipe     a true answer whose pixels come through a pipe instead of a memfd
//   stale    a true answer to another request (its serial is not the request's)
//   cut      a true answer; at the next request, the last answer's memfd is cut to nothing first
//   silent   no answer at all
//   masked   behind the decoder's own walls and limits, SIGXCPU blocked on every thread: a request
//            for the stored size (maxPixelSize 0) sets it spinning on two threads for good, any
//            other is answered truly; one with a file beside it first asks for the time of the
//            rows of a 4096 × 4096 RGBA PNG (moreTime)
//   greedy   asks for more time than any picture is worth (moreTime, rows past every limit) while
//            given less than the most a picture may have; then a true answer whose side is the
//            seconds it was given
//   insatiable  asks for more time at every request
//   slowstart  under the decoder's own limits, a start that costs 80 % of its CPU seconds before it
//            says it is ready, then a true answer to every request after 60 % of them
//   deaf     a true answer to its first request, then it reads nothing more (the app's word that
//            the answer was taken among it) and never answers
//   once     a true answer to its first request; every later one is read and never answered
//   dawdler  waits 3 s (by the clock, using no CPU), then asks for the time of the rows of a
//            4096 × 4096 RGBA PNG (moreTime); the request asked again is never answered
//
// and for a video's frames (a videoFrames request; its opening answered truly, a 64 × 64 track):
//
//   endless  every batch full (64 frames of the size asked, on the stride asked), never the end
//   dribble  one frame a batch, never the end
//   offstride  a full batch of every frame from the first asked, whatever stride was asked
//
// Built with the tests, never installed.

#include "decoder/DecoderWalls.h"
#include "pictures/DecoderProtocol.h"

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <thread>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using DecoderProtocol::Reply;
using DecoderProtocol::Request;

constexpr int socketFd = DecoderProtocol::socketFd;

bool receive(Request& request, bool& withFile)
{
    withFile = false;
    iovec part{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = recvmsg(socketFd, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            int input;
            std::memcpy(&input, CMSG_DATA(c), sizeof input);
            close(input);
            withFile = true;
        }
    return true;
}

void send(const Reply& reply, const std::vector<int>& descriptors)
{
    iovec part{const_cast<Reply*>(&reply), sizeof reply};
    std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (!descriptors.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
    }
    while (sendmsg(socketFd, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// A memfd of `size` bytes whose first `filled` bytes are RGBA (64, 128, 192, 255) pixels.
int walled = -1; // "masked": the one memfd its walls leave it

int memfdOf(off_t size, off_t filled)
{
    const int fd = walled >= 0 ? walled : memfd_create("tarvel-lying-picture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        _exit(2);
    std::vector<unsigned char> chunk(1 << 16);
    for (size_t i = 0; i < chunk.size(); i += 4) {
        chunk[i] = 64;
        chunk[i + 1] = 128;
        chunk[i + 2] = 192;
        chunk[i + 3] = 255;
    }
    for (off_t at = 0; at < filled;) {
        const ssize_t wrote = pwrite(fd, chunk.data(), size_t(std::min<off_t>(off_t(chunk.size()), filled - at)), at);
        if (wrote <= 0)
            _exit(2);
        at += wrote;
    }
    return fd;
}

Reply pictureReply(const Request& request, int side)
{
    Reply reply;
    reply.outcome = DecoderProtocol::Outcome::picture;
    reply.storedWidth = reply.storedHeight = side;
    reply.images = 1;
    reply.width = reply.height = side;
    reply.bytesPerLine = side * 4;
    reply.format = QImage::Format_RGBA8888_Premultiplied;
    reply.serial = request.serial;
    return reply;
}

// A videoFrames request: the opening of a 64 × 64 track at 24 frames a second, then frames as
// the lie goes.
void answerVideo(const Request& request, const std::string& mode)
{
    Reply reply;
    reply.outcome = DecoderProtocol::Outcome::picture;
    reply.serial = request.serial;
    reply.storedWidth = reply.storedHeight = 64;
    reply.video.averageNumerator = 24;
    reply.video.averageDenominator = 1;
    reply.video.duration = 10;
    if (request.video.mode != DecoderProtocol::VideoMode::stride) {
        reply.video.ended = 1;
        send(reply, {});
        return;
    }
    const int width = request.video.drawWidth > 0 ? request.video.drawWidth
                                                  : std::min(64, request.maxPixelSize > 0 ? request.maxPixelSize : 64);
    const int height = request.video.drawHeight > 0 ? request.video.drawHeight : width;
    const int keep = std::clamp(request.keep, 1, DecoderProtocol::maxKept);
    const qint64 fit = std::max<qint64>(1, DecoderProtocol::budgetPixels / (qint64(width) * height));
    const int count = mode == "dribble" ? 1 : int(std::min<qint64>(keep, fit));
    const qint64 every = mode == "offstride" ? 1 : std::max<qint64>(1, request.video.every);
    reply.images = count;
    reply.width = width;
    reply.height = height;
    reply.bytesPerLine = width * 4;
    reply.format = QImage::Format_RGBA8888_Premultiplied;
    qint64 index = request.video.first;
    for (int i = 0; i < count; ++i, index += every) {
        reply.kept[i] = int(std::min<qint64>(index, INT_MAX));
        reply.video.seconds[i] = double(index) / 24;
        reply.video.shown[i] = 1.0 / 24;
    }
    reply.count = int(std::min<qint64>(index, INT_MAX));
    reply.video.next = index;
    const off_t size = off_t(reply.bytesPerLine) * height * count;
    const int pixels = memfdOf(size, size);
    send(reply, {pixels});
    close(pixels);
}

std::atomic<bool> spinning{false};

[[noreturn]] void spin()
{
    volatile unsigned long turns = 0;
    for (;;)
        turns = turns + 1;
}

// The limits it was started with, as the decoder reads them.
DecoderWalls::Bounds boundsOf(int argc, char** argv)
{
    DecoderWalls::Bounds bounds;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--cpu-seconds")
            bounds.cpuSeconds = std::max(1L, std::strtol(argv[i + 1], nullptr, 10));
        else if (std::string(argv[i]) == "--memory-mib")
            bounds.memoryMiB = std::max(64L, std::strtol(argv[i + 1], nullptr, 10));
    }
    return bounds;
}

// Works on this thread until the process has used `milliseconds` more of CPU.
void burn(long milliseconds)
{
    const auto used = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return long(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    };
    const long until = used() + milliseconds;
    volatile unsigned long turns = 0;
    while (used() < until)
        for (int i = 0; i < 10000; ++i)
            turns = turns + 1;
}

// "masked": the decoder's walls with the limits it was started with, SIGXCPU blocked first (every
// thread inherits the mask), and a second thread waiting to spin.
void wallOff(int argc, char** argv)
{
    const DecoderWalls::Bounds bounds = boundsOf(argc, argv);
    sigset_t cpu;
    sigemptyset(&cpu);
    sigaddset(&cpu, SIGXCPU);
    if (sigprocmask(SIG_BLOCK, &cpu, nullptr) != 0)
        _exit(3);
    std::thread([] {
        spinning.wait(false);
        spin();
    }).detach();
    DecoderWalls::bound(bounds);
    walled = DecoderWalls::closeOff();
    if (walled < 0)
        _exit(3);
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argv[0];
    mode = mode.substr(mode.rfind('/') + 1);
    if (mode == "masked")
        wallOff(argc, argv);
    const long cpuSeconds = boundsOf(argc, argv).cpuSeconds;
    if (mode == "slowstart") {
        // Its own limits first, as the decoder sets them, then a costly start.
        DecoderWalls::bound(boundsOf(argc, argv));
        burn(cpuSeconds * 800);
    }
    // Every lie begins as a decoder does: ready, unasked.
    Reply ready;
    ready.outcome = DecoderProtocol::Outcome::picture;
    ready.serial = DecoderProtocol::readySerial;
    send(ready, {});
    int kept = -1; // the last answer's memfd ("cut")
    int answered = 0;
    Request request;
    bool withFile = false;
    while (receive(request, withFile)) {
        // The app's word that it copied an answer out asks for nothing.
        if (request.kind == DecoderProtocol::Kind::taken)
            continue;
        if (mode == "silent" || ((mode == "once" || mode == "dawdler") && answered > 0))
            continue;
        const qint64 rgbaRows = qint64(4096) * (1 + 4096 * 4) + 4096;
        if (mode == "dawdler") {
            ++answered;
            timespec pause{3, 0};
            while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
            Reply reply;
            reply.outcome = DecoderProtocol::Outcome::moreTime;
            reply.rowBytes = rgbaRows;
            reply.serial = request.serial;
            send(reply, {});
            continue;
        }
        const bool moreTime = mode == "insatiable" || (mode == "greedy" && request.cpuSeconds < DecoderProtocol::mostCpuSeconds)
                              || (mode == "masked" && withFile && request.maxPixelSize == 0
                                  && request.cpuSeconds < DecoderProtocol::cpuSecondsFor(rgbaRows, 1));
        if (moreTime) {
            Reply reply;
            reply.outcome = DecoderProtocol::Outcome::moreTime;
            reply.rowBytes = mode == "masked" ? rgbaRows : qint64(1) << 62;
            reply.serial = request.serial;
            send(reply, {});
            continue;
        }
        if (mode == "masked" && request.maxPixelSize == 0) {
            // Masked again behind the filter, as a taken-over decoder would.
            sigset_t cpu;
            sigemptyset(&cpu);
            sigaddset(&cpu, SIGXCPU);
            if (sigprocmask(SIG_BLOCK, &cpu, nullptr) != 0)
                _exit(3);
            spinning = true;
            spinning.notify_all();
            spin();
        }
        if (mode == "slowstart")
            burn(cpuSeconds * 600);
        if (request.kind == DecoderProtocol::Kind::videoFrames) {
            answerVideo(request, mode);
            continue;
        }
        const int asked = request.maxPixelSize > 0 ? request.maxPixelSize : 64;
        const int side = mode == "huge"     ? 16384
                         : mode == "larger" ? asked * 2
                         : mode == "greedy" ? int(request.cpuSeconds)
                                            : std::min(64, asked);
        Reply reply = pictureReply(request, side);
        const off_t size = off_t(reply.bytesPerLine) * reply.height;
        if (mode == "stale")
            reply.serial = request.serial + 1;
        if (mode == "cut" && kept >= 0) {
            if (ftruncate(kept, 0) != 0)
                _exit(2);
            close(kept);
            kept = -1;
        }
        if (mode == "pipe") {
            int pipe[2];
            if (pipe2(pipe, O_CLOEXEC) != 0)
                _exit(2);
            send(reply, {pipe[0]});
            close(pipe[0]);
            close(pipe[1]);
            continue;
        }
        const off_t length = mode == "longer" ? size + 4096 : mode == "shorter" ? size / 2 : size;
        const int pixels = memfdOf(length, mode == "huge" ? 0 : std::min(size, length));
        std::vector<int> descriptors{pixels};
        if (mode == "two")
            descriptors.push_back(pixels);
        if (mode == "many")
            descriptors.insert(descriptors.end(), 200, pixels);
        send(reply, descriptors);
        ++answered;
        if (mode == "cut")
            kept = pixels;
        else
            close(pixels);
        if (mode == "deaf")
            for (;;)
                pause();
    }
    return 0;
}
