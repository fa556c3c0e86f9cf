/*
 * Turns a pet's package into a finished movie by two routes that share their main steps: the
 * artwork is gathered first, then the rendering is awaited. The export route asks for a
 * destination in between, and reports and shows the file afterwards; the public page's route is
 * given its path and withholds the source photos. Dialog, usage events, file manager and encoder
 * are all reached through the environment passed in, so its functions decide what really happens.
 */
#include "pets/PetVideoExport.h"
#include "base/AppLanguage.h"
#include "pets/CardExport.h"

#include "base/Composed.h"
#include "cloud/CloudConfig.h"
#include "base/Analytics.h"
#include "platform/RevealFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QWindow>

PetVideoEnvironment PetVideoEnvironment::app()
{
    return Composed<PetVideoEnvironment>::instance();
}

namespace PetVideo {

QCoro::Task<bool> exportVideo(TarvelKit::ObjectPackage package, Kind kind, PetVideoEnvironment environment,
                              std::stop_token stop, std::function<void(int)> progress)
{
    // Without a sources function the defaults apply: no languages, no icons, photos allowed.
    const ArtworkSources sources = environment.sources ? environment.sources() : ArtworkSources{};
    Artwork art = artwork(package, kind, sources);
    const std::optional<QString> chosen =
        environment.chooseLocation(proposedFileName(package, sources.languages, kind));
    // An empty path counts as a cancelled dialog, like no answer.
    if (!chosen || chosen->isEmpty())
        co_return false;
    const QString path = *chosen;
    QCoro::Task<> rendering = renderInBackground(std::move(art), path, kind, environment.sinks, stop, std::move(progress));
    // A failed or stopped rendering leaves by exception here, so the event and the reveal follow
    // only a finished movie.
    co_await std::move(rendering);
    if (environment.capture)
        environment.capture(QStringLiteral("pet_video_exported"),
                            {{QStringLiteral("kind"), word(kind)}, {QStringLiteral("seconds"), seconds(kind)}});
    if (environment.reveal)
        environment.reveal(path);
    co_return true;
}

QCoro::Task<> lifeClip(TarvelKit::ObjectPackage package, QString path, PetVideoEnvironment environment)
{
    // The clip goes out to anyone with the link: the photos the pet was made from stay here,
    // whoever's pet it is, so the corner inset is left out.
    ArtworkSources sources = environment.sources ? environment.sources() : ArtworkSources{};
    // Set after the environment has answered, so it overrides that answer. A life video, unlike a
    // reveal, can be made without a photo.
    sources.photos = false;
    Artwork art = artwork(package, Kind::life, sources);
    QCoro::Task<> rendering = renderInBackground(std::move(art), path, Kind::life, environment.sinks);
    co_await std::move(rendering);
}

std::optional<QString> chooseSaveLocation(const QString& proposedName)
{
    return CardExport::askSaveLocation(QCoreApplication::translate("PetVideo", "Export Video"),
                                       QStandardPaths::MoviesLocation,
                                       QCoreApplication::translate("PetVideo", "MPEG-4 video (*.mp4)"),
                                       QStringLiteral("mp4"), proposedName);
}

} // namespace PetVideo
