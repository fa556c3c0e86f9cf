#include "platform/WorkingSet.h"

#include <QFile>
#include <QLoggingCategory>
#include <QThreadPool>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcWorkingSet, "com.mivato.tarvel.memory")

namespace WorkingSet {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// "7f12a000-7f12b000 r-xp 00000000 08:01 1234   /usr/lib/libx.so": a mapping's first line.
bool parseHeader(const QByteArray& line, Mapping& mapping)
{
    const qsizetype dash = line.indexOf('-');
    if (dash <= 0 || !isHex(line.at(0)))
        return false;
    const qsizetype space = line.indexOf(' ', dash);
    if (space < 0)
        return false;
    bool okStart = false, okEnd = false;
    mapping.start = line.left(dash).toULongLong(&okStart, 16);
    mapping.end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
    if (!okStart || !okEnd || mapping.end <= mapping.start)
        return false;
    mapping.permissions = line.mid(space + 1, 4);
    // Five fields, then the name (which may hold spaces) after the padding.
    qsizetype at = space;
    for (int field = 0; field < 4 && at >= 0; ++field)
        at = line.indexOf(' ', at + 1);
    mapping.path = at < 0 ? QString() : QString::fromUtf8(line.mid(at + 1).trimmed());
    return mapping.permissions.size() == 4;
}

qint64 kib(const QByteArray& line)
{
    // "Rss:                 123 kB"
    const QList<QByteArray> parts = line.simplified().split(' ');
    return parts.size() >= 2 ? parts.at(1).toLongLong() : 0;
}

} // namespace

QList<Mapping> parse(const QByteArray& smaps)
{
    QList<Mapping> mappings;
    for (const QByteArray& line : smaps.split('\n')) {
        Mapping header;
        if (parseHeader(line, header)) {
            mappings.append(header);
            continue;
        }
        if (mappings.isEmpty())
            continue;
        if (line.startsWith("Rss:"))
            mappings.last().residentKiB = kib(line);
        else if (line.startsWith("Anonymous:"))
            mappings.last().anonymousKiB = kib(line);
    }
    return mappings;
}

bool droppable(const Mapping& mapping)
{
    return mapping.path.startsWith(u'/') && !mapping.path.endsWith(QLatin1String(" (deleted)"))
        && mapping.permissions.size() == 4 && mapping.permissions.at(0) == 'r' && mapping.permissions.at(1) == '-'
        && mapping.anonymousKiB == 0 && mapping.residentKiB > 0;
}

namespace {

struct TrimPass {
    QList<Mapping> files; // the droppable mappings not yet handed back
    qint64 dropped = 0;
};

// Called with the dynamic loader's lock held: no library is loaded or unloaded meanwhile, so a
// mapping inside a loaded object's read-only segment stays that segment while it is dropped.
int dropLibraryPages(dl_phdr_info* info, size_t, void* data)
{
    auto* pass = static_cast<TrimPass*>(data);
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || segment.p_memsz == 0)
            continue;
        const std::uintptr_t from = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
        const std::uintptr_t to = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
        for (qsizetype m = 0; m < pass->files.size();) {
            const Mapping& mapping = pass->files.at(m);
            if (mapping.start >= from && mapping.end <= to
                && ::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0) {
                pass->dropped += mapping.residentKiB;
                pass->files.removeAt(m);
            } else {
                ++m;
            }
        }
    }
    return 0;
}

} // namespace

qint64 trim()
{
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    TrimPass pass;
    // /proc files have no size: read to the end.
    for (const Mapping& mapping : parse(file.readAll()))
        if (droppable(mapping))
            pass.files.append(mapping);
    // The program's and its libraries' code and constants: unmapped from this process, kept in
    // the page cache (shared with every other program that uses them).
    ::dl_iterate_phdr(&dropLibraryPages, &pass);
    // Other files (fonts, mapped data): another thread may unmap one at any time, so these go to
    // the kernel's reclaim, which never loses a page whatever the range holds by then.
    for (const Mapping& mapping : std::as_const(pass.files)) {
        if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_PAGEOUT) == 0)
            pass.dropped += mapping.residentKiB;
    }
    qCDebug(lcWorkingSet) << "gave back" << pass.dropped << "KiB of unused file pages";
    return pass.dropped;
}

void trimInBackground()
{
    QThreadPool::globalInstance()->start([] {
        trim();
        malloc_trim(0);
    });
}

} // namespace WorkingSet
