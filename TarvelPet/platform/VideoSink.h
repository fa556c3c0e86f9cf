#pragma once

// Where rendered frames go: a movie file being written. `FFmpegVideoSink` encodes them through the
// media module; `FakeVideoSink` records what it was given, for tests.
//
// A sink writes one file: `begin` creates it, `append` hands over frames in order, `finish` closes
// it complete. Every step throws `VideoSinkError` on failure; a sink dropped before `finish` leaves
// an unfinished file behind, which its caller removes.

#include "pictures/MediaEngine.h"

#include <Error.h>

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

using VideoFormat = media::VideoWriting;

// A movie that could not be written; `detail` is the encoder's or the system's own text.
class VideoSinkError : public TarvelKit::Error {
public:
    explicit VideoSinkError(QString detail) : m_detail(std::move(detail)) {}
    QString describe() const override;
    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

class VideoSink {
public:
    virtual ~VideoSink() = default;
    virtual void begin(const QString& path, const VideoFormat& format) = 0;
    // Frame shown at `pts` (in frames of the format's rate).
    virtual void append(const QImage& frame, qint64 pts) = 0;
    virtual void finish() = 0;
};

using VideoSinkFactory = std::function<std::unique_ptr<VideoSink>()>;

// MP4 with one H.264 track (libx264, yuv420p, BT.709), `bitRate` bits per second, `fps` frames a
// second with pts i for frame i, no sound.
VideoFormat h264Movie(QSize size, int fps, qint64 bitRate);

class FFmpegVideoSink final : public VideoSink {
public:
    FFmpegVideoSink();
    ~FFmpegVideoSink() override;
    void begin(const QString& path, const VideoFormat& format) override;
    void append(const QImage& frame, qint64 pts) override;
    void finish() override;

    // A factory of FFmpeg sinks.
    static VideoSinkFactory factory();

private:
    std::unique_ptr<media::VideoWriter> m_writer;
};
