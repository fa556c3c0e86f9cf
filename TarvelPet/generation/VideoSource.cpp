#include "VideoSource.h"

#include "Raster.h"

#include <QColorSpace>
#include <AsyncLimit.h>

#include <QCoreApplication>
#include <QFile>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

// The demuxer of QuickTime and MP4 files, under every name it answers to.
constexpr const char* movieDemuxers = "mov,mp4,m4a,3gp,3g2,mj2";
// The demuxer of animated PNG files.
constexpr const char* apngDemuxer = "apng";

QString ffmpegText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

[[noreturn]] void unreadable()
{
    throw RasterError(RasterError::Kind::unreadable);
}

// The picture track's own length in seconds, else the file's; NaN when neither is known.
double trackSeconds(const AVFormatContext* format, const AVStream* stream)
{
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return double(format->duration) / AV_TIME_BASE;
    return std::nan("");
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
    limits.maxPixels = Raster::maxPixels;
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
    VideoLimits limits;
    qint64 decoded = 0; // frames the decoder gave so far
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held = nullptr; // the frame skip() last stepped onto
    AVFrame* previous = nullptr; // the one held before it
    SwsContext* sws = nullptr;
    bool sentEnd = false;
    bool finished = false;
    bool alpha = false; // frames keep their transparency (APNG)

    ~State()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_frame_free(&held);
        av_frame_free(&previous);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    QImage convert(const AVFrame* f)
    {
        if (!limits.allowsSize(f->width, f->height))
            return {};
        sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                   alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB0, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                   nullptr, nullptr);
        if (!sws)
            return {};
        int matrix = f->colorspace;
        if (matrix == AVCOL_SPC_UNSPECIFIED || matrix == AVCOL_SPC_RESERVED || matrix == AVCOL_SPC_RGB)
            matrix = f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(sws, sws_getCoefficients(matrix), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
        QImage out(f->width, f->height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        if (out.isNull())
            return {};
        out.setColorSpace(QColorSpace::SRgb);
        uint8_t* target[1] = {out.bits()};
        const int stride[1] = {int(out.bytesPerLine())};
        if (sws_scale(sws, f->data, f->linesize, 0, f->height, target, stride) != f->height)
            return {};
        return out;
    }
};

VideoSource::VideoSource(const QString& path, const VideoLimits& limits, VideoContainer container)
    : d(std::make_unique<State>())
{
    d->limits = limits;
    const bool apng = container == VideoContainer::apng;
    d->alpha = apng;
    // A FIFO or a device would hold the reader or never end: only a regular file is opened. (A
    // path that cannot be looked at is left to the opening, which reports it.)
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        unreadable();

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", apng ? apngDemuxer : movieDemuxers, 0);
    const QByteArray url = "file:" + path.toUtf8();
    const int opened = avformat_open_input(&d->format, url.constData(), av_find_input_format(apng ? "apng" : "mov"),
                                           &options);
    av_dict_free(&options);
    if (opened == AVERROR_INVALIDDATA)
        unreadable(); // not a movie of the kind we read: a picture, a playlist, anything else
    if (opened < 0)
        throw VideoError(ffmpegText(opened));

    // The header alone gives the track and its size: no probing decode before the size check.
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        AVStream* s = d->format->streams[i];
        if (!d->stream && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            d->stream = s;
        else
            s->discard = AVDISCARD_ALL;
    }
    if (!d->stream)
        unreadable();
    const AVCodecParameters* parameters = d->stream->codecpar;
    if (!limits.allowsSize(parameters->width, parameters->height))
        unreadable();
    if (!limits.decoders.isEmpty()) {
        const AVCodecDescriptor* codec = avcodec_descriptor_get(parameters->codec_id);
        if (!codec || !limits.decoders.contains(QLatin1String(codec->name)))
            unreadable();
    }
    // What the header tells of the track's length.
    if (limits.maxFrames > 0 && d->stream->nb_frames > limits.maxFrames)
        throw VideoTooLong(QStringLiteral("%1 frames, more than %2").arg(d->stream->nb_frames).arg(limits.maxFrames));
    if (limits.maxSeconds > 0) {
        const double seconds = trackSeconds(d->format, d->stream);
        if (std::isfinite(seconds) && seconds > limits.maxSeconds)
            throw VideoTooLong(QStringLiteral("%1 seconds, more than %2").arg(seconds).arg(limits.maxSeconds));
    }

    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        unreadable();
    d->codec = avcodec_alloc_context3(decoder);
    if (!d->codec)
        throw VideoError(ffmpegText(AVERROR(ENOMEM)));
    int r = avcodec_parameters_to_context(d->codec, parameters);
    if (r < 0)
        throw VideoError(ffmpegText(r));
    d->codec->max_pixels = limits.maxPixels;
    d->codec->thread_count = 0;
    d->codec->pkt_timebase = d->stream->time_base;
    r = avcodec_open2(d->codec, decoder, nullptr);
    if (r < 0)
        throw VideoError(ffmpegText(r));
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    d->held = av_frame_alloc();
    d->previous = av_frame_alloc();
    if (!d->packet || !d->frame || !d->held || !d->previous)
        throw VideoError(ffmpegText(AVERROR(ENOMEM)));
}

VideoSource::~VideoSource() = default;

QSize VideoSource::naturalSize() const
{
    return QSize(d->stream->codecpar->width, d->stream->codecpar->height);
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
    return frameRate(d->stream->avg_frame_rate.num, d->stream->avg_frame_rate.den, d->stream->r_frame_rate.num,
                     d->stream->r_frame_rate.den);
}

double VideoSource::duration() const
{
    if (d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0)
        return double(d->format->duration) / AV_TIME_BASE;
    double longest = std::nan("");
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        const AVStream* s = d->format->streams[i];
        if (s->duration == AV_NOPTS_VALUE || s->duration <= 0 || s->time_base.den <= 0)
            continue;
        const double seconds = double(s->duration) * av_q2d(s->time_base);
        if (std::isnan(longest) || seconds > longest)
            longest = seconds;
    }
    return longest;
}

std::optional<QTransform> VideoSource::displayTransform() const
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(d->stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return std::nullopt;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    // A negative determinant: the matrix also mirrors the picture left to right, after turning
    // it. The turn is read from the matrix without the mirror (with it, a plain mirror would read
    // as half a turn).
    const double determinant = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    if (determinant < 0)
        av_display_matrix_flip(matrix, 1, 0);
    const double angle = av_display_rotation_get(matrix);
    if (std::isnan(angle))
        return std::nullopt;
    QTransform transform;
    if (determinant < 0)
        transform.scale(-1, 1);
    // FFmpeg's angle turns counter-clockwise; showing the frame upright turns it back.
    transform.rotate(-std::round(angle));
    return transform;
}

double VideoSource::heldDuration() const
{
    if (d->held->pkt_duration > 0 && d->stream->time_base.den > 0)
        return double(d->held->pkt_duration) * av_q2d(d->stream->time_base);
    return std::nan("");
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
    for (;;) {
        if (d->finished)
            return false;
        const int received = avcodec_receive_frame(d->codec, d->frame);
        if (received == 0) {
            if (stop.stop_requested())
                throw TarvelKit::CancellationError();
            ++d->decoded;
            if (d->limits.maxFrames > 0 && d->decoded > d->limits.maxFrames)
                throw VideoTooLong(QStringLiteral("more than %1 frames").arg(d->limits.maxFrames));
            const int64_t pts = d->frame->best_effort_timestamp;
            const int64_t start = d->stream->start_time == AV_NOPTS_VALUE ? 0 : d->stream->start_time;
            const double time = pts == AV_NOPTS_VALUE ? 0 : double(pts - start) * av_q2d(d->stream->time_base);
            if (d->limits.maxSeconds > 0 && time > d->limits.maxSeconds)
                throw VideoTooLong(QStringLiteral("a frame at %1 seconds, past %2").arg(time).arg(d->limits.maxSeconds));
            if (!d->limits.allowsSize(d->frame->width, d->frame->height)) {
                av_frame_unref(d->frame);
                continue;
            }
            seconds = time;
            av_frame_unref(d->previous);
            av_frame_move_ref(d->previous, d->held);
            av_frame_move_ref(d->held, d->frame);
            return true;
        }
        if (received == AVERROR_EOF) {
            d->finished = true;
            return false;
        }
        // EAGAIN, or a frame the decoder could not make (passed over): feed it the next packet.
        if (d->sentEnd) {
            d->finished = true;
            return false;
        }
        if (stop.stop_requested())
            throw TarvelKit::CancellationError();
        const int read = av_read_frame(d->format, d->packet);
        if (read < 0) {
            // The end of the file (or an unreadable rest): drain what the decoder holds.
            avcodec_send_packet(d->codec, nullptr);
            d->sentEnd = true;
            continue;
        }
        if (d->packet->stream_index == d->stream->index)
            avcodec_send_packet(d->codec, d->packet);
        av_packet_unref(d->packet);
    }
}

QImage VideoSource::convertHeld()
{
    if (!d->held->data[0])
        return {};
    return d->convert(d->held);
}

QImage VideoSource::convertPrevious()
{
    if (!d->previous->data[0])
        return {};
    return d->convert(d->previous);
}
