#include "VideoSource.h"

#include "pictures/MediaEngine.h"
#include "pictures/Raster.h"

#include <AsyncLimit.h>

#include <QCoreApplication>
#include <QTransform>

namespace {

[[noreturn]] void unreadableVideo()
{
    throw RasterError(RasterError::Kind::unreadable);
}

} // namespace

QString VideoError::describe() const
{
    return QStringLiteral("The video could not be read. (%1)").arg(m_detail);
}

QString VideoError::message() const
{
    return QCoreApplication::translate("VideoError", "The video could not be read.");
}

QString VideoTooLong::describe() const
{
    return QStringLiteral("The video could not be read. (%1)").arg(m_detail);
}

VideoLimits VideoLimits::moveVideo()
{
    VideoLimits limits;
    limits.maxSide = 4096;
    limits.maxPixels = 4096LL * 2304;
    limits.maxFrames = 450;
    limits.maxSeconds = 15;
    limits.decoders = {QStringLiteral("h264")};
    return limits;
}

VideoLimits VideoLimits::animation()
{
    VideoLimits limits;
    limits.maxSide = Raster::maxSide;
    // Every frame of an animated PNG is decoded at the picture's whole size.
    limits.maxPixels = Raster::budgetPixels;
    limits.decoders = {QStringLiteral("apng")};
    return limits;
}

VideoLimits VideoLimits::anyVideo()
{
    VideoLimits limits;
    limits.maxSide = 8192;
    limits.maxPixels = 8192LL * 4320;
    return limits;
}

bool VideoLimits::allowsSize(int width, int height) const
{
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide && qint64(width) * height <= maxPixels
           && Raster::isWithinLimits(QSize(width, height));
}

struct VideoSource::State {
    std::unique_ptr<media::Video> video;
};

VideoSource::VideoSource(const QString& path, const VideoLimits& limits, VideoContainer container)
    : d(std::make_unique<State>())
{
    // FFmpeg lives in the media module, opened on the first reading.
    media::Engine* engine = media::engine();
    if (!engine)
        throw VideoError(media::loadError());
    media::VideoBounds bounds;
    bounds.maxSide = std::min(limits.maxSide, Raster::maxSide);
    bounds.maxPixels = std::min(limits.maxPixels, Raster::maxPixels);
    bounds.maxFrames = limits.maxFrames;
    bounds.maxSeconds = limits.maxSeconds;
    bounds.decoders = limits.decoders;
    const media::VideoContainer kind =
        container == VideoContainer::apng ? media::VideoContainer::apng : media::VideoContainer::movie;
    media::VideoOpening opening = engine->openVideo(path, bounds, kind);
    switch (opening.outcome) {
    case media::VideoOpening::Outcome::opened:
        d->video = std::move(opening.video);
        return;
    case media::VideoOpening::Outcome::unreadable:
        unreadableVideo();
    case media::VideoOpening::Outcome::tooLong:
        throw VideoTooLong(opening.detail);
    case media::VideoOpening::Outcome::failed:
        break;
    }
    throw VideoError(opening.detail);
}

VideoSource::~VideoSource() = default;

QSize VideoSource::naturalSize() const
{
    return d->video->naturalSize();
}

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
    const media::Video::Rates r = d->video->rates();
    return frameRate(r.averageNumerator, r.averageDenominator, r.baseNumerator, r.baseDenominator);
}

double VideoSource::duration() const
{
    return d->video->duration();
}

std::optional<QTransform> VideoSource::displayTransform() const
{
    return d->video->displayTransform();
}

double VideoSource::heldDuration() const
{
    return d->video->heldDuration();
}

bool VideoSource::next(QImage& frame, double& seconds, std::stop_token stop)
{
    while (skip(seconds, stop)) {
        QImage converted = convertHeld();
        if (!converted.isNull()) {
            frame = std::move(converted);
            return true;
        }
    }
    return false;
}

bool VideoSource::skip(double& seconds, std::stop_token stop)
{
    QString detail;
    switch (d->video->skip(seconds, stop, detail)) {
    case media::Video::Step::frame:
        return true;
    case media::Video::Step::end:
        return false;
    case media::Video::Step::cancelled:
        throw TarvelKit::CancellationError();
    case media::Video::Step::tooLong:
        break;
    }
    throw VideoTooLong(detail);
}

QImage VideoSource::convertHeld()
{
    return d->video->convertHeld();
}

QImage VideoSource::convertPrevious()
{
    return d->video->convertPrevious();
}
