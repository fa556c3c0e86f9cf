// A photo a person brings (dropped on the Studio, dropped on a slot, chosen in the photo dialog) is
// opened once, and that descriptor is copied on a worker, and the copy checked: a file over the
// photo bound is refused by name while the window keeps answering, with nothing of it written, and
// a path swapped for another file, or a file rewritten, after its check is never what is kept.
#include "StudioFixture.h"
#include "pictures/DecoderPool.h"
#include "studio/PetCreationStore.h"
#include "studio/PictureRefusal.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace studiotest;

namespace {

// The routes a photo comes by; each waits until the Studio is done with it, and gathers the notes
// said (a drop's only).
struct PhotoRoute {
    const char* name;
    bool says; // tells its refusal in a note too
    std::function<void(StudioRig&, const QString&, QStringList& said)> bring;
};

void waitPhotoTaken(StudioRig& rig, const std::function<void()>& start)
{
    QSignalSpy taken(rig.studio.get(), &Studio::photoTaken);
    start();
    // A check that needs no decoder (a file over the bound) may be done before start() returns.
    ASSERT_TRUE(rig.wait([&] { return !taken.isEmpty(); }));
}

const PhotoRoute photoRoutes[] = {
    {"dropped on the Studio", true,
     [](StudioRig& rig, const QString& path, QStringList& said) {
         rig.studio->acceptFile(path, [&said](const Note& note) { said << note.text; });
         ASSERT_TRUE(rig.wait([&] { return !rig.studio->takingIn(); }));
     }},
    {"dropped on a photo slot", false,
     [](StudioRig& rig, const QString& path, QStringList&) {
         waitPhotoTaken(rig, [&] { rig.studio->takePhoto(path, StudioSlot::face); });
     }},
    {"chosen in the photo dialog", false,
     [](StudioRig& rig, const QString& path, QStringList&) {
         rig.picked = path;
         waitPhotoTaken(rig, [&] { rig.studio->choosePhoto(StudioSlot::face); });
     }},
};

// The longest the main loop went without running a timer of 5 ms while `work` waited on it.
class PhotoLoopWatch {
public:
    PhotoLoopWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs()
    {
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        m_longest = std::max(m_longest, m_since.restart());
    }
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// The bytes this process has handed to write() so far (the kernel's count).
qint64 photoBytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// What the files under a folder hold, in all.
qint64 photoBytesUnder(const QString& folder)
{
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext())
        total += QFileInfo(files.next()).size();
    return total;
}

// A small valid JPEG followed by `zeros` bytes of zeros that take no room on the disk.
QString sparsePhotoFile(StudioRig& rig, const QString& name, qint64 zeros)
{
    const QString path = writePicture(rig.folder.file(name), false, QSize(300, 200));
    QFile file(path);
    if (!file.resize(file.size() + zeros))
        throw std::runtime_error("could not make the file sparse");
    return path;
}

// Renames `replacement` over `path` the moment the file at `path` is first opened.
class PhotoSwapOnOpen {
public:
    PhotoSwapOnOpen(const QString& path, const QString& replacement)
        : m_fd(inotify_init1(IN_CLOEXEC))
    {
        if (m_fd < 0 || inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) < 0)
            return;
        m_watching = true;
        m_thread = std::thread([this, from = QFile::encodeName(replacement), to = QFile::encodeName(path)] {
            alignas(inotify_event) char buffer[4096];
            if (::read(m_fd, buffer, sizeof buffer) > 0 && !m_stopping)
                m_swapped = ::rename(from.constData(), to.constData()) == 0;
        });
    }
    ~PhotoSwapOnOpen()
    {
        if (m_thread.joinable()) {
            m_stopping = true;
            ::close(m_fd); // a read still waiting ends here (or at the test folder's removal)
            m_thread.join();
        } else if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool watching() const { return m_watching; }
    bool swapped() const { return m_swapped; }

private:
    int m_fd = -1;
    bool m_watching = false;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_swapped = false;
    std::thread m_thread;
};

} // namespace

// A JPEG of 300 × 200 followed by 2 GiB of zeros is refused by its name on every route, the main
// loop answering all along and nothing of it written to the data folder.
TEST(PhotoIntake, AFileOverTheBoundIsRefusedWithoutHoldingTheWindowOrWritingIt)
{
    for (const PhotoRoute& route : photoRoutes) {
        SCOPED_TRACE(route.name);
        StudioRig rig;
        rig.makeStudio();
        const QString path = sparsePhotoFile(rig, QStringLiteral("huge.jpg"), qint64(2) << 30);
        const QString refusal = pictureRefusalSentence(PictureRefusal::photoTooLarge, QStringLiteral("huge.jpg"));
        ASSERT_TRUE(refusal.contains(QLatin1String("huge.jpg")));

        QStringList said;
        const qint64 before = photoBytesWritten();
        PhotoLoopWatch loop;
        route.bring(rig, path, said);
        const qint64 held = loop.longestMs();
        const qint64 written = photoBytesWritten() - before;

        EXPECT_EQ(rig.studio->photoProblem(), refusal);
        EXPECT_EQ(said, route.says ? QStringList{refusal} : QStringList());
        EXPECT_TRUE(rig.studio->photos().empty());
        EXPECT_LT(photoBytesUnder(rig.data), PetCreationStore::photoByteLimit) << "the photo was written";
        EXPECT_LT(written, PetCreationStore::photoByteLimit) << "the photo was copied";
        // Generous: a copy on the main thread holds it for seconds; here it only runs timers.
        EXPECT_LT(held, 2000) << "the window was held";
        RecordProperty(std::string(route.name) + ": main loop held (ms)", int(held));
        RecordProperty(std::string(route.name) + ": bytes written", std::to_string(written));
    }
}

// The bound is the bytes a photo may hold: a photo just under it is taken, one byte more is not.
TEST(PhotoIntake, ThePhotoBoundIsItsFilesBytes)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    const QString small = writePicture(rig.folder.file(QStringLiteral("probe.jpg")), false, QSize(300, 200));
    const qint64 jpeg = QFileInfo(small).size();
    const QString within = sparsePhotoFile(rig, QStringLiteral("within.jpg"), PetCreationStore::photoByteLimit - jpeg);
    const QString over = sparsePhotoFile(rig, QStringLiteral("over.jpg"), PetCreationStore::photoByteLimit - jpeg + 1);

    EXPECT_FALSE(studio.setPhoto(over, StudioSlot::face));
    EXPECT_EQ(studio.photoProblem(), pictureRefusalSentence(PictureRefusal::photoTooLarge, QStringLiteral("over.jpg")));
    ASSERT_TRUE(studio.setPhoto(within, StudioSlot::face));
    EXPECT_EQ(QFileInfo(studio.photos().at(StudioSlot::face)).size(), PetCreationStore::photoByteLimit);
}

// The file at the chosen path is swapped for another the moment it is first opened: what is kept
// is the photo that was opened and checked, on every route.
TEST(PhotoIntake, APathSwappedAfterItsCheckIsNeverKept)
{
    for (const PhotoRoute& route : photoRoutes) {
        SCOPED_TRACE(route.name);
        StudioRig rig;
        rig.makeStudio();
        const QString path = writePicture(rig.folder.file(QStringLiteral("cat.jpg")), false, QSize(300, 200));
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray checked = original.readAll();
        original.close();
        const QString other = writePicture(rig.folder.file(QStringLiteral("other.jpg")), false, QSize(640, 480));
        PhotoSwapOnOpen swap(path, other);
        ASSERT_TRUE(swap.watching());

        QStringList said;
        route.bring(rig, path, said);

        EXPECT_TRUE(swap.swapped()) << "the path was not swapped";
        ASSERT_EQ(rig.studio->photos().count(StudioSlot::face), 1u);
        QFile kept(rig.studio->photos().at(StudioSlot::face));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == checked) << "the file swapped in was kept";
    }
}

// A photo copied while its person leaves is not the next person's: it is neither in the creation
// there is then nor left in its folder.
TEST(PhotoIntake, APhotoCopiedWhileTheCreationIsLetGoIsNotKept)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    QSignalSpy taken(&studio, &Studio::photoTaken);
    studio.takePhoto(rig.photo(), StudioSlot::face);
    // Let go of at once, as a person leaving does: the check and copy are still on their worker.
    studio.discardCreation();
    ASSERT_TRUE(rig.wait([&] { return !taken.isEmpty(); }));
    EXPECT_FALSE(taken.front().front().toBool());
    EXPECT_TRUE(studio.photos().empty());
    EXPECT_EQ(photoBytesUnder(rig.creationFolder()), 0);
}

// The file is rewritten in place (the same file, other bytes: another photo) once the decoder has
// answered the last question asked of it while the photo is brought in: what is kept is the photo
// that was checked, on every route.
TEST(PhotoIntake, APhotoRewrittenAfterItsCheckIsNeverKept)
{
    for (const PhotoRoute& route : photoRoutes) {
        SCOPED_TRACE(route.name);
        StudioRig rig;
        rig.makeStudio();
        const QString path = writePicture(rig.folder.file(QStringLiteral("cat.jpg")), false, QSize(300, 200));
        const QByteArray checked = TarvelKit::readFile(path);
        const QByteArray other = TarvelKit::readFile(writePicture(rig.folder.file(QStringLiteral("other.jpg")), false, QSize(640, 480)));
        ASSERT_NE(checked, other);
        // A photo is described, then decoded small: the second question is the last.
        std::atomic<int> asked = 0;
        std::atomic<bool> rewritten = false;
        DecoderPool::shared().setAfterAsking([&](pid_t, int socket) {
            if (++asked != 2)
                return;
            pollfd answer{socket, POLLIN, 0};
            if (::poll(&answer, 1, 60'000) != 1)
                return;
            QFile file(path);
            rewritten = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(other) == other.size();
        });
        QStringList said;
        route.bring(rig, path, said);
        DecoderPool::shared().setAfterAsking({});

        EXPECT_TRUE(rewritten) << "the photo was not rewritten";
        EXPECT_EQ(TarvelKit::readFile(path), other);
        ASSERT_EQ(rig.studio->photos().count(StudioSlot::face), 1u);
        EXPECT_TRUE(TarvelKit::readFile(rig.studio->photos().at(StudioSlot::face)) == checked) << "the rewritten file was kept";
    }
}
