#pragma once

// A folder of installed piece packages, one subfolder per package named after its id's folder
// name ("tarvel/black-cat" lives in "tarvel__black-cat"). The folder is the only record: nothing
// is cached, every call reads it afresh. Items whose names begin with "." are never listed, and a
// folder is a package of the library only under its own id's folder name: a copy under any other
// name ("local__clock.old-1a2b3c4d", a folder renamed by hand) is never listed or found. An install
// stages its copy under ".incoming-<UUID>", held locked while it lives, and only then puts it in
// place by one rename or exchange.

#include "ObjectID.h"
#include "ObjectPackage.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace TarvelKit {

// A package copied into a library's staging folder and checked there, not yet in place. Copies
// share the staged folder, which is removed when the last copy goes unless it was put in place.
class TARVELKIT_EXPORT StagedPackage {
public:
    const ObjectPackage& package() const { return m_package; }
    const QString& folder() const;

private:
    friend class ObjectLibrary;
    struct Folder;
    StagedPackage(std::shared_ptr<Folder> folder, ObjectPackage package);

    std::shared_ptr<Folder> m_folder;
    ObjectPackage m_package;
};

class TARVELKIT_EXPORT ObjectLibrary {
public:
    // Touches no file.
    explicit ObjectLibrary(QString root) : m_root(std::move(root)) {}

    const QString& root() const { return m_root; }

    // Every package that loads from a folder named after its id, sorted by manifest id (by code
    // point). Never throws: a missing library is empty, and items that do not load are left out.
    std::vector<ObjectPackage> all() const;

    // The package in the id's folder, or none when it is missing, does not load, holds an id
    // whose folder has another name, or the id cannot name a folder safely (empty, ".", ".." and
    // the like).
    std::optional<ObjectPackage> package(const ObjectID& id) const;

    // Installs a ".tarvel" archive (any letter case) or a package folder, replacing any package
    // of the same id as a whole, and returns it as loaded from the library. The package must
    // validate without errors, both at the source and as copied into the staging folder; a
    // manifest.json that is a link counts as missing, since the copy leaves links out. On any
    // failure the library keeps what it had.
    // Throws PackageError (the archive's and the load's, `invalid` with the error issues) and
    // FileError.
    ObjectPackage install(const QString& source) const;

    // The two halves of install. `stage` does the slow part (unpacking, checking, copying) and
    // touches nothing the library lists, so it may run on a worker thread; `put` then moves the
    // staged copy in place, replacing any package of the same id, which takes a rename or two.
    // A staged package is put in place once: a second `put` throws FileError (ENOENT).
    // A folder from outside (a drop) is staged with `outside` true: its copy keeps to the limits an
    // archive unpacks within (Unzip::Limits::shared), else PackageError `tooLarge`.
    StagedPackage stage(const QString& source, bool outside = false) const;
    ObjectPackage put(const StagedPackage& staged) const;

    // Clears away what installs and replacements cut short (by a kill or a crash) left directly in
    // the library folder: copies on their way in (".incoming-*", ".staging-*") are removed; a
    // version put aside while another moved in (".outgoing-*", and "<folder>.old-*" with or without
    // a leading dot) goes back under its id's folder name when nothing took that place, else it is
    // removed. A folder someone holds locked (an install at work, in this process or another) is
    // left alone; nothing else is touched. Best effort, never throws. Returns how many items were
    // removed or put back. For the start, before any install runs.
    int removeLeftovers() const;

    // Deletes the id's folder; nothing there is no error. An id that cannot name a folder safely
    // is refused with FileError (EINVAL) and nothing is deleted.
    void remove(const ObjectID& id) const;

private:
    QString m_root;
};

} // namespace TarvelKit
