#include "Stickers.h"

#include "base/OffThread.h"
#include "generation/VideoSource.h"
#include "pictures/Cutout.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Files.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QFile>
#include <QFileInfo>
#include <PictureHeader.h>
#include <QMimeDatabase>
#include <cmath>

using TarvelKit::Clip;
using TarvelKit::Look;
using TarvelKit::ObjectID;
using TarvelKit::ObjectManifest;
using TarvelKit::ObjectPackage;

namespace Stickers {

namespace {

// A file whose extension names a movie or a sound: taken as a video.
bool isAudiovisual(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    QStringList names = type.allAncestors();
    names.push_front(type.name());
    return std::any_of(names.begin(), names.end(), [](const QString& name) {
        return name.startsWith(QLatin1String("video/")) || name.startsWith(QLatin1String("audio/"));
    });
}

// A decoded frame brought down at once: at most cutSide on its longer side, then at most the
// strip's cell height.
QImage reduced(const QImage& frame)
{
    QImage out = Raster::downscaled(Raster::normalized(frame), cutSide);
    if (out.height() > cellHeight) {
        const int width = std::max(1, int(std::lround(double(out.width()) * cellHeight / out.height())));
        out = Raster::resized(out, width, cellHeight);
    }
    return out;
}

struct Sampling {
    std::vector<QImage> kept;
    double total = 0;
};

// GIF and WebP in a picture decoder: every image is composited there in turn (later images build on
// earlier ones), and only the sampled ones come back, reduced.
std::optional<Sampling> sampleWithQt(const QString& path, std::stop_token stop)
{
    if (stop.stop_requested())
        return std::nullopt;
    std::optional<Raster::Frames> frames = Raster::frames(path, cutSide, cellHeight, maxFrames);
    if (!frames || frames->count < 2 || stop.stop_requested())
        return std::nullopt;
    Sampling sampling;
    for (const int delay : frames->delays)
        sampling.total += frameDelay(delay > 0 ? std::optional<double>(delay / 1000.0) : std::nullopt);
    for (QImage& image : frames->images)
        sampling.kept.push_back(reduced(image));
    return sampling;
}

// APNG through FFmpeg's apng demuxer: a first pass counts the frames and sums their delays
// without converting them, a second keeps the sampled ones.
std::optional<Sampling> sampleAPNG(const QString& path, std::stop_token stop)
{
    try {
        int count = 0;
        Sampling sampling;
        {
            VideoSource source(path, VideoLimits::animation(), VideoContainer::apng);
            double seconds = 0;
            while (source.skip(seconds, stop)) {
                ++count;
                const double duration = source.heldDuration();
                sampling.total += frameDelay(std::isfinite(duration) ? std::optional<double>(duration) : std::nullopt);
            }
        }
        if (count < 2)
            return std::nullopt;
        const std::vector<int> indexes = sampleIndexes(count);
        VideoSource source(path, VideoLimits::animation(), VideoContainer::apng);
        double seconds = 0;
        int i = 0;
        size_t next = 0;
        while (next < indexes.size() && source.skip(seconds, stop)) {
            if (i == indexes[next]) {
                const QImage frame = source.convertHeld();
                if (!frame.isNull())
                    sampling.kept.push_back(reduced(frame));
                ++next;
            }
            ++i;
        }
        return sampling;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A PNG whose header announces an animation (an acTL chunk before its image data).
bool isAnimatedPNG(const QString& path)
{
    const std::optional<TarvelKit::PictureHeader> header = TarvelKit::PictureHeader::readFile(path);
    return header && header->format == TarvelKit::PictureHeader::Format::png && header->animated;
}

// The frames are cut out unless the first already stands on transparent margins.
void cutOut(std::vector<QImage>& frames, const Segmenter& segmenter)
{
    const QImage& first = frames.front();
    const std::optional<QRect> box = Raster::opaqueBounds(first, 16);
    if (box && (box->width() < first.width() - 2 || box->height() < first.height() - 2))
        return;
    for (QImage& frame : frames) {
        try {
            frame = Cutout::cut(frame, segmenter);
        } catch (...) {
            // Nothing found: the frame is used as it is.
        }
    }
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

std::optional<Frames> animationFrames(const QString& path, std::stop_token stop)
{
    std::optional<Sampling> sampling = sampleWithQt(path, stop);
    if (!sampling && isAnimatedPNG(path))
        sampling = sampleAPNG(path, stop);
    if (!sampling || stop.stop_requested() || sampling->kept.size() < 2 || !(sampling->total > 0))
        return std::nullopt;
    Frames frames;
    frames.fps = double(sampling->kept.size()) / sampling->total;
    frames.images = std::move(sampling->kept);
    return frames;
}

std::optional<Piece> read(const QString& path, std::stop_token stop)
{
    return read(path, stop, Cutout::defaultSegmenter());
}

std::optional<Piece> read(const QString& path, std::stop_token stop, const Segmenter& segmenter)
{
    // Only a regular file is read: a pipe or a device under a picture's or a movie's name would
    // hold this worker for ever. (The picture routes open it without waiting as well.)
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    if (isAudiovisual(path)) {
        try {
            FrameStripResult strip = FrameStrip::make(path, maxFrames, cellHeight, videoRate, stop, segmenter);
            Piece piece;
            piece.still = strip.first;
            piece.strip = std::move(strip);
            return piece;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (std::optional<Frames> frames = animationFrames(path, stop)) {
        try {
            cutOut(frames->images, segmenter);
            if (stop.stop_requested())
                return std::nullopt;
            FrameStripResult strip = FrameStrip::makeSheet(frames->images, cellHeight, frames->fps);
            Piece piece;
            piece.still = strip.first;
            piece.strip = std::move(strip);
            return piece;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (stop.stop_requested())
        return std::nullopt;
    // Never held whole: a picture of the largest size Raster takes is read at the cut's size.
    QImage picture;
    try {
        picture = Raster::image(path, cutSide);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Piece piece;
    if (Cutout::hasTransparentMargins(picture)) {
        piece.still = Raster::downscaled(picture, stillSide);
        return piece;
    }
    QImage copy = Raster::downscaled(picture, cutSide);
    picture = QImage();
    try {
        copy = Cutout::cut(copy, segmenter);
    } catch (...) {
        // No subject found: the plain picture becomes the still.
    }
    piece.still = Raster::downscaled(copy, stillSide);
    return piece;
}

QCoro::Task<std::optional<Piece>> load(QString path, std::stop_token stop)
{
    // Held in a variable, not awaited inside the co_return: GCC 12 destroys some temporaries of a
    // co_await expression twice (here the work's captured path and stop token).
    QCoro::Task<std::optional<Piece>> reading = offThread([path, stop] { return read(path, stop); });
    std::optional<Piece> piece = co_await std::move(reading);
    co_return piece;
}

ObjectID makePackage(const Piece& piece, const QString& name, TarvelKit::PieceKind kind, bool breathes, Shelf& shelf,
                     const Install& install, const QString& temporary)
{
    const QImage& still = piece.still;
    const QRect whole = still.rect();
    const QRect ink = Cutout::opaqueBounds(still).value_or(whole);
    QRect crop = piece.strip ? whole : ink.adjusted(-2, -2, 2, 2).intersected(whole);
    QImage cropped = still.copy(crop);
    if (cropped.isNull()) {
        cropped = still;
        crop = whole;
    }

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
    const QRect croppedInk = Cutout::opaqueBounds(cropped).value_or(cropped.rect());
    manifest.size = sizeFor(crop, ink, croppedInk);
    ObjectPackage(work.path(), manifest).save();

    const ObjectPackage installed = install ? install(work.path()) : shelf.install(work.path());
    shelf.place(installed.manifest.id);
    return installed.manifest.id;
}

} // namespace Stickers
