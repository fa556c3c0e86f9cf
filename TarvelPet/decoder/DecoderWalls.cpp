#include "DecoderWalls.h"

#include "pictures/DecoderProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace DecoderWalls {

namespace {

// Sets a limit, or as much of it as the hard limit the process was started with allows (a limit
// already lower stays lower).
void limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit now{};
    if (getrlimit(resource, &now) == 0 && now.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, now.rlim_max);
        soft = std::min(soft, hard);
    }
    const rlimit value{soft, hard};
    setrlimit(resource, &value);
}

// newfstatat, trapped by the filter: glibc's fstat() is newfstatat(fd, "", AT_EMPTY_PATH), and the
// filter cannot read a path to tell that call from one on a file's name. The call is answered
// here: with the fstat system call when the path is empty (or null) and AT_EMPTY_PATH is given,
// else EPERM. No path reaches the kernel.
void statOnDescriptor(int, siginfo_t* info, void* context)
{
    const int saved = errno;
    auto* registers = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    greg_t* r = registers->uc_mcontext.gregs;
    const long fd = long(r[REG_RDI]);
    const auto* path = reinterpret_cast<const char*>(r[REG_RSI]);
    void* buffer = reinterpret_cast<void*>(r[REG_RDX]);
    const long flags = long(r[REG_R10]);
#elif defined(__aarch64__)
    unsigned long long* r = registers->uc_mcontext.regs;
    const long fd = long(r[0]);
    const auto* path = reinterpret_cast<const char*>(r[1]);
    void* buffer = reinterpret_cast<void*>(r[2]);
    const long flags = long(r[3]);
#else
#error "the decoder's walls answer newfstatat for x86-64 and AArch64 only"
#endif
    long result = -EPERM;
    if (info->si_syscall == SYS_newfstatat && (flags & AT_EMPTY_PATH) && (!path || path[0] == '\0')) {
        const long done = ::syscall(SYS_fstat, fd, buffer);
        result = done < 0 ? -errno : done;
    }
#if defined(__x86_64__)
    r[REG_RAX] = greg_t(result);
#else
    r[0] = (unsigned long long)(result);
#endif
    errno = saved;
}

} // namespace

void bound(const Bounds& bounds)
{
    const rlim_t data = rlim_t(bounds.memoryMiB) << 20;
    const rlim_t address = rlim_t(bounds.memoryMiB + addressSlackMiB) << 20;
    const rlim_t cpuLife = rlim_t(DecoderProtocol::cpuLifeSeconds(int(bounds.cpuSeconds)));
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_CPU, rlim_t(bounds.cpuSeconds), cpuLife);
    limit(RLIMIT_DATA, data, data);
    limit(RLIMIT_AS, address, address);
    limit(RLIMIT_NOFILE, rlim_t(mostDescriptors), rlim_t(mostDescriptors));
    // A file grown past RLIMIT_FSIZE fails with EFBIG; the signal that comes with it would end the
    // decoder for a line written to a long log on its standard error instead.
    limit(RLIMIT_FSIZE, rlim_t(DecoderProtocol::maxAnswerBytes), rlim_t(DecoderProtocol::maxAnswerBytes));
    std::signal(SIGXFSZ, SIG_IGN);
}

int closeOff()
{
    // The threads it has now are all it will have (where /proc tells them).
    int threads = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end; task.increment(error))
        ++threads;
    if (threads > mostThreads)
        return -1;
    // Made before the filter, which refuses memfd_create: whatever runs in the decoder later holds
    // this one and no other, and RLIMIT_FSIZE holds it at the largest answer.
    const int answers = memfd_create("tarvelpet-picture", MFD_CLOEXEC);
    if (answers < 0)
        return -1;
    // Whatever thread calls newfstatat is answered by statOnDescriptor; the filter refuses a new
    // handler later (rt_sigaction is not among its calls).
    struct sigaction trap {};
    trap.sa_sigaction = statOnDescriptor;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    if (sigaction(SIGSYS, &trap, nullptr) != 0) {
        close(answers);
        return -1;
    }
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) {
        close(answers);
        return -1;
    }
    const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(pwrite64), SCMP_SYS(writev),
        SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg),
        SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk), SCMP_SYS(madvise),
        SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(eventfd2), SCMP_SYS(pipe2), SCMP_SYS(poll), SCMP_SYS(ppoll),
        SCMP_SYS(rseq), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
        SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday),
        SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom), SCMP_SYS(getrusage), SCMP_SYS(getrlimit),
        SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(sigaltstack), SCMP_SYS(restart_syscall),
        SCMP_SYS(exit), SCMP_SYS(exit_group),
    };
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    for (const int call : allowed)
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    const scmp_datum_t memfd = scmp_datum_t(answers);
    // Any descriptor closed but the answers' memfd: its number is never free, so no other
    // descriptor (a copy of a standard stream, one the app sent) ever takes it, and the rules below
    // that name it name the memfd for the decoder's whole life (dup2 and dup3 are refused; a copy
    // made by fcntl takes a free number). The kernel reads the low 32 bits of close's argument
    // alone, so a wider number naming the memfd is refused too: close is allowed for the 32-bit
    // numbers that first differ from the memfd's at bit b, for each b, and for no other.
    for (int b = 0; b < 32; ++b) {
        const scmp_datum_t above = ~scmp_datum_t(0) << b;
        const scmp_datum_t differing = (memfd ^ (scmp_datum_t(1) << b)) & above;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(close), 1,
                                    SCMP_A0(SCMP_CMP_MASKED_EQ, above, differing)) == 0;
    }
    // Memory: private mappings (counted by RLIMIT_DATA once they may be written), and a shared
    // mapping of the answers' memfd alone, which is never larger than the largest answer. No shared
    // anonymous memory, which no limit counts but RLIMIT_AS: MAP_SHARED (or MAP_SHARED_VALIDATE)
    // only without MAP_ANONYMOUS, which would leave the descriptor unread.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                                SCMP_A3(SCMP_CMP_MASKED_EQ, scmp_datum_t(MAP_TYPE), scmp_datum_t(MAP_PRIVATE))) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 2,
                                SCMP_A3(SCMP_CMP_MASKED_EQ, scmp_datum_t(MAP_TYPE | MAP_ANONYMOUS), scmp_datum_t(MAP_SHARED)),
                                SCMP_A4(SCMP_CMP_EQ, memfd)) == 0;
    // fstat through newfstatat is answered by statOnDescriptor, never on a path; statx is not
    // there (Qt then calls fstat).
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(newfstatat), 0) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(statx), 0) == 0;
    // fcntl for a descriptor's own flags and a copy of it, nothing that makes the kernel signal
    // anyone: no owner (F_SETOWN, F_SETOWN_EX), no signal of its choice (F_SETSIG), no lease or
    // directory notice, and F_SETFL never with O_ASYNC.
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command))) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(F_SETFL)),
                                SCMP_A2(SCMP_CMP_MASKED_EQ, scmp_datum_t(O_ASYNC), 0)) == 0;
    // The answers' memfd is sized for each answer, never past the largest one (RLIMIT_FSIZE holds
    // writes past its end to the same); no other file is.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ftruncate), 2, SCMP_A0(SCMP_CMP_EQ, memfd),
                                SCMP_A1(SCMP_CMP_LE, scmp_datum_t(DecoderProtocol::maxAnswerBytes))) == 0;
    // No thread started from now on: the decoder's threads (its own, Qt's pool) are started
    // before the walls, at most mostThreads of them. A new thread fails with EAGAIN, as when a
    // system runs out of them; a new process with EPERM. clone3, whose flags a filter cannot read,
    // answers ENOSYS and glibc falls back to clone.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAGAIN), SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Threads name themselves.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    // Its own limits read (glibc's getrlimit is prlimit64 with no new value), never set: the soft
    // CPU limit could be raised up to the hard one, a whole life's CPU time for one picture.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
    // Signals to its own process only: abort() raises SIGABRT on its own thread.
    const scmp_datum_t self = scmp_datum_t(getpid());
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    if (!ok) {
        close(answers);
        return -1;
    }
    return answers;
}

} // namespace DecoderWalls
