#pragma once

// What the app and its picture decoder (tarvelpet-decoder, decoder/main.cpp) say to each other over
// their socket: one Request, with the bytes to read as a file descriptor beside it, and one Reply,
// with the pixels in a memfd beside it. Both are plain fixed-size records in the machine's own byte
// order (the two programs are built together and run on the same machine).
//
// PictureSniff: the formats the app reads, told from their first bytes. Anything else is refused
// before a decoder sees it, whatever the file is named.

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <array>

namespace DecoderProtocol {

// The longest side and the most pixels a picture may have, and the most pixels one decoding holds:
// 4096 × 4096, 64 MiB at 4 bytes a pixel (Raster's limits; Raster.h says more).
inline constexpr int maxSide = 16384;
inline constexpr qint64 maxPixels = 120'000'000;
inline constexpr qint64 budgetPixels = 16'777'216;
// The most bytes one answer's pixels take, all its images together: four pictures at the budget,
// 256 MiB (one picture is never more than the budget; frames may be several). The decoder cannot
// make a memfd larger; the app refuses an answer that says more.
inline constexpr qint64 maxAnswerBytes = budgetPixels * 4 * 4;

// A request's CPU limit follows the work the picture's header announces: a second for every
// rowBytesPerCpuSecond of the rows a PNG inflates (its filter bytes counted), and a second for
// every pixelsPerCpuSecond of the pixels a decoding goes through (a still's pixels; an animation's
// frames, each at the picture's whole size, as far as a reading goes: maxFramePixels and a frame),
// never below the pool's limit for a request, never above mostCpuSeconds. The largest rows the
// limits allow (120 million pixels of 16-bit RGBA, 960 MB) are given 29 s: a photo that large,
// every row Paeth-filtered, takes some 13 s of a busy machine's CPU; the most frames an animation
// is read to (8 of 4096 × 4096) are given 28 s: a lossless WebP that large, its frames composited,
// converted and brought down, takes some 12 s. The decoder reads the header; the app never does: a
// request tells the decoder what it was given (Request::cpuSeconds), and a picture whose work needs
// more is answered `moreTime` with that work (Reply::rowBytes, Reply::pixels), nothing of it
// decoded. The app asks again once, given what that work is worth, and no more than
// mostCpuSeconds however much work a decoder claims.
inline constexpr qint64 rowBytesPerCpuSecond = qint64(32) << 20;
inline constexpr qint64 pixelsPerCpuSecond = qint64(9) << 19;
inline constexpr int mostCpuSeconds = 30;

// The CPU seconds `work` is worth at `perSecond`: `floor` (the pool's limit for a request), or one
// for each `perSecond` of it, at most mostCpuSeconds (or `floor` when that is more).
inline int cpuSecondsAt(qint64 work, qint64 perSecond, int floor)
{
    const int most = std::max(floor, mostCpuSeconds);
    const qint64 seconds = (std::clamp<qint64>(work, 0, qint64(1) << 50) + perSecond - 1) / perSecond;
    return int(std::clamp<qint64>(seconds, floor, most));
}

// The CPU seconds the rows of `rowBytes` are worth.
inline int cpuSecondsFor(qint64 rowBytes, int floor)
{
    return cpuSecondsAt(rowBytes, rowBytesPerCpuSecond, floor);
}

// The CPU seconds a decoding of `rowBytes` of rows and `pixels` pixels is worth: the larger.
inline int cpuSecondsFor(qint64 rowBytes, qint64 pixels, int floor)
{
    return std::max(cpuSecondsFor(rowBytes, floor), cpuSecondsAt(pixels, pixelsPerCpuSecond, floor));
}

// The CPU time a decoder may use over its life (RLIMIT_CPU's hard limit, in seconds) when each
// request is given `cpuSeconds`: cpuLifeRequests requests' worth, or one request at the most a
// picture is given and one more; the app lets a decoder go before it gets near.
inline constexpr int cpuLifeRequests = 8;
inline constexpr qint64 cpuLifeSeconds(int cpuSeconds)
{
    return std::max<qint64>(qint64(cpuSeconds) * cpuLifeRequests, qint64(mostCpuSeconds) + cpuSeconds + 2);
}

// Changed whenever a record changes shape.
inline constexpr quint32 magic = 0x5450443C;

// The serial of the one reply a decoder sends unasked: once its walls and limits are in place it
// says it is ready (a reply with this serial, outcome picture, no images). No request has it.
inline constexpr quint32 readySerial = 0;

// The descriptor the decoder's socket has in the decoder.
inline constexpr int socketFd = 3;

// An animation reads at most this many frames, and at most maxFramePixels pixels over all the
// frames it composites (a frame is composited at the picture's whole size, and a GIF image with a
// transparent index has its indexes decoded once more and its part on the screen gone over, each
// pass counted): 600 frames of 470 × 470, or 8 of 4096 × 4096 (2 with a transparent index).
// Reading stops at the frame that reaches it, well within a request's CPU limit, so the same file
// gives the same frames every time; what was read is kept.
inline constexpr int maxFrames = 600;
inline constexpr qint64 maxFramePixels = 134'217'728;
// The most frames one reply hands back.
inline constexpr int maxKept = 64;

enum class Kind : quint32 {
    picture = 1, // the first picture, reduced to maxPixelSize (0: the stored size)
    size = 2,    // the stored size only
    frames = 3,  // the frames of an animated GIF or WebP, composited, `keep` of them sampled evenly
    cut = 4,     // GrabCut on the RGB888 working copy handed over; the mask at full size
    videoFrames = 5, // frames of a movie or an animated PNG, in batches (VideoRequest says which)
    describe = 6,    // what the file is (Description), nothing decoded: a movie's header read as `open` reads it
    taken = 7,       // no request: the app has copied out the pixels of the answer to `serial`; nothing is answered
};

// The ledge's rule on a picture's shape (TarvelKit::mostPictureAspect, which the app holds it to):
// one side more than this many times the other shows as a line.
inline constexpr qint64 mostAspect = 32;

// What a file holds, told by the decoder from its bytes (a describe request).
enum class Contents : quint32 {
    none = 0,         // nothing the app knows
    png = 1,
    jpeg = 2,
    gif = 3,
    webp = 4,
    heif = 5,
    movie = 6,        // a QuickTime/MP4 container that is no HEIF picture
    otherPicture = 7, // a picture of a format the app does not read: BMP, TIFF, ICO, SVG, gzip
    otherMovie = 8,   // a movie in a container the app does not read: WebM/Matroska, AVI, Ogg, FLV, WMV, MPEG-PS
};

// The codecs a video reading may allow, as bits of VideoRequest::codecs; the decoder knows them
// by FFmpeg's names (videoCodecNames, in the same order). Only what the app reads at all: H.264
// (generated moves, the app's own videos, most cameras), HEVC (what phones record to MP4 and
// QuickTime) and the frames of an animated PNG. Older codecs (MPEG-4 Part 2, Motion JPEG, ...)
// and the web's (VP8, VP9, AV1) have no bit, so no reading can let their decoders near a file.
enum VideoCodec : quint32 {
    h264 = 1u << 0,
    hevc = 1u << 1,
    apng = 1u << 2,
};
inline constexpr std::array<const char*, 3> videoCodecNames{"h264", "hevc", "apng"};

// What a videoFrames request reads.
enum class VideoMode : quint32 {
    open = 0,   // the header only: size, rates, length, display matrix
    count = 1,  // every frame stepped onto, none converted: how many, and how long each is shown
    stride = 2, // the frames first, first + every, ..., and with lastToo the last one
    times = 3,  // for each of `times`, the last frame shown at or before it (the first when it comes before)
};

enum class Outcome : quint32 {
    picture = 0,     // the reply's images are the answer
    tooLarge = 1,    // over the limits or the budget where the format cannot be reduced
    unreadable = 2,  // a picture of a known format that cannot be decoded
    notAPicture = 3, // not PNG, JPEG, GIF, WebP or HEIF by its first bytes
    failed = 4,      // the decoder could not do the work (no media module for HEIF or a cut); videoFrames: FFmpeg's `detail`
    moreTime = 5,    // picture, frames, videoFrames: work its header announces (`rowBytes`, `pixels`) that takes
                     // more CPU than the request's `cpuSeconds`; nothing was decoded, and the request may be
                     // asked again with what that work is worth
};

// Why a videoFrames request is unreadable, when it is the reading's own limit.
enum class VideoRefusal : qint32 {
    none = 0,
    tooLong = 1,    // a track past the reading's frames, pixels or seconds; `detail` says which
    notAllowed = 2, // a track whose codec the reading does not allow; `detail` is its name
    damaged = 3,    // a frame that breaks its format's rules (an animated PNG's frame data inflating past
                    // its rows); `detail` says which
};

struct Request {
    quint32 magic = DecoderProtocol::magic;
    Kind kind = Kind::picture;
    qint32 maxPixelSize = 0;       // the longer side at most (0: no bound; videoFrames: never scaled up)
    qint32 maxHeight = 0;          // frames: the height at most besides (0: no bound)
    quint32 applyOrientation = 0;  // turn the picture as its metadata says
    qint32 keep = 0;               // frames: how many to hand back at most
    // cut: the working copy's size (RGB888 rows, tightly packed, in the descriptor), the mask's
    // size and GrabCut's settings.
    qint32 workingWidth = 0, workingHeight = 0;
    qint32 fullWidth = 0, fullHeight = 0;
    qint32 iterations = 0, borderDivisor = 0, insetDivisor = 0;
    // Told back in the reply: an answer to an earlier request is no answer.
    quint32 serial = 0;
    // picture, frames, videoFrames: the CPU seconds the app gave this request (0: not told, and
    // never answered moreTime).
    qint32 cpuSeconds = 0;

    // videoFrames: the reading's limits and what it hands back. The frames come back at most
    // `keep` (≤ maxKept) and batchPixels pixels a reply; a reading that does not fit asks again from
    // where the reply stopped (`next`, `answered`), and the decoder reads the file from its start.
    struct VideoRequest {
        quint32 apng = 0;           // the animated PNG demuxer, else QuickTime/MP4's
        quint32 codecs = 0;         // VideoCodec bits; none: no track is read
        qint32 maxSide = 0;         // either side of a frame
        qint64 maxPixels = 0;       // width × height of a frame
        qint64 maxFrames = 0;       // frames stepped onto; 0: any number
        qint64 maxAllPixels = 0;    // pixels of all the frames stepped onto; 0: no bound
        double maxSeconds = 0;      // the track's length; 0: any
        quint32 keepWhatWasRead = 0; // past maxFrames or maxAllPixels the reading ends there, else it is tooLong
        VideoMode mode = VideoMode::open;
        qint64 first = 0, every = 1;
        quint32 lastToo = 0;
        qint64 batchPixels = 0;     // pixels of the images one reply holds; 0: budgetPixels
        // stride: each frame handed back drawn as CropOnGreen draws it, drawWidth × drawHeight (0:
        // the frames as decoded), its crop (x, y, width, height) moving from cropFrom to cropTo over
        // cropCount frames by the frame's place: its index less the frames passed over before it
        // (`passedOver` of the earlier replies, and this reply's own). A frame whose crop draws
        // nothing, or that cannot be converted, is passed over.
        qint32 drawWidth = 0, drawHeight = 0;
        double cropFrom[4] = {}, cropTo[4] = {};
        qint64 cropCount = 0;
        qint64 passedOver = 0;
        qint32 times = 0;           // how many of `at` are asked, ascending
        double at[maxKept] = {};    // seconds from the track's start
    } video;
};

struct Reply {
    quint32 magic = DecoderProtocol::magic;
    Outcome outcome = Outcome::unreadable;
    qint32 storedWidth = 0, storedHeight = 0; // the picture's own size (its screen's for a GIF, if larger)
    // The images in the memfd, one after the other, all of this shape (QImage::Format).
    qint32 images = 0;
    qint32 width = 0, height = 0, bytesPerLine = 0, format = 0;
    qint32 sRGB = 0; // the images carry the sRGB colour space (a picture with a colour space of its own)
    // The CPU time the decoder has used in all, milliseconds (each request has a CPU limit of its
    // own, within a limit on the decoder's whole life).
    qint64 cpuMilliseconds = 0;
    // frames: how many were read, the delay after each (milliseconds; 0 when none is given) and
    // which of them the images are.
    qint32 count = 0;
    qint32 delays[maxFrames] = {};
    qint32 kept[maxKept] = {};
    quint32 serial = 0; // the request's
    qint64 rowBytes = 0; // moreTime: the bytes the PNG's rows inflate to, as its header announces them
    qint64 pixels = 0;   // moreTime: the pixels the decoding goes through, as the header announces them

    // videoFrames: the track (storedWidth × storedHeight is its coded size), then what this pass read.
    struct VideoReply {
        qint32 averageNumerator = 0, averageDenominator = 0, baseNumerator = 0, baseDenominator = 0;
        double duration = 0;         // seconds; NaN when unknown
        qint32 transformed = 0;      // the track has a display matrix: `matrix` (m11, m12, m21, m22) shows it upright
        double matrix[4] = {};
        qint32 ended = 0;            // this pass stepped past the last frame (or to where the reading ends)
        qint64 next = 0;             // stride: the first frame a further request asks for
        qint64 passedOver = 0;       // stride, drawn: the frames this reply passed over
        qint32 answered = 0;         // times: how many of the asked times this reply answers
        qint32 chosen[maxKept] = {}; // times: the image answering each time
        double seconds[maxKept] = {};   // each image's time from the track's start
        double shown[maxKept] = {};     // how long each image is shown (NaN: not told)
        double durations[maxFrames] = {}; // count: how long each of the first frames is shown (NaN: not told)
        VideoRefusal refusal = VideoRefusal::none; // with Outcome::unreadable
        char detail[160] = {};       // refusal, failed: UTF-8, NUL-terminated
    } video;

    // describe: what the file is, beside its size as decoded (storedWidth × storedHeight, the
    // orientation not applied; a movie's coded size) and the outcome (picture: a file of a format
    // the app reads, measured within the limits; tooLarge: measured past them; notAPicture,
    // unreadable). A movie is described only when the request's `video` allows codecs (its header
    // read as VideoMode::open reads it, `video` filled as that reply fills it).
    struct Description {
        Contents contents = Contents::none;
        qint32 frames = 0;          // the images it holds (a still: 1): a GIF's and a WebP's counted up to
                                    // maxFrames, an animated PNG's as its acTL announces them, a movie's
                                    // by its length and rate
        qint64 milliseconds = 0;    // how long those frames are shown in all (0: unknown, or a still)
        quint32 moves = 0;          // more than one image: an animated GIF, WebP or PNG, or a movie
        quint32 interlaced = 0;     // a PNG stored interlaced
        quint32 reducible = 0;      // read reduced while decoded when over the budget (a plain PNG, a JPEG in one interleaved scan)
        quint32 thin = 0;           // one side more than mostAspect times the other, or a side of 0
    } describe;
};

} // namespace DecoderProtocol

namespace PictureSniff {

enum class Format { none, png, jpeg, gif, webp, heif };

// The main brands of the HEIF family (ISO/IEC 23008-12, and the AV1 and VVC image formats) that
// libheif (1.15, Debian 12's) reads or knows, as it tells them from the first box; "mif1" alone
// leaves it unsure, and that is no HEIF here either.
inline bool isHeif(const QByteArray& head)
{
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    static constexpr std::array<const char*, 12> brands{"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                        "hevm", "hevs", "msf1", "avif", "avis", "vvic"};
    const QByteArray brand = head.mid(8, 4);
    return std::any_of(brands.begin(), brands.end(), [&](const char* b) { return brand == b; });
}

// The format of bytes that begin with `head` (16 bytes or more tell every format).
inline Format format(const QByteArray& head)
{
    if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return Format::png;
    if (head.startsWith(QByteArray("\xff\xd8\xff", 3)))
        return Format::jpeg;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return Format::gif;
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return Format::webp;
    if (isHeif(head))
        return Format::heif;
    return Format::none;
}

// What a file that begins with `head` (16 bytes or more) holds, by its first bytes alone: the
// formats above, a movie container the app reads (an ftyp box of no HEIF brand, or a QuickTime file
// that starts with its movie or data box), or one of the formats the app knows only to refuse.
inline DecoderProtocol::Contents contents(const QByteArray& head)
{
    using DecoderProtocol::Contents;
    switch (format(head)) {
    case Format::png:
        return Contents::png;
    case Format::jpeg:
        return Contents::jpeg;
    case Format::gif:
        return Contents::gif;
    case Format::webp:
        return Contents::webp;
    case Format::heif:
        return Contents::heif;
    case Format::none:
        break;
    }
    const QByteArray box = head.mid(4, 4);
    if (head.size() >= 12 && (box == "ftyp" || box == "moov" || box == "mdat" || box == "wide" || box == "free"))
        return Contents::movie;
    if (head.startsWith("\x1a\x45\xdf\xa3") || (head.startsWith("RIFF") && head.mid(8, 4) == "AVI ")
        || head.startsWith("OggS") || head.startsWith("FLV\x01")
        || head.startsWith(QByteArray("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8))
        || head.startsWith(QByteArray("\0\0\x01\xba", 4)))
        return Contents::otherMovie;
    const QByteArray text = head.trimmed();
    if (head.startsWith("BM") || head.startsWith("II*") || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("\0\0\1\0", 4)) || text.startsWith("<?xml") || text.startsWith("<svg")
        || head.startsWith("\x1f\x8b"))
        return Contents::otherPicture;
    return Contents::none;
}

} // namespace PictureSniff
