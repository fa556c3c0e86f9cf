#pragma once

// A pet's keepsake video: a portrait 720 × 1280 MP4 (H.264, 24 frames a second, 4 Mb/s, no
// sound) drawn frame by frame with QPainter. "reveal" (8 s) shows the pet's source photo fading
// into the pet on the ledge; "life" (10 s) shows the pet living on the ledge above a dock, its
// photo in a corner.
//
// The pictures are gathered on the main thread into an `Artwork` of QImages (the sheet through
// ObjectArt's recent sheets), each decoded on a worker while the main loop keeps running; the frames are drawn and encoded on a worker, which checks its stop
// token before each frame. The movie is written to a hidden ".tarvel-<UUID>.mp4" beside the
// destination and renamed over it once complete; that working file is removed whatever happens,
// so a failed or stopped rendering leaves the destination as it was.
//
// The drawing is laid out on a canvas whose origin is the bottom-left corner, y upwards; each
// rectangle is turned into the image's y-down system once (y' = 1280 − y − h).

#include "platform/VideoSink.h"

#include <Look.h>
#include <ObjectPackage.h>

#include <QCoro/QCoroTask>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

class QPainter;

namespace PetVideo {

enum class Kind { reveal, life };

inline constexpr int width = 720;
inline constexpr int height = 1280;
inline constexpr int framesPerSecond = 24;
inline constexpr qint64 bitRate = 4'000'000;

// "reveal" / "life".
QString word(Kind kind);
// 8 / 10.
int seconds(Kind kind);
// 192 / 240.
int frameCount(Kind kind);
// The movie's format: MP4, H.264 (libx264, yuv420p, BT.709), 720 × 1280, 24 fps, 4 Mb/s.
VideoFormat format();

struct Artwork {
    QImage still;                       // the package's still, trimmed (ObjectArt::thumbnail)
    QImage photo;                       // the first source photo; null: none
    QImage sheet;                       // the decoded sheet of `clip`; null: none
    std::optional<TarvelKit::Clip> clip; // the clip the pet plays
    QString name;                       // the pet's name in the user's languages
    QString title;                      // "Your cat, on your desktop."
    QString watermark;                  // "TarvelPet · <web domain>"
    QList<QImage> icons;                // the dock's icons, left to right
};

// A rendering stopped through its stop token.
class Stopped : public TarvelKit::Error {
public:
    QString describe() const override;
};

// Where gathering looks besides the package.
struct ArtworkSources {
    QStringList languages;
    QList<QImage> icons;
    QString webDomain;
    // Whether the photos the pet was made from may show (only to the person whose pet it is).
    bool photos = true;
};

// The pictures of a pet for a video of `kind`. Throws RasterError(unreadable) when the still
// cannot be read, or for "reveal" when there is no readable source photo (or none may show).
// Main thread.
Artwork artwork(const TarvelKit::ObjectPackage& package, Kind kind, const ArtworkSources& sources);

// The clip the video plays: the first loop or once clip by name (code-unit order); none when the
// look has only transitions or no clips.
std::optional<std::pair<QString, TarvelKit::Clip>> chosenClip(const TarvelKit::Look& look);

// The sprite frame shown `clipTime` seconds into a clip of `count` frames at `fps` (at least 1 a
// second): the integer part of fps × time, modulo the count; 0 when that product is past the
// 64-bit range or not a number, or when the count is 0.
qint64 clipFrame(double fps, double clipTime, qint64 count);

// Where the pet's sprite goes in one frame: the sheet rectangle cut out and the image rectangle
// (y down) it is drawn into. None when the clip has no frames or the cut lies outside the sheet.
struct SpritePlacement {
    QRect cut;
    QRectF target;
};
std::optional<SpritePlacement> spritePlacement(const TarvelKit::Clip& clip, QSize sheet, Kind kind, double t);

// The rectangle of the breathing still (y down) at time t.
QRectF stillRect(QSizeF still, double t);

// A picture of `picture` size fitted into `box`, centred (it may grow).
QRectF fitted(QSizeF picture, const QRectF& box);

// (x, y, w, h) of the y-up canvas as an image rectangle.
QRectF canvasRect(double x, double y, double w, double h);

// The photo's opacity (0: not drawn) and the scene's at time t.
double photoOpacity(Kind kind, double t);
double sceneOpacity(Kind kind, double t);

// The face of the video's text at `pixels` (Nimbus Sans, else the system's sans).
QFont textFont(int pixels);

// Draws the frame at time t onto a painter over a 720 × 1280 image. Any thread.
void drawFrame(const Artwork& artwork, Kind kind, QPainter& painter, double t);
// The frame at time t as a new image.
QImage frame(const Artwork& artwork, Kind kind, double t);

// "<name> · TarvelPet · <word>.mp4", the name made safe as a file name (`fallback` when nothing
// of it is left).
QString proposedFileName(const QString& name, const QString& fallback, Kind kind);
QString proposedFileName(const TarvelKit::ObjectPackage& package, const QStringList& languages, Kind kind);

// Writes the video to `destination` through a sink (see the header's note on the working file).
// Throws VideoSinkError, Stopped when `stop` was triggered, or
// TarvelKit::FileError when the finished file cannot be put in place. `progress` is told each
// frame written (1 … frameCount) on the rendering thread. Any thread.
void render(const Artwork& artwork, const QString& destination, Kind kind, VideoSink& sink, std::stop_token stop,
            const std::function<void(int)>& progress = {});

// `render` on a worker thread; the artwork is copied to it.
QCoro::Task<> renderInBackground(Artwork artwork, QString destination, Kind kind, VideoSinkFactory sinks,
                                 std::stop_token stop = {}, std::function<void(int)> progress = {});

// The theme icons of the default file manager, web browser and mail program, in that order, a
// missing one skipped, each at most `side` pixels. The defaults are read from the XDG
// "mimeapps.list" files in `configFolders` then `dataFolders`/applications, the programs'
// desktop files from `dataFolders`/applications.
QList<QImage> dockIcons(const QStringList& configFolders, const QStringList& dataFolders, int side = 128);
// The same over the user's and the system's XDG folders. Main thread.
QList<QImage> dockIcons();

} // namespace PetVideo
