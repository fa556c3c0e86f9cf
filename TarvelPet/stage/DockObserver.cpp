/*
 * Follows the desktop dock by sampling its frame on a timer and turns each reading into a snapshot
 * for the stage. sample() reads the frame, picks the next sampling rate from how much it moved,
 * builds the snapshot and publishes it if it differs. Signals from the source can speed the timer
 * up or freeze sampling for a moment. Raw frames have y pointing down, while screens, pointer and
 * snapshots have y pointing up, so makeSnapshot() converts between them. The resting height and
 * top are learned over several samples, and reset() forgets them.
 */
#include "stage/DockObserver.h"

#include <QStringList>

#include <algorithm>

DockObserver::DockObserver(DockSource& source, const Clock& clock, Recorder recorder, QObject* parent)
    : QObject(parent), m_source(source), m_clock(clock), m_recorder(std::move(recorder))
{
    if (!m_recorder)
        m_recorder = [](const QString& event, const StageFields& fields) {
            StageDiagnostics::shared().record(event, fields);
        };
}

DockObserver::~DockObserver()
{
    for (auto& connection : m_connections)
        disconnect(connection);
}

void DockObserver::record(const QString& event, const StageFields& fields)
{
    m_recorder(event, fields);
}

void DockObserver::start()
{
    // The timer's existence is what marks the observer as running, so a second start does nothing.
    if (m_timer)
        return;
    reset();
    record(QStringLiteral("dock_observer_start"));
    m_connections[0] = connect(&m_source, &DockSource::spaceChanged, this, &DockObserver::freezeForSpaceChange);
    m_connections[1] = connect(&m_source, &DockSource::pointerMoved, this, &DockObserver::pointerMoved);
    m_connections[2] = connect(&m_source, &DockSource::dockChanged, this, &DockObserver::wake);
    m_source.setWatching(true);
    sample();
    // After a restart the dock may have the same id as before. read() then sees no change and does
    // not watch it, so it is done here.
    if (m_dockPID)
        m_source.watchDock(*m_dockPID);
    // The first sample after a reset has no earlier position to compare with and leaves the rate
    // alone; the second one switches to fast.
    setInterval(slowInterval);
}

void DockObserver::stop()
{
    delete m_timer;
    m_timer = nullptr;
    m_fast = false;
    for (auto& connection : m_connections)
        disconnect(connection);
    m_source.setWatching(false);
    record(QStringLiteral("dock_observer_stop"));
}

void DockObserver::setInterval(double seconds)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &DockObserver::sample);
    }
    m_interval = seconds;
    // 1/60 s becomes 17 ms and 1.5 s becomes 1500 ms. The lower bound avoids a zero interval,
    // which would fire on every pass of the event loop.
    m_timer->start(std::max(1, int(std::lround(seconds * 1000.0))));
}

// Changes only the rate. It is called from within sample(), so sampling here as wake() does would
// recurse.
void DockObserver::goFast()
{
    if (!m_fast) {
        m_fast = true;
        setInterval(fastInterval);
    }
}

void DockObserver::wake()
{
    if (!isRunning())
        return;
    // Restarts the calm count even when already fast, which keeps the fast rate for another 21
    // quiet samples, about a third of a second.
    m_calm = 0;
    if (!m_fast) {
        m_fast = true;
        setInterval(fastInterval);
        sample();
    }
}

void DockObserver::freezeForSpaceChange()
{
    // The timer keeps ticking, but sample() returns early until this time. A further change during
    // the freeze extends it.
    m_frozenUntil = now() + spaceFreeze;
    record(QStringLiteral("dock_space_transition"));
}

bool DockObserver::magnifiesOrHides() const
{
    return m_source.magnifies() || m_source.hides();
}

void DockObserver::pointerMoved()
{
    if (m_fast || !isRunning() || !magnifiesOrHides())
        return;
    // A dock 70 high gives a threshold of 130 above the screen's bottom; 140 serves while no frame
    // is known.
    const double threshold = m_rawFrame ? m_rawFrame->height() + 60.0 : 140.0;
    if (pointerNearBottom(threshold)) {
        m_calm = 0;
        m_fast = true;
        setInterval(fastInterval);
        sample();
    }
}

bool DockObserver::pointerNearBottom(double height) const
{
    const QPointF pointer = m_source.pointer();
    const auto screens = m_source.screens();
    if (screens.empty())
        return false;
    // A pointer outside all screens is measured against the first one.
    const DockScreen* found = &screens.front();
    for (const auto& screen : screens)
        if (screen.frame.contains(pointer)) {
            found = &screen;
            break;
        }
    return pointer.y() - found->frame.y() < height;
}

void DockObserver::reset()
{
    // NaN marks that there is no earlier position, so the next sample computes no velocity. The
    // sampling rate, the dock's id and the last snapshot are kept.
    m_lastY = NAN;
    m_velocity = 0;
    m_calm = 0;
    m_restingHeight.reset();
    m_restingTopY.reset();
    m_lastRawSize.reset();
    m_frozenUntil = -INFINITY;
    mustPublish = true;
}

void DockObserver::sample()
{
    const double time = now();
    if (time < m_frozenUntil)
        return;
    const auto raw = read();
    if (!raw) {
        m_rawFrame.reset();
        publish(std::nullopt);
        return;
    }
    m_rawFrame = raw;

    std::vector<QRectF> frames;
    for (const auto& screen : m_source.screens())
        frames.push_back(screen.frame);
    // Resting values learned on the old layout would be wrong on the new one. The stored list
    // starts empty, so the first successful sample with screens comes through here too.
    if (frames != m_screenFrames) {
        m_screenFrames = frames;
        reset();
        QStringList texts;
        for (const auto& frame : frames)
            texts << StageDiagnostics::rectText(frame);
        record(QStringLiteral("dock_screens_changed"), {{QStringLiteral("frames"), texts.join(u';')}});
    }
    m_lastReadUptime = time;

    const double y = raw->y();
    if (std::isfinite(m_lastY)) {
        // Positive means moving down, towards hidden. The 1 ms floor prevents a division by zero
        // when two samples share one time.
        m_velocity = (y - m_lastY) / std::max(time - m_lastSampledAt, 0.001);
        // makeSnapshot() stores the new size further down, so this comparison has to come before
        // that call.
        const bool sizeChanged = m_lastRawSize && *m_lastRawSize != raw->size();
        if (std::abs(y - m_lastY) > 0.25 || sizeChanged) {
            m_calm = 0;
            goFast();
        } else {
            m_calm += 1;
            if (m_calm < calmSamples) {
                goFast();
            } else if (magnifiesOrHides()) {
                const bool near = pointerNearBottom(raw->height() + 60.0);
                // The timer is touched only when the rate really changes, because setInterval()
                // restarts its countdown.
                if (near != m_fast) {
                    m_fast = near;
                    setInterval(near ? fastInterval : slowInterval);
                }
            } else if (m_fast) {
                m_fast = false;
                setInterval(slowInterval);
            }
        }
    }
    m_lastY = y;
    m_lastSampledAt = time;

    const auto snapshot = makeSnapshot(*raw);
    // Recovery is recorded only once a snapshot exists; a readable frame of unsupported shape is
    // still a failure.
    if (snapshot && m_readFailure) {
        record(QStringLiteral("dock_read_recovered"), {{QStringLiteral("previousFailure"), *m_readFailure}});
        m_readFailure.reset();
    }
    if (!snapshot)
        fail(QStringLiteral("unsupported_geometry"));
    publish(snapshot);
}

std::optional<QRectF> DockObserver::read()
{
    if (!m_source.usable()) {
        fail(QStringLiteral("accessibility_denied"));
        return std::nullopt;
    }
    const auto found = m_source.findDock();
    if (const auto* failure = std::get_if<DockFailure>(&found)) {
        fail(failure->word, failure->code);
        return std::nullopt;
    }
    const quint32 id = std::get<quint32>(found);
    // Another dock may rest elsewhere, so what was learned is dropped before its frame is read.
    if (m_dockPID != id) {
        record(QStringLiteral("dock_process_changed"),
               {{QStringLiteral("previousPID"), m_dockPID ? QString::number(*m_dockPID) : QStringLiteral("none")},
                {QStringLiteral("pid"), QString::number(id)}});
        m_dockPID = id;
        reset();
        m_source.watchDock(id);
    }
    const auto frame = m_source.readFrame();
    if (const auto* failure = std::get_if<DockFailure>(&frame)) {
        fail(failure->word, failure->code);
        return std::nullopt;
    }
    const QRectF raw = std::get<QRectF>(frame);
    if (!std::isfinite(raw.x()) || !std::isfinite(raw.y()) || !std::isfinite(raw.width())
        || !std::isfinite(raw.height()) || !(raw.width() > 0) || !(raw.height() > 0)) {
        fail(QStringLiteral("invalid_dock_frame"));
        return std::nullopt;
    }
    return raw;
}

// Besides building the snapshot this updates the last size and the resting values, so it should
// run once per sample.
std::optional<DockSnapshot> DockObserver::makeSnapshot(const QRectF& raw)
{
    const double x = raw.x(), y = raw.y(), w = raw.width(), h = raw.height();
    // Only a dock wider than it is tall is handled; one standing along a side edge gives no
    // snapshot.
    if (!(h < w))
        return std::nullopt;
    const auto screens = m_source.screens();
    if (screens.empty())
        return std::nullopt;
    // The top of the primary screen in desk space, used to flip y. With H = 1080, a dock at raw y
    // 1000 and 80 high has its middle at 1080 − 1040 = 40.
    const double H = screens.front().frame.y() + screens.front().frame.height();
    // The screen under the dock's middle (the main screen when none is): of screens side by side
    // the one whose span holds the middle, of screens stacked one above the other the one holding it.
    const double middle = x + w / 2;
    const double deskMiddleY = H - (y + h / 2);
    const DockScreen* screen = nullptr;
    for (const auto& candidate : screens) {
        if (!(candidate.frame.x() <= middle && middle <= candidate.frame.x() + candidate.frame.width()))
            continue;
        if (!screen)
            screen = &candidate;
        if (candidate.frame.y() <= deskMiddleY && deskMiddleY <= candidate.frame.y() + candidate.frame.height()) {
            screen = &candidate;
            break;
        }
    }
    if (!screen)
        screen = &screens.front();
    // The bottom of the dock's screen in raw coordinates (H for the primary screen): a dock at the
    // bottom of another screen rests and slides away against that screen's bottom.
    const double bottom = H - screen->frame.y();
    // Only a magnifying dock asks where the pointer is (an answer from the server each time).
    const QRectF nearZone(x - 40, screen->frame.y(), w + 80, h + 40);
    const auto near = [&] { return nearZone.contains(m_source.pointer()); };
    const bool sizeChanged = !m_lastRawSize || *m_lastRawSize != QSizeF(w, h);
    m_lastRawSize = QSizeF(w, h);

    // Saved before the update below, because the top is learned anew when the resting height
    // changes.
    const std::optional<double> previousHeight = m_restingHeight;
    // A dock resting at 70 that swells to 110 under the pointer keeps 70. The new height is taken
    // once the size holds still and the pointer has left.
    if (!m_restingHeight)
        m_restingHeight = h;
    else if (m_source.magnifies() && (sizeChanged || near()))
        ; // the magnified dock keeps its resting height
    else
        m_restingHeight = h;
    const double R = *m_restingHeight;

    // The highest top seen is where the dock rests, unless it has settled lower since: a dock that
    // moved up and came back down rests at its new place once it has been calm for a while.
    const double A = bottom - h - m_source.restingGap();
    const bool settled = m_calm >= calmSamples;
    // Learns the top only while the dock has its resting height and is not sliding away. With
    // bottom 1080, height 70 and a resting gap of 10, A is 1000: y = 1002 counts, y = 1040 does
    // not.
    if (std::abs(h - R) < 1 && y <= A + 5) {
        if (!m_restingTopY || y < *m_restingTopY || !previousHeight || std::abs(*previousHeight - R) >= 1 || settled)
            m_restingTopY = y;
    }
    const double top = m_restingTopY.value_or(A);
    const double range = std::max(bottom - top, 1.0);
    // Looks one fast frame ahead so that the stage does not lag behind a sliding dock. With top
    // 1000, bottom 1080, y 1035 and a velocity of 300, the lead is 5, the predicted y 1040 and
    // `hidden` 40 / 80 = 0.5.
    const double lead = m_fast ? m_velocity / 60.0 : 0.0;
    const double predicted = std::min(std::max(top, y + lead), bottom);
    double hidden = (predicted - top) / range;
    hidden = std::isnan(hidden) ? 0.0 : std::clamp(hidden, 0.0, 1.0);

    const double gap = m_source.baseGap();
    DockSnapshot snapshot;
    snapshot.resting = QRectF(x, H - top - R - gap, w, R);
    snapshot.originY = H - predicted - R - gap;
    snapshot.hidden = hidden;
    snapshot.screen = *screen;
    return snapshot;
}

void DockObserver::fail(const QString& word, std::optional<int> code)
{
    const QString text = code ? word + u':' + QString::number(*code) : word;
    // The same failure is recorded once rather than at each sample; a different word or code is
    // recorded again.
    if (m_readFailure == text)
        return;
    m_readFailure = text;
    record(QStringLiteral("dock_read_failed"), {{QStringLiteral("failure"), text}});
}

void DockObserver::publish(const std::optional<DockSnapshot>& value)
{
    if (!mustPublish && value == m_snapshot)
        return;
    // Cleared and stored before the callback, so the consumer sees the new value in snapshot() and
    // may ask for another forced publish.
    mustPublish = false;
    m_snapshot = value;
    if (onChange)
        onChange(value);
}

#include "moc_DockObserver.cpp"
