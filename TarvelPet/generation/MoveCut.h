#pragma once

// Turning the frames of a move video into the clips a pet plays: each clip's frames are set on the
// pet's ground line, a clip that plays once is blended into the pictures of its end poses, every
// frame is trimmed to its drawn part with a one-pixel margin and packed into one sprite sheet, and
// the Clip record names that sheet "look/clips/<name>.png".
//
// Frames are W × H Bitmaps of the clip frame size (PetCanvas::frameSize, H = 256). Speeds and
// distances are in frame heights. Plain functions without state; any thread.

#include "pictures/Bitmap.h"

#include <Error.h>
#include <GenerationProfile.h>
#include <Likeness.h>
#include <Look.h>
#include <LoopCut.h>

#include <QByteArray>
#include <QCoroTask>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>
#include <stop_token>
#include <vector>

struct PetCanvas;

namespace TarvelKit {
struct ObjectPackage;
}

namespace MoveCut {

// One clip of a cut: its name in the look, the record and the sheet's PNG bytes. The caller writes
// `sheet` at `clip.sheet` in the package and stores `clip` under `name`.
struct Made {
    QString name;
    TarvelKit::Clip clip;
    QByteArray sheet;
};

// Why a move video was refused.
class Failure : public TarvelKit::Error {
public:
    enum class Kind {
        leftTheFrame, // part of the pet reached the frame's left, top or right edge, or vanished
        changedLook,  // the pet's colour drifted from the first frame's
        noRepeat,     // a walk without a repeating cycle
        unreadable,   // nothing of the pet in the video, or the sheet could not be drawn
    };
    explicit Failure(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // The English sentence, e.g. "Part of it left the picture.".
    QString describe() const override;
    // The sentence in the user's language (the English text is the key).
    QString message() const;
    bool operator==(const Failure& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

inline size_t qHash(const Failure& failure, size_t seed = 0) { return ::qHash(int(failure.kind()), seed); }

// What a clip is made of: the frames it plays, as indices into the cut's frames (an index may
// repeat), and the values stored unchanged in its record.
struct ClipPlan {
    QString name;
    std::vector<qint64> list;
    TarvelKit::Clip::Span span;
    std::optional<std::vector<double>> advance; // one value a list entry
    std::optional<TarvelKit::Term> meaning;
    std::optional<TarvelKit::Clip::Push> push;
    double fps = 0;
};

// The pictures a clip starts and ends on (W × H), when the pet package has them.
struct EndPictures {
    std::optional<Bitmap> first;
    std::optional<Bitmap> last;
};

// Cuts a generated move video (the pet on chroma green, the 1904 × 1088 canvas scaled to the
// video's height and centred) into the move's clips: one for a loop, once or transition move, three
// for a gait (start, cycle, stop). The video is read twice, first with the pet's stage as the crop
// to line the ends up with the poses' canvas pictures ("source/canvas/<pose>.png" in the package,
// only its root is used) and to measure how far the crop travels, then with a crop moving from the
// aligned start to the aligned end; a block move reads it a third time to follow the block.
// Frames are kept at the move's own rate (every frame for a gait; a rate that is not a positive
// number keeps every frame too).
//
// Unless `lenient`, the frames are checked: the pet reaching the left, top or right edge or
// vanishing gives Failure(leftTheFrame), its colour drifting Failure(changedLook), a first frame
// without a solid pixel Failure(unreadable). A gait without a repeating cycle gives
// Failure(noRepeat), a gait video without the pet Failure(unreadable). A video longer than any
// generated move (VideoLimits::moveVideo: over 450 frames or 15 seconds) gives Failure(unreadable),
// lenient or not, once the reading gets past the limit. Other errors of the readings (VideoError,
// RasterError, TarvelKit::CancellationError when `stop` is triggered) pass unchanged; a damaged
// canvas record gives RasterError(unreadable).
//
// Runs on Qt's background pool; several cuts may run at once. Writes its measures to appLog.
QCoro::Task<std::vector<Made>> cut(TarvelKit::GenerationProfile::MoveSpec spec, QString video, PetCanvas canvas,
                                   TarvelKit::ObjectPackage package, bool lenient, std::stop_token stop = {});

// The stage of the canvas in a video frame of `naturalSize`: the canvas scaled to the frame's
// height and centred across it.
QRectF videoRect(const QRectF& stage, QSizeF naturalSize);

// The crop `rect` (video pixels) moved and scaled so that the pet in `frame`, cut with it, would
// cover the pet in `picture` (both W × H): matched by the solid boxes' widths and centres and by
// the height from the box top to the feet. None when either has no solid part, the frame's pet is
// 4 pixels or less across or tall, a scale lies outside 0.8 … 1.25 or a shift reaches 0.2 of the
// frame.
std::optional<QRectF> align(const QRectF& rect, const Bitmap& frame, const Bitmap& picture);

// How fast the feet of the listed frames move, in frame heights a frame, read from a strip of
// colours just above the frames' common ground row. None when no listed frame shows anything or
// the feet move 0.05 heights or less in all.
std::optional<std::vector<double>> feetSpeeds(const std::vector<qint64>& list, const std::vector<Bitmap>& frames,
                                              int height);

// frames[i] becomes frames[i] cross-faded toward frames[j] by `amount` (the weight of frames[j]);
// unchanged when either index lies outside the frames or the drawing fails.
void blend(std::vector<Bitmap>& frames, qint64 i, qint64 j, double amount);

// Smooths the three jumps of a walk whose seam is above 0.6 likeness steps: the frames just before
// a jump are drawn toward the frames that naturally precede the frame jumped to (1/3, then 2/3),
// the frames just after it toward those that naturally follow the frame jumped from (2/3, then
// 1/3). The cycle's own jump is found where its indices wrap (a rotated cycle), else from its end
// to its start.
void smoothSeams(std::vector<Bitmap>& frames, const TarvelKit::LoopCut::Gait& gait);

// Grounds, blends, trims and packs the planned frames into one clip. `frames` are read only; an
// index outside them counts as a transparent frame. The clip's flips is false. Throws Failure(unreadable) when the sheet cannot be drawn.
Made assemble(const ClipPlan& plan, const PetCanvas& canvas, const EndPictures& pictures,
              const std::vector<Bitmap>& frames, int width, int height);

// The ground row in a 256-pixel-high frame: round((ground − stage top) / stage height × 256).
qint64 groundRow(const PetCanvas& canvas);

// The speeds with the still frames at the start (rising) or the end (falling) of a start or stop
// clip set to 0: a frame is still while it and its neighbour inward stay within two likeness
// steps of the outermost frame. Unchanged for 2 entries or fewer, or when the lengths differ.
std::vector<double> quietEnds(std::vector<double> speeds, const TarvelKit::Likeness& likeness,
                              const std::vector<qint64>& list, bool rising);

// quietEnds applied to a stored start (rising) or stop clip, its frames read back from its sheet
// in the package. None when the clip has no advance, its sheet path is unsafe or does not load, or
// the frame, place and advance counts disagree, or a frame cannot be cut from the sheet.
// `largestDrawn`, when given, is set to the largest picture a frame was drawn into (each side),
// empty when none was: never more pixels than boxDrawn allows.
std::optional<std::vector<double>> quietAdvance(const TarvelKit::Clip& clip, const TarvelKit::ObjectPackage& package,
                                                bool rising, QSize* largestDrawn = nullptr);

// The size a trimmed clip's frame is drawn into to be placed in its box: the box itself when its
// pixels are no more than its largest frame's, or than 1024 x 1024, else the box scaled down
// (keeping its proportion) to that many pixels; a box declared far larger than the frames it
// holds costs what the frames do. None without a box, or with an empty one.
std::optional<QSize> boxDrawn(const TarvelKit::Clip& clip);

} // namespace MoveCut
