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
// are the process's own), and still present on disk. The pages are handed to the kernel's
// reclaim (MADV_PAGEOUT), never discarded: should a mapping change between reading the list and
// the advice (another thread unmapping a file and mapping memory in its place), its pages are
// kept or swapped, never lost. Pages other programs map too (the C library, X's) stay.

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
// KiB of those mappings (pages other programs share stay, so the process may shrink by less), 0
// when /proc cannot be read.
qint64 trim();

} // namespace WorkingSet
