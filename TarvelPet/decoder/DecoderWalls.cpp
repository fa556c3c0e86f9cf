#include "DecoderWalls.h"

#include "pictures/DecoderProtocol.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace DecoderWalls {

namespace {

void limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    setrlimit(resource, &value);
}

} // namespace

void bound(const Bounds& bounds)
{
    const rlim_t data = rlim_t(bounds.memoryMiB) << 20;
    const rlim_t address = rlim_t(bounds.memoryMiB + addressSlackMiB) << 20;
    const rlim_t cpuLife = rlim_t(bounds.cpuSeconds * DecoderProtocol::cpuLifeRequests);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_CPU, rlim_t(bounds.cpuSeconds), cpuLife);
    limit(RLIMIT_DATA, data, data);
    limit(RLIMIT_AS, address, address);
    // A file grown past RLIMIT_FSIZE fails with EFBIG; the signal that comes with it would end the
    // decoder for a line written to a long log on its standard error instead.
    limit(RLIMIT_FSIZE, rlim_t(DecoderProtocol::maxAnswerBytes), rlim_t(DecoderProtocol::maxAnswerBytes));
    std::signal(SIGXFSZ, SIG_IGN);
}

long long freshBudget(long cpuSeconds)
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    rlimit cpu{};
    getrlimit(RLIMIT_CPU, &cpu);
    // RLIMIT_CPU counts whole seconds of the process's time: the limit is the second after what
    // was used, plus the request's own.
    rlim_t soft = rlim_t(used.tv_sec) + 1 + rlim_t(cpuSeconds);
    if (cpu.rlim_max != RLIM_INFINITY && soft > cpu.rlim_max)
        soft = cpu.rlim_max;
    cpu.rlim_cur = soft;
    setrlimit(RLIMIT_CPU, &cpu);
    return (long long)used.tv_sec * 1000 + used.tv_nsec / 1'000'000;
}

bool closeOff()
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return false;
    const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(pwrite64), SCMP_SYS(writev),
        SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(close), SCMP_SYS(fcntl),
        SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk), SCMP_SYS(madvise),
        SCMP_SYS(memfd_create),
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
    // fstat through newfstatat on a descriptor only (AT_EMPTY_PATH), never on a path.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(statx), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    // An answer's memfd is sized once, never past the largest answer (RLIMIT_FSIZE holds writes
    // past its end to the same).
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ftruncate), 1,
                                SCMP_A1(SCMP_CMP_LE, scmp_datum_t(DecoderProtocol::maxAnswerBytes))) == 0;
    // Threads of its own (libheif and OpenCV start some), never a new process: clone only with
    // CLONE_THREAD; clone3, whose flags a filter cannot read, answers ENOSYS and glibc falls back.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Threads name themselves.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
    // Each request's CPU time: RLIMIT_CPU of this process, and no other limit.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                SCMP_A1(SCMP_CMP_EQ, RLIMIT_CPU)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(setrlimit), 1, SCMP_A0(SCMP_CMP_EQ, RLIMIT_CPU)) == 0;
    // Signals to its own process only: abort() raises SIGABRT on its own thread.
    const scmp_datum_t self = scmp_datum_t(getpid());
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, self)) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace DecoderWalls
