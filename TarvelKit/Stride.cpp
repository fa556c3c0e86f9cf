/*
 * Measures walking speed from strips of brightness samples and shapes speeds for walk, start and
 * stop clips. speeds matches each strip with the next through estimate, handing the last
 * successful result along as a guide, then fills gaps and smooths. steady and ramp take a list of
 * speeds and return one of the same length, while the other functions judge whole walk cycles or
 * look up the frame on screen. Nothing is kept between calls.
 */
#include "Stride.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TarvelKit {

namespace {

// How far strip `b` (the next frame) is shifted against strip `a`, in samples toward smaller
// positions; none when the pair cannot tell. The arithmetic the estimate rests on is pinned:
// brightness sums and squared differences in single precision, and each candidate shift made
// with one fused multiply-add.
std::optional<double> estimate(const std::vector<float>& a, const std::vector<float>& b, qint64 channels,
                               std::optional<double> previous, double largestStep)
{
    // Needs channels of at least 1, which speeds makes sure of before calling.
    const qint64 width = qint64(a.size()) / channels;
    if (width < 9 || a.empty() || b.size() != a.size())
        return std::nullopt;
    float sumA = 0, sumB = 0;
    for (float v : a)
        sumA += v;
    for (float v : b)
        sumB += v;
    if (!(sumA > 0.01f) || !(sumB > 0.01f))
        return std::nullopt;

    if (!std::isfinite(largestStep))
        return std::nullopt;
    // For a step of 4 the margin is 5, so every shift between -4 and 1.6 reads inside the strip
    // and is scored over the same samples.
    const qint64 margin = qint64(std::ceil(largestStep)) + 1;
    std::vector<double> shifts;
    for (qint64 k = 0;; ++k) {
        const double shift = std::fma(double(k), 0.1, -largestStep);
        if (!(shift <= 0.4 * largestStep))
            break;
        shifts.push_back(shift);
    }

    std::vector<double> errors;
    errors.reserve(shifts.size());
    for (const double shift : shifts) {
        float sum = 0;
        qint64 counted = 0;
        for (qint64 k = margin; k <= width - margin - 1; ++k) {
            const double x = double(k) + shift;
            const double floor = std::floor(x);
            if (floor < 0 || floor + 1 >= double(width))
                continue;
            const qint64 i0 = qint64(floor);
            const float t = float(x - floor);
            for (qint64 c = 0; c < channels; ++c) {
                const float moved = (1 - t) * b[size_t(i0 * channels + c)] + t * b[size_t((i0 + 1) * channels + c)];
                const float difference = a[size_t(k * channels + c)] - moved;
                const float term = difference * difference;
                sum += term;
            }
            ++counted;
        }
        // A strip with no room between its margins scores infinity at every shift and ends as no
        // estimate.
        errors.push_back(counted > 0 ? double(sum) / double(counted) : std::numeric_limits<double>::infinity());
    }
    if (errors.empty())
        return std::nullopt;

    size_t best = 0;
    for (size_t i = 1; i < errors.size(); ++i)
        if (errors[i] < errors[best])
            best = i;
    const double bestError = errors[best];
    if (!std::isfinite(bestError))
        return std::nullopt;

    // Speeds count leftward and shifts rightward, hence the sign change. Without a previous speed
    // the best match is its own reference.
    const double reference = previous ? -*previous : shifts[best];
    std::optional<size_t> chosen;
    for (size_t i = 0; i < errors.size(); ++i) {
        // Low points of the error curve close to the best error compete, and the one nearest the
        // reference wins. With low points 0.010 at -3 and 0.012 at -8 and a previous speed of 7.5,
        // -8 is taken, because 0.012 is within 1.5 × 0.010. A repeating pattern is thus less
        // likely to make the speed jump.
        const bool acceptable = errors[i] <= 1.5 * bestError + 0.000001
                                && (i == 0 || errors[i] <= errors[i - 1])
                                && (i + 1 == errors.size() || errors[i] <= errors[i + 1]);
        if (acceptable && (!chosen || std::fabs(shifts[i] - reference) < std::fabs(shifts[*chosen] - reference)))
            chosen = i;
    }
    const double shift = shifts[chosen.value_or(best)];
    // A rightward match becomes 0, which still counts as an estimate and guides the next pair.
    return shift <= 0 ? -shift : 0.0;
}

} // namespace

std::vector<double> Stride::speeds(const std::vector<std::vector<float>>& strips, qint64 channels, double largestStep)
{
    const size_t n = strips.size();
    if (n == 0)
        return {};
    if (n == 1)
        return {0};
    if (channels < 1)
        return std::vector<double>(n, 0);

    std::vector<std::optional<double>> values(n);
    std::optional<double> previous;
    for (size_t i = 0; i + 1 < n; ++i) {
        values[i] = estimate(strips[i], strips[i + 1], channels, previous, largestStep);
        if (values[i])
            previous = values[i];
    }
    // The last frame has no next strip to be compared with, so it takes the result before it.
    values[n - 1] = values[n - 2];

    // The filling below needs at least one value to copy from.
    if (std::none_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); }))
        return std::vector<double>(n, 0);

    std::vector<double> filled(n);
    for (size_t j = 0; j < n; ++j) {
        if (values[j]) {
            filled[j] = *values[j];
            continue;
        }
        std::optional<size_t> before, after;
        for (size_t a = j; a-- > 0;)
            if (values[a]) {
                before = a;
                break;
            }
        for (size_t b = j + 1; b < n; ++b)
            if (values[b]) {
                after = b;
                break;
            }
        if (before && after) {
            const double va = *values[*before], vb = *values[*after];
            // With 2 at frame 1 and 5 at frame 4, frame 2 gets 3.
            filled[j] = va + (vb - va) * (double(j - *before) / double(*after - *before));
        } else {
            filled[j] = *values[before ? *before : *after];
        }
    }

    std::vector<double> smoothed(n);
    for (size_t j = 0; j < n; ++j) {
        const size_t from = j == 0 ? 0 : j - 1;
        const size_t to = std::min(j + 1, n - 1);
        double sum = 0;
        for (size_t i = from; i <= to; ++i)
            sum += filled[i];
        const double mean = sum / double(to - from + 1);
        smoothed[j] = mean < 0 ? 0 : mean;
    }
    return smoothed;
}

qint64 Stride::cycles(double distance, double start, double cycle, double stop)
{
    if (!(cycle > 0))
        return 1;
    // Distance 10 with start 1, stop 1 and cycle 3 leaves 8 / 3, so 2 cycles.
    const double count = std::floor((distance - start - stop) / cycle);
    if (!(count >= 1))
        return 1;
    // Settled before the cast, since a huge or infinite count does not fit qint64.
    if (!(count <= double(maxCycles)))
        return maxCycles;
    return qint64(count);
}

bool Stride::walksWith(double cycle)
{
    return std::isfinite(cycle) && cycle >= shortestCycle;
}

std::vector<double> Stride::steady(const std::vector<double>& speeds, qint64 window, double keep)
{
    const qint64 n = qint64(speeds.size());
    if (n == 0)
        return {};
    double total = 0;
    for (double v : speeds)
        total += v;
    const double mean = total / double(n);
    const qint64 w = std::max<qint64>(window, 0);

    std::vector<double> out(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) {
        double sum = 0;
        // The index wraps round the cycle; adding n matters because % keeps the minus sign: for n
        // 4, position -1 gives 3.
        for (qint64 j = -w; j <= w; ++j)
            sum += speeds[size_t(((i + j) % n + n) % n)];
        const double average = sum / double(2 * w + 1);
        const double value = mean + keep * (average - mean);
        out[size_t(i)] = value < 0 ? 0 : value;
    }
    return out;
}

std::vector<double> Stride::ramp(const std::vector<double>& speeds, bool rising, double toward)
{
    const qint64 n = qint64(speeds.size());
    std::vector<double> out(static_cast<size_t>(n), 0.0);
    if (n < 2 || !(toward > 0))
        return out;

    const double threshold = 0.3 * toward;
    auto fast = [&](qint64 i) { return speeds[size_t(i)] >= threshold; };
    // A fast frame counts only beside another fast one, so a single spike does not start or end
    // the motion.
    auto active = [&](qint64 i) { return fast(i) && ((i > 0 && fast(i - 1)) || (i + 1 < n && fast(i + 1))); };

    qint64 firstActive = -1, lastActive = -1;
    for (qint64 i = 0; i < n; ++i) {
        if (active(i)) {
            if (firstActive < 0)
                firstActive = i;
            lastActive = i;
        }
    }
    if (firstActive < 0)
        return out;

    // A start clip is shaped from its first moving frame to the end, a stop clip from its
    // beginning to the last moving frame; frames outside stay 0.
    const qint64 begin = rising ? firstActive : 0;
    const qint64 end = rising ? n : lastActive + 1;
    const qint64 frames = end - begin;
    if (frames < 2)
        return out;

    double covered = 0;
    for (qint64 i = begin; i < end; ++i)
        covered += speeds[size_t(i)];
    // A smoothstep ramp of R frames covers about R / 2 frames at full speed.
    const double rounded = std::round((double(frames) - covered / toward) * 2);
    // Ten frames covering 7 at full speed give a ramp of 6. The lower limit of 2 keeps rampLength
    // - 1 from being zero below.
    const qint64 rampLength = !(rounded >= 2) ? 2 : rounded > double(frames) ? frames : qint64(rounded);

    auto smoothstep = [&](double p) { return toward * p * p * (3 - 2 * p); };
    for (qint64 j = begin; j < end; ++j) {
        const qint64 d = j - begin;
        // Frames off the ramp hold full speed. A start begins at 0 and a stop ends at 0, with the
        // other end of the ramp at toward.
        double v = toward;
        if (rising && d < rampLength)
            v = smoothstep(double(d) / double(rampLength - 1));
        else if (!rising && j >= end - rampLength)
            v = smoothstep(double(end - 1 - j) / double(rampLength - 1));
        out[size_t(j)] = v;
    }
    return out;
}

double Stride::speed(const Look& look, const std::optional<Choreographer::Frame>& frame)
{
    if (!frame || frame->kind != Choreographer::Frame::Kind::clip)
        return 0;
    const auto it = look.clips.find(frame->name);
    if (it == look.clips.end() || !it->second.advance)
        return 0;
    const auto& advance = *it->second.advance;
    if (frame->index < 0 || frame->index >= qint64(advance.size()))
        return 0;
    // At 12 fps an advance of 0.05 gives 0.6 per second.
    return it->second.fps * advance[size_t(frame->index)];
}

} // namespace TarvelKit
