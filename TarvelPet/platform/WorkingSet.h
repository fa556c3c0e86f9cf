#pragma once

// The pages of this process that the kernel counts as resident but that nothing here is using:
// code and read-only data of the program and its libraries, touched once (at start, or by a
// window since closed) and then left. They are clean copies of their files, so handing them back
// loses nothing: the kernel reads them again when they are touched. The app gives them back once
// the ledge has settled after start and whenever the main window has closed, as a desktop tool
// that stays running all day should.
//
// Only a mapping that can be nothing but its file's bytes is handed back: a file on disk (not a
// memfd, not the heap or a stack), neither writable nor holding any page of its own (the
// program's relocated read-only data is written once at start, then made read-only: those pages
// are the process's own), and still present on disk. The code and constants of the program and
// its libraries are unmapped from the process (MADV_DONTNEED) while the dynamic loader's lock
// keeps every library where it is; they stay in the page cache, shared with other programs.
// Any other file is handed to the kernel's reclaim (MADV_PAGEOUT), which never discards a page:
// should another thread unmap it and map memory in its place meanwhile, nothing is lost.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace WorkingSet {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    QByteArray permissions; // "r-xp"
    QString path;           // "" for memory of no file, "[heap]", "/usr/lib/…"
    qint64 residentKiB = 0;
    qint64 anonymousKiB = 0;
};

// The mappings of a /proc/<pid>/smaps text, in its order.
QList<Mapping> parse(const QByteArray& smaps);

// Whether a mapping's resident pages are all clean copies of a file that can be dropped.
bool droppable(const Mapping& mapping);

// Hands back the resident pages of every droppable mapping of this process. Returns the resident
// KiB those mappings held, 0 when /proc cannot be read.
qint64 trim();

// trim(), then the heap's free pages (malloc_trim), on a thread of the global pool: the unmapping
// takes a tenth of a second or more, which the ledge's frames should not wait for.
void trimInBackground();

} // namespace WorkingSet
