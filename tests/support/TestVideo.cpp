/*
 * Makes the pictures and movies that tests feed to the app. TestPet draws a blocky animal on a
 * 1904 by 1088 canvas, either scaled onto a green frame or alone on transparency, and walkingPet
 * poses it for one frame of a walk. TestVideo::write turns such frames into mp4, apng or gif
 * through FFmpegVideoSink. Two odd inputs are made separately: a movie with sound only, written
 * straight with FFmpeg, and one whose header claims another picture size. Failed steps that are
 * checked surface as std::runtime_error.
 */
#include "TestVideo.h"

#include "platform/VideoSink.h"

#include <QFile>
#include <QPainter>
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

[[noreturn]] void fail(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
}

void check(int code, const char* what)
{
    // FFmpeg reports errors as negative codes; zero and positive results are successes, as
    // avformat_write_header may return either.
    if (code < 0)
        fail(what, code);
}

// A sound-only movie is written by hand here: the shared writer makes pictures.
struct Writer {
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    // Belongs to `format` and is freed with it.
    AVStream* stream = nullptr;

    // Also runs when a check throws midway, so each pointer may still be null. The file is closed
    // before the context that holds its `pb` is freed.
    ~Writer()
    {
        av_packet_free(&packet);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

} // namespace

void TestVideo::write(const QString& path) const
{
    // The app's own movie writer (the media module behind FFmpegVideoSink) with a test's settings.
    const bool movie = container == Container::mp4;
    const bool alpha = container == Container::apng;
    const bool x264 = movie && this->encoder.isEmpty();
    // `lossless` counts only for mp4 with no encoder named. A named encoder leaves this false,
    // gets no pixel format and none of the x264 options below.
    const bool rgb = (x264 && lossless) || !movie;
    VideoFormat format;
    format.muxer = QString::fromLatin1(movie ? "mp4" : alpha ? "apng" : "gif");
    format.encoder = !movie ? format.muxer : x264 ? QString::fromLatin1(lossless ? "libx264rgb" : "libx264") : this->encoder;
    format.pixelFormat = alpha ? QStringLiteral("rgba")
                         : !movie ? QStringLiteral("rgb8")
                         : rgb ? QStringLiteral("rgb24")
                         : x264 ? QStringLiteral("yuv420p")
                                : QString(); // the encoder's first
    format.size = size;
    format.fpsNumerator = fpsNumerator;
    format.fpsDenominator = fpsDenominator;
    format.gopSize = 12;
    format.bt709 = !rgb;
    format.keepAlpha = alpha;
    if (x264 && rgb)
        format.encoderOptions.append({QStringLiteral("qp"), QStringLiteral("0")});
    else if (x264)
        format.encoderOptions.append({QStringLiteral("crf"), QStringLiteral("18")});
    if (x264)
        format.encoderOptions.append({QStringLiteral("preset"), QStringLiteral("ultrafast")});
    // Each key frame starts a new fragment, and the header at the front lists no samples.
    if (fragmented)
        format.muxerOptions.append({QStringLiteral("movflags"), QStringLiteral("frag_keyframe+empty_moov")});
    format.rotation = rotation;
    format.mirror = mirror;
    try {
        FFmpegVideoSink sink;
        sink.begin(path, format);
        for (int i = 0; i < frameCount; ++i)
            sink.append(frame ? frame(i) : QImage(), i);
        sink.finish();
    } catch (const VideoSinkError& error) {
        throw std::runtime_error(error.detail().toStdString());
    }
}

void writeSoundOnlyMovie(const QString& path, double seconds)
{
    Writer w;
    const QByteArray file = path.toUtf8();
    check(avformat_alloc_output_context2(&w.format, nullptr, "mov", file.constData()), "output");
    w.stream = avformat_new_stream(w.format, nullptr);
    AVCodecParameters* p = w.stream->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = AV_CODEC_ID_PCM_S16LE;
    p->sample_rate = 8000;
    av_channel_layout_default(&p->ch_layout, 1);
    p->bits_per_coded_sample = 16;
    p->block_align = 2;
    // One tick is one sample, so the pts and durations below count samples. For 0.25 seconds there
    // are 2000 samples, in packets of 800, 800 and 400 starting at 0, 800 and 1600.
    w.stream->time_base = AVRational{1, 8000};
    check(avio_open(&w.format->pb, file.constData(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(w.format, nullptr), "header");
    w.packet = av_packet_alloc();
    const int samples = int(seconds * 8000);
    for (int start = 0; start < samples; start += 800) {
        const int n = std::min(800, samples - start);
        // Two bytes for each 16-bit mono sample. The new buffer is uninitialised, hence the zero
        // fill, which is silence. Writing the packet takes its data and leaves it blank, so one
        // packet serves every round.
        check(av_new_packet(w.packet, n * 2), "packet");
        std::fill_n(w.packet->data, n * 2, uint8_t(0));
        w.packet->pts = w.packet->dts = start;
        w.packet->duration = n;
        w.packet->stream_index = 0;
        check(av_interleaved_write_frame(w.format, w.packet), "write packet");
    }
    // Writes the index of the samples, without which the file cannot be played; it must come
    // before Writer closes the file.
    check(av_write_trailer(w.format), "trailer");
}

QColor chromaGreenForTests()
{
    return QColor(0, 177, 64);
}

void TestPet::draw(QPainter& painter) const
{
    painter.save();
    // Mirrors the pet within its own box: x becomes 2 * left + width - x, so with left 100 and
    // width 40 the edges 100 and 140 change places.
    if (facingLeft) {
        painter.translate(2 * left + width, 0);
        painter.scale(-1, 1);
    }
    painter.setPen(Qt::NoPen);
    const double legHeight = height * 0.3;
    // At height 100 the body starts 75 above the ground and the head ends 70 above it, so they
    // overlap by 5 and no gap shows.
    const double bodyTop = ground - height + height * 0.25;
    // Head, body, then two legs whose feet swing with the stride.
    painter.setBrush(body);
    painter.drawRect(QRectF(left + width * 0.6, ground - height, width * 0.4, height * 0.3));
    painter.drawRect(QRectF(left, bodyTop, width, ground - legHeight - bodyTop));
    painter.setBrush(legs);
    const double legWidth = width * 0.14;
    const double swing = stride * width * 0.12;
    // A lift shortens the leg from below: its top stays at the body while the foot leaves the
    // ground.
    painter.drawRect(QRectF(left + width * 0.12 - swing + backShift, ground - legHeight, legWidth, legHeight - backLift));
    painter.drawRect(QRectF(left + width * 0.72 + swing + frontShift, ground - legHeight, legWidth, legHeight - frontLift));
    painter.restore();
    // Drawn after the restore, so `markerLeft` is not mirrored with the pet.
    if (marker.alpha() > 0) {
        painter.setBrush(marker);
        const double side = height * 0.3;
        painter.drawRect(QRectF(markerLeft, ground - side, side, side));
    }
}

// Changes its own copy of the pet and leaves `left` alone, so the pet walks on the spot. Frames
// outside from … to - 1 come back unposed. `period` must be at least 2, because half of it is a
// divisor.
TestPet walkingPet(TestPet pet, int i, int from, int to, int period, double reach)
{
    if (i < from || i >= to)
        return pet;
    const int half = period / 2;
    const int phase = (i - from) % period;
    const double t = double(phase % half) / half; // 0 … 1 through half a step
    // With period 8 and reach 10, the front foot is at 10, 5, 0, -5 in phases 0 to 3, then swings
    // from -10 in phase 4, just as the back foot lands at 10.
    const double planted = reach - 2 * reach * t; // slides back
    const double swinging = -reach + 2 * reach * t; // swings forward
    // Peaks at 45% of the leg's length, which draw() takes as 0.3 of the height. It is worked out
    // before the dip below changes that height.
    const double lift = pet.height * 0.3 * 0.45 * std::sin(t * M_PI);
    pet.height -= 16 * std::sin(t * M_PI); // the body dips while a foot is up
    if (phase < half) {
        pet.frontShift = planted;
        pet.backShift = swinging;
        pet.backLift = lift;
    } else {
        pet.backShift = planted;
        pet.frontShift = swinging;
        pet.frontLift = lift;
    }
    return pet;
}

void writeMovieClaimingSize(const QString& path, QSize header)
{
    TestVideo video;
    video.size = QSize(64, 36);
    video.frameCount = 4;
    video.write(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot reopen the movie");
    QByteArray bytes = file.readAll();
    // The sample entry: size, "avc1", 6 reserved bytes, reference index, 16 bytes of fields, then
    // width and height as big-endian 16-bit numbers.
    const qsizetype at = bytes.indexOf("avc1", bytes.indexOf("stsd"));
    // The search starts at "stsd" because "avc1" can also stand among the brands at the front of
    // the file.
    if (at < 0)
        throw std::runtime_error("no sample entry");
    const qsizetype size = at + 4 + 6 + 2 + 16;
    // A width of 1920 is 0x0780, stored as 0x07 then 0x80. Four bytes are replaced in place, so no
    // offset in the file moves, and the coded frames stay 64 by 36.
    bytes[size] = char((header.width() >> 8) & 0xff);
    bytes[size + 1] = char(header.width() & 0xff);
    bytes[size + 2] = char((header.height() >> 8) & 0xff);
    bytes[size + 3] = char(header.height() & 0xff);
    // Reading left the position at the end, where a write would append a second copy.
    file.seek(0);
    file.write(bytes);
}

QImage TestPet::frame(QSize size) const
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(chromaGreenForTests());
    QPainter painter(&image);
    // The canvas is fitted by height and centred across. At 1280 by 720 it becomes 1260 wide,
    // leaving 10 green pixels on each side; a narrower frame crops both sides equally.
    const double s = size.height() / 1088.0;
    painter.translate((size.width() - 1904 * s) / 2, 0);
    painter.scale(s, s);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// Keeps the canvas coordinates unscaled, so the pet's own numbers are pixel positions here.
QImage TestPet::canvasPicture() const
{
    QImage image(1904, 1088, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}
