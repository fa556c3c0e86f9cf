#pragma once

// DecoderWalls: how tarvelpet-decoder bounds and closes itself off before it reads a byte from
// outside (decoder/main.cpp). Kept apart from the program so that tests can put a child process of
// their own behind the same walls and see what it still may do.

#include <sys/types.h>

namespace DecoderWalls {

// What the decoder may hold, set before its plug-ins load.
struct Bounds {
    long memoryMiB = 512; // RLIMIT_DATA: its heap and private mappings
    long cpuSeconds = 4;  // the CPU time each request may take
};

// The address space the decoder may map beyond its data: its libraries, its threads' stacks and
// the answers' memfd mapped (the one shared memory it may map, which RLIMIT_DATA does not count).
inline constexpr long addressSlackMiB = 1536;

// The threads the decoder may have: its own and Qt's pool, started before the walls with at most
// poolThreads (no thread is started after them), with room to spare.
inline constexpr int mostThreads = 64;
inline constexpr int poolThreads = 8;

// The descriptors the decoder may hold at once: its standard streams, its socket, the answers'
// memfd, the picture it reads and its threads' wake-ups, with room to spare. Each pipe it may make
// holds at most a page or sixteen.
inline constexpr long mostDescriptors = 64;

// Sets the limits: no core files, RLIMIT_DATA, RLIMIT_AS (data plus addressSlackMiB), RLIMIT_FSIZE
// at the largest answer (so no file it may write grows past it), RLIMIT_NOFILE at mostDescriptors,
// and RLIMIT_CPU at cpuSeconds with DecoderProtocol::cpuLifeSeconds(cpuSeconds) as its hard
// limit. The decoder cannot change any of them afterwards (closeOff): the app moves the CPU limit
// on before each request.
void bound(const Bounds& bounds);

// Makes the one memfd every answer is written into, then puts the seccomp filter on every thread
// of the process: reading and writing on the descriptors it holds, private memory and a shared
// mapping of that memfd alone (never shared anonymous memory), wake-ups between the threads it
// has (no new thread: one fails with EAGAIN), that memfd sized up to the largest answer and never
// closed (so its number is never another descriptor's), fstat on a descriptor and never a stat on
// a path (newfstatat is answered in the process with fstat when its path is empty, else EPERM;
// statx fails with ENOSYS), its limits read but never set, fcntl for descriptor flags alone (no
// owner, no signal, no O_ASYNC, no lease or notice), and signals only to its own process.
// Everything else fails with EPERM, a new memfd among them. The answers' memfd, or -1 when the
// filter is not in place or the process has more than mostThreads threads already (the decoder
// then must not read anything).
int closeOff();

} // namespace DecoderWalls
