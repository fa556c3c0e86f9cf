/*
 * Describes an H.264 movie and writes frames to it through the media engine. begin() obtains a
 * writer, append() passes frames to it, and finish() closes and releases it. The engine reports
 * failures as text, which is rethrown as VideoSinkError.
 */
#include "platform/VideoSink.h"

#include <QCoreApplication>

QString VideoSinkError::describe() const
{
    return QCoreApplication::translate("VideoSink", "The video could not be written (%1).").arg(m_detail);
}

VideoFormat h264Movie(QSize size, int fps, qint64 bitRate)
{
    VideoFormat format;
    format.muxer = QStringLiteral("mp4");
    format.encoder = QStringLiteral("libx264");
    format.pixelFormat = QStringLiteral("yuv420p");
    format.size = size;
    format.fpsNumerator = fps;
    format.fpsDenominator = 1;
    format.bitRate = bitRate;
    format.bt709 = true;
    // The group of pictures scales with the rate to span two seconds: 60 frames at 30 fps.
    format.gopSize = 2 * fps;
    format.threads = 0;
    // libx264's default look-ahead of 40 frames holds over 100 MB at 720 × 1280; 12 keeps the rate
    // control sound at a fraction of that.
    format.encoderOptions.append({QStringLiteral("rc-lookahead"), QStringLiteral("12")});
    // The colour tags in the container too ("colr"), not only in the stream.
    format.muxerOptions.append({QStringLiteral("movflags"), QStringLiteral("+write_colr")});
    return format;
}

FFmpegVideoSink::FFmpegVideoSink() = default;
FFmpegVideoSink::~FFmpegVideoSink() = default;

void FFmpegVideoSink::begin(const QString& path, const VideoFormat& format)
{
    media::Engine* engine = media::engine();
    if (!engine)
        throw VideoSinkError(media::loadError());
    media::VideoWriterOpening opening = engine->openVideoWriter(path, format);
    if (!opening.writer)
        throw VideoSinkError(opening.detail);
    // Reached only on success, so on a fresh sink a failed begin() leaves no writer and append()
    // throws.
    m_writer = std::move(opening.writer);
}

void FFmpegVideoSink::append(const QImage& frame, qint64 pts)
{
    if (!m_writer)
        throw VideoSinkError(QStringLiteral("the movie is not open"));
    QString detail;
    if (!m_writer->write(frame, pts, detail))
        throw VideoSinkError(detail);
}

void FFmpegVideoSink::finish()
{
    if (!m_writer)
        throw VideoSinkError(QStringLiteral("the movie is not open"));
    QString detail;
    const bool done = m_writer->finish(detail);
    // Released before the result is checked: even after a failed finish the sink counts as not
    // open, and another append() or finish() throws.
    m_writer.reset();
    if (!done)
        throw VideoSinkError(detail);
}

VideoSinkFactory FFmpegVideoSink::factory()
{
    // Each call of the returned function makes a new sink, which still needs begin().
    return [] { return std::make_unique<FFmpegVideoSink>(); };
}
