// tarvelpet-decoder: decodes the pictures the app is handed from outside, one request at a time,
// in a process of its own that can spend little and reach nothing. The app (pictures/DecoderPool)
// starts it with a socket on descriptor 3 and sends it requests there; it answers each, and ends
// when the socket closes.
//
// Before it reads a byte it is bounded:
//   - RLIMIT_DATA (--memory-mib, 512 MiB unless told): what its heap and private mappings may hold.
//     A picture at the budget (4096 × 4096) takes 64 MiB decoded, 128 MiB as Qt holds a 16-bit one,
//     and a copy or two while it is converted; what asks for more fails its allocation.
//   - RLIMIT_CPU (--cpu-seconds, 4 unless told): an inflate bomb or a many-frame animation is ended
//     by the kernel (SIGXCPU, then SIGKILL a second later); the app's wall-clock deadline ends what
//     waits instead of working. The limit counts from the start: each reply says how much is used,
//     and the app gives a decoder another picture only while that is under a quarter of it.
//   - no core files (RLIMIT_CORE 0). (RLIMIT_FSIZE stays: it would bound the memfd of an answer too;
//     the filter keeps files from being opened at all.)
// Then, once Qt's image plug-ins (and with --media the media module) are loaded, it closes itself
// off with a seccomp filter: reading and writing on the descriptors it holds, memory, threads of its
// own and their wake-ups (eventfd, pipe, poll), memfd_create for its answers. Opening files, sockets, executing programs and every other
// system call fail with EPERM. On a kernel without seccomp it runs under its limits alone.
//
// The bytes to read arrive as a descriptor (the app's own opened file, or a memfd); the pixels go
// back in a memfd of the reply's size, passed with SCM_RIGHTS.

#include "pictures/DecoderProtocol.h"
#include "pictures/PictureDecoder.h"
#include "VideoFrameReader.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <string>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using DecoderProtocol::Reply;
using DecoderProtocol::Request;

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    setrlimit(resource, &value);
}

// Only the system calls decoding and answering need; everything else fails with EPERM. True when
// the filter is in place.
bool closeOff()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(lseek),
        SCMP_SYS(fstat), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(close), SCMP_SYS(fcntl),
        SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk), SCMP_SYS(madvise),
        SCMP_SYS(memfd_create), SCMP_SYS(ftruncate),
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(eventfd2), SCMP_SYS(pipe2), SCMP_SYS(poll), SCMP_SYS(ppoll),
 SCMP_SYS(rseq), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
        SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday),
        SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom), SCMP_SYS(getrusage),
        SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(sigaltstack), SCMP_SYS(restart_syscall),
        SCMP_SYS(exit), SCMP_SYS(exit_group),
    };
    bool ok = true;
    for (const int call : allowed)
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // fstat through newfstatat on a descriptor only (AT_EMPTY_PATH), never on a path.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(statx), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    // Threads of its own (libheif and OpenCV start some), never a new process: clone only with
    // CLONE_THREAD; clone3, whose flags a filter cannot read, answers ENOSYS and glibc falls back.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Threads name themselves.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    // abort() raises SIGABRT on its own thread.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 0) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

// One request and the descriptor beside it (-1 when none came); false when the socket closed.
bool receive(Request& request, int& input)
{
    input = -1;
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

// The images, one after the other, in a memfd; -1 when it cannot be made.
int pixelsOf(const PictureDecoder::Result& result, Reply& reply)
{
    const QImage& first = result.images.front();
    reply.images = int(result.images.size());
    reply.width = first.width();
    reply.height = first.height();
    reply.format = int(first.format());
    reply.bytesPerLine = int(first.bytesPerLine());
    reply.sRGB = first.colorSpace().isValid() && first.colorSpace() == QColorSpace(QColorSpace::SRgb) ? 1 : 0;
    const size_t one = size_t(first.bytesPerLine()) * size_t(first.height());
    const size_t total = one * result.images.size();
    const int fd = memfd_create("tarvelpet-picture", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, off_t(total)) != 0) {
        close(fd);
        return -1;
    }
    void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return -1;
    }
    auto* to = static_cast<uchar*>(map);
    for (const QImage& image : result.images) {
        if (image.size() == first.size() && image.format() == first.format() && image.bytesPerLine() == first.bytesPerLine())
            std::memcpy(to, image.constBits(), one);
        to += one;
    }
    munmap(map, total);
    return fd;
}

void answer(const Request& request, int input)
{
    Reply reply;
    PictureDecoder::Result result;
    if (request.kind == DecoderProtocol::Kind::videoFrames) {
        result = VideoFrameReader::read(request, input, reply);
    } else if (input >= 0) {
        lseek(input, 0, SEEK_SET);
        QFile file;
        if (file.open(input, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            result = PictureDecoder::decode(request, file);
    }
    reply.outcome = result.outcome;
    reply.storedWidth = result.stored.width();
    reply.storedHeight = result.stored.height();
    reply.count = result.count;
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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    reply.cpuMilliseconds = qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
                            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    send(reply, pixels);
    if (pixels >= 0)
        close(pixels);
}

} // namespace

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
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_CPU, rlim_t(cpuSeconds), rlim_t(cpuSeconds + 1));
    limit(RLIMIT_DATA, rlim_t(memoryMiB) << 20, rlim_t(memoryMiB) << 20);

    // Qt finds its image plug-ins through an application object. Its threads (Qt scales large
    // pictures on a pool of them) wake each other through eventfds, without GLib.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    PictureDecoder::loadDecoders(media);
    closeOff();

    Request request;
    int input = -1;
    while (receive(request, input)) {
        answer(request, input);
        if (input >= 0)
            close(input);
    }
    return 0;
}
