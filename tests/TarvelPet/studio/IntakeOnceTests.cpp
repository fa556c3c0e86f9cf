// A file brought in is opened once by the app and described once by the picture decoder: every
// later step (the route it takes, the sticker maker, the refusal sentence, the photo's copy) reads
// that answer and decodes from the same descriptor. The opens are the kernel's count (inotify sees
// every open of the file), the requests the decoder pool's.
#include "HostilePictures.h"
#include "StudioFixture.h"
#include "TestVideo.h"
#include "pictures/Cutout.h"
#include "pictures/DecoderPool.h"
#include "studio/PictureRefusal.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace studiotest;

namespace {

// Counts the opens of one file from the moment it is made.
class OpenCount {
public:
    explicit OpenCount(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            // Reads and closes are watched too, only to part one open from the next: the kernel
            // folds an event into the one before it while that is unread and the same.
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS | IN_CLOSE);
    }
    ~OpenCount()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    // The opens seen so far.
    int opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++m_opens;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_opens;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    int m_opens = 0;
};

class NoSubjectFound final : public Segmenter {
public:
    QImage foregroundMask(const QImage&) const override { return {}; }
};

// A JPEG photo at `path`, a name without an extension.
void writeWithoutExtension(const QString& path)
{
    writePicture(path + QStringLiteral(".jpg"), false, QSize(300, 200));
    if (!QFile::rename(path + QStringLiteral(".jpg"), path))
        throw std::runtime_error("could not name the photo");
}

// A strip of a ball moving on a transparent ground.
QByteArray movingBallGif()
{
    return HostilePictures::ballGif(QSize(48, 32), 6);
}

} // namespace

TEST(IntakeOnce, AFileBroughtInIsOpenedOnceAndDescribedOnce)
{
    struct Case {
        const char* name;
        const char* file;
        // Writes the file at the path.
        std::function<void(const QString&)> write;
        // Takes it in and says whether it came where it should.
        std::function<bool(StudioRig&, const QString&)> takeIn;
    };
    const auto drop = [](StudioRig& rig, const QString& path) {
        rig.studio->acceptFile(path, {});
        return QTest::qWaitFor([&] { return !rig.studio->takingIn(); }, 60000);
    };
    const Case cases[] = {
        {"a cut-out dropped on the Studio", "cut.png", [](const QString& path) { writePicture(path, true, QSize(300, 200)); },
         [&](StudioRig& rig, const QString& path) {
             return drop(rig, path) && rig.studio->route().kind == StudioRoute::Kind::workbench;
         }},
        {"a photo dropped on the Studio", "photo.jpg", [](const QString& path) { writePicture(path, false, QSize(300, 200)); },
         [&](StudioRig& rig, const QString& path) { return drop(rig, path) && rig.studio->photos().size() == 1; }},
        {"a photo dropped on a photo slot", "slot.jpg", [](const QString& path) { writePicture(path, false, QSize(300, 200)); },
         [](StudioRig& rig, const QString& path) {
             QSignalSpy taken(rig.studio.get(), &Studio::photoTaken);
             rig.studio->takePhoto(path, StudioSlot::face);
             return QTest::qWaitFor([&] { return !taken.isEmpty(); }, 60000) && taken.front().front().toBool() && rig.studio->photos().size() == 1;
         }},
        {"a photo chosen in the photo dialog", "chosen.jpg", [](const QString& path) { writePicture(path, false, QSize(300, 200)); },
         [](StudioRig& rig, const QString& path) {
             rig.picked = path;
             QSignalSpy taken(rig.studio.get(), &Studio::photoTaken);
             rig.studio->choosePhoto(StudioSlot::side);
             return QTest::qWaitFor([&] { return !taken.isEmpty(); }, 60000) && taken.front().front().toBool() && rig.studio->photos().size() == 1;
         }},
        {"a photo without an extension dropped on the Studio", "cat",
         [](const QString& path) { writeWithoutExtension(path); },
         [&](StudioRig& rig, const QString& path) { return drop(rig, path) && rig.studio->photos().size() == 1; }},
        {"a photo without an extension chosen in the photo dialog", "kitten",
         [](const QString& path) { writeWithoutExtension(path); },
         [](StudioRig& rig, const QString& path) {
             rig.picked = path;
             QSignalSpy taken(rig.studio.get(), &Studio::photoTaken);
             rig.studio->choosePhoto(StudioSlot::face);
             return QTest::qWaitFor([&] { return !taken.isEmpty(); }, 60000) && taken.front().front().toBool() && rig.studio->photos().size() == 1;
         }},
        {"a still in the sticker maker", "still.png", [](const QString& path) { writePicture(path, true, QSize(300, 200)); },
         [](StudioRig&, const QString& path) { return Stickers::read(path).has_value(); }},
        {"an animated GIF in the sticker maker", "ball.gif",
         [](const QString& path) { TarvelKit::writeFileAtomically(path, movingBallGif()); },
         [](StudioRig&, const QString& path) {
             const std::optional<Stickers::Piece> piece = Stickers::read(path);
             return piece && piece->strip;
         }},
        {"an animated PNG in the sticker maker", "walk.png",
         [](const QString& path) {
             TestVideo video;
             video.container = TestVideo::Container::apng;
             video.size = QSize(64, 48);
             video.frameCount = 6;
             video.frame = [](int i) {
                 QImage image(64, 48, QImage::Format_RGBA8888);
                 image.fill(Qt::transparent);
                 for (int y = 10; y < 38; ++y)
                     for (int x = 4 + 4 * i; x < 24 + 4 * i; ++x)
                         image.setPixelColor(x, y, QColor(200, 60, 60));
                 return image;
             };
             video.write(path);
         },
         [](StudioRig&, const QString& path) {
             const std::optional<Stickers::Piece> piece = Stickers::read(path);
             return piece && piece->strip;
         }},
        {"a thin banner the sticker maker refuses", "banner.png",
         [](const QString& path) { writePicture(path, false, QSize(4000, 100)); },
         [](StudioRig&, const QString& path) {
             std::optional<PictureRefusal> refusal;
             return !Stickers::read(path, {}, NoSubjectFound(), &refusal) && refusal == PictureRefusal::tooNarrow;
         }},
    };
    DecoderPool& pool = DecoderPool::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        rig.makeStudio();
        const QString path = rig.folder.file(QString::fromLatin1(c.file));
        c.write(path);
        OpenCount count(path);
        ASSERT_TRUE(count.watching());
        const int described = pool.asked(DecoderProtocol::Kind::describe);
        const int measured = pool.asked(DecoderProtocol::Kind::size);
        EXPECT_TRUE(c.takeIn(rig, path));
        EXPECT_EQ(count.opens(), 1) << "the file was opened again";
        EXPECT_EQ(pool.asked(DecoderProtocol::Kind::describe) - described, 1);
        EXPECT_EQ(pool.asked(DecoderProtocol::Kind::size) - measured, 0) << "the file was measured again";
    }
}
