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
#include <utility>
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

// What an install or a replacement cut short can leave directly in a library folder, told by its
// name alone. Only the exact names that the library's installs and the tool service make are
// leftovers; any other name, a dot name or a folder such as "Photos.old-2023" among them, is not.
// The tool service (Resources/ToolLab/toolservice/packages.py, LEFTOVER) knows its own names by the
// same patterns; a test holds the two to one table of names.
struct TARVELKIT_EXPORT LibraryLeftover {
    enum class Kind {
        staging, // a copy on its way in: never the only copy of anything
        aside,   // a version put aside while another moved in: the only copy when none moved in
    };
    enum class Maker {
        install,         // ".incoming-<UUID>", ".outgoing-<UUID>": ObjectLibrary's own
        tool,            // ".tarvel-new-<tool>-<8>", ".tarvel-old-<tool>-<8>": the tool service
        earlierTool,     // ".staging-<8>", "local__<tool>.old-<8 hex>": the tool service's earlier names
    };
    Kind kind = Kind::staging;
    Maker maker = Maker::install;
    // The package folder the name was made for ("local__<tool>"), or empty when the name does not
    // tell it (".incoming-", ".outgoing-", ".staging-": their package's manifest does).
    QString place;

    // The leftover a name is, or none.
    static std::optional<LibraryLeftover> named(const QString& name);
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
    // the library folder, by the exact names of LibraryLeftover; nothing under any other name is
    // touched. Copies on their way in are removed. A version put aside goes back under its folder
    // name only in the state an install leaves when it ends between its two renames: nothing at
    // that place, and the copy that was moving in still beside it (made by the same maker, for the
    // same package). It goes back only when its manifest's id is the one its name (or that copy)
    // was made for and it passes the checks of an install; otherwise it is removed. A folder
    // someone holds locked (an install at work, in this process or another) is left alone. Best
    // effort, never throws. Returns how many items were removed or put back. For the start, before
    // any install runs.
    int removeLeftovers() const;

    // Removes the versions of the id that an install or the tool service put aside (by
    // LibraryLeftover's names), so that a package the user deleted never comes back from one.
    // Folders someone holds are left. Best effort, never throws; returns how many went.
    int removeAsides(const ObjectID& id) const;

    // Deletes the id's folder and the versions of it put aside; nothing there is no error. An id that cannot name a folder safely
    // is refused with FileError (EINVAL) and nothing is deleted.
    void remove(const ObjectID& id) const;

private:
    bool putBack(const QString& path, const LibraryLeftover& leftover,
                 const std::vector<std::pair<LibraryLeftover::Maker, QString>>& moving) const;

    QString m_root;
};

} // namespace TarvelKit
