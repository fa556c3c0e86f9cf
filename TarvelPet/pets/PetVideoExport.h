#pragma once

// The two ways a pet's video leaves the app: "Export Video" on the pet's page (a save dialog, the
// rendering, then the file shown in the file manager) and the public page's life clip (rendered
// into a file the caller names). Main thread; the rendering itself runs on a worker.

#include "pets/PetVideo.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <functional>
#include <optional>

struct PetVideoEnvironment {
    // The save dialog for MP4 movies, opened on the proposed name; none when cancelled.
    std::function<std::optional<QString>(const QString& proposedName)> chooseLocation;
    // "Show in Folder".
    std::function<void(const QString&)> reveal;
    // A usage event with its properties.
    std::function<void(const QString&, const QVariantMap&)> capture;
    VideoSinkFactory sinks;
    // The languages, dock icons and web domain of the artwork.
    std::function<PetVideo::ArtworkSources()> sources;

    // The app's: QFileDialog, revealFile, Analytics, FFmpeg, the XDG defaults' icons.
    static PetVideoEnvironment app();
};

namespace PetVideo {

// Gathers the artwork (its failure is thrown before any dialog opens), asks where to save, renders
// there, reports "pet_video_exported" and shows the file. False when the dialog was cancelled
// (nothing written, nothing reported). Rendering failures are thrown; a stop through `stop` throws
// Stopped.
QCoro::Task<bool> exportVideo(TarvelKit::ObjectPackage package, Kind kind, PetVideoEnvironment environment,
                              std::stop_token stop = {}, std::function<void(int)> progress = {});

// Renders the "life" video of the pet into `path` for its public page, without the photos the pet
// was made from (the export of the pet's own page keeps its photo inset); throws as `render` does.
QCoro::Task<> lifeClip(TarvelKit::ObjectPackage package, QString path, PetVideoEnvironment environment);

// The app's save dialog: "MPEG-4 video (*.mp4)", the suffix added when left out.
std::optional<QString> chooseSaveLocation(const QString& proposedName);

} // namespace PetVideo
