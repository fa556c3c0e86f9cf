// The media module (see pictures/MediaEngine.h): FFmpeg, libheif and OpenCV behind the engine's
// virtual calls. Built as tarvelpet-media.so and opened by the program on first use.

#include "pictures/MediaEngine.h"

#include <QColorSpace>
#include <QFile>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>
#include <zlib.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <libheif/heif.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

using media::VideoBounds;
using media::VideoOpening;
using Outcome = media::VideoOpening::Outcome;

// ---- movies -------------------------------------------------------------------------------------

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

// The picture track's own length in seconds, else the file's; NaN when neither is known.
double trackSeconds(const AVFormatContext* format, const AVStream* stream)
{
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return double(format->duration) / AV_TIME_BASE;
    return std::nan("");
}

// ---- animated PNG frames ------------------------------------------------------------------------

// What an animated PNG's header tells of its pixels (its IHDR chunk).
struct PngPixels {
    qint64 width = 0, height = 0;
    int bits = 0; // bits a pixel
    bool interlaced = false;
};

quint32 bigEndianAt(const uint8_t* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Calls `f(type, body, length)` for each whole chunk of `data` (a PNG signature at its start is
// passed over); a chunk cut short is handed over with what there is of it.
template <class F>
void forChunks(const uint8_t* data, size_t size, F&& f)
{
    size_t at = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0 ? 8 : 0;
    while (at + 8 <= size) {
        const size_t length = bigEndianAt(data + at);
        const uint8_t* body = data + at + 8;
        const size_t held = std::min(length, size - at - 8);
        if (!f(QByteArray::fromRawData(reinterpret_cast<const char*>(data + at + 4), 4), body, held))
            return;
        if (held < length)
            return;
        at += 12 + length;
    }
}

// The chunks of an animated PNG that FFmpeg's decoder would inflate besides the image data, whole
// and with no bound: compressed text (tEXt is passed over with the rest of the text) and the colour
// profile, which this reading does not use (its frames are taken as sRGB). A few bytes of any of
// them could inflate to gigabytes.
bool isInflatedAside(const uint8_t* type)
{
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0
           || std::memcmp(type, "iCCP", 4) == 0;
}

// Takes the chunks isInflatedAside() tells out of `data` (whole chunks, as forChunks() walks them),
// moving the rest together; the size left. Nothing is moved when there are none.
size_t withoutChunksInflatedAside(uint8_t* data, size_t size)
{
    size_t at = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0 ? 8 : 0;
    size_t to = at;
    while (at + 8 <= size) {
        const size_t whole = std::min(size - at, size_t(12) + bigEndianAt(data + at));
        if (!isInflatedAside(data + at + 4)) {
            if (to != at)
                std::memmove(data + to, data + at, whole);
            to += whole;
        }
        at += whole;
    }
    if (at < size) {
        if (to != at)
            std::memmove(data + to, data + at, size - at);
        to += size - at;
    }
    return to;
}

bool hasChunksInflatedAside(const uint8_t* data, size_t size)
{
    bool found = false;
    forChunks(data, size, [&](const QByteArray& type, const uint8_t*, size_t) {
        found = isInflatedAside(reinterpret_cast<const uint8_t*>(type.constData()));
        return !found;
    });
    return found;
}

std::optional<PngPixels> pngPixelsOf(const uint8_t* data, size_t size)
{
    std::optional<PngPixels> pixels;
    forChunks(data, size, [&](const QByteArray& type, const uint8_t* body, size_t length) {
        if (type != "IHDR")
            return true;
        if (length >= 13) {
            int channels = 0;
            switch (body[9]) {
            case 0:
            case 3:
                channels = 1;
                break;
            case 2:
                channels = 3;
                break;
            case 4:
                channels = 2;
                break;
            case 6:
                channels = 4;
                break;
            default:
                return false;
            }
            PngPixels p;
            p.width = bigEndianAt(body);
            p.height = bigEndianAt(body + 4);
            p.bits = body[8] * channels;
            p.interlaced = body[12] != 0;
            if (body[8] >= 1 && body[8] <= 16)
                pixels = p;
        }
        return false;
    });
    return pixels;
}

// Whether the image data in `data` (whole chunks: an animated PNG's frame as the demuxer hands it
// over, an fcTL chunk then its fdAT or IDAT chunks) inflates to no more than the rows of the frame
// its fcTL tells (the picture's when none does). The decoder inflates a frame's data to its end,
// past the last row, so a frame of a few kilobytes could inflate to gigabytes: the data is
// inflated here first, counted and thrown away, and that stops as soon as it passes the rows. Data
// too short to pass them (deflate makes at most 1032 bytes of one) is not inflated here at all.
bool frameDataFits(const uint8_t* data, size_t size, const PngPixels& picture, std::vector<Bytef>& out)
{
    qint64 width = picture.width, height = picture.height;
    qint64 compressed = 0;
    forChunks(data, size, [&](const QByteArray& type, const uint8_t* body, size_t length) {
        if (type == "fcTL" && length >= 12) {
            width = bigEndianAt(body + 4);
            height = bigEndianAt(body + 8);
        } else if (type == "IDAT") {
            compressed += qint64(length);
        } else if (type == "fdAT" && length >= 4) {
            compressed += qint64(length) - 4;
        }
        return true;
    });
    const qint64 rowBytes = (width * picture.bits + 7) / 8;
    // Interlaced passes add a filter byte and at most a partial byte to each of their rows.
    const qint64 rows = height * (1 + rowBytes) + (picture.interlaced ? 14 * height + 16 : 0);
    if (compressed * 1032 + 1032 <= rows)
        return true;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    // A large buffer: zlib copies the last 32 KiB of each call's output into its window.
    out.resize(size_t(1) << 20);
    qint64 inflated = 0;
    bool fits = true, inflating = true;
    forChunks(data, size, [&](const QByteArray& type, const uint8_t* body, size_t length) {
        if (type == "fdAT" && length >= 4) {
            body += 4;
            length -= 4;
        } else if (type != "IDAT") {
            return true;
        }
        z.next_in = const_cast<Bytef*>(body);
        z.avail_in = uInt(length);
        while (inflating && z.avail_in > 0) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            inflated += qint64(out.size() - z.avail_out);
            if (inflated > rows)
                fits = inflating = false;
            else if (status != Z_OK)
                inflating = false; // the stream's end, or data the decoder refuses itself
        }
        return inflating;
    });
    inflateEnd(&z);
    return fits;
}

// How many frames of an animated PNG this process has counted already, by file (device, inode,
// size, last change): a file read again (each request reads from its start, and a sticker's passes
// read the same file one after the other) has its frames counted once, while it stays unchanged.
struct CountedFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 changed = 0;
    bool operator==(const CountedFile&) const = default;
};
std::mutex countedLock;
std::vector<std::pair<CountedFile, qint64>> countedFrames;

qint64 framesCounted(const CountedFile& file)
{
    const std::lock_guard lock(countedLock);
    for (const auto& [known, frames] : countedFrames)
        if (known == file)
            return frames;
    return 0;
}

void noteCounted(const CountedFile& file, qint64 frames)
{
    const std::lock_guard lock(countedLock);
    for (auto& [known, counted] : countedFrames)
        if (known == file) {
            counted = std::max(counted, frames);
            return;
        }
    if (countedFrames.size() >= 16)
        countedFrames.erase(countedFrames.begin());
    countedFrames.emplace_back(file, frames);
}

class FFmpegVideo final : public media::Video {
public:
    FFmpegVideo(VideoBounds bounds, media::VideoContainer container)
        : m_bounds(std::move(bounds)), m_apng(container == media::VideoContainer::apng)
    {
    }

    ~FFmpegVideo() override
    {
        sws_freeContext(m_sws);
        av_frame_free(&m_frame);
        av_frame_free(&m_held);
        av_frame_free(&m_previous);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    // Opens the movie on the descriptor; the outcome, with `this` ready to read when it is `opened`.
    std::pair<Outcome, QString> open(int descriptor)
    {
        // A FIFO or a device would hold the reader or never end: only a regular file is read.
        struct stat info {};
        if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
            return {Outcome::unreadable, {}};
        if (::lseek(descriptor, 0, SEEK_SET) != 0)
            return {Outcome::unreadable, {}};
        m_descriptor = descriptor;
        m_file = {info.st_dev, info.st_ino, info.st_size, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
        m_format = avformat_alloc_context();
        auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
        if (!m_format || !buffer) {
            av_free(buffer);
            return {Outcome::failed, ffmpegText(AVERROR(ENOMEM))};
        }
        m_io = avio_alloc_context(buffer, ioBufferSize, 0, this, &FFmpegVideo::readPacket, nullptr, &FFmpegVideo::seek);
        if (!m_io) {
            av_free(buffer);
            return {Outcome::failed, ffmpegText(AVERROR(ENOMEM))};
        }
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Nothing but the descriptor is read: a reference to another file or URL is refused.
        m_format->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); };
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", m_apng ? apngDemuxer : movieDemuxers, 0);
        av_dict_set(&options, "protocol_whitelist", "none", 0);
        const int opened = avformat_open_input(&m_format, "", av_find_input_format(m_apng ? "apng" : "mov"), &options);
        av_dict_free(&options);
        if (opened == AVERROR_INVALIDDATA)
            return {Outcome::unreadable, {}}; // not a movie of the kind we read
        if (opened < 0)
            return {Outcome::failed, ffmpegText(opened)};

        // The header alone gives the track and its size: no probing decode before the size check.
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            AVStream* s = m_format->streams[i];
            if (!m_stream && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                m_stream = s;
            else
                s->discard = AVDISCARD_ALL;
        }
        if (!m_stream)
            return {Outcome::unreadable, {}};
        const AVCodecParameters* parameters = m_stream->codecpar;
        // The codec first: a track the reading does not take is refused by name, whatever size its
        // header tells (an MPEG-4 Part 2 track in QuickTime tells none before it is decoded).
        {
            const AVCodecDescriptor* codec = avcodec_descriptor_get(parameters->codec_id);
            if (!codec || !m_bounds.decoders.contains(QLatin1String(codec->name)))
                return {Outcome::notAllowed, codec ? QString::fromLatin1(codec->name) : QStringLiteral("unknown")};
        }
        if (!m_bounds.allowsSize(parameters->width, parameters->height))
            return {parameters->width > 0 && parameters->height > 0 ? Outcome::tooLarge : Outcome::unreadable, {}};
        if (m_apng) {
            // The decoder reads the header chunks the demuxer kept (and any image data among them).
            m_png = pngPixelsOf(parameters->extradata, size_t(std::max(0, parameters->extradata_size)));
            if (!m_png)
                return {Outcome::unreadable, {}};
            if (!frameDataFits(parameters->extradata, size_t(parameters->extradata_size), *m_png, m_inflated))
                return {Outcome::refused, inflatesPast()};
            // Nor does the decoder see text or a colour profile, there or in any frame (skip()).
            AVCodecParameters* header = m_stream->codecpar;
            const size_t kept = withoutChunksInflatedAside(header->extradata, size_t(header->extradata_size));
            if (kept < size_t(header->extradata_size)) {
                std::memset(header->extradata + kept, 0, AV_INPUT_BUFFER_PADDING_SIZE);
                header->extradata_size = int(kept);
            }
        }
        // What the header tells of the track's length.
        if (m_bounds.maxFrames > 0 && m_stream->nb_frames > m_bounds.maxFrames)
            return {Outcome::tooLong, QStringLiteral("%1 frames, more than %2").arg(m_stream->nb_frames).arg(m_bounds.maxFrames)};
        if (m_bounds.maxSeconds > 0) {
            const double seconds = trackSeconds(m_format, m_stream);
            if (std::isfinite(seconds) && seconds > m_bounds.maxSeconds)
                return {Outcome::tooLong, QStringLiteral("%1 seconds, more than %2").arg(seconds).arg(m_bounds.maxSeconds)};
        }

        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder)
            return {Outcome::unreadable, {}};
        m_codec = avcodec_alloc_context3(decoder);
        if (!m_codec)
            return {Outcome::failed, ffmpegText(AVERROR(ENOMEM))};
        int r = avcodec_parameters_to_context(m_codec, parameters);
        if (r < 0)
            return {Outcome::failed, ffmpegText(r)};
        m_codec->max_pixels = m_bounds.maxPixels;
        m_codec->thread_count = m_bounds.threads;
        m_codec->pkt_timebase = m_stream->time_base;
        r = avcodec_open2(m_codec, decoder, nullptr);
        if (r < 0)
            return {Outcome::failed, ffmpegText(r)};
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_held = av_frame_alloc();
        m_previous = av_frame_alloc();
        if (!m_packet || !m_frame || !m_held || !m_previous)
            return {Outcome::failed, ffmpegText(AVERROR(ENOMEM))};
        return {Outcome::opened, {}};
    }

    QSize naturalSize() const override { return QSize(m_stream->codecpar->width, m_stream->codecpar->height); }

    Rates rates() const override
    {
        return {m_stream->avg_frame_rate.num, m_stream->avg_frame_rate.den, m_stream->r_frame_rate.num,
                m_stream->r_frame_rate.den};
    }

    double duration() const override
    {
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            return double(m_format->duration) / AV_TIME_BASE;
        double longest = std::nan("");
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const AVStream* s = m_format->streams[i];
            if (s->duration == AV_NOPTS_VALUE || s->duration <= 0 || s->time_base.den <= 0)
                continue;
            const double seconds = double(s->duration) * av_q2d(s->time_base);
            if (std::isnan(longest) || seconds > longest)
                longest = seconds;
        }
        return longest;
    }

    std::optional<QTransform> displayTransform() const override
    {
        size_t size = 0;
        const uint8_t* data = av_stream_get_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (!data || size < 9 * sizeof(int32_t))
            return std::nullopt;
        int32_t matrix[9];
        std::memcpy(matrix, data, sizeof matrix);
        // A negative determinant: the matrix also mirrors the picture left to right, after turning
        // it. The turn is read from the matrix without the mirror (with it, a plain mirror would
        // read as half a turn).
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

    Step skip(double& seconds, std::stop_token stop, QString& detail) override
    {
        for (;;) {
            if (m_finished)
                return Step::end;
            const int received = avcodec_receive_frame(m_codec, m_frame);
            if (received == 0) {
                if (stop.stop_requested())
                    return Step::cancelled;
                ++m_decoded;
                if (m_bounds.maxFrames > 0 && m_decoded > m_bounds.maxFrames) {
                    detail = QStringLiteral("more than %1 frames").arg(m_bounds.maxFrames);
                    return Step::tooLong;
                }
                const int64_t pts = m_frame->best_effort_timestamp;
                const int64_t start = m_stream->start_time == AV_NOPTS_VALUE ? 0 : m_stream->start_time;
                const double time = pts == AV_NOPTS_VALUE ? 0 : double(pts - start) * av_q2d(m_stream->time_base);
                if (m_bounds.maxSeconds > 0 && time > m_bounds.maxSeconds) {
                    detail = QStringLiteral("a frame at %1 seconds, past %2").arg(time).arg(m_bounds.maxSeconds);
                    return Step::tooLong;
                }
                if (!m_bounds.allowsSize(m_frame->width, m_frame->height)) {
                    av_frame_unref(m_frame);
                    continue;
                }
                seconds = time;
                av_frame_unref(m_previous);
                av_frame_move_ref(m_previous, m_held);
                av_frame_move_ref(m_held, m_frame);
                return Step::frame;
            }
            if (received == AVERROR_EOF) {
                m_finished = true;
                return Step::end;
            }
            // EAGAIN, or a frame the decoder could not make (passed over): feed it the next packet.
            if (m_sentEnd) {
                m_finished = true;
                return Step::end;
            }
            if (stop.stop_requested())
                return Step::cancelled;
            const int read = av_read_frame(m_format, m_packet);
            if (read < 0) {
                // The end of the file (or an unreadable rest): drain what the decoder holds.
                avcodec_send_packet(m_codec, nullptr);
                m_sentEnd = true;
                continue;
            }
            if (m_packet->stream_index == m_stream->index) {
                // An animated PNG's frame is counted before the decoder inflates it.
                if (m_apng && ++m_packets > framesCounted(m_file)) {
                    if (!frameDataFits(m_packet->data, size_t(m_packet->size), *m_png, m_inflated)) {
                        av_packet_unref(m_packet);
                        m_finished = true;
                        detail = inflatesPast();
                        return Step::refused;
                    }
                    noteCounted(m_file, m_packets);
                }
                if (m_apng && hasChunksInflatedAside(m_packet->data, size_t(m_packet->size))) {
                    if (av_packet_make_writable(m_packet) < 0) {
                        av_packet_unref(m_packet);
                        continue;
                    }
                    const size_t kept = withoutChunksInflatedAside(m_packet->data, size_t(m_packet->size));
                    std::memset(m_packet->data + kept, 0, AV_INPUT_BUFFER_PADDING_SIZE);
                    m_packet->size = int(kept);
                }
                avcodec_send_packet(m_codec, m_packet);
            }
            av_packet_unref(m_packet);
        }
    }

    QImage convertHeld() override { return m_held->data[0] ? convert(m_held) : QImage(); }
    QImage convertPrevious() override { return m_previous->data[0] ? convert(m_previous) : QImage(); }

    double heldDuration() const override
    {
        if (m_held->pkt_duration > 0 && m_stream->time_base.den > 0)
            return double(m_held->pkt_duration) * av_q2d(m_stream->time_base);
        return std::nan("");
    }

private:
    static constexpr int ioBufferSize = 64 * 1024;

    static QString inflatesPast() { return QStringLiteral("a frame whose image data inflates past its rows"); }

    static int readPacket(void* opaque, uint8_t* buffer, int size)
    {
        const auto* self = static_cast<FFmpegVideo*>(opaque);
        ssize_t got;
        do
            got = ::read(self->m_descriptor, buffer, size_t(size));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        return got == 0 ? AVERROR_EOF : int(got);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        const auto* self = static_cast<FFmpegVideo*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat info {};
            return ::fstat(self->m_descriptor, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
        }
        const off_t to = ::lseek(self->m_descriptor, off_t(offset), whence & ~AVSEEK_FORCE);
        return to < 0 ? AVERROR(errno) : int64_t(to);
    }

    QImage convert(const AVFrame* f)
    {
        if (!m_bounds.allowsSize(f->width, f->height))
            return {};
        m_sws = sws_getCachedContext(m_sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                     m_apng ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB0, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
        if (!m_sws)
            return {};
        int matrix = f->colorspace;
        if (matrix == AVCOL_SPC_UNSPECIFIED || matrix == AVCOL_SPC_RESERVED || matrix == AVCOL_SPC_RGB)
            matrix = f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(m_sws, sws_getCoefficients(matrix), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
        // An animated PNG keeps its transparency.
        QImage out(f->width, f->height, m_apng ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
        if (out.isNull())
            return {};
        out.setColorSpace(QColorSpace::SRgb);
        uint8_t* target[1] = {out.bits()};
        const int stride[1] = {int(out.bytesPerLine())};
        if (sws_scale(m_sws, f->data, f->linesize, 0, f->height, target, stride) != f->height)
            return {};
        return out;
    }

    VideoBounds m_bounds;
    int m_descriptor = -1;
    AVIOContext* m_io = nullptr;
    qint64 m_decoded = 0; // frames the decoder gave so far
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_held = nullptr;     // the frame skip() last stepped onto
    AVFrame* m_previous = nullptr; // the one held before it
    SwsContext* m_sws = nullptr;
    bool m_apng;
    std::optional<PngPixels> m_png; // an animated PNG's header
    CountedFile m_file;
    qint64 m_packets = 0; // an animated PNG's frames handed to the decoder
    std::vector<Bytef> m_inflated; // where their data is inflated to be counted
    bool m_sentEnd = false;
    bool m_finished = false;
};

// ---- writing movies -----------------------------------------------------------------------------

class FFmpegWriter final : public media::VideoWriter {
public:
    ~FFmpegWriter() override
    {
        sws_freeContext(m_sws);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_codec);
        if (m_format) {
            if (m_format->pb)
                avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
    }

    // Opens the encoder and the file and writes the header; FFmpeg's text on failure.
    QString open(const QString& path, const media::VideoWriting& w)
    {
        m_size = w.size;
        m_alpha = w.keepAlpha;
        if (w.size.width() < 1 || w.size.height() < 1 || w.fpsNumerator < 1 || w.fpsDenominator < 1)
            return QStringLiteral("no picture size or frame rate");
        const QByteArray file = QFile::encodeName(path);
        const QByteArray muxer = w.muxer.toUtf8();
        int r = avformat_alloc_output_context2(&m_format, nullptr, muxer.constData(), file.constData());
        if (r < 0)
            return ffmpegText(r);
        const QByteArray encoderName = w.encoder.toUtf8();
        const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.constData());
        if (!encoder)
            return QStringLiteral("no encoder %1").arg(w.encoder);
        m_stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(encoder);
        if (!m_stream || !m_codec)
            return ffmpegText(AVERROR(ENOMEM));
        m_codec->width = w.size.width();
        m_codec->height = w.size.height();
        m_codec->time_base = AVRational{w.fpsDenominator, w.fpsNumerator};
        m_codec->framerate = AVRational{w.fpsNumerator, w.fpsDenominator};
        AVPixelFormat pixels = AV_PIX_FMT_NONE;
        if (!w.pixelFormat.isEmpty())
            pixels = av_get_pix_fmt(w.pixelFormat.toUtf8().constData());
        else if (encoder->pix_fmts)
            pixels = encoder->pix_fmts[0];
        if (pixels == AV_PIX_FMT_NONE)
            return QStringLiteral("no pixel format %1").arg(w.pixelFormat);
        m_codec->pix_fmt = pixels;
        m_codec->gop_size = w.gopSize;
        m_codec->thread_count = w.threads;
        if (w.bitRate > 0)
            m_codec->bit_rate = w.bitRate;
        const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(pixels);
        m_yuv = described && !(described->flags & AV_PIX_FMT_FLAG_RGB) && described->nb_components >= 3;
        if (w.bt709 && m_yuv) {
            m_codec->colorspace = AVCOL_SPC_BT709;
            m_codec->color_primaries = AVCOL_PRI_BT709;
            m_codec->color_trc = AVCOL_TRC_BT709;
            m_codec->color_range = AVCOL_RANGE_MPEG;
        }
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        for (const auto& [name, value] : w.encoderOptions)
            av_dict_set(&options, name.toUtf8().constData(), value.toUtf8().constData(), 0);
        r = avcodec_open2(m_codec, encoder, &options);
        av_dict_free(&options);
        if (r < 0)
            return ffmpegText(r);
        r = avcodec_parameters_from_context(m_stream->codecpar, m_codec);
        if (r < 0)
            return ffmpegText(r);
        m_stream->time_base = m_codec->time_base;
        if (w.rotation != 0 || w.mirror) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            if (!matrix)
                return ffmpegText(AVERROR(ENOMEM));
            av_display_rotation_set(matrix, w.rotation);
            if (w.mirror)
                av_display_matrix_flip(matrix, 1, 0);
        }
        r = avio_open(&m_format->pb, file.constData(), AVIO_FLAG_WRITE);
        if (r < 0)
            return ffmpegText(r);
        AVDictionary* muxing = nullptr;
        for (const auto& [name, value] : w.muxerOptions)
            av_dict_set(&muxing, name.toUtf8().constData(), value.toUtf8().constData(), 0);
        r = avformat_write_header(m_format, &muxing);
        av_dict_free(&muxing);
        if (r < 0)
            return ffmpegText(r);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_frame || !m_packet)
            return ffmpegText(AVERROR(ENOMEM));
        m_frame->format = pixels;
        m_frame->width = w.size.width();
        m_frame->height = w.size.height();
        r = av_frame_get_buffer(m_frame, 0);
        if (r < 0)
            return ffmpegText(r);
        // Qt's RGB32 is a native 0xffRRGGBB word, which is FFmpeg's RGB32 on either byte order.
        const AVPixelFormat source = m_alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB32;
        m_sws = sws_getContext(w.size.width(), w.size.height(), source, w.size.width(), w.size.height(), pixels,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (!m_sws)
            return QStringLiteral("no conversion to %1").arg(QLatin1String(av_get_pix_fmt_name(pixels)));
        if (m_yuv) {
            const int* coefficients = sws_getCoefficients(w.bt709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
            sws_setColorspaceDetails(m_sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        }
        return {};
    }

    bool write(const QImage& picture, qint64 pts, QString& detail) override
    {
        if (m_finished) {
            detail = QStringLiteral("the movie is already finished");
            return false;
        }
        const QImage::Format wanted = m_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB32;
        QImage frame = picture.isNull() ? QImage(m_size, wanted) : picture;
        if (picture.isNull())
            frame.fill(Qt::black);
        if (frame.size() != m_size)
            frame = frame.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (frame.format() != wanted)
            frame = std::move(frame).convertToFormat(wanted);
        if (frame.isNull()) {
            detail = ffmpegText(AVERROR(ENOMEM));
            return false;
        }
        int r = av_frame_make_writable(m_frame);
        if (r < 0) {
            detail = ffmpegText(r);
            return false;
        }
        const uint8_t* source[1] = {frame.constBits()};
        const int stride[1] = {int(frame.bytesPerLine())};
        sws_scale(m_sws, source, stride, 0, m_size.height(), m_frame->data, m_frame->linesize);
        m_frame->pts = pts;
        return drain(m_frame, detail);
    }

    bool finish(QString& detail) override
    {
        if (m_finished)
            return true;
        m_finished = true;
        if (!drain(nullptr, detail))
            return false;
        const int r = av_write_trailer(m_format);
        if (r < 0) {
            detail = ffmpegText(r);
            return false;
        }
        const int closed = avio_closep(&m_format->pb);
        if (closed < 0) {
            detail = ffmpegText(closed);
            return false;
        }
        return true;
    }

private:
    bool drain(AVFrame* frame, QString& detail)
    {
        int r = avcodec_send_frame(m_codec, frame);
        if (r < 0) {
            detail = ffmpegText(r);
            return false;
        }
        for (;;) {
            r = avcodec_receive_packet(m_codec, m_packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0) {
                detail = ffmpegText(r);
                return false;
            }
            if (m_packet->duration == 0)
                m_packet->duration = 1; // one frame of the time base: the last frame keeps its time
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            r = av_interleaved_write_frame(m_format, m_packet);
            if (r < 0) {
                detail = ffmpegText(r);
                return false;
            }
        }
    }

    QSize m_size;
    bool m_alpha = false;
    bool m_yuv = false;
    bool m_finished = false;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
};

// ---- HEIC/HEIF ------------------------------------------------------------------------------------

class LibheifPicture final : public media::HeifPicture {
public:
    static std::unique_ptr<LibheifPicture> open(const QString& path, const QByteArray& bytes, int maxSide)
    {
        auto picture = std::unique_ptr<LibheifPicture>(new LibheifPicture(maxSide));
        if (!path.isEmpty()) {
            const QByteArray name = QFile::encodeName(path);
            if (heif_context_read_from_file(picture->m_context, name.constData(), nullptr).code != heif_error_Ok)
                return nullptr;
        } else {
            picture->m_bytes = bytes;
            if (heif_context_read_from_memory_without_copy(picture->m_context, picture->m_bytes.constData(),
                                                           size_t(picture->m_bytes.size()), nullptr)
                    .code
                != heif_error_Ok)
                return nullptr;
        }
        if (heif_context_get_primary_image_handle(picture->m_context, &picture->m_handle).code != heif_error_Ok)
            return nullptr;
        return picture;
    }

    ~LibheifPicture() override
    {
        if (m_handle)
            heif_image_handle_release(m_handle);
        heif_context_free(m_context);
    }

    QSize size() const override
    {
        return {heif_image_handle_get_width(m_handle), heif_image_handle_get_height(m_handle)};
    }

    QImage decode(int maxSide, qint64 maxPixels) const override
    {
        heif_image* decoded = nullptr;
        if (heif_decode_image(m_handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
            != heif_error_Ok)
            return {};
        const std::unique_ptr<heif_image, void (*)(const heif_image*)> owner(decoded, heif_image_release);
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        if (!plane || width < 1 || height < 1 || width > maxSide || height > maxSide
            || qint64(width) * height > maxPixels || stride < width * 4)
            return {};
        const auto format = heif_image_handle_is_premultiplied_alpha(m_handle) ? QImage::Format_RGBA8888_Premultiplied
                                                                               : QImage::Format_RGBA8888;
        QImage image(width, height, format);
        if (image.isNull())
            return {};
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), plane + qsizetype(y) * stride, size_t(width) * 4);
        const auto profile = heif_image_handle_get_color_profile_type(m_handle);
        if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
            QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(m_handle)), Qt::Uninitialized);
            if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(m_handle, icc.data()).code == heif_error_Ok)
                image.setColorSpace(QColorSpace::fromIccProfile(icc));
        }
        return image;
    }

private:
    explicit LibheifPicture(int maxSide) : m_context(heif_context_alloc())
    {
        heif_context_set_maximum_image_size_limit(m_context, maxSide);
        // Tiles decoded one after the other on the calling thread: the picture decoder starts no
        // thread once it is walled.
        heif_context_set_max_decoding_threads(m_context, 0);
    }

    heif_context* m_context;
    heif_image_handle* m_handle = nullptr;
    QByteArray m_bytes;
};

// ---- cat faces ------------------------------------------------------------------------------------

// OpenCV's classifier is not meant for concurrent calls: one at a time; the cascade is loaded on
// the first call.
class CascadeFaces final : public media::FaceFinder {
public:
    explicit CascadeFaces(QString file) : m_file(std::move(file)) {}

    std::optional<int> count(const QImage& grey, int smallest) override
    {
        cv::Mat pixels(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
        cv::Mat equalized;
        cv::equalizeHist(pixels, equalized);
        std::vector<cv::Rect> faces;
        std::lock_guard lock(m_mutex);
        if (!m_loaded) {
            if (!QFile::exists(m_file) || !m_cascade.load(QFile::encodeName(m_file).toStdString()))
                return std::nullopt;
            m_loaded = true;
        }
        m_cascade.detectMultiScale(equalized, faces, 1.1, 4, 0, cv::Size(smallest, smallest));
        return int(faces.size());
    }

private:
    QString m_file;
    std::mutex m_mutex;
    cv::CascadeClassifier m_cascade;
    bool m_loaded = false;
};

// ---- the engine -----------------------------------------------------------------------------------

class ModuleEngine final : public media::Engine {
public:
    int version() const override { return media::interfaceVersion; }

    VideoOpening openVideo(int descriptor, const VideoBounds& bounds, media::VideoContainer container) override
    {
        auto video = std::make_unique<FFmpegVideo>(bounds, container);
        auto [outcome, detail] = video->open(descriptor);
        VideoOpening opening;
        opening.outcome = outcome;
        opening.detail = std::move(detail);
        if (outcome == Outcome::opened)
            opening.video = std::move(video);
        return opening;
    }

    std::unique_ptr<media::HeifPicture> openHeif(const QString& path, const QByteArray& bytes, int maxSide) override
    {
        return LibheifPicture::open(path, bytes, maxSide);
    }

    QImage grabCut(const QImage& working, QSize fullSize, int iterations, int borderDivisor, int insetDivisor) override
    {
        // Cut-outs are made in the picture decoder, which starts no thread once it is walled: OpenCV
        // works on the calling thread there (its pool starts threads whenever a job asks for more,
        // and a thread refused ends the process).
        static const bool serial = (cv::setNumThreads(0), true);
        (void)serial;
        const int width = working.width(), height = working.height();
        const cv::Mat colours(height, width, CV_8UC3, const_cast<uchar*>(working.constBits()),
                              size_t(working.bytesPerLine()));
        cv::Mat mask(height, width, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
        const int insetX = width / insetDivisor, insetY = height / insetDivisor;
        mask(cv::Rect(insetX, insetY, width - 2 * insetX, height - 2 * insetY)).setTo(cv::GC_PR_FGD);
        const int border = std::max(1, std::min(width, height) / borderDivisor);
        mask.rowRange(0, border).setTo(cv::GC_BGD);
        mask.rowRange(height - border, height).setTo(cv::GC_BGD);
        mask.colRange(0, border).setTo(cv::GC_BGD);
        mask.colRange(width - border, width).setTo(cv::GC_BGD);

        cv::Mat background, foreground;
        cv::grabCut(colours, mask, cv::Rect(), background, foreground, iterations, cv::GC_INIT_WITH_MASK);

        cv::Mat subject = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
        cv::Mat labels, stats, centroids;
        const int pieces = cv::connectedComponentsWithStats(subject, labels, stats, centroids, 8, CV_32S);
        if (pieces < 2)
            return {};
        int largest = 1;
        for (int i = 2; i < pieces; ++i)
            if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
                largest = i;
        subject = labels == largest;

        // Back to the picture's size; the edge is softened over about one working pixel, inside the
        // subject's outline (the outer half of the blur is dropped), so no rim of backdrop shows.
        QImage result(fullSize, QImage::Format_Grayscale8);
        if (result.isNull())
            return {};
        cv::Mat full(result.height(), result.width(), CV_8UC1, result.bits(), size_t(result.bytesPerLine()));
        cv::resize(subject, full, full.size(), 0, 0, cv::INTER_LINEAR);
        const double sigma = std::max(1.0, double(fullSize.width()) / width);
        cv::GaussianBlur(full, full, cv::Size(), sigma);
        full.convertTo(full, -1, 2.0, -255.0);
        return result;
    }

    std::unique_ptr<media::FaceFinder> faceFinder(const QString& cascadeFile) override
    {
        return std::make_unique<CascadeFaces>(cascadeFile);
    }

    media::VideoWriterOpening openVideoWriter(const QString& path, const media::VideoWriting& writing) override
    {
        av_log_set_level(AV_LOG_ERROR); // the encoder's statistics would fill the log
        auto writer = std::make_unique<FFmpegWriter>();
        media::VideoWriterOpening opening;
        opening.detail = writer->open(path, writing);
        if (opening.detail.isEmpty())
            opening.writer = std::move(writer);
        return opening;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT media::Engine* tarvel_media_engine()
{
    static ModuleEngine engine;
    return &engine;
}
