/*
 * Reads frames out of a video or an animated PNG by sending requests to a decoder pool and
 * checking each answer against what was asked. Construction opens the file and asks for the
 * track's facts; the accessors return those, and the request's limits stay in a base request that
 * each later reading copies and completes. All requests pass through State::ask, which turns
 * refusals and contradictory replies into exceptions. A reply carries a bounded number of images,
 * so longer readings loop, each round starting where the last one stopped. The state has no lock
 * and each request changes it, so one source belongs to one thread at a time.
 */
#include "VideoSource.h"

#include "pictures/DecoderPool.h"
#include "pictures/DecoderProtocol.h"
#include "pictures/Raster.h"

#include <AsyncLimit.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <cmath>
#include <unistd.h>
#include <cstring>
#include <limits>

using DecoderProtocol::Outcome;
using DecoderProtocol::Request;
using DecoderProtocol::VideoMode;

QString VideoError::describe() const
{
    return QStringLiteral("The video could not be read. (%1)").arg(m_detail);
}

// The translated text leaves the detail out; describe() carries it, untranslated.
QString VideoError::message() const
{
    return QCoreApplication::translate("VideoError", "The video could not be read.");
}

QString VideoTooLong::describe() const
{
    return QStringLiteral("The video could not be read. (%1)").arg(m_detail);
}

QString VideoFormatError::describe() const
{
    return QStringLiteral("The video's format is not one that is read. (%1)").arg(m_codec);
}

VideoLimits VideoLimits::moveVideo()
{
    VideoLimits limits;
    limits.maxSide = 4096;
    // Tighter than the side limit alone: 4096 × 4096 passes the sides but has more than these
    // 9,437,184 pixels and is refused.
    limits.maxPixels = 4096LL * 2304;
    // 450 frames fill the 15 seconds at 30 a second; a track at 60 a second reaches this limit
    // after 7.5 seconds.
    limits.maxFrames = 450;
    limits.maxSeconds = 15;
    limits.codecs = DecoderProtocol::h264;
    return limits;
}

VideoLimits VideoLimits::animation()
{
    VideoLimits limits;
    limits.maxSide = Raster::maxSide;
    // Every frame of an animated PNG is decoded at the picture's whole size.
    limits.maxPixels = Raster::budgetPixels;
    limits.maxFrames = DecoderProtocol::maxFrames;
    // Bounds the pixels of all frames together, so the larger the picture, the fewer frames
    // frameBound() lets through.
    limits.maxAllPixels = animationPixels;
    limits.keepWhatWasRead = true;
    limits.codecs = DecoderProtocol::apng;
    return limits;
}

VideoLimits VideoLimits::stickerVideo()
{
    VideoLimits limits;
    limits.maxSide = 4096;
    limits.maxPixels = Raster::budgetPixels;
    limits.maxAllPixels = 1LL << 33;
    limits.codecs = DecoderProtocol::h264 | DecoderProtocol::hevc;
    return limits;
}

bool VideoLimits::allowsSize(int width, int height) const
{
    // The sides are tested first, so zero and negative ones never reach the product, and the width
    // is widened before multiplying so that two large ints cannot overflow.
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide && qint64(width) * height <= maxPixels
           && Raster::isWithinLimits(QSize(width, height));
}

namespace {

// For a reply that contradicts its request or itself, as opposed to a file that is refused or
// damaged.
VideoError outOfTurn()
{
    return VideoError(QStringLiteral("the video reader answered out of turn"));
}

} // namespace

// What the readings share. The file stays open as long as the source lives, because each request
// passes its handle along; `base` is filled once in open() and copied after that, so one reading's
// settings do not leak into the next.
struct VideoSource::State {
    QFile file;
    DecoderPool* pool = nullptr;
    VideoLimits limits;
    Request base;
    DecoderProtocol::Reply::VideoReply opened;
    QSize natural;
    int requests = 0;

    // The pixels of the images one reply may hold.
    static qint64 batchPixels(const Request& request)
    {
        const qint64 asked = request.video.batchPixels;
        // Zero or less stands for the whole budget, and a larger wish is cut down to it.
        return asked > 0 ? std::min(asked, DecoderProtocol::budgetPixels) : DecoderProtocol::budgetPixels;
    }

    // The frames the track may give within the reading's limits: its frames, and its pixels in all
    // at the track's size.
    qint64 frameBound() const
    {
        // Each limit binds when it is above zero, and the smaller one wins. With 1 << 33 pixels in
        // all and a 1920 × 1080 track, 8,589,934,592 / 2,073,600 rounds down to 4142 frames, so
        // frame indices 0 to 4141 pass. Needs `natural`, which open() sets.
        qint64 bound = std::numeric_limits<qint64>::max();
        if (limits.maxFrames > 0)
            bound = limits.maxFrames;
        const qint64 framePixels = qint64(natural.width()) * natural.height();
        if (limits.maxAllPixels > 0 && framePixels > 0)
            bound = std::min(bound, limits.maxAllPixels / framePixels);
        return bound;
    }

    // One request to the media helper; the answer when it read the track, else the error it
    // stands for.
    DecoderPool::Answer ask(const Request& request, std::stop_token stop)
    {
        // Looked at before the request is counted or sent, so a stopped reading costs no further
        // decoding.
        if (stop.stop_requested())
            throw TarvelKit::CancellationError();
        ++requests;
        DecoderPool::Answer answer = pool->run(request, file.handle(), true);
        if (answer.ended)
            throw VideoError(QStringLiteral("the video reader stopped"));
        const DecoderProtocol::Reply& reply = answer.reply;
        // The length is capped at the array's size, since a detail that fills it completely would
        // have no terminating zero.
        const QString detail =
            QString::fromUtf8(reply.video.detail, int(strnlen(reply.video.detail, sizeof reply.video.detail)));
        // The three named refusals come ahead of the switch, where the same outcome, unreadable,
        // would become a plain RasterError and lose its reason.
        if (reply.outcome == Outcome::unreadable && reply.video.refusal == DecoderProtocol::VideoRefusal::tooLong)
            throw VideoTooLong(detail);
        if (reply.outcome == Outcome::unreadable && reply.video.refusal == DecoderProtocol::VideoRefusal::notAllowed)
            throw VideoFormatError(detail);
        if (reply.outcome == Outcome::unreadable && reply.video.refusal == DecoderProtocol::VideoRefusal::damaged)
            throw VideoDamaged(detail);
        switch (reply.outcome) {
        case Outcome::picture:
            break;
        case Outcome::tooLarge:
            throw RasterError(RasterError::Kind::tooLarge);
        case Outcome::failed:
            throw VideoError(detail);
        case Outcome::unreadable:
        case Outcome::notAPicture:
            throw RasterError(RasterError::Kind::unreadable);
        default:
            throw outOfTurn();
        }
        // Callers use an image's position to index the reply's arrays, so the number of images is
        // settled here first. A request that leaves `keep` at zero may still bring one image back.
        if (int(answer.images.size()) != reply.images || reply.images > DecoderProtocol::maxKept
            || reply.images > std::max(request.keep, 1) || reply.count < 0)
            throw outOfTurn();
        // A batch holds frames of one shape, within the batch's pixels.
        qint64 pixels = 0;
        for (const QImage& image : answer.images) {
            if (image.size() != answer.images.front().size())
                throw outOfTurn();
            pixels += qint64(image.width()) * image.height();
        }
        if (pixels > batchPixels(request))
            throw outOfTurn();
        return answer;
    }
};

VideoSource::VideoSource(const QString& path, const VideoLimits& limits, VideoContainer container)
    : VideoSource(path, limits, container, DecoderPool::shared())
{
}

VideoSource::VideoSource(const QString& path, const VideoLimits& limits, VideoContainer container, DecoderPool& pool)
    : d(std::make_unique<State>())
{
    d->pool = &pool;
    d->limits = limits;
    if (!Raster::openRegularFile(d->file, path)) {
        // A missing path is told apart from something that exists but cannot be opened as a
        // regular file: the first is a VideoError, the second an unreadable RasterError.
        if (!QFileInfo::exists(path))
            throw VideoError(QStringLiteral("No such file or directory"));
        throw RasterError(RasterError::Kind::unreadable);
    }
    open(container);
}

VideoSource::VideoSource(const Raster::PictureFile& file, const VideoLimits& limits, VideoContainer container)
    : d(std::make_unique<State>())
{
    d->pool = &DecoderPool::shared();
    d->limits = limits;
    // The source gets a descriptor of its own, so either side can close its file without closing
    // the other's. The two still share one file offset.
    const int fd = file.isOpen() ? ::dup(file.handle()) : -1;
    if (fd < 0)
        throw RasterError(RasterError::Kind::unreadable);
    // From a successful open on, QFile closes the descriptor; when the open fails it has not taken
    // it over, so it is closed by hand below.
    if (!d->file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw RasterError(RasterError::Kind::unreadable);
    }
    open(container);
}

DecoderProtocol::Request::VideoRequest VideoSource::videoRequest(const VideoLimits& limits, VideoContainer container)
{
    DecoderProtocol::Request::VideoRequest video;
    video.apng = container == VideoContainer::apng ? 1 : 0;
    video.codecs = limits.codecs;
    // Sides and pixels are cut to Raster's own maximum, however generous the caller's limits are;
    // the other limits go through unchanged.
    video.maxSide = std::min(limits.maxSide, Raster::maxSide);
    video.maxPixels = std::min(limits.maxPixels, Raster::maxPixels);
    video.maxFrames = limits.maxFrames;
    video.maxAllPixels = limits.maxAllPixels;
    video.maxSeconds = limits.maxSeconds;
    video.keepWhatWasRead = limits.keepWhatWasRead ? 1 : 0;
    return video;
}

// Must run before any reading: it fills the base request and the natural size. The mode is set on
// a copy, so `base` keeps none of its own.
void VideoSource::open(VideoContainer container)
{
    const VideoLimits& limits = d->limits;
    Request& base = d->base;
    base.kind = DecoderProtocol::Kind::videoFrames;
    base.video = videoRequest(limits, container);
    Request request = base;
    request.video.mode = VideoMode::open;
    // The empty stop token never asks for a stop, so opening cannot be cancelled.
    const DecoderPool::Answer answer = d->ask(request, {});
    d->opened = answer.reply.video;
    d->natural = QSize(answer.reply.storedWidth, answer.reply.storedHeight);
    // The size in the reply is held to the limits here too. A side of zero or less means
    // unreadable; a real size beyond the limits means too large.
    if (!limits.allowsSize(d->natural.width(), d->natural.height()))
        throw RasterError(d->natural.width() > 0 && d->natural.height() > 0 ? RasterError::Kind::tooLarge
                                                                            : RasterError::Kind::unreadable);
}

// Defined here because the unique_ptr needs the complete State to delete it.
VideoSource::~VideoSource() = default;

// Already 1 after construction, since opening sends a request. Requests that fail count too.
int VideoSource::requests() const
{
    return d->requests;
}

QSize VideoSource::naturalSize() const
{
    return d->natural;
}

// The average rate wins, then the base rate, then 24. A fraction counts when both its parts are
// above zero: 30000/1001 gives about 29.97, while 0/0 falls through to the next choice.
double VideoSource::frameRate(int averageNumerator, int averageDenominator, int baseNumerator, int baseDenominator)
{
    if (averageNumerator > 0 && averageDenominator > 0)
        return double(averageNumerator) / averageDenominator;
    if (baseNumerator > 0 && baseDenominator > 0)
        return double(baseNumerator) / baseDenominator;
    return 24;
}

double VideoSource::fps() const
{
    const auto& v = d->opened;
    return frameRate(v.averageNumerator, v.averageDenominator, v.baseNumerator, v.baseDenominator);
}

double VideoSource::duration() const
{
    return d->opened.duration;
}

std::optional<QTransform> VideoSource::displayTransform() const
{
    const auto& v = d->opened;
    if (!v.transformed)
        return std::nullopt;
    // The four matrix values are taken without any shift, so a caller has to move the turned
    // picture back into place itself.
    const QTransform transform(v.matrix[0], v.matrix[1], v.matrix[2], v.matrix[3], 0, 0);
    // Turns and mirrors only: anything else is no display matrix of a camera.
    if (!std::isfinite(transform.determinant()) || std::abs(std::abs(transform.determinant()) - 1) > 1e-6)
        return std::nullopt;
    return transform;
}

// Hands the picked frames to `take` in rising order, batch by batch, and returns the track's frame
// count less those passed over. A later batch can still throw after `take` has seen earlier
// frames, so a caller must be ready to drop a partial result.
qint64 VideoSource::frames(const Stride& stride, const std::function<void(Frame&)>& take, std::stop_token stop)
{
    Request request = d->base;
    request.video.mode = VideoMode::stride;
    // At least 1, which also keeps the remainder taken below from dividing by zero. The largest
    // qint64, as readEnds passes, leaves the start frame as the only one on the stride.
    request.video.every = std::max<qint64>(1, stride.every);
    request.video.lastToo = stride.lastToo ? 1 : 0;
    request.maxPixelSize = stride.maxPixelSize;
    request.maxHeight = stride.maxHeight;
    request.keep = DecoderProtocol::maxKept;
    const bool drawn = !stride.draw.isEmpty();
    if (drawn) {
        // A drawn size beyond one reply's pixel budget could never be handed back, so it is
        // refused before anything is sent.
        if (!Raster::isWithinLimits(stride.draw)
            || qint64(stride.draw.width()) * stride.draw.height() > DecoderProtocol::budgetPixels)
            throw RasterError(RasterError::Kind::unreadable);
        request.video.drawWidth = stride.draw.width();
        request.video.drawHeight = stride.draw.height();
        // Replaces the stride's own maxPixelSize: when drawing, the target size decides.
        request.maxPixelSize = std::max(stride.draw.width(), stride.draw.height());
        const auto put = [](const QRectF& r, double (&to)[4]) {
            to[0] = r.x();
            to[1] = r.y();
            to[2] = r.width();
            to[3] = r.height();
        };
        put(stride.cropFrom, request.video.cropFrom);
        put(stride.cropTo, request.video.cropTo);
        request.video.cropCount = stride.cropCount;
    }
    // Held to the reading across its batches: the frames the stride picks (from `start`, every
    // `every`-th, the last one at the end), none at or past the frames the limits let the track
    // give, and every batch but the one that ends the reading as full as its frames let it be.
    const qint64 start = std::max<qint64>(0, stride.first);
    const qint64 every = request.video.every;
    const qint64 bound = d->frameBound();
    qint64 first = start;
    qint64 passedOver = 0;
    qint64 previous = -1;
    int shortBatches = 0;
    for (;;) {
        request.video.first = first;
        request.video.passedOver = passedOver;
        DecoderPool::Answer answer = d->ask(request, stop);
        const auto& v = answer.reply.video;
        for (size_t i = 0; i < answer.images.size(); ++i) {
            Frame frame;
            frame.index = answer.reply.kept[i];
            // Indices must rise strictly across batches as well as within one, so no frame reaches
            // `take` twice.
            if (frame.index < first || frame.index <= previous)
                throw outOfTurn();
            // `bound` is a count and the index starts at 0: with a bound of 450, index 449 passes
            // and 450 is too long.
            if (frame.index >= bound)
                throw VideoTooLong(QStringLiteral("more than %1 frames").arg(bound));
            // Off the stride only the track's last frame, asked for, in the batch that ends it.
            const bool onStride = (frame.index - start) % every == 0;
            if (!onStride && !(stride.lastToo && v.ended && i + 1 == answer.images.size()))
                throw outOfTurn();
            previous = frame.index;
            frame.seconds = v.seconds[i];
            frame.shown = v.shown[i];
            frame.image = std::move(answer.images[i]);
            if (drawn && frame.image.size() != stride.draw)
                throw outOfTurn();
            take(frame);
        }
        if (v.passedOver < 0 || v.passedOver > answer.reply.count)
            throw outOfTurn();
        // Added before the end is tested, so the final batch's share is taken off too: a count of
        // 120 with 2 passed over returns 118.
        passedOver += v.passedOver;
        if (v.ended)
            return answer.reply.count - passedOver;
        // A batch that handed nothing over and did not end would be asked again for ever.
        if (answer.images.empty() || v.next <= previous || v.next < first)
            throw outOfTurn();
        // One that hands back fewer frames than fit leaves the reading to more requests than its
        // frames need: only a frame of another size ends a batch early.
        const qint64 framePixels = qint64(answer.images.front().width()) * answer.images.front().height();
        const qint64 fit = std::min<qint64>(request.keep, State::batchPixels(request) / std::max<qint64>(1, framePixels));
        if (qint64(answer.images.size()) < fit && ++shortBatches > mostShortBatches)
            throw VideoError(QStringLiteral("the video reader handed back too few frames at a time"));
        first = v.next;
        // The stop token is looked at between batches; the frames of a batch already in hand all
        // reach `take` first.
        if (stop.stop_requested())
            throw TarvelKit::CancellationError();
    }
}

// Gives one picture for each time, in the order of `times`; an empty list returns at once without
// a request.
std::vector<QImage> VideoSource::at(const std::vector<double>& times, int maxPixelSize, std::stop_token stop)
{
    std::vector<QImage> pictures;
    pictures.reserve(times.size());
    Request request = d->base;
    request.video.mode = VideoMode::times;
    request.maxPixelSize = maxPixelSize;
    request.keep = DecoderProtocol::maxKept;
    while (pictures.size() < times.size()) {
        // Pictures already gathered mark the place in `times`: if 10 times are asked and 6
        // answered, the next round starts at times[6] and asks for 4.
        const size_t from = pictures.size();
        const int asked = int(std::min<size_t>(times.size() - from, size_t(DecoderProtocol::maxKept)));
        request.video.times = asked;
        for (int i = 0; i < asked; ++i)
            request.video.at[i] = times[from + size_t(i)];
        // A later batch starts where this one stopped: it asks again from the time the last
        // picture answered, so its first picture is that one's frame or a later one.
        DecoderPool::Answer answer = d->ask(request, stop);
        const auto& v = answer.reply.video;
        // At least one answer a round is demanded, because a round without any would repeat the
        // same request for ever.
        if (v.answered < 1 || v.answered > asked)
            throw outOfTurn();
        for (int i = 0; i < v.answered; ++i) {
            if (v.chosen[i] < 0 || v.chosen[i] >= int(answer.images.size()))
                throw outOfTurn();
            // `chosen` may name one image for several times; the QImage copies then share their
            // pixels.
            pictures.push_back(answer.images[size_t(v.chosen[i])]);
        }
    }
    return pictures;
}

// A single request without a loop, so `ended` has to be read along with `frames`: it tells whether
// the reply reached the track's end.
VideoSource::Count VideoSource::count(std::stop_token stop)
{
    Request request = d->base;
    request.video.mode = VideoMode::count;
    const DecoderPool::Answer answer = d->ask(request, stop);
    Count count;
    count.frames = answer.reply.count;
    count.ended = answer.reply.video.ended != 0;
    // The durations are copied for at most maxFrames frames, so `shown` can be shorter than
    // `frames` says; use its own size when walking through it.
    const qint64 told = std::min<qint64>(count.frames, DecoderProtocol::maxFrames);
    count.shown.assign(answer.reply.video.durations, answer.reply.video.durations + told);
    return count;
}
