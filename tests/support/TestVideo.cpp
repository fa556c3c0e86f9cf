#include "TestVideo.h"

#include <QFile>
#include <QPainter>
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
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
    if (code < 0)
        fail(what, code);
}

struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    AVStream* stream = nullptr;

    ~Writer()
    {
        sws_freeContext(sws);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    void drain(bool flush)
    {
        check(avcodec_send_frame(codec, flush ? nullptr : frame), "send frame");
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            check(r, "receive packet");
            if (packet->duration == 0)
                packet->duration = 1; // one frame in the codec's time base: the movie's last frame keeps its time
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "write packet");
        }
    }
};

} // namespace

void TestVideo::write(const QString& path) const
{
    av_log_set_level(AV_LOG_ERROR); // the encoder's statistics would drown the test output
    Writer w;
    const QByteArray file = path.toUtf8();
    const bool movie = container == Container::mp4;
    const bool alpha = container == Container::apng;
    const char* muxer = movie ? "mp4" : alpha ? "apng" : "gif";
    check(avformat_alloc_output_context2(&w.format, nullptr, muxer, file.constData()), "output");
    const bool x264 = movie && this->encoder.isEmpty();
    const bool rgb = (x264 && lossless) || !movie;
    const QByteArray encoderName = !movie ? QByteArray(muxer)
                                   : x264 ? QByteArray(lossless ? "libx264rgb" : "libx264")
                                          : this->encoder.toUtf8();
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.constData());
    if (!encoder)
        throw std::runtime_error("no encoder " + encoderName.toStdString());
    w.stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    w.codec->width = size.width();
    w.codec->height = size.height();
    w.codec->time_base = AVRational{fpsDenominator, fpsNumerator};
    w.codec->framerate = AVRational{fpsNumerator, fpsDenominator};
    w.codec->pix_fmt = alpha ? AV_PIX_FMT_RGBA
                      : !movie ? AV_PIX_FMT_RGB8
                      : rgb ? AV_PIX_FMT_RGB24
                      : (x264 || !encoder->pix_fmts) ? AV_PIX_FMT_YUV420P
                                                     : encoder->pix_fmts[0];
    w.codec->gop_size = 12;
    w.codec->thread_count = 1;
    if (!rgb) {
        w.codec->colorspace = AVCOL_SPC_BT709;
        w.codec->color_primaries = AVCOL_PRI_BT709;
        w.codec->color_trc = AVCOL_TRC_BT709;
        w.codec->color_range = AVCOL_RANGE_MPEG;
    }
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (x264 && rgb)
        av_dict_set(&options, "qp", "0", 0);
    else if (x264)
        av_dict_set(&options, "crf", "18", 0);
    if (x264)
        av_dict_set(&options, "preset", "ultrafast", 0);
    const int opened = avcodec_open2(w.codec, encoder, &options);
    av_dict_free(&options);
    check(opened, "open encoder");
    check(avcodec_parameters_from_context(w.stream->codecpar, w.codec), "parameters");
    w.stream->time_base = w.codec->time_base;
    if (rotation != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(w.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        av_display_rotation_set(matrix, rotation);
        if (mirror)
            av_display_matrix_flip(matrix, 1, 0);
    } else if (mirror) {
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(w.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        av_display_rotation_set(matrix, 0);
        av_display_matrix_flip(matrix, 1, 0);
    }
    check(avio_open(&w.format->pb, file.constData(), AVIO_FLAG_WRITE), "open file");
    AVDictionary* muxing = nullptr;
    if (fragmented)
        av_dict_set(&muxing, "movflags", "frag_keyframe+empty_moov", 0);
    const int header = avformat_write_header(w.format, &muxing);
    av_dict_free(&muxing);
    check(header, "header");

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    w.frame->format = w.codec->pix_fmt;
    w.frame->width = size.width();
    w.frame->height = size.height();
    check(av_frame_get_buffer(w.frame, 0), "frame buffer");
    const AVPixelFormat sourceFormat = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    w.sws = sws_getContext(size.width(), size.height(), sourceFormat, size.width(), size.height(), w.codec->pix_fmt,
                           SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!rgb) {
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(w.sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    }
    for (int i = 0; i < frameCount; ++i) {
        QImage picture = frame ? frame(i) : QImage();
        if (picture.isNull()) {
            picture = QImage(size, QImage::Format_RGB888);
            picture.fill(Qt::black);
        }
        picture = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        if (picture.size() != size)
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        check(av_frame_make_writable(w.frame), "writable");
        const uint8_t* source[1] = {picture.constBits()};
        const int stride[1] = {int(picture.bytesPerLine())};
        sws_scale(w.sws, source, stride, 0, size.height(), w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        w.drain(false);
    }
    w.drain(true);
    check(av_write_trailer(w.format), "trailer");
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
    w.stream->time_base = AVRational{1, 8000};
    check(avio_open(&w.format->pb, file.constData(), AVIO_FLAG_WRITE), "open file");
    check(avformat_write_header(w.format, nullptr), "header");
    w.packet = av_packet_alloc();
    const int samples = int(seconds * 8000);
    for (int start = 0; start < samples; start += 800) {
        const int n = std::min(800, samples - start);
        check(av_new_packet(w.packet, n * 2), "packet");
        std::fill_n(w.packet->data, n * 2, uint8_t(0));
        w.packet->pts = w.packet->dts = start;
        w.packet->duration = n;
        w.packet->stream_index = 0;
        check(av_interleaved_write_frame(w.format, w.packet), "write packet");
    }
    check(av_write_trailer(w.format), "trailer");
}

QColor chromaGreenForTests()
{
    return QColor(0, 177, 64);
}

void TestPet::draw(QPainter& painter) const
{
    painter.save();
    if (facingLeft) {
        painter.translate(2 * left + width, 0);
        painter.scale(-1, 1);
    }
    painter.setPen(Qt::NoPen);
    const double legHeight = height * 0.3;
    const double bodyTop = ground - height + height * 0.25;
    // Head, body, then two legs whose feet swing with the stride.
    painter.setBrush(body);
    painter.drawRect(QRectF(left + width * 0.6, ground - height, width * 0.4, height * 0.3));
    painter.drawRect(QRectF(left, bodyTop, width, ground - legHeight - bodyTop));
    painter.setBrush(legs);
    const double legWidth = width * 0.14;
    const double swing = stride * width * 0.12;
    painter.drawRect(QRectF(left + width * 0.12 - swing + backShift, ground - legHeight, legWidth, legHeight - backLift));
    painter.drawRect(QRectF(left + width * 0.72 + swing + frontShift, ground - legHeight, legWidth, legHeight - frontLift));
    painter.restore();
    if (marker.alpha() > 0) {
        painter.setBrush(marker);
        const double side = height * 0.3;
        painter.drawRect(QRectF(markerLeft, ground - side, side, side));
    }
}

TestPet walkingPet(TestPet pet, int i, int from, int to, int period, double reach)
{
    if (i < from || i >= to)
        return pet;
    const int half = period / 2;
    const int phase = (i - from) % period;
    const double t = double(phase % half) / half; // 0 … 1 through half a step
    const double planted = reach - 2 * reach * t; // slides back
    const double swinging = -reach + 2 * reach * t; // swings forward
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
    if (at < 0)
        throw std::runtime_error("no sample entry");
    const qsizetype size = at + 4 + 6 + 2 + 16;
    bytes[size] = char((header.width() >> 8) & 0xff);
    bytes[size + 1] = char(header.width() & 0xff);
    bytes[size + 2] = char((header.height() >> 8) & 0xff);
    bytes[size + 3] = char(header.height() & 0xff);
    file.seek(0);
    file.write(bytes);
}

QImage TestPet::frame(QSize size) const
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(chromaGreenForTests());
    QPainter painter(&image);
    const double s = size.height() / 1088.0;
    painter.translate((size.width() - 1904 * s) / 2, 0);
    painter.scale(s, s);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

QImage TestPet::canvasPicture() const
{
    QImage image(1904, 1088, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}
