#include "Stickers.h"

#include "PictureRefusal.h"

#include "base/OffThread.h"
#include "base/PersonScope.h"
#include "generation/VideoSource.h"
#include "pictures/Cutout.h"
#include "pictures/DecoderProtocol.h"
#include "pictures/Raster.h"
#include "world/PetMaker.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Files.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QColorSpace>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <PictureShape.h>
#include <QMimeDatabase>
#include <QPointer>
#include <QtEndian>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using TarvelKit::Clip;
using TarvelKit::Look;
using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

namespace Stickers {

namespace {

// A decoded frame brought down at once to the largest cell a strip has: at most twice the cell
// height on its longer side, then at most the cell height. The frames an animation keeps are held
// at this size or smaller, whatever the picture's.
QImage reduced(const QImage& frame)
{
    QImage out = Raster::downscaled(Raster::normalized(frame), frameSide);
    if (out.height() > cellHeight) {
        const int width = std::max(1, int(std::lround(double(out.width()) * cellHeight / out.height())));
        out = Raster::resized(out, width, cellHeight);
    }
    return out;
}

// The sheet of frames as trimToInk leaves them: laid out at their own height, which is never
// more than the cell's.
FrameStripResult sheetOf(const std::vector<QImage>& frames, double fps)
{
    if (frames.empty() || frames.front().isNull())
        throw RasterError(RasterError::Kind::unreadable);
    const QSize cell = FrameStrip::cellSize(frames.front().size(), cellHeight, qint64(frames.size()), false);
    return FrameStrip::makeSheet(frames, cell.height(), fps);
}

struct Sampling {
    std::vector<QImage> kept;
    double total = 0;
    qint64 firstFrames = 0; // the reading stopped at a budget: the frames sampled over (0: all of them)
};

// GIF and WebP in a picture decoder: every image is composited there in turn (later images build on
// earlier ones), and only the sampled ones come back, reduced.
std::optional<Sampling> sampleWithQt(const Raster::PictureFile& file, std::stop_token stop)
{
    if (stop.stop_requested())
        return std::nullopt;
    std::optional<Raster::Frames> frames = Raster::frames(file, frameSide, cellHeight, maxFrames);
    if (!frames || frames->count < 2 || stop.stop_requested())
        return std::nullopt;
    Sampling sampling;
    for (const int delay : frames->delays)
        sampling.total += frameDelay(delay > 0 ? std::optional<double>(delay / 1000.0) : std::nullopt);
    for (QImage& image : frames->images)
        sampling.kept.push_back(reduced(image));
    return sampling;
}

// APNG in the picture decoder's media helper (VideoSource with the apng demuxer): a first pass
// counts the frames and sums their delays without converting them, a second hands back the
// sampled ones, brought down there as `reduced` brings them down, so the app holds one batch of
// small frames and the 36 it keeps, never a frame at the picture's size. The helper counts at most
// as many frames as the decoder reads of a GIF or WebP and VideoLimits::animationPixels in all
// (VideoLimits::animation): an animation of twenty thousand frames, or of 700 large ones, must not
// hold the sticker maker for minutes nor run its passes past the helper's CPU time. An animation
// the count stopped short in (at its budget, not at its end) is sampled over more of what its acTL
// chunk announces (as the decoder described the file), not over the counted start alone: the sampling pass composites frames within
// sampledAnimationPixels, an eighth more than the count's budget, and never more frames than a GIF
// gives. Every frame must be composited to reach a later one and each request reads from the
// start, so one pass is all the reach there is; it is held to about half of the helper's 4 s for
// a request (a frame costs ~13 ns a pixel there, its inflating checked and then decoded: 170 frames
// of 940 × 940 take about 2 s), so that a machine whose other work slows every CPU cycle still
// leaves it a clear margin, rather than a pass that ends by its CPU limit and leaves the counted
// frames. The frames the count did not
// reach are timed as the counted ones on average. An acTL chunk that announces more frames than
// the file has is not believed: a pass that ends before the frames it was sampling over is sampled
// again over those there are. Should the longer pass not end, the counted frames are sampled. A
// frame the helper refuses (its image data inflating past its rows) refuses the whole picture.
// A sampling that covers only the animation's start says how far it reached (firstFrames).
constexpr qint64 sampledAnimationPixels = VideoLimits::animationPixels * 9 / 8;

std::optional<Sampling> sampleAPNG(const Raster::PictureFile& file, const PictureDescription& described,
                                   std::stop_token stop)
{
    try {
        VideoSource source(file, VideoLimits::animation(), VideoContainer::apng);
        const VideoSource::Count count = source.count(stop);
        if (count.frames < 2)
            return std::nullopt;
        double counted = 0;
        for (const double shown : count.shown)
            counted += frameDelay(std::isfinite(shown) ? std::optional<double>(shown) : std::nullopt);
        // The frames `frames` of the reading `from` gives, sampled evenly; `read` is how many
        // frames that reading stepped over.
        const auto sampled = [&](VideoSource& from, qint64 frames, qint64* read = nullptr) {
            const std::vector<int> indexes = sampleIndexes(int(frames));
            VideoSource::Stride stride;
            stride.every = indexes.size() > 1 ? indexes[1] - indexes[0] : 1;
            stride.maxPixelSize = frameSide;
            stride.maxHeight = cellHeight;
            Sampling sampling;
            sampling.total = counted * double(frames) / double(std::max<size_t>(1, count.shown.size()));
            const qint64 stepped = from.frames(
                stride,
                [&](VideoSource::Frame& frame) {
                    if (frame.index < frames && sampling.kept.size() < indexes.size())
                        sampling.kept.push_back(reduced(frame.image).copy());
                },
                stop);
            if (read)
                *read = stepped;
            return sampling;
        };
        const qint64 frames = std::min<qint64>(count.frames, DecoderProtocol::maxFrames);
        const QSize canvas = source.naturalSize();
        const qint64 canvasPixels = std::max<qint64>(1, qint64(canvas.width()) * canvas.height());
        const std::optional<qint64> announced =
            count.ended || described.frames < 2 ? std::nullopt : std::optional<qint64>(described.frames);
        if (announced && *announced > frames) {
            // The count stopped at its budget: the sampling reaches as far as one pass may composite.
            const qint64 reachable = std::min<qint64>({*announced, qint64(DecoderProtocol::maxFrames),
                                                       sampledAnimationPixels / canvasPixels});
            if (reachable > frames) {
                VideoLimits limits = VideoLimits::animation();
                limits.maxAllPixels = reachable * canvasPixels;
                try {
                    VideoSource wider(file, limits, VideoContainer::apng);
                    qint64 there = 0;
                    Sampling sampling = sampled(wider, reachable, &there);
                    if (there >= reachable) {
                        if (reachable < *announced)
                            sampling.firstFrames = reachable;
                        return sampling;
                    }
                    // Fewer frames than announced, yet more than counted: sampled over those.
                    if (there > frames)
                        return sampled(wider, there);
                } catch (const TarvelKit::CancellationError&) {
                    throw;
                } catch (const VideoDamaged&) {
                    throw;
                } catch (const std::exception&) {
                    // The longer pass did not end (its helper's CPU time): the counted frames.
                }
            }
        }
        Sampling sampling = sampled(source, frames);
        if (!count.ended)
            sampling.firstFrames = frames;
        return sampling;
    } catch (const VideoDamaged&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}


// A ground colour: a border pixel counts as ground when no channel differs from it by more than
// this (premultiplied 8-bit levels); a fringe pixel next to the ground keeps alpha in proportion to
// its distance from it, full from fringeSpread on.
constexpr int groundTolerance = 24;
constexpr int fringeSpread = 96;
// The share of a frame's opaque border pixels that must be of the ground colour for a plain ground.
constexpr double plainGroundShare = 0.9;

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Calls `f` with each pixel position of the image's border.
template <class F>
void forBorder(const QImage& image, F&& f)
{
    const int w = image.width(), h = image.height();
    for (int x = 0; x < w; ++x) {
        f(x, 0);
        if (h > 1)
            f(x, h - 1);
    }
    for (int y = 1; y + 1 < h; ++y) {
        f(0, y);
        if (w > 1)
            f(w - 1, y);
    }
}

QRgb pixelAt(const QImage& image, int x, int y)
{
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// The one opaque colour that grounds every frame's border, or none. Frames are ARGB32 premultiplied.
std::optional<QRgb> plainGround(const std::vector<QImage>& frames)
{
    std::vector<int> channels[4];
    for (const QImage& frame : frames)
        forBorder(frame, [&](int x, int y) {
            const QRgb p = pixelAt(frame, x, y);
            if (qAlpha(p) < 250)
                return;
            channels[0].push_back(qRed(p));
            channels[1].push_back(qGreen(p));
            channels[2].push_back(qBlue(p));
            channels[3].push_back(qAlpha(p));
        });
    if (channels[0].empty())
        return std::nullopt;
    int median[4];
    for (int c = 0; c < 4; ++c) {
        std::vector<int>& v = channels[c];
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        median[c] = v[v.size() / 2];
    }
    const QRgb ground = qRgba(median[0], median[1], median[2], median[3]);
    for (const QImage& frame : frames) {
        qint64 opaque = 0, grounded = 0;
        forBorder(frame, [&](int x, int y) {
            const QRgb p = pixelAt(frame, x, y);
            if (qAlpha(p) < 250)
                return;
            ++opaque;
            grounded += distance(p, ground) <= groundTolerance;
        });
        if (double(grounded) < plainGroundShare * double(opaque))
            return std::nullopt;
    }
    return ground;
}

// Takes the ground colour away from the frame where it reaches in from the border (through
// transparent pixels too); the pixels along its edge fade with their likeness to it.
QImage withoutGround(const QImage& frame, QRgb ground)
{
    QImage out = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = out.width(), h = out.height();
    std::vector<uchar> isGround(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> queue;
    const auto take = [&](int x, int y) {
        uchar& seen = isGround[size_t(y) * size_t(w) + size_t(x)];
        if (seen)
            return;
        const QRgb p = pixelAt(out, x, y);
        if (qAlpha(p) > 16 && distance(p, ground) > groundTolerance)
            return;
        seen = 1;
        queue.emplace_back(x, y);
    };
    forBorder(out, take);
    for (size_t i = 0; i < queue.size(); ++i) {
        const auto [x, y] = queue[i];
        if (x > 0)
            take(x - 1, y);
        if (x + 1 < w)
            take(x + 1, y);
        if (y > 0)
            take(x, y - 1);
        if (y + 1 < h)
            take(x, y + 1);
    }
    const auto groundAt = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && isGround[size_t(y) * size_t(w) + size_t(x)];
    };
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (groundAt(x, y)) {
                line[x] = 0;
                continue;
            }
            if (!groundAt(x - 1, y) && !groundAt(x + 1, y) && !groundAt(x, y - 1) && !groundAt(x, y + 1))
                continue;
            const double keep = std::min(1.0, double(distance(line[x], ground)) / fringeSpread);
            const QRgb p = line[x];
            line[x] = qRgba(int(qRed(p) * keep + 0.5), int(qGreen(p) * keep + 0.5), int(qBlue(p) * keep + 0.5),
                            int(qAlpha(p) * keep + 0.5));
        }
    }
    return Raster::normalized(std::move(out));
}

// Whether the frame stands on transparent ground: it draws nothing, or leaves margins.
bool onTransparentGround(const QImage& frame)
{
    return !Raster::opaqueBounds(frame, 16) || Cutout::hasTransparentMargins(frame);
}

// A size the manifest rules take: the height within 0.1 and 8, the foot at least 0 and below 0.5.
TarvelKit::Size withinTheRules(TarvelKit::Size size)
{
    size.height = std::isfinite(size.height) ? std::clamp(size.height, 0.1, 8.0) : 1.0;
    size.foot = std::isfinite(size.foot) ? std::clamp(size.foot, 0.0, 0.49) : 0.0;
    return size;
}

// The still of a strip: the first of its cells that shows anything (alpha above 16), drawn as the
// sheet draws it, so that an animation that starts on an empty frame does not stand still as
// nothing; the first cell when none does. `frames` are the frames the sheet was made of.
QImage stillOf(const FrameStripResult& strip, const std::vector<QImage>& frames)
{
    for (size_t i = 0; i < frames.size() && i < strip.frames.size(); ++i) {
        if (!Raster::opaqueBounds(frames[i], 16))
            continue;
        if (i == 0)
            break;
        const TarvelKit::FrameRect& cell = strip.frames[i];
        QImage still = Raster::resized(Raster::normalized(frames[i]), int(cell.width), int(cell.height));
        still.setColorSpace(strip.first.colorSpace());
        return still;
    }
    return strip.first;
}

// Whether cells of that size are too thin to show anything on the ledge.
bool tooThin(QSize cell)
{
    return cell.width() < thinnestCell || cell.height() < thinnestCell;
}

// No piece, for the reason given (told to the caller when it asks).
std::optional<Piece> refused(PictureRefusal why, std::optional<PictureRefusal>* refusal)
{
    if (refusal)
        *refusal = why;
    return std::nullopt;
}

} // namespace

std::vector<int> sampleIndexes(int count)
{
    std::vector<int> indexes;
    if (count <= 0)
        return indexes;
    const int step = std::max(1, (count + maxFrames - 1) / maxFrames);
    for (int i = 0; i < count; i += step)
        indexes.push_back(i);
    return indexes;
}

double frameDelay(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < shortestDelay)
        return shortestDelay;
    return *seconds;
}

double targetInkHeight(double aspect)
{
    if (!(aspect > 1))
        return 0.8;
    const double wide = 1 + 0.4 * (aspect - 1);
    if (0.8 * 0.8 * wide <= 1.45)
        return 0.8;
    return std::max(std::sqrt(1.45 / wide), 0.45);
}

TarvelKit::Size sizeFor(const QRect& crop, const QRect& ink, const QRect& croppedInk)
{
    const double croppedHeight = crop.height();
    double share = double(croppedInk.height()) / croppedHeight;
    if (!(share >= 0.05))
        share = 0.05;
    share = std::min(share, 1.0);
    const double aspect = croppedInk.height() >= 1 ? double(croppedInk.width()) / croppedInk.height()
                                                   : double(croppedInk.width());
    const double height = targetInkHeight(aspect) / share;
    // Bottom edges, exclusive: the rows below the lowest ink pixel.
    const double foot = double((crop.y() + crop.height()) - (ink.y() + ink.height())) / croppedHeight;
    return TarvelKit::Size(height, foot);
}

void cutAlike(std::vector<QImage>& frames, double& fps, const Segmenter& segmenter)
{
    if (frames.empty() || std::all_of(frames.begin(), frames.end(), onTransparentGround))
        return;
    std::vector<QImage> premultiplied;
    premultiplied.reserve(frames.size());
    for (const QImage& frame : frames)
        premultiplied.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    if (const std::optional<QRgb> ground = plainGround(premultiplied)) {
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = withoutGround(premultiplied[i], *ground);
        return;
    }
    // The cut-outs are independent of each other: they run side by side on the shared pool.
    std::vector<std::optional<QImage>> found(frames.size());
    std::vector<size_t> indexes(frames.size());
    std::iota(indexes.begin(), indexes.end(), size_t(0));
    QtConcurrent::blockingMap(indexes, [&](size_t i) {
        try {
            found[i] = Cutout::cut(frames[i], segmenter);
        } catch (...) {
            // Nothing found in this frame: it is left out rather than shown with its ground.
        }
    });
    std::vector<QImage> cut;
    for (std::optional<QImage>& frame : found)
        if (frame)
            cut.push_back(*std::move(frame));
    if (cut.size() < 2)
        return;
    fps *= double(cut.size()) / double(frames.size());
    frames = std::move(cut);
}

std::optional<QRect> trimToInk(std::vector<QImage>& frames)
{
    std::optional<QRect> ink;
    for (const QImage& frame : frames)
        if (const std::optional<QRect> box = Raster::opaqueBounds(frame, 16))
            ink = ink ? ink->united(*box) : *box;
    if (!ink)
        return std::nullopt;
    const QRect crop = ink->adjusted(-2, -2, 2, 2).intersected(frames.front().rect());
    // The cell is settled before any frame is scaled: the crop brought to the cell height, never
    // past its own pixels nor past what a sheet of these frames holds (a thin bar keeps its few
    // rows rather than growing thousands of pixels wide).
    const QSize cell = FrameStrip::cellSize(crop.size(), cellHeight, qint64(frames.size()), false);
    if (cell.isEmpty())
        return std::nullopt;
    std::optional<QRect> out;
    for (QImage& frame : frames) {
        frame = Raster::resized(Raster::normalized(frame.copy(crop)), cell.width(), cell.height());
        if (const std::optional<QRect> box = Raster::opaqueBounds(frame, 16))
            out = out ? out->united(*box) : *box;
    }
    return out;
}

std::optional<Frames> animationFrames(const Raster::PictureFile& file, const PictureDescription& described,
                                      std::stop_token stop, bool* gaveUp)
{
    // An animated picture as the decoder described it: more than one image (an APNG's acTL chunk,
    // a GIF's second image, a WebP's animation).
    const bool animated = described.isAnimation();
    std::optional<Sampling> sampling;
    if (animated && described.contents == PictureDescription::Contents::png)
        sampling = sampleAPNG(file, described, stop);
    else if (animated)
        sampling = sampleWithQt(file, stop);
    if (!sampling || stop.stop_requested() || sampling->kept.size() < 2 || !(sampling->total > 0)) {
        // Never a still in silence: an animation whose frames did not come (the helper out of its
        // time, or refusing them) is told as such.
        if (gaveUp)
            *gaveUp = animated && !stop.stop_requested();
        return std::nullopt;
    }
    Frames frames;
    frames.fps = double(sampling->kept.size()) / sampling->total;
    frames.images = std::move(sampling->kept);
    frames.firstFrames = sampling->firstFrames;
    return frames;
}

std::optional<Frames> animationFrames(const QString& path, std::stop_token stop, bool* gaveUp)
{
    const Raster::PictureFile file = Raster::PictureFile::open(path);
    return animationFrames(file, Raster::describe(file), stop, gaveUp);
}

QString shortenedSentence(const Piece& piece)
{
    if (piece.firstFrames > 0)
        return QCoreApplication::translate(
            "Stickers", "Only the first %n frames of that animation fit; the sticker moves through those.", nullptr,
            int(std::min<qint64>(piece.firstFrames, std::numeric_limits<int>::max())));
    if (piece.animationGivenUp)
        return QCoreApplication::translate("Stickers",
                                           "The frames of that animation could not be read, so the sticker stands "
                                           "still.");
    return {};
}

std::optional<Piece> read(const QString& path, std::stop_token stop)
{
    return read(path, stop, Cutout::defaultSegmenter());
}

std::optional<Piece> read(const QString& path, std::stop_token stop, const Segmenter& segmenter,
                          std::optional<PictureRefusal>* refusal)
{
    // Opened once (a regular file only: a pipe or a device under a picture's or a movie's name
    // would hold this worker for ever) and described once by the decoder; every step below reads
    // that answer and hands the decoder the same descriptor.
    const Raster::PictureFile file = Raster::PictureFile::open(path);
    const bool audiovisual = isAudiovisual(path);
    const DecoderProtocol::Request::VideoRequest movie =
        VideoSource::videoRequest(VideoLimits::stickerVideo(), VideoContainer::movie);
    const PictureDescription described = Raster::describe(file, audiovisual && file.isOpen() ? &movie : nullptr);
    const auto refusedFor = [&](const std::exception* error = nullptr) {
        return refused(pictureRefusal(path, described, error), refusal);
    };
    if (!file.isOpen())
        return refusedFor();
    const auto made = [&](Piece piece) -> std::optional<Piece> {
        // What would be a line on the ledge is refused here, before anything is staged.
        if (const std::optional<PictureRefusal> shape = shapeRefusal(piece))
            return refused(*shape, refusal);
        return piece;
    };
    if (audiovisual) {
        try {
            VideoSource source(file, VideoLimits::stickerVideo());
            // The frames lose their ground by one rule for all, as an animation's do.
            std::optional<QRect> ink;
            std::vector<QImage> cells;
            FrameStripResult strip = FrameStrip::make(source, maxFrames, cellHeight, videoRate, stop,
                                                      [&](std::vector<QImage>& frames, double& fps) {
                                                          cutAlike(frames, fps, segmenter);
                                                          ink = trimToInk(frames);
                                                          cells = frames;
                                                      });
            if (!ink)
                return refused(PictureRefusal::empty, refusal);
            if (cells.empty() || tooThin(cells.front().size()))
                return refused(PictureRefusal::tooThin, refusal);
            Piece piece;
            piece.still = stillOf(strip, cells);
            piece.strip = std::move(strip);
            piece.ink = ink;
            return made(std::move(piece));
        } catch (const VideoFormatError&) {
            return refused(PictureRefusal::videoFormat, refusal);
        } catch (const TarvelKit::CancellationError&) {
            return std::nullopt;
        } catch (const RasterError& error) {
            // Frames past the sizes a sticker reads are refused on the header, before any is decoded.
            if (error.kind() == RasterError::Kind::tooLarge)
                return refused(PictureRefusal::videoTooLarge, refusal);
            return refusedFor();
        } catch (const std::exception&) {
            return refusedFor();
        }
    }
    // Only the picture formats the app reads, whatever the file's name says.
    if (!described.isKnownPicture() || described.verdict != PictureDescription::Verdict::picture)
        return refusedFor();
    std::optional<Frames> frames;
    bool animationGivenUp = false;
    try {
        frames = animationFrames(file, described, stop, &animationGivenUp);
    } catch (const VideoDamaged&) {
        // An animation with a frame the helper refused: refused whole, never shown as its still.
        return refused(PictureRefusal::unreadable, refusal);
    }
    if (frames) {
        try {
            cutAlike(frames->images, frames->fps, segmenter);
            if (stop.stop_requested())
                return std::nullopt;
            const std::optional<QRect> ink = trimToInk(frames->images);
            if (!ink)
                return refused(PictureRefusal::empty, refusal);
            if (tooThin(frames->images.front().size()))
                return refused(PictureRefusal::tooThin, refusal);
            FrameStripResult strip = sheetOf(frames->images, frames->fps);
            Piece piece;
            piece.still = stillOf(strip, frames->images);
            piece.strip = std::move(strip);
            piece.ink = ink;
            piece.firstFrames = frames->firstFrames;
            return made(std::move(piece));
        } catch (const std::exception& error) {
            return refusedFor(&error);
        }
    }
    if (stop.stop_requested())
        return std::nullopt;
    // Never held whole: a picture of the largest size Raster takes is read at the cut's size.
    QImage picture;
    try {
        picture = Raster::image(file, cutSide);
    } catch (const std::exception& error) {
        // The decoder's own verdict: a picture it found too large says which rule it breaks.
        return refusedFor(&error);
    }
    if (!Raster::opaqueBounds(picture, 16))
        return refused(PictureRefusal::empty, refusal);
    Piece piece;
    piece.animationGivenUp = animationGivenUp;
    if (Cutout::hasTransparentMargins(picture)) {
        piece.still = Raster::downscaled(picture, stillSide);
        return made(std::move(piece));
    }
    QImage copy = Raster::downscaled(picture, cutSide);
    picture = QImage();
    try {
        copy = Cutout::cut(copy, segmenter);
    } catch (...) {
        // No subject found: the plain picture becomes the still.
    }
    piece.still = Raster::downscaled(copy, stillSide);
    return made(std::move(piece));
}

QCoro::Task<Loaded> load(QString path, std::stop_token stop)
{
    // Held in a variable, not awaited inside the co_return: GCC 12 destroys some temporaries of a
    // co_await expression twice (here the work's captured path and stop token).
    QCoro::Task<Loaded> reading = offThread([path, stop] {
        Loaded loaded;
        loaded.piece = read(path, stop, Cutout::defaultSegmenter(), &loaded.refusal);
        return loaded;
    });
    Loaded loaded = co_await std::move(reading);
    co_return loaded;
}

Layout layoutOf(const Piece& piece)
{
    const QImage& still = piece.still;
    const QRect whole = still.rect();
    Layout layout;
    layout.ink = Cutout::opaqueBounds(still).value_or(whole);
    // A strip stands on the lowest row any of its frames draws, not only its first.
    if (piece.strip && piece.ink && !piece.ink->intersected(whole).isEmpty())
        layout.ink = piece.ink->intersected(whole);
    layout.crop = piece.strip ? whole : layout.ink.adjusted(-2, -2, 2, 2).intersected(whole);
    if (layout.crop.isEmpty())
        layout.crop = whole;
    // The crop holds the whole ink box, so the cropped picture's ink is that box, moved.
    const QRect croppedInk = layout.ink.intersected(layout.crop).translated(-layout.crop.topLeft());
    layout.size = withinTheRules(sizeFor(layout.crop, layout.ink, croppedInk.isEmpty() ? QRect(QPoint(), layout.crop.size()) : croppedInk));
    return layout;
}

std::optional<PictureRefusal> shapeRefusal(const Piece& piece)
{
    // The rule TarvelKit holds a package's pictures to at install, told as the refusal that names
    // which part of it breaks.
    const auto broken = [](qint64 width, qint64 height, std::optional<double> heightUnits) -> std::optional<PictureRefusal> {
        if (!TarvelKit::pictureShapeRefusal(width, height, heightUnits, QString()))
            return std::nullopt;
        const qint64 shorter = std::min(width, height), longer = std::max(width, height);
        return shorter < 1 || longer > shorter * TarvelKit::mostPictureAspect ? PictureRefusal::tooNarrow
                                                                             : PictureRefusal::tooSmallOnLedge;
    };
    if (piece.still.isNull())
        return std::nullopt;
    const Layout layout = layoutOf(piece);
    if (const auto refusal = broken(layout.crop.width(), layout.crop.height(), layout.size.height))
        return refusal;
    if (piece.strip)
        for (const TarvelKit::FrameRect& cell : piece.strip->frames)
            if (const auto refusal = broken(qint64(cell.width), qint64(cell.height), std::nullopt))
                return refusal;
    return std::nullopt;
}

TarvelKit::StagedPackage stagePackage(const Piece& piece, const QString& name, TarvelKit::PieceKind kind,
                                      bool breathes, const TarvelKit::ObjectLibrary& library, const QString& temporary,
                                      const QString& maker)
{
    // A piece the ledge would show as a line is never written: the reading refuses it first, and
    // so does this, for a piece made another way.
    if (const std::optional<PictureRefusal> shape = shapeRefusal(piece))
        throw TarvelKit::PackageError::pictureRefused(pictureRefusalSentence(*shape, name));
    const QImage& still = piece.still;
    const Layout layout = layoutOf(piece);
    QImage cropped = still.copy(layout.crop);
    if (cropped.isNull())
        cropped = still;

    const TarvelKit::WorkFolder work(temporary.isEmpty() ? TarvelKit::temporaryFolder() : temporary,
                                     QStringLiteral("tarvel-sticker-"));
    const QString stillPath = QStringLiteral("look/still.png");
    Raster::writePNG(cropped, work.path() + u'/' + stillPath);

    Look look;
    look.still = stillPath;
    if (breathes)
        look.motion.push_back(TarvelKit::Motion::breathe);
    if (piece.strip) {
        const QString sheetPath = QStringLiteral("look/sheet.png");
        TarvelKit::writeFileAtomically(work.path() + u'/' + sheetPath, piece.strip->sheet);
        look.poses[QStringLiteral("rest")] = stillPath;
        look.clips[QStringLiteral("loop")] =
            Clip(sheetPath, piece.strip->frames, std::nullopt, std::nullopt, piece.strip->fps,
                 Clip::Span::loop(QStringLiteral("rest")), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
    }
    ObjectManifest manifest(ObjectID::forNewPet(name),
                            TarvelKit::LocalizedText{{QStringLiteral("zh-Hans"), name}, {QStringLiteral("en"), name}},
                            look);
    manifest.tags = {kind.rawValue()};
    manifest.size = layout.size;
    ObjectPackage(work.path(), manifest).save();
    if (!maker.isEmpty())
        PetMaker::write(PetMaker{maker}, work.path());
    // The staged copy is the library's own: the work folder goes when this returns.
    return library.stage(work.path());
}

QCoro::Task<ObjectID> makePackage(Piece piece, QString name, TarvelKit::PieceKind kind, bool breathes, Shelf& shelf,
                                  Install install, QString temporary)
{
    const QPointer<Shelf> alive(&shelf);
    // Made by whoever asked for it: theirs alone here from now on, as a pet they bring home is.
    QString maker = PersonScope::shared().person();
    // Writing the pictures and checking them as the library takes them in is the slow part, and
    // the check decodes them: a worker does it, so that the window never waits for the decoder.
    QCoro::Task<TarvelKit::StagedPackage> staging =
        offThread([piece = std::move(piece), name = std::move(name), kind, breathes, library = shelf.installed(),
                   temporary = std::move(temporary), maker = std::move(maker)] {
            return stagePackage(piece, name, kind, breathes, library, temporary, maker);
        });
    const TarvelKit::StagedPackage staged = co_await std::move(staging);
    if (!alive)
        throw TarvelKit::CancellationError(); // the app is going: nothing is put in place
    const ObjectPackage installed = install ? install(staged) : shelf.install(staged);
    shelf.place(installed.manifest.id);
    co_return installed.manifest.id;
}

} // namespace Stickers
