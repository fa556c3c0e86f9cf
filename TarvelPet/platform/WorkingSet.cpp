#include "platform/WorkingSet.h"

#include <QFile>
#include <QLoggingCategory>
#include <sys/mman.h>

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

qint64 trim()
{
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // /proc files have no size: read to the end.
    const QByteArray text = file.readAll();
    qint64 dropped = 0;
    for (const Mapping& mapping : parse(text)) {
        if (!droppable(mapping))
            continue;
        if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_PAGEOUT) == 0)
            dropped += mapping.residentKiB;
    }
    qCDebug(lcWorkingSet) << "gave back" << dropped << "KiB of unused file pages";
    return dropped;
}

} // namespace WorkingSet
