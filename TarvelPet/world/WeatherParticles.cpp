/*
 * Computes where rain, snow and fireflies are at a given moment, draws them, and runs the timer
 * that asks for new frames. A tick calls update(), which leads to paint(), then draw(), then one
 * placement function per particle. Changes of weather, size, window, visibility and power all go
 * through updateRunning(), which decides m_running; paint() draws nothing while that is false.
 * Placement uses the injected clock, while the frame grid is timed on the steady clock.
 */
#include "world/WeatherParticles.h"

#include "platform/Clock.h"
#include "world/PowerGuard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QQuickWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

// The remainder of value ÷ modulus in [0, modulus).
double wrapped(double value, double modulus)
{
    // fmod keeps the sign of the value, so a negative remainder is moved up: -30 in a field of 420
    // becomes 390.
    double r = std::fmod(value, modulus);
    if (r < 0)
        r += modulus;
    // A tiny negative remainder plus the modulus can round to the modulus itself; returning 0
    // keeps the upper end excluded. A NaN also fails the comparison and gives 0.
    return r < modulus ? r : 0.0;
}

struct Seeds {
    double a, b, c;
};

Seeds seeds(int index)
{
    // Offsetting the index gives three different hash inputs. Particle 0's b equals particle
    // 7919's a, far beyond the default counts, so the overlap does not show there. Negative
    // indices count as 0.
    const auto i = std::uint64_t(std::max(index, 0));
    return {WeatherParticles::unit(i), WeatherParticles::unit(i + 7919), WeatherParticles::unit(i + 104729)};
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor black(double opacity)
{
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

} // namespace

WeatherParticles::WeatherParticles(QQuickItem* parent)
    : WeatherParticles(PowerGuard::shared(), Clock::system(), parent)
{
}

WeatherParticles::WeatherParticles(PowerGuard& guard, const Clock& clock, QQuickItem* parent)
    : QQuickPaintedItem(parent), m_guard(guard), m_clock(clock)
{
    setAntialiasing(true);
    setOpaquePainting(false);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // A coarse timer may be 5 % off, here about 1.7 ms, enough to exceed 30 frames a second.
    m_frames.setTimerType(Qt::PreciseTimer);
    m_frames.setInterval(frameInterval);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        update();
        // In grid mode the timer is single-shot, so a tick has to arm the next one; without a grid
        // it repeats by itself.
        if (m_grid > 0 && m_running)
            armGrid();
    });
    connect(&guard, &PowerGuard::weatherPausedChanged, this, &WeatherParticles::updateRunning);
    connect(&guard, &PowerGuard::weatherWaitsForPowerChanged, this, &WeatherParticles::updateRunning);
    // Made with a parent that is already in a window: the scene change happened while the item was
    // still being built, so it was not seen by itemChange; follow that window's visibility here.
    if (QQuickWindow* shown = window())
        m_windowVisibility = connect(shown, &QWindow::visibleChanged, this, &WeatherParticles::updateRunning);
}

void WeatherParticles::setWeather(Weather weather)
{
    if (weather == m_weather)
        return;
    m_weather = weather;
    emit weatherChanged();
    updateRunning();
    // Going from rain to snow leaves the running state as it was, and updateRunning() then returns
    // before its own update(), so the repaint is asked for here.
    update();
}

void WeatherParticles::setWeatherRawValue(const QString& raw)
{
    if (const auto weather = weatherFromRawValue(raw))
        setWeather(*weather);
}

void WeatherParticles::setFieldHeight(qreal height)
{
    if (height == m_fieldHeight)
        return;
    m_fieldHeight = height;
    emit fieldHeightChanged();
    update();
}

void WeatherParticles::setYOffset(qreal offset)
{
    if (offset == m_yOffset)
        return;
    m_yOffset = offset;
    emit yOffsetChanged();
    update();
}

void WeatherParticles::setCount(int count)
{
    // Every negative count becomes -1, the mark for the weather's own number; 0 stays a real count
    // and draws nothing.
    count = std::max(count, -1);
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged();
    update();
}

double WeatherParticles::drawnFieldHeight() const
{
    return m_fieldHeight > 0 ? m_fieldHeight : height();
}

// Works the answer out from current state instead of from the event that led here, so callers need
// no particular order. An unchanged answer returns before the timer is touched, so resizing does
// not keep restarting the interval.
void WeatherParticles::updateRunning()
{
    const bool running = shows(m_weather, height(), m_guard.weatherPaused(), m_guard.weatherWaitsForPower())
        && isVisible() && window() != nullptr && window()->isVisible();
    if (running == m_running)
        return;
    m_running = running;
    if (running && m_grid > 0)
        armGrid();
    else if (running)
        m_frames.start();
    else
        m_frames.stop();
    // One more frame: the particles appear at once, or vanish at once.
    update();
    emit runningChanged();
}

void WeatherParticles::setFrameGrid(double seconds)
{
    m_grid = std::max(seconds, 0.0);
    // Set before the timer is started again, since armGrid() relies on one tick per start.
    m_frames.setSingleShot(m_grid > 0);
    if (m_running) {
        m_frames.stop();
        // Starting with a number replaces the timer's interval, which armGrid() may have changed,
        // so frameInterval is passed again.
        if (m_grid > 0)
            armGrid();
        else
            m_frames.start(frameInterval);
    }
}

void WeatherParticles::armGrid()
{
    using namespace std::chrono;
    const double now = duration<double>(steady_clock::now().time_since_epoch()).count();
    // With a grid of 0.25 s and now at 12.30 s, 49.2 rounds down to 49 and the next line is 50 ×
    // 0.25 = 12.5 s, about 200 ms away. The 1e-9 counts a time a hair before a line as on it, so
    // the same line is not hit twice.
    const double next = (std::floor(now / m_grid + 1e-9) + 1) * m_grid;
    // Rounded up to whole milliseconds so that the tick does not aim ahead of its line, and at
    // least 1 so that the timer cannot spin at zero.
    m_frames.start(std::max(1, int(std::ceil((next - now) * 1000))));
}

void WeatherParticles::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateRunning();
}

void WeatherParticles::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The old window is let go first, or its visibility changes would go on reaching this
        // item.
        disconnect(m_windowVisibility);
        if (value.window)
            m_windowVisibility =
                connect(value.window, &QWindow::visibleChanged, this, &WeatherParticles::updateRunning);
    }
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        updateRunning();
}

void WeatherParticles::paint(QPainter* painter)
{
    // The extra frame requested when running stops ends here, leaving the item empty.
    if (!m_running)
        return;
    const int n = m_count >= 0 ? m_count : defaultCount(m_weather);
    const double t = m_clock.secondsSinceReferenceDate();
    draw(*painter, m_weather, width(), drawnFieldHeight(), m_yOffset, n, t);
    if (m_fadeIn > 0 && height() > 0) {
        QLinearGradient mask(QPointF(0, 0), QPointF(0, height()));
        mask.setColorAt(0, QColor(0, 0, 0, 0));
        // A fraction of 0.28 on an item 200 tall reaches full strength at 56. The limit of 1
        // matters because a gradient ignores stops outside 0 to 1.
        mask.setColorAt(std::min(m_fadeIn, 1.0), QColor(0, 0, 0));
        mask.setColorAt(1, QColor(0, 0, 0));
        painter->save();
        // Multiplies what the painter already holds by the mask's alpha; the mask's colour plays
        // no part. This reaches everything painted earlier in the rectangle, not just the
        // particles.
        painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter->fillRect(QRectF(0, 0, width(), height()), mask);
        painter->restore();
    }
}

// --- the particle maths ---

double WeatherParticles::unit(std::uint64_t k)
{
    // Unsigned multiplication wraps by definition, and the mixing relies on it. Index 0 hashes to
    // exactly 0, and the largest result is 0.99999.
    const std::uint64_t s = k * 2654435761ULL;
    std::uint64_t x = s ^ (s >> 33);
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return double(x % 100000) / 100000.0;
}

int WeatherParticles::defaultCount(Weather weather)
{
    switch (weather) {
    case Weather::clear:
        return 0;
    case Weather::rain:
        return 150;
    case Weather::snow:
        return 80;
    case Weather::fireflies:
        return 14;
    }
    return 0;
}

double WeatherParticles::speedScale(double fieldHeight)
{
    // A height of 210 gives 0.5, 42 would give 0.1 but is raised to 0.12, and 800 is held at 1.
    return std::clamp(fieldHeight / 420.0, 0.12, 1.0);
}

bool WeatherParticles::shows(Weather weather, double viewHeight, bool paused, bool waitsForPower)
{
    return weather != Weather::clear && viewHeight >= 1 && !paused && !waitsForPower;
}

WeatherParticles::Streak WeatherParticles::rainStreak(int index, double width, double height, double t)
{
    const auto [a, b, c] = seeds(index);
    const double sp = speedScale(height);
    const double x = width * a;
    // Height 210, b 0.5, c 0.25 and t 1 give 500 + 0.5 × 660 = 830, which wraps to 200. The c term
    // scatters the starting places.
    const double y = wrapped(c * 2000 + t * sp * (b * 280 + 520), height);
    // The floor of 0.45 keeps streaks visible in small fields where the speed falls further. As b
    // also drives speed and opacity, faster streaks are longer and brighter.
    const double length = std::max(sp, 0.45) * (b * 11 + 9);
    return {QPointF(x, y), QPointF(x + 1.4, y + length), 0.1 + 0.06 * b, 0.42 + 0.26 * b};
}

WeatherParticles::Flake WeatherParticles::snowFlake(int index, double width, double height, double t)
{
    const auto [a, b, c] = seeds(index);
    const double sp = speedScale(height);
    const double x = width * a;
    const double y = wrapped(c * 900 + t * sp * (b * 30 + 34), height);
    const double radius = 1.1 + 1.7 * b;
    // The sway is 8 to 22 units whatever the field's width, so a flake near a side can swing past
    // it.
    const double centreX = x + (8 + 14 * b) * std::sin(c * 6.28 + t * (b + 0.5));
    return {QPointF(centreX, y), radius, 0.7 + 0.25 * b};
}

WeatherParticles::Glow WeatherParticles::firefly(int index, double width, double height, double t)
{
    const auto [a, b, c] = seeds(index);
    const double phase = c + t / (6 * b + 5);
    // One cycle lasts 5 to 11 seconds. With b 0.5, c 0.25 and t 2, the phase is 0.25 + 2 / 8 =
    // 0.5, the brightest point. The half sine is 0 at both ends, so the restart does not show. A
    // negative phase gives a negative sine, which is raised to 0.
    const double f = phase - std::trunc(phase);
    const double glow = std::max(0.0, std::sin(f * std::numbers::pi));
    const double radius = 1.4 + 1.1 * glow;
    const double centreX = width * a + width * 0.12 * std::cos(t * 0.45 + a * 6.28);
    // The resting height lies between 15 % and 85 % of the field, but the bob of 18 units does not
    // shrink with it.
    const double centreY = height * (0.15 + 0.7 * b) + 18 * std::sin(t * 0.7 + c * 6.28);
    return {QPointF(centreX, centreY), radius, 0.85 * glow};
}

void WeatherParticles::draw(QPainter& painter, Weather weather, double width, double fieldHeight, double yOffset,
                            int count, double t)
{
    // Written as a negated comparison so that a NaN height is refused too; a time that is not
    // finite would spoil every position.
    if (weather == Weather::clear || count <= 0 || !(fieldHeight > 0) || !std::isfinite(t))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves field coordinates into the view: with an offset of 200, a streak at field height 230
    // appears at 30. Views join up when they share field size, count and time.
    painter.translate(0, -yOffset);
    switch (weather) {
    case Weather::clear:
        break;
    case Weather::rain: {
        // Each streak's outline is filled rather than drawn with a pen: the raster engine draws
        // pens of one pixel with a fast line drawer whose ends depend on where the view clips
        // them, which would leave a seam where the sky band meets the headroom.
        QPainterPathStroker stroker;
        stroker.setWidth(1.0);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(10);
        const QPointF shadowOffset(0.8, 0.5);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            const Streak streak = rainStreak(i, width, fieldHeight, t);
            QPainterPath segment(streak.from);
            segment.lineTo(streak.to);
            const QPainterPath outline = stroker.createStroke(segment);
            painter.fillPath(outline.translated(shadowOffset), black(streak.shadowOpacity));
            painter.fillPath(outline, white(streak.bodyOpacity));
        }
        break;
    }
    case Weather::snow: {
        painter.setPen(Qt::NoPen);
        const QColor shadow = black(0.1);
        for (int i = 0; i < count; ++i) {
            const Flake flake = snowFlake(i, width, fieldHeight, t);
            const double shadowRadius = flake.radius + 0.6;
            painter.setBrush(shadow);
            painter.drawEllipse(flake.centre, shadowRadius, shadowRadius);
            painter.setBrush(white(flake.bodyOpacity));
            painter.drawEllipse(flake.centre, flake.radius, flake.radius);
        }
        break;
    }
    case Weather::fireflies: {
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            const Glow glow = firefly(i, width, fieldHeight, t);
            if (glow.opacity <= 0)
                continue;
            painter.setBrush(QColor::fromRgbF(1.0f, 0.92f, 0.55f, float(glow.opacity)));
            painter.drawEllipse(glow.centre, glow.radius, glow.radius);
        }
        break;
    }
    }
    painter.restore();
}

#include "moc_WeatherParticles.cpp"
