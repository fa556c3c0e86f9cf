#pragma once

#include "platform/VideoSink.h"

#include <QFile>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

// A VideoSink that writes a few bytes instead of a movie and keeps what it was given in a shared
// record (the sink itself is handed to the renderer). `failAt` makes the append of that frame
// throw; `beforeFrame` runs before each append (a test can stop a rendering from there).
class FakeVideoSink final : public VideoSink {
public:
    struct Record {
        QString path;
        VideoFormat format;
        QList<qint64> pts;
        QList<QImage> kept;       // the frames whose index is in `keep`
        QList<int> keep;
        bool finished = false;
        std::optional<int> failAt;
        std::function<void(int)> beforeFrame;
    };

    explicit FakeVideoSink(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    void begin(const QString& path, const VideoFormat& format) override
    {
        m_record->path = path;
        m_record->format = format;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw VideoSinkError(file.errorString());
        file.write("begun");
    }

    void append(const QImage& frame, qint64 pts) override
    {
        const int index = int(m_record->pts.size());
        if (m_record->beforeFrame)
            m_record->beforeFrame(index);
        if (m_record->failAt && *m_record->failAt == index)
            throw VideoSinkError(QStringLiteral("the disk is full"));
        if (frame.size() != m_record->format.size)
            throw VideoSinkError(QStringLiteral("a frame of another size"));
        m_record->pts.append(pts);
        if (m_record->keep.contains(index))
            m_record->kept.append(frame.copy());
    }

    void finish() override
    {
        QFile file(m_record->path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw VideoSinkError(file.errorString());
        file.write(" finished");
        m_record->finished = true;
    }

    static VideoSinkFactory factory(std::shared_ptr<Record> record)
    {
        return [record] { return std::make_unique<FakeVideoSink>(record); };
    }

private:
    std::shared_ptr<Record> m_record;
};
