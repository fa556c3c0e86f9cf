#pragma once

// DecoderWalls: how tarvelpet-decoder bounds and closes itself off before it reads a byte from
// outside (decoder/main.cpp). Kept apart from the program so that tests can put a child process of
// their own behind the same filter and see what it still may do.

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

// Sets the limits: no core files, RLIMIT_DATA, RLIMIT_AS (data plus addressSlackMiB), RLIMIT_FSIZE
// at the largest answer (so no memfd it makes grows past it), and RLIMIT_CPU with
// DecoderProtocol::cpuLifeRequests × cpuSeconds as its hard limit.
void bound(const Bounds& bounds);

// Gives the next request cpuSeconds of CPU time from now: RLIMIT_CPU's soft limit raised past what
// the process has used so far (never past the hard limit). The process's CPU time so far, in
// milliseconds.
long long freshBudget(long cpuSeconds);

// The seccomp filter, on every thread of the process (those running now and those started later):
// reading and writing on the descriptors it holds, memory, threads of its own and their wake-ups,
// memfds no larger than an answer may be, RLIMIT_CPU alone among the limits, and signals only to
// its own process. Everything else fails with EPERM. True when the filter is in place.
bool closeOff();

} // namespace DecoderWalls
