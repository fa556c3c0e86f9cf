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
#include <Likeness.h>
#include <Look.h>

#include <QByteArray>
#include <QString>
#include <optional>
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
std::optional<std::vector<double>> quietAdvance(const TarvelKit::Clip& clip, const TarvelKit::ObjectPackage& package,
                                                bool rising);

} // namespace MoveCut
