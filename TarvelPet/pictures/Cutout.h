#pragma once

// Cutout: removing the background of a picture, and measuring the visible part of a picture with
// transparency. The studio's file intake, sticker making, the video frame strip and the cloud
// generator use it.
//
// The subject is found by a Segmenter. The default one runs OpenCV's GrabCut seeded from the
// picture's border; a segmenter built on a trained model can stand in for it through cut()'s
// second argument.
//
// Stateless and synchronous: every function runs on the caller's thread, on any thread at the same
// time. Callers run cut() off the main thread; it takes a good part of a second.

#include <Error.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

// Nothing in the picture could be told apart from its background.
class CutoutError : public TarvelKit::Error {
public:
    enum class Kind { nothingFound };
    explicit CutoutError(Kind kind = Kind::nothingFound) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    // "Couldn't find anything to cut out."
    QString describe() const override;
    // The sentence in the user's language.
    QString message() const;
    bool operator==(const CutoutError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// Finds the foreground of a picture. Implementations must be safe to call from several threads at
// once.
class Segmenter {
public:
    virtual ~Segmenter() = default;
    // A Format_Grayscale8 mask of the picture's size: 255 on the subject, 0 on the background,
    // values between along a soft edge; a null image when it finds no subject. The picture is RGBA
    // premultiplied. May throw errors of its own, which cut() passes on.
    virtual QImage foregroundMask(const QImage& picture) const = 0;
};

// GrabCut on a copy reduced to at most workingSide pixels: the border is background, a centred
// rectangle probable foreground and the rest probable background; the largest connected piece of
// what it calls foreground is kept, scaled back to the picture's size and feathered at its edge.
// A picture of one colour (each channel within 2 levels of its mean) has no subject: GrabCut is
// not run on it. Its work is bounded by the working copy's size and the iterations, and it runs in
// a picture decoder process (Raster::foregroundMask) under that process's CPU limit and deadline.
class GrabCutSegmenter : public Segmenter {
public:
    static constexpr int workingSide = 256;
    static constexpr int iterations = 4;
    QImage foregroundMask(const QImage& picture) const override;
};

namespace Cutout {

// A subject must cover at least 1 % and at most 95 % of the picture (counting mask values of 128
// and more); anything else is no subject found.
inline constexpr double minimumCoverage = 0.01;
inline constexpr double maximumCoverage = 0.95;

// The GrabCut segmenter, shared.
const Segmenter& defaultSegmenter();

// The picture with everything but its subject transparent, of the picture's size (RGBA
// premultiplied, sRGB). Throws CutoutError(nothingFound) for a null picture, a segmenter that
// finds nothing and a subject outside the coverage bounds; the segmenter's own errors pass on.
QImage cut(const QImage& image, const Segmenter& segmenter = defaultSegmenter());

// The box of the pixels with alpha 17 or more; none when there are none or the image is null.
std::optional<QRect> opaqueBounds(const QImage& image);

// Whether a picture has transparent margins: its visible part is narrower than its width − 2 or
// shorter than its height − 2 (three or more transparent columns or rows in all). False for a null
// picture and one with no visible part.
bool hasTransparentMargins(const QImage& picture);

// The longer side at which a picture file's margins are looked at.
inline constexpr int marginCheckSide = 1024;

// The same for a picture file, decoded at most marginCheckSide pixels on its longer side (a larger
// picture is judged on its reduction, never held whole). False for a file that cannot be read.
bool hasTransparentMargins(const QString& path);

} // namespace Cutout
