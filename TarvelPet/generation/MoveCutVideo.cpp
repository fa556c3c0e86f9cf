// Cutting a move video into clips: reading, alignment, frame checks, the choice of frames by the
// move's kind, travel and push measures, and the seams of a walk.

#include "MoveCut.h"

#include "GenerationFiles.h"
#include "base/OffThread.h"
#include "PetCanvas.h"
#include "VideoFrames.h"
#include "VideoSource.h"
#include "base/AppLog.h"
#include "pictures/Raster.h"

#include <AsyncLimit.h>
#include <Errand.h>
#include <LoopCut.h>
#include <ObjectPackage.h>
#include <Stride.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace TarvelKit;
using MoveSpec = GenerationProfile::MoveSpec;

namespace MoveCut {

namespace {

// The same grid as in MoveCut.cpp, so frames compared during a cut and frames read back from a
// stored sheet are described equally finely.
constexpr int featureColumns = 64;
constexpr int featureRows = 46;
// Alpha thresholds ("above"): solid for alignment, what the edge check sees, what counts as pet.
constexpr quint8 solidAlpha = 128;
constexpr quint8 edgeAlpha = 64;
// This lower threshold is used for the feet's row and for the pet's width in the travel test.
constexpr quint8 faintAlpha = 16;
// The outermost columns and rows a pet may not reach.
constexpr int edgeMargin = 2;
// The largest drift of the average colour, per channel (0 … 1).
constexpr double largestDrift = 0.12;
// A seam smoother than this (in likeness steps) is left alone.
constexpr double roughSeam = 0.6;

// Halves are kept: x = 10 with a width of 5 gives 12.5, which QRect's integer centre could not
// hold.
double midX(const QRect& r) { return r.x() + r.width() / 2.0; }

// Called between the stages of a cut; the video readings are given the token themselves.
void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw CancellationError();
}

// The pose's canvas picture in the package, cut to the stage at the clip frame height.
std::optional<Bitmap> endPicture(const std::optional<QString>& pose, bool mirror, const PetCanvas& canvas,
                                 const ObjectPackage& package)
{
    // Every failure here gives none instead of an error: the move is then cut without lining up or
    // blending at that end.
    if (!pose)
        return std::nullopt;
    const auto path = package.url(GenerationFiles::canvasPicture(*pose));
    if (!path)
        return std::nullopt;
    QImage picture;
    try {
        picture = Raster::image(*path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The whole canvas picture is mirrored before the crop. Done the other way round, a stage that
    // is not centred would be cut from the wrong side.
    if (mirror)
        picture = mirrored(picture);
    const QImage cut = canvas.crop(picture, PetCanvas::clipFrameHeight);
    if (cut.isNull())
        return std::nullopt;
    return Bitmap::from(cut);
}

// The row the feet stand on in the listed frames: the median of the bottoms of their faint boxes.
std::optional<int> commonGroundRow(const std::vector<qint64>& list, const std::vector<Bitmap>& frames)
{
    // Each bottom is the row just below the box. The median keeps a few frames in the air from
    // moving the row: 198, 200, 201, 240 gives 201, the upper of the two middle values.
    std::vector<int> bottoms;
    for (qint64 index : list) {
        if (index < 0 || index >= qint64(frames.size()))
            continue;
        if (const auto box = frames[size_t(index)].opaqueBounds(faintAlpha))
            bottoms.push_back(box->y() + box->height());
    }
    if (bottoms.empty())
        return std::nullopt;
    std::sort(bottoms.begin(), bottoms.end());
    return bottoms[bottoms.size() / 2];
}

// A frame 256 high gives a band of 8 rows. The two rules meet at 192, where both give 6.
int stripBand(int height) { return height >= 192 ? height / 32 : 6; }

std::vector<std::vector<float>> footStrips(const std::vector<qint64>& list, const std::vector<Bitmap>& frames, int row,
                                           int height)
{
    // An index outside the frames adds an empty strip instead of being skipped, so strip k always
    // belongs to list entry k.
    std::vector<std::vector<float>> strips;
    strips.reserve(list.size());
    for (qint64 index : list)
        strips.push_back(index >= 0 && index < qint64(frames.size())
                             ? frames[size_t(index)].columnColors(row, stripBand(height))
                             : std::vector<float>{});
    return strips;
}

std::vector<qint64> rangeList(const LoopCut::Range& r)
{
    // The upper bound is exclusive: 3 to 6 gives 3, 4, 5, and an empty range gives an empty list.
    std::vector<qint64> list;
    for (qint64 i = r.lower; i < r.upper; ++i)
        list.push_back(i);
    return list;
}

double sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

std::vector<double> scaled(std::vector<double> values, double factor)
{
    for (double& v : values)
        v *= factor;
    return values;
}

// All frames pass the edge test before any colour is compared, so a pet that both leaves the
// picture and changes colour is reported as leaving. The bottom edge is not tested. In a frame 300
// wide the box may end at column 298 at the latest.
void check(const std::vector<Bitmap>& frames)
{
    for (const Bitmap& frame : frames) {
        const auto box = frame.opaqueBounds(edgeAlpha);
        if (!box)
            continue;
        if (box->x() < edgeMargin || box->y() < edgeMargin || box->x() + box->width() > frame.width() - edgeMargin)
            throw Failure(Failure::Kind::leftTheFrame);
    }
    const auto first = frames.empty() ? std::nullopt : frames.front().averageOpaqueColor();
    if (!first)
        throw Failure(Failure::Kind::unreadable);
    // Each frame is compared with the first and not with its neighbour, so slow drift adds up: a
    // channel going from 0.50 to 0.63 is refused however gradual the change.
    for (const Bitmap& frame : frames) {
        const auto colour = frame.averageOpaqueColor();
        if (!colour)
            throw Failure(Failure::Kind::leftTheFrame);
        for (int c = 0; c < 3; ++c)
            if (std::abs((*colour)[size_t(c)] - (*first)[size_t(c)]) > largestDrift)
                throw Failure(Failure::Kind::changedLook);
    }
}

QString joinedSeams(const std::vector<double>& seams)
{
    QStringList parts;
    for (double s : seams)
        parts << QString::asprintf("%.2f", s);
    return parts.join(u' ');
}

// One cutting job with its own copies of the inputs, since it runs on a pool thread apart from the
// caller's objects.
struct Cut {
    MoveSpec spec;
    QString video;
    PetCanvas canvas;
    ObjectPackage package;
    bool lenient;
    std::stop_token stop;

    std::vector<Made> run();
    std::vector<Made> gait(std::vector<Bitmap> frames, const Likeness& likeness, double rate,
                           const EndPictures& pictures, int width, int height);
    std::optional<Clip::Push> push(qint64 step, const LoopCut::Range& range, double naturalHeight);
};

// The first reading yields the size, the rate and the two end crops; the second yields the frames
// that the checks, the likeness and the clips are made from. The move's kind then decides which
// frames are listed.
std::vector<Made> Cut::run()
{
    checkStop(stop);
    const auto size = canvas.frameSize();
    if (!size)
        throw RasterError(RasterError::Kind::unreadable);
    const int W = size->width(), H = size->height();
    const std::vector<MoveSpec::ClipEntry> clips = spec.clips();
    // A gait uses the first three clip entries and the other kinds use the first, so these counts
    // must hold before any indexing below.
    if (clips.empty() || (spec.kind == MoveSpec::Kind::gait && clips.size() < 3))
        throw Failure(Failure::Kind::unreadable);

    EndPictures pictures;
    if (const auto ends = spec.ends()) {
        pictures.first = endPicture(ends->start, false, canvas, package);
        pictures.last = endPicture(ends->end, spec.mirrorEnd, canvas, package);
    }
    checkStop(stop);

    // The stage where the video shows it, then lined up with the end poses. Only the first and
    // the last frame of this reading are looked at.
    const QRectF stage = canvas.stage;
    // The crop is given as a function because it depends on the video's own size, which is known
    // only once the video is open.
    VideoReading first = VideoFrames::readEnds(
        video, W, H, spec.block, [stage](QSizeF natural) { return videoRect(stage, natural); }, stop);
    const qint64 N = first.count;
    const double naturalHeight = first.size.height();
    const QRectF fixed = videoRect(stage, first.size);
    const QRectF start = pictures.first ? align(fixed, first.frames.front(), *pictures.first).value_or(fixed) : fixed;
    // The end crop begins as a copy of the start crop. Without a last picture, or when it cannot
    // be lined up, the crop therefore stands still and no travel is measured.
    QRectF end = start;
    if (pictures.last)
        if (const auto aligned = align(fixed, first.frames.back(), *pictures.last))
            end = *aligned;
    checkStop(stop);

    // Frames are kept at the move's own rate; a walk's cycle is searched at the video's. The
    // frames passed over are never drawn.
    const double fps = first.fps;
    qint64 g = 1;
    // A 24 fps video for a 10 fps move gives 2.4, so every 2nd frame is kept and the rate below
    // becomes 12, not 10: playing at the rate really kept preserves the video's speed. A move
    // faster than its video keeps every frame.
    if (spec.kind != MoveSpec::Kind::gait && std::isfinite(spec.fps) && spec.fps > 0)
        g = std::max<qint64>(1, qint64(std::lround(fps / spec.fps)));
    // Frees the frames of the first reading before the second fills memory again; everything
    // needed from it has been copied out by now.
    first = {};
    std::vector<Bitmap> frames =
        std::move(VideoFrames::readMoving(video, W, H, spec.block, N, start, end, stop, g).frames);
    const double rate = fps / double(g);
    checkStop(stop);

    if (!lenient)
        check(frames);

    // The likeness is measured on the frames as read, before any seam is smoothed or end blended.
    std::vector<std::vector<float>> features;
    features.reserve(frames.size());
    for (const Bitmap& frame : frames)
        features.push_back(frame.cellColors(featureColumns, featureRows));
    const Likeness likeness(features);
    checkStop(stop);

    if (spec.kind == MoveSpec::Kind::gait)
        return gait(std::move(frames), likeness, rate, pictures, W, H);

    if (spec.kind == MoveSpec::Kind::loop) {
        ClipPlan plan;
        plan.name = spec.name;
        plan.list = LoopCut::loop(likeness, rate).frames;
        plan.span = clips[0].span;
        plan.meaning = spec.meaning;
        plan.fps = rate;
        return {assemble(plan, canvas, pictures, frames, W, H)};
    }

    // Once and transition moves.
    const LoopCut::Range range = LoopCut::once(likeness);
    const qint64 count = range.count();
    ClipPlan plan;
    plan.name = spec.name;
    plan.list = rangeList(range);
    plan.span = clips[0].span;
    plan.meaning = spec.meaning;
    plan.fps = rate;
    if (spec.travel && N >= 2 && start.width() > 0) {
        // How far the crop moves across the video, in heights a kept frame.
        const double X = (end.center().x() - start.center().x()) * W / start.width() / double(N - 1) * double(g) / H;
        // The pet's width in frame heights, or 1 without a usable first picture. With a travel of
        // 2 and a width of 0.8, a crop that moves less than 0.4 heights in all counts as staying
        // on the spot, and the feet are measured instead.
        double w = 1;
        if (pictures.first)
            if (const auto box = pictures.first->opaqueBounds(faintAlpha))
                w = double(box->width()) / H;
        if (X * double(count) < 0.25 * *spec.travel * w) {
            plan.advance = feetSpeeds(plan.list, frames, H);
            qCInfo(appLog).noquote() << QString::asprintf("%s: stayed on the spot, %f heights from its feet",
                                                          spec.name.toUtf8().constData(),
                                                          plan.advance ? sum(*plan.advance) : 0.0);
        } else if (X > 0) {
            plan.advance = std::vector<double>(size_t(count), X);
        }
    }
    if (spec.block)
        plan.push = push(g, range, naturalHeight);
    Made made = assemble(plan, canvas, pictures, frames, W, H);
    // Set after assembling, because assemble always stores false.
    made.clip.flips = spec.mirrorEnd;
    return {std::move(made)};
}

std::optional<Clip::Push> Cut::push(qint64 step, const LoopCut::Range& range, double naturalHeight)
{
    const MagentaMarks marks = VideoFrames::magentaMarks(video, stop);
    std::vector<std::optional<double>> centres;
    centres.reserve(marks.marks.size());
    for (const auto& mark : marks.marks)
        centres.push_back(mark ? std::optional<double>(mark->center().x()) : std::nullopt);
    const auto p = Errand::push(centres);
    if (!p || !(naturalHeight > 0))
        return std::nullopt;
    // The marks are taken from the video at its full rate, while the clip counts kept frames from
    // the start of its range. Video frame 37 with a step of 2 and a range starting at 5 becomes 18
    // − 5 = 13. Clamping keeps a push outside the range on the clip's first or last frame.
    const qint64 at = std::clamp<qint64>(p->frame / step - range.lower, 0, std::max<qint64>(range.count() - 1, 0));
    return Clip::Push(at, p->distance * PetCanvas::height / canvas.stage.height());
}

std::vector<Made> Cut::gait(std::vector<Bitmap> frames, const Likeness& likeness, double rate,
                            const EndPictures& pictures, int W, int H)
{
    const std::vector<MoveSpec::ClipEntry> clips = spec.clips();
    std::vector<qint64> all(frames.size());
    std::iota(all.begin(), all.end(), qint64(0));
    // One ground row serves the whole video, so all strips are taken at the same height and can be
    // compared across start, cycle and stop.
    const auto row = commonGroundRow(all, frames);
    if (!row)
        throw Failure(Failure::Kind::unreadable);
    std::vector<double> speeds = Stride::speeds(footStrips(all, frames, *row, H), 3, 0.05 * H);

    const auto found = LoopCut::gait(likeness, speeds, rate);
    if (!found)
        throw Failure(Failure::Kind::noRepeat);
    const LoopCut::Gait& walk = *found;
    qCInfo(appLog).noquote() << QString::asprintf("%s cut: start %ld cycle %ld stop %ld, seams %s",
                                                  spec.name.toUtf8().constData(), long(walk.start.count()),
                                                  long(walk.cycle.size()), long(walk.stop.count()),
                                                  joinedSeams(walk.seams).toUtf8().constData());
    // Done after the cycle is chosen and before the clips are drawn. The likeness is not measured
    // again, so the quiet ends below are judged on the unsmoothed frames.
    smoothSeams(frames, walk);

    auto speedsOf = [&](const std::vector<qint64>& list) {
        std::vector<double> result;
        for (qint64 i : list)
            result.push_back(i >= 0 && i < qint64(speeds.size()) ? speeds[size_t(i)] : 0.0);
        return result;
    };
    const double cycleLength = double(walk.cycle.size());
    // An average below 0.3 pixels a frame means the strips showed no usable motion. The stride is
    // then taken from the legs: a leg height of 0.3, H = 256 and a cycle of 32 frames give 256 ×
    // 0.5 / 32 = 4 pixels a frame. All speeds are overwritten, so the start and stop clips follow
    // the same stride.
    if (sum(speedsOf(walk.cycle)) < 0.3 * cycleLength && pictures.first)
        if (const auto legs = pictures.first->legHeight()) {
            qCInfo(appLog).noquote() << QString::asprintf("%s: feet unreadable, stride from legs %f",
                                                          spec.name.toUtf8().constData(), *legs);
            std::fill(speeds.begin(), speeds.end(), H * (*legs + 0.2) / cycleLength);
        }

    const std::vector<double> steady = Stride::steady(speedsOf(walk.cycle), 4, 0.25);
    const double mean = steady.empty() ? 0.0 : sum(steady) / double(steady.size());
    const std::vector<qint64> startList = rangeList(walk.start), stopList = rangeList(walk.stop);
    // The ramp works toward the cycle's mean speed. quietEnds comes after it, so the ramp cannot
    // put speed back into frames found still. Speeds are in pixels up to here and become frame
    // heights by the factor 1 / H.
    const std::vector<double> startAdvance =
        scaled(quietEnds(Stride::ramp(speedsOf(startList), true, mean), likeness, startList, true), 1.0 / H);
    const std::vector<double> stopAdvance =
        scaled(quietEnds(Stride::ramp(speedsOf(stopList), false, mean), likeness, stopList, false), 1.0 / H);
    qCInfo(appLog).noquote() << QString::asprintf("%s: %f heights a cycle of %ld frames", spec.name.toUtf8().constData(),
                                                  sum(steady) / H, long(steady.size()));

    // The values are given by position, so they must follow the field order of ClipPlan. Only the
    // cycle carries the move's meaning.
    ClipPlan startPlan{clips[0].name, startList, clips[0].span, startAdvance, std::nullopt, std::nullopt, rate};
    ClipPlan cyclePlan{clips[1].name, walk.cycle, clips[1].span, scaled(steady, 1.0 / H), spec.meaning, std::nullopt, rate};
    ClipPlan stopPlan{clips[2].name, stopList, clips[2].span, stopAdvance, std::nullopt, std::nullopt, rate};
    std::vector<Made> made;
    // All three clips are given the same end pictures; assemble decides from each clip's span and
    // length whether they are used.
    made.push_back(assemble(startPlan, canvas, pictures, frames, W, H));
    made.push_back(assemble(cyclePlan, canvas, pictures, frames, W, H));
    made.push_back(assemble(stopPlan, canvas, pictures, frames, W, H));
    return made;
}

} // namespace

QRectF videoRect(const QRectF& stage, QSizeF naturalSize)
{
    // `s` is video pixels per canvas unit. A 1280 × 720 video shows the 1904 × 1088 canvas 1260
    // pixels wide, which leaves 10 pixels at each side. In a video narrower than that the left
    // offset is negative.
    const double s = naturalSize.height() / PetCanvas::height;
    return QRectF((naturalSize.width() - PetCanvas::width * s) / 2 + s * stage.x(), s * stage.y(), s * stage.width(),
                  s * stage.height());
}

std::optional<QRectF> align(const QRectF& rect, const Bitmap& frame, const Bitmap& picture)
{
    const auto fb = frame.opaqueBounds(solidAlpha);
    const auto pb = picture.opaqueBounds(solidAlpha);
    const auto fy = frame.contentBottom(solidAlpha, std::nullopt);
    const auto py = picture.contentBottom(solidAlpha, std::nullopt);
    if (!fb || !pb || !fy || !py)
        return std::nullopt;
    // Tested before the divisions below, which would otherwise blow up on a tiny or flat pet.
    if (!(fb->width() > 4 && *fy - fb->y() > 4))
        return std::nullopt;
    const double W = frame.width(), H = frame.height();
    // The scales and shifts say how the pet in the frame must change to cover the one in the
    // picture. The height runs from the box top to the feet, and the feet are the fixed point
    // vertically, so the pet keeps standing on the same row.
    const double sx = double(pb->width()) / fb->width();
    const double sy = double(*py - pb->y()) / double(*fy - fb->y());
    const double dx = midX(*pb) - sx * midX(*fb);
    if (sx < 0.8 || sx > 1.25 || sy < 0.8 || sy > 1.25 || !(std::abs(dx) < 0.2 * W))
        return std::nullopt;
    const double dy = *py - sy * *fy;
    if (!(std::abs(dy) < 0.2 * H))
        return std::nullopt;
    // The crop changes the opposite way: a pet that must grow needs a smaller crop, and one that
    // must move right needs a crop further left. With a crop 900 wide, a scale of 1, W = 300 and
    // dx = 30, the crop moves left by 90 video pixels.
    const double width = rect.width() / sx, height = rect.height() / sy;
    return QRectF(rect.x() - dx * width / W, rect.y() - dy * height / H, width, height);
}

std::optional<std::vector<double>> feetSpeeds(const std::vector<qint64>& list, const std::vector<Bitmap>& frames,
                                              int height)
{
    const auto row = commonGroundRow(list, frames);
    if (!row || height <= 0)
        return std::nullopt;
    const std::vector<double> v = Stride::speeds(footStrips(list, frames, *row, height), 3, 0.12 * height);
    // For a height of 256 the speeds must add up to more than 12.8 pixels. Written as a negation,
    // the test also turns away a sum that is not a number.
    if (!(sum(v) / height > 0.05))
        return std::nullopt;
    return scaled(v, 1.0 / height);
}

// frames[i] becomes frames[i] faded toward frames[j] by `amount`; unchanged when either index is
// outside the frames or the drawing fails.
void blend(std::vector<Bitmap>& frames, qint64 i, qint64 j, double amount)
{
    // The index test lets callers name neighbours beyond either end of the video: such a blend
    // simply does nothing.
    const qint64 n = qint64(frames.size());
    if (i < 0 || i >= n || j < 0 || j >= n)
        return;
    const QImage mixed = crossFade(frames[size_t(i)].makeImage(), frames[size_t(j)].makeImage(), amount);
    auto made = Bitmap::from(mixed);
    if (made && made->width() == frames[size_t(i)].width() && made->height() == frames[size_t(i)].height())
        frames[size_t(i)] = std::move(*made);
}

void smoothSeams(std::vector<Bitmap>& frames, const LoopCut::Gait& gait)
{
    const std::vector<qint64>& cycle = gait.cycle;
    auto seam = [&](size_t k) { return k < gait.seams.size() ? gait.seams[k] : 0.0; };
    // The cycle must not be empty. For a rotated cycle 14, 15, 16, 10, 11, 12, 13 the jump is from
    // z = 16 to a = 10; for a cycle that only rises it is from the last index to the first.
    qint64 a = cycle.front(), z = cycle.back();
    for (size_t w = 1; w < cycle.size(); ++w)
        if (cycle[w] < cycle.front()) {
            a = cycle[w];
            z = cycle[w - 1];
            break;
        }
    // The start range's upper bound is exclusive, so its last frame is s − 1, while e is the first
    // frame of the stop clip.
    const qint64 s = gait.start.upper, c0 = cycle.front(), e = gait.stop.lower, l = cycle.back();
    // With z = 16 and a = 10, frame 15 is drawn toward 8 and frame 16 toward 9, so the step to 10
    // looks like the natural one from 9. The seams are held in the order cycle, start to cycle,
    // cycle to stop; a missing one counts as 0 and is left alone.
    if (seam(0) > roughSeam) {
        blend(frames, z - 1, a - 2, 1.0 / 3);
        blend(frames, z, a - 1, 2.0 / 3);
    }
    if (seam(1) > roughSeam && s >= 2) {
        blend(frames, s - 2, c0 - 2, 1.0 / 3);
        blend(frames, s - 1, c0 - 1, 2.0 / 3);
    }
    // Here the frames after the jump change: the stop clip's first frame leans mostly toward the
    // one that would have followed the cycle, the next one less.
    if (seam(2) > roughSeam) {
        blend(frames, e, l + 1, 2.0 / 3);
        blend(frames, e + 1, l + 2, 1.0 / 3);
    }
}

QCoro::Task<std::vector<Made>> cut(MoveSpec spec, QString video, PetCanvas canvas, ObjectPackage package, bool lenient,
                                   std::stop_token stop)
{
    // The job is built here and moved into the task, with a package that carries only the root
    // folder. The lambda is mutable because run is not const.
    return offThread([cut = Cut{std::move(spec), std::move(video), canvas, ObjectPackage(package.root(), {}), lenient,
                                std::move(stop)}]() mutable {
        // Catching around the whole run covers each of its readings of the video. Errors of other
        // types leave through offThread unchanged.
        try {
            return cut.run();
        } catch (const VideoTooLong& tooLong) {
            // Longer than any generated move: refused before its frames fill the memory.
            qCInfo(appLog).noquote() << QStringLiteral("%1: %2").arg(cut.spec.name, tooLong.describe());
            throw Failure(Failure::Kind::unreadable);
        }
    });
}

} // namespace MoveCut
