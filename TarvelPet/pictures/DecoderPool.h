#pragma once

// DecoderPool: the app's side of its picture decoder, tarvelpet-decoder (decoder/main.cpp). Every
// picture from outside is decoded there, in a process bounded in memory and CPU time and shut off
// from files and the network; Raster is the one caller.
//
// A request takes a warm decoder (or starts one), hands it the request and a descriptor to read,
// and waits for its answer up to the deadline, counted in the decoder's own time: the time one of
// its threads waited for a CPU held by the machine's other work is left out (the kernel's count),
// so a busy machine slows a picture down but does not refuse it; an answer that came in time is
// taken however late the caller looks for it. A request also ends once the
// decoder has used its CPU limit and a second more on it, by the kernel's count of its CPU time
// (the limit follows the work a picture's header announces, as its decoder reads it: the rows of a
// PNG, the pixels of a still, the frames of an animation at its whole size; a `moreTime` answer is
// asked again once, given DecoderProtocol::cpuSecondsFor that work, with what is left of the first
// round's deadline and the time that CPU is worth besides):
// a decoder that masks the kernel's SIGXCPU is killed all the same. Whatever happens the caller gets one Answer: the
// decoder's reply and images, or `ended` when it died, was killed at the deadline, the pool was shut
// down, or it answered anything but what was asked. An answer is checked whole before it is taken:
// the reply to this request, one memfd of exactly the size the reply gives, images within the
// request's bounds (the longer side, the height, how many) and the budget, in the format the kind
// of request gives; every other descriptor that came with it is closed. The pixels are copied out
// of the memfd, so nothing the decoder does later reaches an image the caller holds; the decoder,
// told they were (a `taken` message), may then let the memfd's pages go, and not before.
//
// A decoder that answered with a picture is kept for the next request (up to reuses, and while it
// has CPU time left for another request within its life's limit); one that refused, died or was
// killed is gone, and the next request gets a new one. A kept decoder is asked again only once it
// has read every message sent to it (its `taken` among them); and a request that ends unanswered on
// a decoder that had answered before is asked once more, of one that has answered nothing (a new
// decoder's own failure is the request's: a picture that ends a decoder is not read twice). `warm`
// decoders are kept started ahead, so a
// still or a thumbnail costs no process start, and one decoder with the media module (HEIF, the
// cut-out) is kept once it has been started. At most `most` decoders run at once: a request beyond
// them waits for one to be free.
//
// shutdown() (at the application's quit) kills every decoder, wakes every caller waiting for one
// or for an answer with `ended`, and answers every later request so: quitting never waits for a
// picture.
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
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class DecoderPool {
public:
    struct Limits {
        int memoryMiB = 512;                            // the decoder's RLIMIT_DATA
        int cpuSeconds = 4;                             // its RLIMIT_CPU for each request
        std::chrono::milliseconds deadline{20'000};     // then it is killed (the CPU limit ends work; this, waiting):
                                                        // the time it runs or waits, not the time one of its threads
                                                        // waited for a CPU that other work held
        int warm = 2;                                   // decoders kept started ahead
        int reuses = 100;                               // requests one decoder answers at most
        int most = 0;                                   // decoders at once (0: max(2, the cores))
    };

    struct Answer {
        bool ended = false; // no answer: the decoder died, was killed, the pool was shut down, or the reply did not check out
        DecoderProtocol::Reply reply;
        std::vector<QImage> images; // the pixels, copied out of the reply's memfd
        int cpuSeconds = 0; // the CPU seconds the request was last given (the work its header announces, or the pool's limit)
    };

    // The app's pool: shut down as the application quits.
    static DecoderPool& shared();

    // A pool of its own that runs `program` (tests run stand-ins).
    explicit DecoderPool(const QString& program);

    // A decoder that loads the media module (HEIF, GrabCut) takes those requests alone.
    Answer run(const DecoderProtocol::Request& request, int input, bool media = false);

    // Kills every decoder and answers every request waiting or to come with `ended`.
    void shutdown();
    // Whether shutdown() was called: every answer from then on is `ended`, whatever was asked.
    bool isShutDown() const;

    Limits limits() const;
    // Later requests run under these; warm decoders started under the old ones are let go.
    void setLimits(const Limits& limits);

    // The program run as the decoder; empty when none is found.
    static QString program();

    // Called on the asking thread once each request is sent, before its answer is looked for, with
    // the decoder's pid and the pool's end of its socket: tests play an app whose process is held
    // up just after it asked (a busy or suspended machine stops it) and comes late for the answer.
    void setAfterAsking(std::function<void(pid_t decoder, int socket)> afterAsking);

    // How many decoders this pool has started, and the most that ran at once (for tests and
    // benchmarks).
    int started() const;
    int busiest() const;
    // How many requests of that kind were handed to run() (tests count what one route asks).
    int asked(DecoderProtocol::Kind kind) const;

    ~DecoderPool();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
