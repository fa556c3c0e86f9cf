#pragma once

// The sticker maker: a still picture, an animated picture or a short video from the user's disk
// becomes an object of the user's own, a package with a still picture and, for animations and
// videos, one looping clip on a frame sheet; it is installed into the user's Objects library and
// one copy is placed on the ledge.
//
// Reading (read/load) tries exactly one of three ways: a file whose extension names video or sound
// is a video (FrameStrip, MP4/QuickTime only: at most 36 frames at 12 a second, at most 256
// pixels high, their ground taken away alike by cutAlike and trimmed by trimToInk, as an
// animation's frames); else an animated picture (GIF and WebP through QImageReader, APNG through
// VideoSource with the apng demuxer) of at least two images; else a still (Raster). Every sampled
// frame of an animation is checked against the picture limits and reduced as it is decoded (to
// twice the cell height, then the cell height), so a large animation never sits in memory at full
// size, and a cell is never enlarged past its frames' own pixels: a small animation or video makes
// small cells. A frame's delay is its own, but 0.1 s when it is under 0.1 s or unknown.
//
// read() is synchronous and stops between frames when `stop` is triggered; load() runs it on the
// shared pool. makePackage() writes the package in a work folder "tarvel-sticker-<UUID>" of the
// temporary folder, removed on every way out, and stages it on a worker; only putting it in place
// and on the ledge is left to the main thread (it works on the Shelf).

#include "PictureRefusal.h"
#include "generation/FrameStrip.h"
#include "pictures/Raster.h"

#include <ObjectID.h>
#include <PieceKind.h>
#include <WorldDeclaration.h>

#include <QCoroTask>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

class Segmenter;
class Shelf;

namespace TarvelKit {
class ObjectLibrary;
class ObjectPackage;
class StagedPackage;
}

namespace Stickers {

inline constexpr int maxFrames = 36;
inline constexpr int cellHeight = 256;
inline constexpr double videoRate = 12;
inline constexpr double shortestDelay = 0.1;
inline constexpr int stillSide = 512;
inline constexpr int cutSide = 1536;
// The longer side of an animation's frame as it is held: the widest cell a strip has.
inline constexpr int frameSide = 2 * cellHeight;
// The narrowest and lowest a strip's cell may be once its frames are brought to it: thinner
// frames (a video of 16 × 4096, whose cells would be a pixel wide) show nothing on the ledge.
inline constexpr int thinnestCell = 3;

// A sticker's material in memory.
struct Piece {
    QImage still;                           // for a strip, its first cell that shows anything
    std::optional<FrameStripResult> strip;  // animations and videos only
    // For a strip: the box of what any of its frames draws, in a cell's pixels (top-left origin).
    // The piece stands on the ledge at its lowest row. None: the still's own ink box.
    std::optional<QRect> ink;
    // An animation whose reading stopped at its budget before its end (an animated PNG longer than
    // the helper composites in one request): the strip moves through only its first this many
    // frames, sampled evenly. 0: through the whole animation.
    qint64 firstFrames = 0;
    // An animated picture whose frames could not be read (the helper refused or ran out of its
    // time): the piece is its still.
    bool animationGivenUp = false;
};

// Sampled frames of an animation and the rate that plays them over the animation's whole time.
struct Frames {
    std::vector<QImage> images;
    double fps = 0;
    qint64 firstFrames = 0; // as Piece::firstFrames
};

// The indexes kept of `count` images: 0, step, 2 × step … below count, step = ⌈count / 36⌉ ≥ 1.
std::vector<int> sampleIndexes(int count);

// A frame's display time from the delay its file gives (none: unknown).
double frameDelay(std::optional<double> seconds);

// The ink's height on the ledge for an ink box of that aspect (width / height): 0.8, or less for
// very wide ink (never below 0.45).
double targetInkHeight(double aspect);

// The package size of a sticker: `crop` the rectangle cut from the still, `ink` the still's ink
// box, `croppedInk` the ink box of the cropped picture (its own coordinates).
TarvelKit::Size sizeFor(const QRect& crop, const QRect& ink, const QRect& croppedInk);

// Takes the ground away from an animation's frames by one rule for all of them, so that no frame
// shows a ground another one lacks: frames that already stand on transparent ground stay as they
// are; a ground of one plain colour around every frame is taken away from each frame alike, from
// its border inwards; any other ground is cut out of every frame by the segmenter, and the frames
// it finds nothing in are left out (all frames stay uncut when fewer than two would remain).
// `fps` is scaled by the share of frames kept, so that the loop lasts as long.
void cutAlike(std::vector<QImage>& frames, double& fps, const Segmenter& segmenter);

// Cuts every frame to the box of what any of them draws (alpha 17 or more), with 2 pixels around
// it, the same box for all, and brings each to the strip's cell (FrameStrip::cellSize: the cell
// height, never enlarged past the cut's own pixels, at most twice as wide as the cell height, within
// what a sheet holds); answers that box in the resulting frames' pixels (none when no frame draws
// anything, and the frames stay as they were).
std::optional<QRect> trimToInk(std::vector<QImage>& frames);

// The sampled frames of an animated picture of at least two images, each within the picture
// limits and reduced as decoded; none otherwise (or when stopped).
// Throws VideoDamaged for an animated PNG with a frame the helper refused (image data inflating
// past its rows). `gaveUp`: set when the picture is animated but its frames could not be read.
std::optional<Frames> animationFrames(const QString& path, std::stop_token stop = {}, bool* gaveUp = nullptr);
// The same on a file opened and described once (Raster::describe): nothing of it is read again to
// tell what it is.
std::optional<Frames> animationFrames(const Raster::PictureFile& file, const PictureDescription& described,
                                      std::stop_token stop = {}, bool* gaveUp = nullptr);

// What stagePackage makes of a piece: the rectangle of the still it writes as "look/still.png",
// the ink the piece stands on (in the still's pixels), and the package's size.
struct Layout {
    QRect crop;
    QRect ink;
    TarvelKit::Size size;
};
Layout layoutOf(const Piece& piece);

// The ledge's shape rule (TarvelKit::pictureShapeRefusal, the rule an install holds the package
// to) applied to what the maker makes of the piece: its written still at the package's height, and
// each cell of its strip by its proportion. tooNarrow or tooSmallOnLedge when the ledge would show
// it as a line; none when it can be shown.
std::optional<PictureRefusal> shapeRefusal(const Piece& piece);

// What the user is told about a piece that moves through less of its animation than there is
// ("Only the first 600 frames of that animation fit; …") or stands still for want of its frames;
// empty for any other piece. In the user's language.
QString shortenedSentence(const Piece& piece);

// A piece from a file; none when the file gives none or `stop` is triggered. The file is opened
// once and described once by the decoder (Raster::describe), and every step reads that answer;
// the frames and the picture are decoded from the same descriptor. When it gives none (and was
// not stopped), `refusal` says why (a video in a codec the app does not read, a picture the decoder
// found too large, a picture or animation with nothing to show, not a picture at all). A piece
// that would show nothing (every frame transparent, or cells thinner than thinnestCell) or that the
// ledge would show as a line (shapeRefusal) is never made.
std::optional<Piece> read(const QString& path, std::stop_token stop = {});
std::optional<Piece> read(const QString& path, std::stop_token stop, const Segmenter& segmenter,
                          std::optional<PictureRefusal>* refusal = nullptr);

struct Loaded {
    std::optional<Piece> piece;
    std::optional<PictureRefusal> refusal; // why there is none, when the reading could tell
};
QCoro::Task<Loaded> load(QString path, std::stop_token stop = {});

// Puts a staged package in place and answers it (Shelf::install by default).
using Install = std::function<TarvelKit::ObjectPackage(const TarvelKit::StagedPackage& staged)>;

// Writes the piece as a package in a work folder and stages it into `library` (which checks its
// pictures); the work folder is removed on every way out. Any thread. Throws the first file, save
// or staging error; a piece the shape rule refuses (shapeRefusal) is PackageError pictureRefused,
// with the sentence naming it by `name`, before anything is written. `temporary`: where the work folder goes (the system's temporary folder when
// empty). `maker`: the person signed in when it was made, recorded in the package (PetMaker), so
// that it is theirs alone here; empty: made while nobody was, it is this computer's.
TarvelKit::StagedPackage stagePackage(const Piece& piece, const QString& name, TarvelKit::PieceKind kind,
                                      bool breathes, const TarvelKit::ObjectLibrary& library,
                                      const QString& temporary = {}, const QString& maker = {});

// Stages the piece on a worker, then installs it, places one copy on the ledge and answers its id
// on the calling (main) thread. The person signed in when it is asked for (PersonScope) is its
// maker. Throws the first file, save or install error; nothing is placed then.
QCoro::Task<TarvelKit::ObjectID> makePackage(Piece piece, QString name, TarvelKit::PieceKind kind, bool breathes,
                                             Shelf& shelf, Install install = {}, QString temporary = {});

} // namespace Stickers
