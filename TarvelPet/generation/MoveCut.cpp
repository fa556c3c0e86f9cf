/*
 * Turns a list of frame indices into one packed sprite sheet with its Clip record, and finds which
 * end frames of a start or stop clip hardly move. In assemble the distinct frames are grounded,
 * faded into the end poses, trimmed, packed and painted, in that order because trimming must see
 * the final pixels. The record then spreads them back over the list's entries. quietAdvance goes
 * the other way: it rebuilds full frames from a stored sheet, at the size boxDrawn allows, and
 * passes them to quietEnds, which also serves newly cut videos.
 */
#include "MoveCut.h"

#include "GenerationFiles.h"
#include "PetCanvas.h"
#include "pictures/Raster.h"

#include <Footing.h>
#include <ObjectPackage.h>
#include <SheetLayout.h>

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace TarvelKit;

namespace MoveCut {

namespace {

// The widest row of a sheet before frames wrap to the next row.
constexpr qint64 sheetWidth = 2048;
// Blends at each end of a clip that plays once: a quarter of its frames, at most this many.
constexpr qint64 mostBlended = 3;
// A box whose pixels are within this side squared is drawn at its own size whatever its frames.
constexpr int smallestBoxBound = 1024;
// Feature grid of a frame when frames are compared.
constexpr int featureColumns = 64;
constexpr int featureRows = 46;

// QT_TRANSLATE_NOOP only marks the text for translation and leaves it in English, so describe and
// message can share one string as text and key. The last return also serves a value outside the
// enum.
const char* sentence(Failure::Kind kind)
{
    switch (kind) {
    case Failure::Kind::leftTheFrame:
        return QT_TRANSLATE_NOOP("MoveCut", "Part of it left the picture.");
    case Failure::Kind::changedLook:
        return QT_TRANSLATE_NOOP("MoveCut", "It stopped looking like itself.");
    case Failure::Kind::noRepeat:
        return QT_TRANSLATE_NOOP("MoveCut", "Its steps didn't repeat evenly.");
    case Failure::Kind::unreadable:
        break;
    }
    return QT_TRANSLATE_NOOP("MoveCut", "The video could not be read.");
}

// The frame with its rows moved down by `d` (up for a negative d); rows moved in from outside are
// transparent.
Bitmap movedDown(const Bitmap& frame, qint64 d)
{
    // For d = 3, row 10 of the result is row 7 of the source, and rows 0 to 2 stay transparent;
    // rows pushed past an edge are lost. Rows are copied at four bytes a pixel, so both images
    // must share that layout.
    const QImage source = frame.makeImage();
    QImage moved(source.size(), QImage::Format_RGBA8888_Premultiplied);
    if (moved.isNull())
        return frame;
    moved.fill(Qt::transparent);
    const size_t rowBytes = size_t(source.width()) * 4;
    for (qint64 y = 0; y < source.height(); ++y) {
        const qint64 from = y - d;
        if (from >= 0 && from < source.height())
            std::memcpy(moved.scanLine(int(y)), source.constScanLine(int(from)), rowBytes);
    }
    return Bitmap::from(moved).value_or(frame);
}

// In a transition, an end whose pose has this prefix is left unblended by assemble.
bool isPassing(const QString& pose) { return pose.startsWith(QStringLiteral("moving:")); }

} // namespace

QString Failure::describe() const { return QString::fromUtf8(sentence(m_kind)); }

QString Failure::message() const { return QCoreApplication::translate("MoveCut", sentence(m_kind)); }

qint64 groundRow(const PetCanvas& canvas)
{
    // With a stage top of 100, a stage height of 800 and the ground at 820, this is 720 / 800 ×
    // 256 = 230.4, so row 230. The result is not clamped to the frame.
    return qint64(std::lround((canvas.ground - canvas.stage.y()) / canvas.stage.height() * PetCanvas::clipFrameHeight));
}

Made assemble(const ClipPlan& plan, const PetCanvas& canvas, const EndPictures& pictures,
              const std::vector<Bitmap>& frames, int width, int height)
{
    const qint64 count = qint64(plan.list.size());
    auto frameOf = [&](qint64 index) -> const Bitmap* {
        return index >= 0 && index < qint64(frames.size()) ? &frames[size_t(index)] : nullptr;
    };

    // Distinct frames in order of first appearance, and each entry's slot among them.
    std::vector<qint64> distinct;
    // A list of 4, 5, 4 gives the distinct frames 4, 5 and the slots 0, 1, 0, so a repeated frame
    // takes room in the sheet once.
    std::vector<size_t> slotOf;
    slotOf.reserve(plan.list.size());
    for (qint64 index : plan.list) {
        const auto found = std::find(distinct.begin(), distinct.end(), index);
        slotOf.push_back(size_t(found - distinct.begin()));
        if (found == distinct.end())
            distinct.push_back(index);
    }

    // Offsets that put the feet on the ground row.
    const qint64 ground = groundRow(canvas);
    // None stands for an index outside the frames or a frame with no bottom at this threshold;
    // Footing gets it as it is.
    auto bottomOf = [&](qint64 index) -> std::optional<qint64> {
        const Bitmap* frame = frameOf(index);
        if (!frame)
            return std::nullopt;
        const auto bottom = frame->contentBottom(128, std::nullopt);
        return bottom ? std::optional<qint64>(*bottom) : std::nullopt;
    };
    std::vector<qint64> offsets;
    // A loop gets one offset for all its entries, so grounding adds no vertical jump where it
    // repeats. Other clips get offsets worked out from the bottoms of their first and last
    // entries, which may differ from entry to entry.
    if (plan.span.isLoop()) {
        std::vector<std::optional<qint64>> bottoms;
        for (qint64 index : plan.list)
            bottoms.push_back(bottomOf(index));
        offsets.assign(plan.list.size(), Footing::repeating(bottoms, ground));
    } else if (count > 0) {
        offsets = Footing::between(bottomOf(plan.list.front()), bottomOf(plan.list.back()), count, ground);
    }

    // One working frame a distinct index, grounded by its first entry's offset.
    std::vector<Bitmap> working;
    working.reserve(distinct.size());
    for (size_t slot = 0; slot < distinct.size(); ++slot) {
        const Bitmap* frame = frameOf(distinct[slot]);
        const Bitmap source = frame ? *frame : Bitmap(width, height);
        // A frame listed more than once has a single picture, so only the offset of its first
        // entry can count. The entry is always found, since each slot came from slotOf.
        const size_t entry = size_t(std::find(slotOf.begin(), slotOf.end(), slot) - slotOf.begin());
        const qint64 d = entry < offsets.size() ? offsets[entry] : 0;
        working.push_back(d == 0 ? source : movedDown(source, d));
    }

    // A clip that plays once starts and ends on its poses' pictures.
    if (!plan.span.isLoop() && count > 3) {
        const qint64 blended = std::min<qint64>(count / 4, mostBlended);
        const bool transition = plan.span.kind() == Clip::Span::Kind::transition;
        // `e` is the distance from the clip's end: with 3 blended frames the pose picture weighs
        // 1, 2/3, then 1/3. The change is made in the shared slot, so other entries of the same
        // frame show it too. A result of another size is dropped, because the trimming below
        // relies on width × height.
        auto blend = [&](qint64 position, qint64 e, const Bitmap& picture) {
            const double amount = 1.0 - double(e) / double(blended);
            Bitmap& frame = working[slotOf[size_t(position)]];
            const QImage mixed = crossFade(frame.makeImage(), picture.makeImage(), amount);
            if (auto made = Bitmap::from(mixed); made && made->width() == width && made->height() == height)
                frame = std::move(*made);
        };
        if (pictures.first && !(transition && isPassing(plan.span.from())))
            for (qint64 k = 0; k < blended; ++k)
                blend(k, k, *pictures.first);
        if (pictures.last && !(transition && isPassing(plan.span.to())))
            for (qint64 k = count - 1; k >= count - blended; --k)
                blend(k, count - 1 - k, *pictures.last);
    }

    // Each frame trimmed to its drawn part with a one-pixel margin, kept inside the frame.
    std::vector<FrameRect> places;
    std::vector<FrameSize> sizes;
    // QRect's right and bottom are inclusive, hence the + 2: one to get past the last pixel, one
    // for the margin. Drawn columns 10 to 50 give x = 9 and a width of 52 − 9 = 43. A frame with
    // nothing drawn keeps a 1 × 1 place, so it still has a slot in the sheet and the counts agree.
    for (const Bitmap& frame : working) {
        FrameRect place(0, 0, 1, 1);
        if (const auto box = frame.opaqueBounds(4)) {
            const qint64 x = std::max<qint64>(box->left() - 1, 0);
            const qint64 y = std::max<qint64>(box->top() - 1, 0);
            place = FrameRect(x, y, std::min<qint64>(box->right() + 2, width) - x,
                              std::min<qint64>(box->bottom() + 2, height) - y);
        }
        places.push_back(place);
        sizes.emplace_back(place.width, place.height);
    }
    const SheetLayout::Packed packed = SheetLayout::pack(sizes, sheetWidth);

    // The limits are tested before the image is allocated, so an oversized sheet is refused
    // without asking for its memory.
    if (!Raster::isWithinLimits(QSize(int(packed.size.width), int(packed.size.height))))
        throw Failure(Failure::Kind::unreadable);
    QImage sheet(int(packed.size.width), int(packed.size.height), QImage::Format_RGBA8888_Premultiplied);
    if (sheet.isNull())
        throw Failure(Failure::Kind::unreadable);
    sheet.fill(Qt::transparent);
    {
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Source mode replaces the pixels instead of mixing them, so partly transparent edges
        // reach the sheet with their alpha unchanged.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (size_t slot = 0; slot < working.size(); ++slot) {
            const FrameRect& place = places[slot];
            const QImage cut = working[slot].makeImage().copy(int(place.x), int(place.y), int(place.width), int(place.height));
            if (cut.isNull())
                continue;
            const FrameRect& at = packed.frames[slot];
            painter.drawImage(QRect(int(at.x), int(at.y), int(at.width), int(at.height)), cut);
        }
    }

    QByteArray png;
    try {
        png = Raster::pngData(sheet);
    } catch (const RasterError&) {
        throw Failure(Failure::Kind::unreadable);
    }

    // One rectangle and one place go to each list entry, repeats included, which keeps both as
    // long as the list and as the advance that runs beside it.
    std::vector<FrameRect> entryFrames;
    std::vector<FrameRect> entryPlaces;
    for (size_t slot : slotOf) {
        entryFrames.push_back(packed.frames[slot]);
        entryPlaces.push_back(places[slot]);
    }
    Clip clip(GenerationFiles::clipSheet(plan.name), std::move(entryFrames), FrameSize(width, height),
              std::move(entryPlaces), plan.fps, plan.span, std::nullopt, plan.advance, plan.meaning, false, plan.push);
    return Made{plan.name, std::move(clip), std::move(png)};
}

std::vector<double> quietEnds(std::vector<double> speeds, const Likeness& likeness, const std::vector<qint64>& list,
                              bool rising)
{
    // Two neighbours in a row must be far from the outermost frame before motion counts, so one
    // stray frame does not end the rest. Rising, with entry 1 near entry 0 and entries 2 and 3
    // far, entries 0 and 1 become 0. Falling, with 6 entries, 4 near 5 and both 3 and 2 far,
    // entries 4 and 5 become 0. When no such pair is found, every speed becomes 0.
    const qint64 n = qint64(list.size());
    if (n <= 2 || n != qint64(speeds.size()))
        return speeds;
    const double still = 2 * likeness.step;
    auto d = [&](qint64 i, qint64 j) { return likeness(list[size_t(i)], list[size_t(j)]); };
    if (rising) {
        qint64 moving = n;
        for (qint64 k = 1; k <= n - 2; ++k)
            if (d(0, k) > still && d(0, k + 1) > still) {
                moving = k;
                break;
            }
        std::fill(speeds.begin(), speeds.begin() + moving, 0.0);
    } else {
        qint64 from = 0;
        for (qint64 i = n - 3; i >= 0; --i)
            if (d(i + 1, n - 1) > still && d(i, n - 1) > still) {
                from = i + 2;
                break;
            }
        std::fill(speeds.begin() + from, speeds.end(), 0.0);
    }
    return speeds;
}

std::optional<QSize> boxDrawn(const Clip& clip)
{
    if (!clip.box || clip.box->width < 1 || clip.box->height < 1)
        return std::nullopt;
    double largestFrame = 0;
    for (const FrameRect& frame : clip.frames)
        if (frame.width > 0 && frame.height > 0)
            largestFrame = std::max(largestFrame, double(frame.width) * double(frame.height));
    // A 4096 × 4096 box whose largest frame is 200 × 100 has room for 1024 × 1024 pixels, so the
    // scale is the root of 1/16, 0.25, and the result 1024 × 1024. Rounding down keeps the area
    // within the room, while each side stays at least 1.
    const double room = std::max(largestFrame, double(smallestBoxBound) * double(smallestBoxBound));
    const double width = double(clip.box->width), height = double(clip.box->height);
    const double scale = std::min(1.0, std::sqrt(room / width / height));
    const QSize drawn(int(std::max(1.0, std::floor(width * scale))), int(std::max(1.0, std::floor(height * scale))));
    if (!Raster::isWithinLimits(drawn))
        return std::nullopt;
    return drawn;
}

std::optional<std::vector<double>> quietAdvance(const Clip& clip, const ObjectPackage& package, bool rising,
                                                QSize* largestDrawn)
{
    // Cleared before the first early return, so a caller never reads a size left from an earlier
    // call.
    if (largestDrawn)
        *largestDrawn = QSize();
    if (!clip.advance)
        return std::nullopt;
    const auto path = package.url(clip.sheet);
    if (!path)
        return std::nullopt;
    const qsizetype n = qsizetype(clip.advance->size());
    if (qsizetype(clip.frames.size()) != n || (clip.places && qsizetype(clip.places->size()) != n))
        return std::nullopt;
    const QImage sheet = Raster::read(*path);
    if (sheet.isNull())
        return std::nullopt;

    std::vector<std::vector<float>> features;
    for (qsizetype i = 0; i < n; ++i) {
        const FrameRect& r = clip.frames[size_t(i)];
        const QRect rect(int(r.x), int(r.y), int(r.width), int(r.height));
        // QImage::copy fills whatever lies outside the image with transparent pixels, so without
        // this test a wrong rectangle would pass as a partly blank frame.
        if (rect.isEmpty() || !sheet.rect().contains(rect))
            return std::nullopt;
        QImage picture = sheet.copy(rect);
        // Trimmed frames differ in size and position. Putting each back at its place in the box
        // makes the feature grids cover the same area, so movement inside the box shows as a
        // difference.
        if (clip.places && clip.box) {
            const FrameRect& p = (*clip.places)[size_t(i)];
            // The box as the frames hold it: a box far larger than its frames is drawn scaled
            // down, with the frame at its place in it.
            const std::optional<QSize> drawn = boxDrawn(clip);
            if (!drawn)
                return std::nullopt;
            QImage boxed(*drawn, QImage::Format_RGBA8888_Premultiplied);
            if (boxed.isNull())
                return std::nullopt;
            boxed.fill(Qt::transparent);
            QPainter painter(&boxed);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRect place(int(p.x), int(p.y), int(p.width), int(p.height));
            if (drawn->width() == clip.box->width && drawn->height() == clip.box->height) {
                painter.drawImage(place, picture);
            } else {
                const double sx = double(drawn->width()) / double(clip.box->width);
                const double sy = double(drawn->height()) / double(clip.box->height);
                // With a box 4096 wide drawn at 1024, a place at x = 400 and 800 wide lands at x =
                // 100, 200 wide.
                painter.drawImage(QRectF(place.x() * sx, place.y() * sy, place.width() * sx, place.height() * sy),
                                  picture);
            }
            // Painting ends before the image is assigned, since copying a QImage that is still
            // being painted on makes a deep copy.
            painter.end();
            picture = boxed;
            if (largestDrawn)
                *largestDrawn = largestDrawn->expandedTo(picture.size());
        }
        const auto bitmap = Bitmap::from(picture);
        if (!bitmap)
            return std::nullopt;
        features.push_back(bitmap->cellColors(featureColumns, featureRows));
    }
    // The features follow the clip's entries and not video frames, so the list is simply 0, 1, 2
    // and so on. The stored advance needs no change of unit, because quietEnds only sets values to
    // 0.
    std::vector<qint64> list(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        list[size_t(i)] = i;
    return quietEnds(*clip.advance, Likeness(features), list, rising);
}

} // namespace MoveCut
