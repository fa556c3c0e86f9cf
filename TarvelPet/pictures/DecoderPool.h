#pragma once

// DecoderPool: the app's side of its picture decoder, tarvelpet-decoder (decoder/main.cpp). Every
// picture from outside is decoded there, in a process bounded in memory and CPU time and shut off
// from files and the network; Raster is the one caller.
//
// A request takes a warm decoder (or starts one), hands it the request and a descriptor to read,
// and waits for its answer up to the deadline. Whatever happens the caller gets one Answer: the
// decoder's reply and images, or `ended` when it died, was killed at the deadline or answered
// nothing sensible. A decoder that answered with a picture is kept for the next request (up to
// reuses, and while it has used less than a quarter of its CPU limit, which counts from its start);
// one that refused, died or was killed is gone, and the next request gets a new one.
// `warm` decoders are kept started ahead, so a still or a thumbnail costs no process start.
//
// Where the program is: $TARVEL_DECODER when set (tests, a developer's own build), else beside the
// running program (/proc/self/exe: the build folder, or bin/ where the app is installed with it),
// else where this build made it.
//
// Thread-safe: any thread may run requests at the same time, each on its own decoder.

#include "DecoderProtocol.h"

#include <QImage>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

class DecoderPool {
public:
    struct Limits {
        int memoryMiB = 512;                            // the decoder's RLIMIT_DATA
        int cpuSeconds = 4;                             // its RLIMIT_CPU
        std::chrono::milliseconds deadline{20'000};     // then it is killed (the CPU limit ends work; this, waiting)
        int warm = 2;                                   // decoders kept started ahead
        int reuses = 100;                               // requests one decoder answers at most
    };

    struct Answer {
        bool ended = false; // the decoder died, was killed or answered out of turn: no reply
        DecoderProtocol::Reply reply;
        std::vector<QImage> images; // views of the reply's shared memory (read-only, no copy)
    };

    static DecoderPool& shared();

    // A decoder that loads the media module (HEIF, GrabCut) is started for those requests alone.
    Answer run(const DecoderProtocol::Request& request, int input, bool media = false);

    Limits limits() const;
    // Later requests run under these; warm decoders started under the old ones are let go.
    void setLimits(const Limits& limits);

    // The program run as the decoder; empty when none is found.
    static QString program();

    // How many decoders this process has started (for tests and benchmarks).
    int started() const;

    ~DecoderPool();

private:
    DecoderPool();
    struct State;
    std::unique_ptr<State> m_state;
};
