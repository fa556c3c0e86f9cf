#include "LoopCut.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

namespace TarvelKit::LoopCut {

namespace {

// Frame counts derived from a frame rate. A double outside the range of qint64 (or NaN) must never
// reach a conversion to an integer; 2^53 is far beyond any video and leaves room to double it.
constexpr double countCap = 9007199254740992.0;

qint64 truncated(double x)
{
    if (std::isnan(x))
        return 0;
    return qint64(std::trunc(std::clamp(x, -countCap, countCap)));
}

// The nearest integer, halves away from zero.
qint64 nearest(double x)
{
    if (std::isnan(x))
        return 0;
    return qint64(std::round(std::clamp(x, -countCap, countCap)));
}

// How well the picture goes on from frame a to frame b + 1, as if b + 1 followed a directly.
double join(const Likeness& d, qint64 a, qint64 b)
{
    const qint64 n = d.count;
    double sum = d(a, b) + d(a, b);
    double weight = 2;
    if (a >= 1 && b >= 1) {
        sum += d(a - 1, b - 1);
        weight = 3;
    }
    if (a + 1 < n && b + 1 < n) {
        sum += d(a + 1, b + 1);
        weight += 1;
    }
    return sum / weight / d.step;
}

// The best of a series of candidates: the first smallest wins, NaN never does.
struct Best {
    bool found = false;
    double score = 0;

    bool offer(double candidate)
    {
        if (std::isnan(candidate) || (found && !(candidate < score)))
            return false;
        found = true;
        score = candidate;
        return true;
    }
};

} // namespace

double Gait::worst() const
{
    if (seams.empty())
        return 0;
    double w = seams.front();
    for (double s : seams)
        if (s > w)
            w = s;
    return w;
}

Grade grade(double score)
{
    if (score <= 0.6)
        return Grade::clean;
    if (score <= 1.5)
        return Grade::fine;
    return Grade::poor;
}

Loop loop(const Likeness& likeness, double fps)
{
    const qint64 n = likeness.count;
    const Likeness& d = likeness;
    Loop result;

    if (n <= 3) {
        for (qint64 i = 0; i < n; ++i)
            result.frames.push_back(i);
        return result;
    }

    qint64 shortest = truncated(fps * 1.2);
    shortest = shortest < 2 ? 2 : std::min(shortest, n - 1);

    Best best;
    qint64 length = 0;
    for (qint64 l = shortest; l <= n - 1; ++l) {
        const double score = l + 1 < n ? (d(0, l) + d(0, l) + d(1, l + 1)) / 3 / d.step
                                       : (d(0, l) + d(0, l)) / 2 / d.step;
        if (best.offer(score))
            length = l;
    }

    if (best.found && best.score <= 1) {
        for (qint64 i = 0; i < length; ++i)
            result.frames.push_back(i);
        result.seam = best.score;
        return result;
    }

    // Nothing joins cleanly: play forward, then back.
    qint64 turn = std::min(n - 1, truncated(fps * 1.6));
    if (turn < 2)
        turn = 1;
    for (qint64 i = 0; i <= turn; ++i)
        result.frames.push_back(i);
    for (qint64 i = turn - 1; i >= 1; --i)
        result.frames.push_back(i);
    result.seam = 0;
    return result;
}

Range once(const Likeness& likeness)
{
    const qint64 n = likeness.count;
    const Likeness& d = likeness;
    if (n < 5)
        return {0, n};

    const double still = d.step * 0.25;
    qint64 front = 0;
    while (front < n / 4 && d(front, front + 1) < still)
        ++front;
    qint64 back = n - 1;
    while (back > 3 * n / 4 && d(back - 1, back) < still)
        --back;
    return {std::max<qint64>(front - 1, 0), std::min(back + 2, n)};
}

std::optional<Gait> gait(const Likeness& likeness, const std::vector<double>& speeds, double fps)
{
    const qint64 n = likeness.count;
    const Likeness& d = likeness;

    if (!std::isfinite(fps) || fps <= 0)
        return std::nullopt;
    if (n <= 2 * truncated(fps))
        return std::nullopt;

    // Cruising speed: the 90th percentile. Sorted in IEEE total order, so a NaN cannot upset the
    // sort; it lands at one end and simply never counts as moving.
    double cruise = 0;
    if (!speeds.empty()) {
        std::vector<double> sorted = speeds;
        std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
        const size_t k = sorted.size();
        cruise = sorted[std::min(9 * k / 10, k - 1)];
    }

    qint64 firstMoving = -1;
    qint64 lastMoving = -1;
    for (size_t i = 0; i < speeds.size(); ++i) {
        if (cruise <= 0 || speeds[i] >= 0.8 * cruise) {
            if (firstMoving < 0)
                firstMoving = qint64(i);
            lastMoving = qint64(i);
        }
    }
    qint64 first = 2;
    qint64 last = n - 2;
    if (firstMoving >= 0) {
        first = std::max<qint64>(firstMoving, 2);
        last = std::min(lastMoving, n - 2);
    }

    // Period: the shift at which the moving frames look most like themselves. A shift below one
    // frame compares frames with themselves and would always win, so it is never tried.
    Best periodBest;
    qint64 period = 0;
    const qint64 widest = std::min(nearest(fps * 2), last - first - 3); // p + 2 < last - first
    for (qint64 p = std::max<qint64>(nearest(fps * 0.5), 1); p <= widest; ++p) {
        double sum = 0;
        qint64 terms = 0;
        for (qint64 l = first; l <= last - p - 1; ++l) {
            sum += d(l, l + p);
            ++terms;
        }
        if (periodBest.offer(sum / double(terms)))
            period = p;
    }
    if (!periodBest.found)
        return std::nullopt;

    // Cycle [s, e). With a short period the window of ends reaches back to the start; an end at
    // or before the start would leave no frames, so it is skipped.
    if (first >= last - period)
        return std::nullopt;
    Best cycleBest;
    qint64 cycleStart = 0;
    qint64 cycleEnd = 0;
    for (qint64 s = first; s <= last - period - 1; ++s) {
        for (qint64 e = s + period - 2; e <= s + period + 2; ++e) {
            if (e >= last || e <= s)
                continue;
            if (cycleBest.offer(join(d, e - 1, s - 1))) {
                cycleStart = s;
                cycleEnd = e;
            }
        }
    }
    if (!cycleBest.found || cycleBest.score > 1.5)
        return std::nullopt;
    std::vector<qint64> cycle;
    for (qint64 i = cycleStart; i < cycleEnd; ++i)
        cycle.push_back(i);

    // Start [0, x), entering the cycle at position k. A second of start costs 0.6.
    qint64 minimum = truncated(fps * 0.3);
    if (minimum <= 2)
        minimum = 2;
    qint64 startEnd = cycleStart;
    size_t entry = 0;
    double startJoin = 0;
    double startCost = (double(cycleStart) / fps) * 0.6;
    if (cycleStart > minimum) {
        for (qint64 x = minimum; x <= cycleStart - 1; ++x) {
            for (size_t k = 0; k < cycle.size(); ++k) {
                const double score = join(d, x - 1, cycle[k] - 1);
                const double cost = (double(x) / fps) * 0.6 + score;
                if (score <= 1.5 && cost < startCost) {
                    startEnd = x;
                    entry = k;
                    startJoin = score;
                    startCost = cost;
                }
            }
        }
    }
    std::rotate(cycle.begin(), cycle.begin() + qsizetype(entry), cycle.end());

    // Stop [l, n), leaving the cycle after its last frame a.
    const qint64 a = cycle.back();
    qint64 stopStart = a + 1;
    double stopJoin = 0;
    double stopCost = (double(n - a - 1) / fps) * 0.6;
    for (qint64 l = cycleEnd; l <= n - minimum - 1; ++l) {
        const double score = join(d, a, l - 1);
        const double cost = (double(n - l) / fps) * 0.6 + score;
        if (score <= 1.5 && cost < stopCost) {
            stopStart = l;
            stopJoin = score;
            stopCost = cost;
        }
    }

    Gait result;
    result.start = {0, startEnd};
    result.cycle = std::move(cycle);
    result.stop = {stopStart, n};
    result.seams = {cycleBest.score, startJoin, stopJoin};
    return result;
}

} // namespace TarvelKit::LoopCut
