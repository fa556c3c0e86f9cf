#include "DecoderWalls.h"

#include "pictures/DecoderProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
    limit(RLIMIT_NOFILE, rlim_t(mostDescriptors), rlim_t(mostDescriptors));
    // A file grown past RLIMIT_FSIZE fails with EFBIG; the signal that comes with it would end the
    // decoder for a line written to a long log on its standard error instead.
    limit(RLIMIT_FSIZE, rlim_t(DecoderProtocol::maxAnswerBytes), rlim_t(DecoderProtocol::maxAnswerBytes));
    std::signal(SIGXFSZ, SIG_IGN);
}

int closeOff()
{
    // Made before the filter, which refuses memfd_create: whatever runs in the decoder later holds
    // this one and no other, and RLIMIT_FSIZE holds it at the largest answer.
    const int answers = memfd_create("tarvelpet-picture", MFD_CLOEXEC);
    if (answers < 0)
        return -1;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) {
        close(answers);
        return -1;
    }
    const int allowed[] = {
        SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(pwrite64), SCMP_SYS(writev),
        SCMP_SYS(lseek), SCMP_SYS(fstat), SCMP_SYS(recvmsg), SCMP_SYS(sendmsg), SCMP_SYS(close),
        SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(brk), SCMP_SYS(madvise),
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
    // fcntl for a descriptor's own flags and a copy of it, nothing that makes the kernel signal
    // anyone: no owner (F_SETOWN, F_SETOWN_EX), no signal of its choice (F_SETSIG), no lease or
    // directory notice, and F_SETFL never with O_ASYNC.
    for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command))) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(F_SETFL)),
                                SCMP_A2(SCMP_CMP_MASKED_EQ, scmp_datum_t(O_ASYNC), 0)) == 0;
    // The answers' memfd is sized for each answer, never past the largest one (RLIMIT_FSIZE holds
    // writes past its end to the same); no other file is.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(ftruncate), 2, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(answers)),
                                SCMP_A1(SCMP_CMP_LE, scmp_datum_t(DecoderProtocol::maxAnswerBytes))) == 0;
    // Threads of its own (libheif and OpenCV start some), never a new process: clone only with
    // CLONE_THREAD; clone3, whose flags a filter cannot read, answers ENOSYS and glibc falls back.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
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
