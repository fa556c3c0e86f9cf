#pragma once

// The file work behind the saved copies of pets: a temporary copy of a pet package, the copy slimmed
// for keeping (the owner's photos go; sheets that can be cut again from a kept move video are
// replaced by that video), the zip of a copy, the reduced package and zip a visiting friend gets,
// and the completion of a package that came back from a kept zip (its left-out sheets put back,
// its videos handed to the pet forge). Nothing here talks to the backend.
//
// Copies live in "<temporary folder>/tarvel-keep-<UUID>/<package folder name>". Zipping a copy, or
// making the visitor archive from it, removes its "tarvel-keep-" folder; so does every failure
// after the copy was made. A parent folder is only ever removed when it is such a folder directly
// inside the temporary folder, whatever path a caller passes.
//
// Zips have one top entry, the package folder under the copy's folder name; TarvelKit's Unzip
// reads them back and ObjectArchive::packageRoot finds the package in them. The manifest inside a
// kept zip is the package's own, unchanged: it still lists every clip, also those whose sheets were
// left out.
//
// Every path taken from a manifest (sheets, pose pictures) goes through ObjectPackage::url, and a
// pet's videos folder is named by ObjectID::safeFolderName: a path that is not a safe relative path
// inside the package is never created, written or removed.
//
// All but completeRestoredPackage are synchronous, keep no state and may run on any thread.
// completeRestoredPackage runs on the main thread; the cutter works off it.

#include "generation/MoveCut.h"
#include "generation/PetCanvas.h"

#include <GenerationProfile.h>
#include <ObjectID.h>
#include <ObjectPackage.h>

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace KeepArchives {

// The name prefix of the temporary folders copies are made in.
inline const QString workPrefix = QStringLiteral("tarvel-keep-");

// Cuts a move video into the move's clips: the move, the video file, the pet's canvas, the package
// and the lenient option, as MoveCut::cut takes them.
using Cutter = std::function<QCoro::Task<std::vector<MoveCut::Made>>(
    TarvelKit::GenerationProfile::MoveSpec spec, QString video, PetCanvas canvas, TarvelKit::ObjectPackage package,
    bool lenient)>;

// The real cutter: MoveCut::cut, which does its work on Qt's background pool.
Cutter movieCutter();

// What the operations use besides their arguments. Environment::app() has every member filled with the
// app's; a default Environment has none of them, and the operations then use these fallbacks: no videos folder
// means no videos are carried or handed back, no temporary folder means TarvelKit::temporaryFolder(),
// no profile means the moves are not looked at (as when the profile cannot be read), no sample pet
// means none is available, no cutter means nothing is cut.
struct Environment {
    QString videosFolder;    // the pet forge's "<data>/Videos"
    QString temporaryFolder; // where "tarvel-keep-" folders are made
    std::function<TarvelKit::GenerationProfile()> profile; // throws when the profile cannot be read
    std::function<std::optional<TarvelKit::ObjectPackage>()> samplePet; // the sample cat, if any
    Cutter cut;

    // The app's environment, made afresh on each call by what the composition installed (shell/compose/):
    // the pet forge's videos folder, the system's temporary folder, loadGenerationProfile,
    // demoCatPackage and movieCutter(). Main thread (it asks the pet forge). Stops the program
    // when nothing was installed.
    static Environment app();
    // How app() makes the app's environment; replaces what was installed before.
    static void installApp(std::function<Environment()> make);

    // temporaryFolder, or TarvelKit::temporaryFolder() when it is empty.
    QString temporaryRoot() const;
};

// Copies the package folder into a new "<temporary>/tarvel-keep-<UUID>/" under the folder's own
// last path component and answers the copy's package folder. On failure the "tarvel-keep-" folder
// is removed and the FileError thrown.
QString temporaryCopy(const QString& packageFolder, const QString& temporaryFolder = {});

// A temporary copy of the pet slimmed for keeping, as its package folder:
// - "source/photo.png" and "source/photo-2.png" removed;
// - for a pet adopted from someone ("adoptedFrom" in its own "source/cloud.json"), every clip's
//   sheet removed, and nothing else done;
// - otherwise, for each move of the profile, in profile order, whose clip names the look all has
//   (a move without clips counts as having them all) and whose video lies in the pet's videos
//   folder: the video copied to "source/videos/<move>.mp4" and the sheets of the move's clips
//   removed. Moves without a video keep their sheets.
// Removals never fail the copy. Throws the FileError of the copy; a failure to make
// "source/videos" or to copy a video into it (one already there, say) removes the "tarvel-keep-"
// folder and is thrown.
QString keepCopy(const TarvelKit::ObjectPackage& package, const Environment& environment);

// Zips a copy's package folder to `archive` (which must not exist) with the folder as the one top
// entry, then removes the copy's "tarvel-keep-" folder, whatever the outcome. A writer failure is
// thrown as PackageError archiveFailed carrying the writer's own sentence.
void zipFolder(const QString& folder, const QString& archive, const QString& temporaryFolder = {});

// Turns a copy's package folder into a visiting pet and zips it to `archive`: "source" removed; only
// the clips "walk", "walk-start" and "walk-stop" kept (the others' sheets deleted); only the "stand"
// pose kept when the look has one (other pictures deleted unless one is the still); no interaction
// and no actions; the tag "visitor" added; the manifest saved. True when the zip was written; false
// when the slimmed package does not pass validation. Either way the copy's "tarvel-keep-" folder is
// removed; so it is when loading, saving or zipping fails, which is thrown (zipping as
// PackageError archiveFailed).
bool makeVisitorArchive(const QString& folder, const QString& archive, const QString& temporaryFolder = {});

// Loads the package folder extracted from a kept zip and checks its manifest: it must load, every
// clip's sheet path must be a safe relative path (a sheet that is merely missing is allowed, it is
// what gets completed), validation against the package's files plus those sheets must find no
// error, and the id must name a safe folder. Throws PackageError (invalid, unsafeArchive, or
// whatever loading throws); writes nothing.
TarvelKit::ObjectPackage loadRestoredPackage(const QString& folder);

// Completes the package folder extracted from a kept zip. First the manifest is checked as
// loadRestoredPackage does, before anything is written. Then:
// - when clips' sheets are missing: for an adopted pet with a sample pet available, the sheets are
//   copied from the sample pet at the same relative paths (one the sample lacks is a FileError);
//   otherwise, with "source/canvas.json" and the profile readable, every move of the profile that
//   has a missing clip, named end poses and a video "source/videos/<move>.mp4" is cut again
//   (lenient), its sheets written and its clips set, and the package saved. A failing cut is thrown
//   and nothing is saved.
// - the files "source/videos/<move>.mp4" of the profile's moves are moved into the folder
//   `videosAside` (made when needed; across file systems too), then "source/videos" is removed, so
//   the package installed never carries them. handOverVideos gives them to the pet forge once the
//   package is installed.
// Main thread; suspends while the cutter works.
QCoro::Task<> completeRestoredPackage(QString folder, QString videosAside, Environment environment);

// Hands the videos a completion set aside to the pet forge for the installed pet `id`: every file
// in `videosAside` is moved to "<videos folder>/<id folder name>/<name>", replacing what is there.
// Nothing without a videos folder, with an id that names no safe folder, or with nothing aside.
// Throws FileError.
void handOverVideos(const QString& videosAside, const TarvelKit::ObjectID& id, const Environment& environment);

// Removes the "tarvel-keep-" folder holding a copy's package folder: only when the copy's parent is
// named "tarvel-keep-…" and lies directly in the temporary folder. Never fails; true when a folder
// was removed.
bool removeWorkFolder(const QString& copy, const QString& temporaryFolder = {});

// Moves a file, replacing nothing: a rename, or, when `from` and `to` lie on different file systems,
// a copy followed by removing `from`. Throws TarvelKit::FileError; a failed copy leaves `to` absent.
void moveFile(const QString& from, const QString& to);

} // namespace KeepArchives
