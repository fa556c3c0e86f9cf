#pragma once

// The picture art of piece packages: decoded pictures, thumbnails, sprite sheets, 64 × 64
// silhouettes lowered onto the ground line, drops, aspect ratios and the rectangles derived from
// them, kept in process-wide caches with fixed limits and in memo tables.
//
// Every operation runs on the main thread unless it says otherwise, and none throws: what cannot
// be produced is a null image, none, 0 or 1 as stated. Pictures are files from strangers: each is
// opened only after its header's size passed Raster::isWithinLimits.
//
// Coordinates are unit coordinates of the package's still picture: x from 0 (left) to 1 (right),
// y from 0 (top) to 1 (bottom). Nothing here is ever mirrored.
//
// Sprite sheets are decoded on one worker thread ("com.mivato.tarvel.sheets"), stills, poses and
// thumbnails on another ("com.mivato.tarvel.stills"); their results are handed to the main thread,
// which stores them before it tells anyone (Arrivals). No picture is decoded on the main thread:
// asked there, a picture not at hand is null for now (the caller draws its placeholder) and comes
// later. A picture that could not be decoded is remembered as failed by its file and the file's
// change time, and is not decoded again until the file changes; one that failed only because the
// decoders were shut down (the app quitting) is not remembered.

#include "Choreographer.h"
#include "ObjectPackage.h"
#include "PictureHeader.h"
#include "Silhouette.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <set>

namespace ObjectArt {

using Package = TarvelKit::ObjectPackage;
using Frame = TarvelKit::Choreographer::Frame;
using TarvelKit::Silhouette;

// Limits of the caches, in bytes of decoded pixels (bytes per line × height) and entries. Stills,
// poses and sheets are kept in the figures' one budget (PictureBudget::shared()).
inline constexpr qint64 thumbnailCostLimit = 32LL << 20;
inline constexpr int thumbnailCountLimit = 128;
inline constexpr int silhouetteEntryLimit = 1500;
inline constexpr int aspectEntryLimit = 256;
inline constexpr int thumbnailMaxPixelSize = 1024;
// Stills, poses and sheets are decoded at a reduction level: the stored picture halved that many
// times, the most that still gives the size it is drawn at (a picture is never enlarged). A still
// or pose asked for with no size (a card or a page's view) is decoded at defaultDrawnSide on its
// longer side, more than any of them shows of it. Silhouettes and drops, measured in a 64 × 64
// grid, need no more than measureSide: a sheet asked for with no size has its frames decoded at
// that, and so has a still that is only measured.
inline constexpr int defaultDrawnSide = 2048;
inline constexpr int measureSide = 256;
// Room for the largest Size a piece can be given over the size it is drawn at now: a piece made
// larger is drawn from what is kept, not decoded again.
inline constexpr double sizeRoom = 1.35;
// The most times a picture is halved.
inline constexpr int deepestLevel = 12;
inline constexpr int thumbnailMargin = 4;
inline constexpr int thumbnailAlphaThreshold = 16;
inline constexpr int grid = 64;
inline constexpr double dropSlack = 0.04;
// The names of the worker threads.
inline constexpr char sheetQueueName[] = "com.mivato.tarvel.sheets";
inline constexpr char stillQueueName[] = "com.mivato.tarvel.stills";

// Tells the main thread's views that a still, pose or thumbnail they asked for has arrived or
// failed, so that they draw again: the file's path, as it was asked for. Main thread.
class Arrivals : public QObject {
    Q_OBJECT
public:
    static Arrivals& shared();

signals:
    void arrived(const QString& path);
};

// The first picture of a file from the figures' budget, reduced to the size it is drawn at.
// `drawn` is the box the picture fills, in device pixels: the picture is kept at the coarsest
// level that still covers that box at sizeRoom times its size (none: at defaultDrawnSide on its
// longer side; a finer picture kept will do). A picture kept coarser than asked is handed back while
// the finer one is decoded. Null when the file is missing, unreadable, over the size limits or over
// the package budget (TarvelKit::packagePictureBudget: the library installs no such picture; one
// put in a package by hand is not decoded at all), or remembered as failed.
// On the main thread a picture not kept is null for now: it is decoded on the stills worker and
// Arrivals tells when it is there. On any other thread it is decoded at once.
QImage image(const QString& path, std::optional<QSizeF> drawn = std::nullopt);

// The first picture of a file at full size decoded now (a sheet, whose frames are placed in its
// pixels), after the same checks; never kept. Any thread.
QImage decodeImage(const QString& path);

// The first picture of a file decoded now, brought down to measureSide on its longer side, after
// the same checks; never kept. For a silhouette's grid, which needs no more. Any thread.
QImage decodeForMeasure(const QString& path);

// A sheet as it is kept: its pixels, perhaps reduced, and the size the file stores, which the
// clips' frame rectangles are measured in.
struct Sheet {
    QImage image;
    QSize stored;
    // A frame rectangle of the stored sheet in the kept pixels.
    QRectF scaled(const QRectF& stored) const;
};

// The sheet kept under that path, made the most recently drawn; a null image when absent.
Sheet keptSheet(const QString& path);
// The pixels of keptSheet.
QImage cachedSheet(const QString& path);

// Keeps a sheet decoded at full size in the figures' budget (a sheet over half the budget never).
void rememberSheet(const QImage& sheet, const QString& path);

// A thumbnail at most 1,024 pixels on its longer side, trimmed to its visible pixels (alpha above
// 16) plus a 4-pixel margin; a picture with no visible pixel is kept untrimmed. Like image(): on
// the main thread null until it has arrived.
QImage thumbnail(const QString& path);

// Whether a still or thumbnail of that file is being decoded, or its header read, on the worker
// for the main thread.
bool isArriving(const QString& path);

// Whether that file is remembered as failed for stills (or thumbnails, with `thumbnail`) as it is
// now: it is not decoded again until its modification or change time or its size changes.
bool isRememberedFailed(const QString& path, bool thumbnail = false);

// Forgets every thumbnail kept: only the main window's pages show them, and a closed window
// should not keep up to 32 MiB of them all day. The next ask decodes again. Any thread.
void dropThumbnails();

// A picture file's header as TarvelKit::PictureHeader reads it by hand (none: not a header it
// reads, or no file). Off the main thread it is read at once. On the main thread it is read on the
// stills worker: `arriving` until then, and Arrivals tells with the path when it is there; the
// answer is kept until the package's folder is evicted.
struct HeaderAnswer {
    bool arriving = false;
    std::optional<TarvelKit::PictureHeader> header;
};
HeaderAnswer header(const QString& path);

// Width / height of the still picture from its header; 1 when that cannot be read. On the main
// thread the header is read on the stills worker: 1 stands until it has arrived (Arrivals).
double aspectRatio(const Package& package);

// The file of a package path as ObjectPackage::url answers it, remembered until the package's folder
// is evicted: the drawing asks for the same few files on every frame of a walk, and each answer
// resolves the path on disk. Main thread.
std::optional<QString> fileURL(const Package& package, const QString& path);

// The lowered silhouette of the picture shown for a frame (none: the still).
std::optional<Silhouette> silhouette(const Package& package, const std::optional<Frame>& frame);

// The lowered silhouette of one still or pose picture.
std::optional<Silhouette> stillSilhouette(const QString& path, const Package& package);

// How far (in unit heights) a still or pose picture moves down to stand on the ground line;
// 0 when it cannot be measured.
double stillDrop(const Package& package, const QString& path);

// The drop of one frame of a clip, interpolated between the clip's first and last frames; 0 when
// it cannot be measured.
double clipDrop(const Package& package, const QString& clip, qint64 frame);

// Makes sure the sheets of the named clips are decoded and kept and their drops known, on the
// sheet worker, then calls `then` on the main thread; at once, before returning, when nothing
// needs doing. `drawn` is the figure's box in device pixels: each sheet is kept at the coarsest
// level that draws the clips' frames at sizeRoom times that box (none: any sheet kept will do, and
// one decoded now has its frames at measureSide). `then` is called even when a sheet cannot be
// decoded.
void prepareSheets(const Package& package, const std::set<QString>& clips, std::function<void()> then,
                   std::optional<QSizeF> drawn = std::nullopt);

// Whether a clip's sheet is not kept at the detail `drawn` asks for (as prepareSheets reads it)
// and is worth asking for: not one whose last job left nothing.
bool needsSheet(const Package& package, const QString& clip, std::optional<QSizeF> drawn);

// The scale (kept pixels per stored pixel, along each side) a picture is needed at when `drawn`
// device pixels show `shown` stored pixels of it: sizeRoom times the larger of the two ratios,
// never above 1. None drawn: `shown` at measureSide on its longer side.
double neededScale(QSizeF shown, std::optional<QSizeF> drawn);

// The reduction level of a picture stored at `stored` needed at `scale`: the most halvings (at most
// deepestLevel) that keep at least that scale, and more when the picture would otherwise take more
// than the largest picture the figures' budget keeps.
int levelFor(QSize stored, double scale);

// Whether the last sheet job for that path ended without a remembered sheet (it could not be
// decoded), so that asking again would only repeat the work; forgotten by
// evict. A figure shows no frames of such a sheet and stops asking for it.
bool isUnusableSheet(const QString& path);

// The unit rectangle that can ever hold the piece's pixels (still, poses, every clip frame).
std::optional<QRectF> contentBounds(const Package& package);

// The unit rectangle of the solid cells of the still and every pose picture.
std::optional<QRectF> inkBounds(const Package& package);

// For a local tool, the unit rectangle of its screen from "surfaces.json"; none otherwise or when
// the file is missing or wrong (remembered until the package is evicted).
std::optional<QRectF> toolScreen(const Package& package);

// Forgets everything cached for pictures under a package folder (the folder path is a plain text
// prefix, so a sibling folder whose name begins with this one's is forgotten too).
void evict(const QString& folder);

// The 64 × 64 coverage of the image drawn at the unit rectangle, remembered nowhere: safe on any
// thread (a worker measures a picture it decoded itself with it).
std::optional<Silhouette> measure(const QImage& image, const QRectF& rect);

// Internal steps, open for tests.
// Draws the image into the 64 × 64 grid at the unit rectangle and memoises it under `key`.
std::optional<Silhouette> rasterize(const QString& key, const QImage& image, const QRectF& rect);
// The unit place rectangle of a clip frame, when the clip is trimmed into a box.
std::optional<QRectF> framePlace(const TarvelKit::Clip& clip, qint64 index, double aspect);

// Diagnostics for tests: sheet jobs started on the worker since the process began, stills and
// thumbnails decoded (tried) since the process began, the stills, thumbnails and sheets being
// decoded for the main thread now, the entries of the silhouette table, and the bytes of the
// kept sheets.
int sheetJobsStarted();
int pictureDecodes();
int picturesArriving();
qsizetype silhouetteCount();
// The bytes of decoded pictures the figures' budget holds now (stills, poses and sheets).
qint64 heldPictureBytes();

} // namespace ObjectArt
