// The pages the app hands back at rest: which mappings of /proc/self/smaps count as clean copies
// of their files (a table of the kinds a running app has), and, on real mappings, that handing
// them back shrinks the process (a mapped file, Qt GUI's code) while every byte reads the same, and
// that a read-only mapping holding pages of its own keeps them.
#include "TempFolder.h"
#include "platform/WorkingSet.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr const char* sampleSmaps =
    "55d0c0000000-55d0c0a00000 r-xp 00200000 08:01 131 /opt/tarvel/tarvelpet\n"
    "Size:              10240 kB\n"
    "Rss:                9776 kB\n"
    "Anonymous:             0 kB\n"
    "55d0c0a00000-55d0c0a80000 r--p 00c00000 08:01 131 /opt/tarvel/tarvelpet\n"
    "Rss:                 512 kB\n"
    "Anonymous:           512 kB\n"
    "55d0c0a80000-55d0c0a90000 rw-p 00c80000 08:01 131 /opt/tarvel/tarvelpet\n"
    "Rss:                  64 kB\n"
    "Anonymous:            60 kB\n"
    "55d0c1000000-55d0c1400000 rw-p 00000000 00:00 0                          [heap]\n"
    "Rss:                4044 kB\n"
    "Anonymous:          4044 kB\n"
    "7f0000000000-7f0000100000 rw-p 00000000 00:00 0 \n"
    "Rss:                 800 kB\n"
    "Anonymous:           800 kB\n"
    "7f0000100000-7f0000200000 rw-s 00000000 00:01 77                         /memfd:xorg (deleted)\n"
    "Rss:                1252 kB\n"
    "Anonymous:             0 kB\n"
    "7f0000200000-7f0000300000 r--p 00000000 08:01 88                         /home/a/old.so (deleted)\n"
    "Rss:                  40 kB\n"
    "Anonymous:             0 kB\n"
    "7f0000300000-7f0000400000 r--s 00000000 08:01 89                         /usr/share/fonts/My Font.ttf\n"
    "Rss:                 120 kB\n"
    "Anonymous:             0 kB\n"
    "7f0000400000-7f0000410000 ---p 00000000 08:01 90                         /usr/lib/libQt6Gui.so.6\n"
    "Rss:                   0 kB\n"
    "Anonymous:             0 kB\n"
    "7f0000410000-7f0000500000 r--p 00000000 08:01 90                         /usr/lib/libQt6Gui.so.6\n"
    "Rss:                   0 kB\n"
    "Anonymous:             0 kB\n"
    "7ffc00000000-7ffc00002000 r-xp 00000000 00:00 0                          [vdso]\n"
    "Rss:                   8 kB\n"
    "Anonymous:             0 kB\n";

QList<WorkingSet::Mapping> ownMappings()
{
    QFile file(QStringLiteral("/proc/self/smaps"));
    return file.open(QIODevice::ReadOnly) ? WorkingSet::parse(file.readAll()) : QList<WorkingSet::Mapping>();
}

// The resident KiB of the mapping that starts at `address`.
qint64 residentAt(const void* address)
{
    for (const WorkingSet::Mapping& mapping : ownMappings())
        if (mapping.start == reinterpret_cast<std::uintptr_t>(address))
            return mapping.residentKiB;
    return -1;
}

// The resident KiB of Qt GUI's code, which every Qt program on the machine may share.
qint64 residentQtGuiCode()
{
    qint64 kib = 0;
    for (const WorkingSet::Mapping& mapping : ownMappings())
        if (mapping.path.contains(QLatin1String("libQt6Gui.so")) && mapping.permissions == "r-xp")
            kib += mapping.residentKiB;
    return kib;
}

// A file of `pages` pages each filled with its own number, on disk and synced (so its pages are
// clean), mapped read-only.
struct MappedPages {
    int fd = -1;
    unsigned char* data = nullptr;
    std::size_t size = 0;

    MappedPages(const QString& path, int pages, int protection = PROT_READ, int flags = MAP_SHARED)
    {
        const long page = sysconf(_SC_PAGESIZE);
        size = std::size_t(page) * pages;
        QByteArray bytes;
        for (int i = 0; i < pages; ++i)
            bytes.append(QByteArray(page, char(i + 1)));
        writeTestFile(path, bytes);
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return;
        ::fsync(fd);
        void* at = ::mmap(nullptr, size, protection, flags, fd, 0);
        data = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
    }
    ~MappedPages()
    {
        if (data)
            ::munmap(data, size);
        if (fd >= 0)
            ::close(fd);
    }
    // Reads every page; true when each still holds its number.
    bool readsTheSame() const
    {
        const long page = sysconf(_SC_PAGESIZE);
        for (std::size_t i = 0; i < size / std::size_t(page); ++i)
            if (data[i * page] != (unsigned char)(i + 1) || data[i * page + page - 1] != (unsigned char)(i + 1))
                return false;
        return true;
    }
};

bool onMemoryFileSystem(const QString& folder)
{
    struct statfs info {};
    return ::statfs(QFile::encodeName(folder).constData(), &info) == 0
           && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

} // namespace

TEST(WorkingSet, OnlyCleanCopiesOfFilesAreHandedBack)
{
    const QList<WorkingSet::Mapping> mappings = WorkingSet::parse(sampleSmaps);
    struct Case {
        const char* what;
        std::uintptr_t start;
        const char* path;
        qint64 resident;
        bool droppable;
    } cases[] = {
        {"the program's code", 0x55d0c0000000, "/opt/tarvel/tarvelpet", 9776, true},
        {"relocated data made read-only", 0x55d0c0a00000, "/opt/tarvel/tarvelpet", 512, false},
        {"writable data", 0x55d0c0a80000, "/opt/tarvel/tarvelpet", 64, false},
        {"the heap", 0x55d0c1000000, "[heap]", 4044, false},
        {"memory of no file", 0x7f0000000000, "", 800, false},
        {"memory shared with X", 0x7f0000100000, "/memfd:xorg (deleted)", 1252, false},
        {"a file deleted since", 0x7f0000200000, "/home/a/old.so (deleted)", 40, false},
        {"a font, a space in its name", 0x7f0000300000, "/usr/share/fonts/My Font.ttf", 120, true},
        {"a guard region", 0x7f0000400000, "/usr/lib/libQt6Gui.so.6", 0, false},
        {"nothing resident", 0x7f0000410000, "/usr/lib/libQt6Gui.so.6", 0, false},
        {"the kernel's page", 0x7ffc00000000, "[vdso]", 8, false},
    };
    ASSERT_EQ(mappings.size(), qsizetype(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mappings[i].start, c.start);
        EXPECT_EQ(mappings[i].path, QString::fromUtf8(c.path));
        EXPECT_EQ(mappings[i].residentKiB, c.resident);
        EXPECT_EQ(WorkingSet::droppable(mappings[i]), c.droppable);
    }
    EXPECT_EQ(mappings[0].end, 0x55d0c0a00000u);
    EXPECT_EQ(mappings[0].permissions, QByteArray("r-xp"));
}

TEST(WorkingSet, HandingBackShrinksTheProcessAndKeepsEveryByte)
{
    TempFolder folder;
    if (onMemoryFileSystem(folder.path()))
        GTEST_SKIP() << "the temporary folder is in memory: its pages cannot be handed back without swap";
    // A file mapped read-only and read through: resident.
    MappedPages file(folder.file(QStringLiteral("pages.bin")), 64);
    ASSERT_TRUE(file.data);
    ASSERT_TRUE(file.readsTheSame());
    ASSERT_GE(residentAt(file.data), 64 * 4);

    // Read-only pages the process wrote before making them read-only are its own.
    MappedPages own(folder.file(QStringLiteral("own.bin")), 8, PROT_READ | PROT_WRITE, MAP_PRIVATE);
    ASSERT_TRUE(own.data);
    for (std::size_t i = 0; i < own.size; ++i)
        own.data[i] = 0xA5;
    ASSERT_EQ(::mprotect(own.data, own.size, PROT_READ), 0);

    const qint64 qtGui = residentQtGuiCode();
    ASSERT_GT(qtGui, 256);

    // The kernel may hold a page for a moment (still on its way to the lists reclaim walks).
    EXPECT_TRUE(QTest::qWaitFor([&] {
        WorkingSet::trim();
        return residentAt(file.data) == 0;
    }, 60000)) << residentAt(file.data) << " KiB still resident";
    // A library's code goes even when other programs map it too; what runs next comes back.
    EXPECT_LT(residentQtGuiCode(), qtGui / 2) << "of " << qtGui << " KiB";
    EXPECT_TRUE(file.readsTheSame());
    for (std::size_t i = 0; i < own.size; ++i)
        ASSERT_EQ(own.data[i], 0xA5) << "byte " << i;
}
