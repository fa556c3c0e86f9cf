#pragma once

#include "Export.h"

#include <QString>
#include <QtGlobal>

namespace TarvelKit {

// The framework's ZIP reader. It extracts an archive into a folder while refusing links, escaping
// or unsafe paths and anything but stored and deflated entries, and counts entries and written
// bytes against fixed limits. It reads no ZIP64 archives.
namespace Unzip {

// How much one extraction may do.
struct TARVELKIT_EXPORT Limits {
    qint64 files = 0; // the most central-directory entries (folders and skipped entries count)
    qint64 bytes = 0; // the most bytes written in total, over all files

    // Material archives and market works: 2000 entries, 200 MiB.
    static const Limits shared;
    // A visiting pet: 500 entries, 40 MiB.
    static const Limits visitor;
    // A kept pet restored from a backup: 5000 entries, 600 MiB.
    static const Limits pet;

    bool operator==(const Limits&) const = default;
};

// Extracts the archive into `into` (made with its parent folders if missing).
//
// Entries under "__MACOSX/" and entries whose last path piece begins with "._" are skipped. Before
// the first byte is written, every other entry is checked: its name, that it is no link, that it
// is not encrypted, its method, where its data lies (entries may not share bytes with each other
// or with the central directory), and the sizes the central directory declares, each and their
// sum, against `within.bytes`. While writing, what is really written is counted against the same
// limit, every file is checked against the CRC-32 and size of its central record, and a deflated
// entry must end its stream. The archive is read with plain reads, never mapped: one that shrinks
// while it is read is an error, not a crash. Output files are never written through a link: an
// existing link anywhere on an entry's path fails the extraction; an existing regular file is
// replaced by a new one (not truncated in place). Several entries may name one file; the later
// one wins.
//
// Throws PackageError: `unsafeArchive` (not a ZIP this reader accepts, a damaged, encrypted or
// overlapping entry, a link, an unsafe name or one holding control characters, an archive cut
// short while it is read), `tooLarge` (more entries than `within.files`, or more bytes than
// `within.bytes`, declared or written), `archiveFailed` (an entry's file cannot be created, or a
// method other than stored and deflated: the text is "compression <method> in <name>"); FileError
// for the archive and folders. Refusals found by the checks before writing leave the folder as it
// was; what was written before a later error stays, and the caller discards the folder.
TARVELKIT_EXPORT void extract(const QString& archive, const QString& into, const Limits& within);

} // namespace Unzip

} // namespace TarvelKit
