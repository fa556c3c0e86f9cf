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
// the shared memory it maps (which RLIMIT_DATA does not count).
inline constexpr long addressSlackMiB = 1536;

// The descriptors the decoder may hold at once: its standard streams, its socket, the answers'
// memfd, the picture it reads and its threads' wake-ups, with room to spare. Each pipe it may make
// holds at most a page or sixteen.
inline constexpr long mostDescriptors = 64;

// Sets the limits: no core files, RLIMIT_DATA, RLIMIT_AS (data plus addressSlackMiB), RLIMIT_FSIZE
// at the largest answer (so no file it may write grows past it), RLIMIT_NOFILE at mostDescriptors,
// and RLIMIT_CPU at cpuSeconds with DecoderProtocol::cpuLifeRequests × cpuSeconds as its hard
// limit. The decoder cannot change any of them afterwards (closeOff): the app moves the CPU limit
// on before each request.
void bound(const Bounds& bounds);

// Makes the one memfd every answer is written into, then puts the seccomp filter on every thread
// of the process (those running now and those started later): reading and writing on the
// descriptors it holds, memory, threads of its own and their wake-ups, that memfd sized up to the
// largest answer, its limits read but never set, fcntl for descriptor flags alone (no owner, no
// signal, no O_ASYNC, no lease or notice), and signals only to its own process. Everything else
// fails with EPERM, a new memfd among them. The answers' memfd, or -1 when the filter is not in
// place (the decoder then must not read anything).
int closeOff();

} // namespace DecoderWalls
