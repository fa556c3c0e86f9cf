// A media helper taken over by a hostile video may answer a reading in ways no true helper does:
// batches without an end, a frame at a time, frames off the stride asked for. Each is played by a
// stand-in (tests/fakes/tarvel-lying-decoder, started under the name of its lie) and must end the
// reading with a refusal a user can be told, within the reading's own frames and a few requests,
// with the app holding no more than those frames.

#include "generation/VideoSource.h"
#include "pictures/DecoderPool.h"
#include "pictures/DecoderProtocol.h"

#include <TempFolder.h>

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <malloc.h>
#include <optional>

namespace {

// The stand-in helper, started under the name of its lie.
QString standIn(const TempFolder& folder, const QString& lie)
{
    const QString path = folder.file(lie);
    QFile::link(QStringLiteral(TARVEL_LYING_DECODER), path);
    return path;
}

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Gives the heap's free memory back and sets the process's peak resident size back to what it
// holds then, and answers that: a row's growth is its own, not what an earlier row left free.
qint64 peakAfresh()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    return std::max(statusKiB("VmHWM:"), statusKiB("VmRSS:"));
}

} // namespace

TEST(VideoStandIn, ALyingHelperEndsTheReadingWithARefusalWithinItsFrames)
{
    using namespace std::chrono_literals;
    struct Row {
        const char* lie;
        VideoLimits limits;
        VideoSource::Stride stride;
        bool tooLong;     // a refusal for the reading's limits, else one for the helper's answers
        qint64 mostKept;  // frames the reading may hold at most
        int mostRequests; // requests it may take, its opening among them
    };
    VideoSource::Stride drawn;
    drawn.draw = QSize(160, 120);
    drawn.cropFrom = drawn.cropTo = QRectF(0, 0, 64, 64);
    VideoSource::Stride everySecond = drawn;
    everySecond.every = 2;
    VideoSource::Stride small;
    small.maxPixelSize = 64;
    const Row rows[] = {
        // A move reads at most 450 frames: 64 a batch, then the frame past the limit.
        {"endless", VideoLimits::moveVideo(), drawn, true, 450, 1 + 8},
        {"endless", VideoLimits::moveVideo(), everySecond, true, 225, 1 + 4},
        // An animation at most 600.
        {"endless", VideoLimits::animation(), small, true, 600, 1 + 10},
        // A frame a time: a few short batches, then the reading ends.
        {"dribble", VideoLimits::moveVideo(), drawn, false, VideoSource::mostShortBatches + 1,
         1 + VideoSource::mostShortBatches + 1},
        {"dribble", VideoLimits::stickerVideo(), small, false, VideoSource::mostShortBatches + 1,
         1 + VideoSource::mostShortBatches + 1},
        // Every frame when every second was asked for: the first batch ends it.
        {"offstride", VideoLimits::moveVideo(), everySecond, false, 1, 2},
    };
    TempFolder folder;
    const QString movie = folder.write(QStringLiteral("move.mp4"), QByteArray(64, 'x'));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.lie) + ", every " + std::to_string(row.stride.every) + ", at most "
                     + std::to_string(row.mostKept));
        DecoderPool pool(standIn(folder, QLatin1String(row.lie)));
        DecoderPool::Limits limits = pool.limits();
        limits.warm = 0;
        limits.deadline = 20s;
        pool.setLimits(limits);
        const qint64 before = peakAfresh();
        QElapsedTimer clock;
        clock.start();
        std::vector<QImage> kept;
        std::optional<QString> refusal;
        bool tooLong = false;
        int requests = 0;
        {
            VideoSource source(movie, row.limits, VideoContainer::movie, pool);
            try {
                // Kept as the move readings keep them: every frame until the reading returns.
                source.frames(row.stride, [&](VideoSource::Frame& frame) { kept.push_back(frame.image); });
            } catch (const VideoTooLong& error) {
                tooLong = true;
                refusal = error.describe();
            } catch (const VideoError& error) {
                refusal = error.message();
            }
            requests = source.requests();
        }
        const qint64 growthKiB = statusKiB("VmHWM:") - before;
        ASSERT_TRUE(refusal) << "the reading took " << kept.size() << " frames and ended";
        EXPECT_TRUE(refusal->startsWith(QStringLiteral("The video could not be read."))) << refusal->toStdString();
        EXPECT_EQ(tooLong, row.tooLong) << refusal->toStdString();
        EXPECT_LE(qint64(kept.size()), row.mostKept);
        EXPECT_LE(requests, row.mostRequests);
        EXPECT_LE(pool.started(), 2) << "a helper for each request";
        EXPECT_LT(growthKiB, 64 * 1024) << "peak growth " << growthKiB / 1024 << " MB";
        std::printf("[ lie ] %-10s every %lld: %zu frames kept, %d requests, +%lld MB, %lld ms: %s\n", row.lie,
                    static_cast<long long>(row.stride.every), kept.size(), requests,
                    static_cast<long long>(growthKiB / 1024), static_cast<long long>(clock.elapsed()),
                    qPrintable(*refusal));
    }
}
