#include "shell/WindowFrame.h"

#include "platform/Settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>
#include <algorithm>

namespace {

QString frameKey(const QString& key)
{
    return key + QStringLiteral(".frame");
}

QString maximizedKey(const QString& key)
{
    return key + QStringLiteral(".maximized");
}

// Follows a window's normal frame: the last one seen while the window was neither maximized nor
// full screen. A window manager may tell of the new size before the new state: a frame that turns
// out to be the maximized one gives way to the one seen before it.
class FrameTracker : public QObject {
public:
    explicit FrameTracker(QWindow& window) : QObject(&window) { setObjectName(QStringLiteral("frameTracker")); }
    QRect normal;
    QRect previous;
    // A restored frame is fitted once more when the window manager's frame is first known.
    bool settling = false;

    void see(const QRect& frame)
    {
        if (frame == normal)
            return;
        previous = normal;
        normal = frame;
    }
    void maximized(const QSize& size)
    {
        if (normal.size() == size && previous.isValid())
            normal = previous;
    }
    void follow(QWindow& window);

protected:
    // The window manager's frame comes with no signal of its own: the window's first exposure
    // (it is mapped, so the manager has framed it) may be the only news of it when the window
    // does not move or change size as it is framed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && watched == parent())
            follow(*static_cast<QWindow*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

FrameTracker* trackerOf(const QWindow& window)
{
    return window.findChild<FrameTracker*>(QStringLiteral("frameTracker"), Qt::FindDirectChildrenOnly);
}

FrameTracker& ensureTracker(QWindow& window)
{
    FrameTracker* tracker = trackerOf(window);
    return tracker ? *tracker : *new FrameTracker(window);
}

QRect currentFrame(const QWindow& window)
{
    return QRect(window.framePosition(), window.size());
}

bool isNormal(const QWindow& window)
{
    return !(window.windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

QScreen* screenAt(const QPoint& point)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(point))
            return screen;
    return nullptr;
}

void FrameTracker::follow(QWindow& window)
{
    if (!isNormal(window) || !window.isVisible())
        return;
    const QMargins margins = window.frameMargins();
    if (settling && !margins.isNull()) {
        // The frame is known now: the whole window, title bar included, keeps to the work area.
        settling = false;
        if (const QScreen* screen = window.screen()) {
            const QRect inside = WindowFrame::fittedInside(window.geometry(), margins, screen->availableGeometry());
            if (inside != window.geometry()) {
                window.resize(inside.size().expandedTo(window.minimumSize()));
                window.setPosition(inside.topLeft());
                return;
            }
        }
    }
    see(currentFrame(window));
}

} // namespace

QRect WindowFrame::fitted(const QRect& saved, const QRect& available)
{
    if (available.isEmpty())
        return saved;
    QRect frame(saved.topLeft(), saved.size().boundedTo(available.size()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    return frame;
}

QRect WindowFrame::fittedInside(const QRect& content, const QMargins& margins, const QRect& available)
{
    if (available.isEmpty())
        return content;
    return fitted(content.marginsAdded(margins), available).marginsRemoved(margins);
}

bool WindowFrame::restore(QWindow& window, Settings& settings, const QString& key)
{
    const QRect saved = settings.value(frameKey(key)).toRect();
    if (!saved.isValid() || saved.isEmpty())
        return false;
    QScreen* screen = screenAt(saved.center());
    const bool onScreen = screen != nullptr;
    if (!screen)
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect frame = fitted(saved, screen ? screen->availableGeometry() : QRect());
    window.resize(frame.size().expandedTo(window.minimumSize()).boundedTo(window.maximumSize()));
    if (onScreen)
        window.setFramePosition(frame.topLeft());
    FrameTracker& tracker = ensureTracker(window);
    tracker.see(QRect(onScreen ? frame.topLeft() : window.framePosition(), window.size()));
    tracker.settling = true;
    if (settings.boolean(maximizedKey(key)))
        window.setWindowStates(Qt::WindowMaximized);
    return true;
}

bool WindowFrame::savedMaximized(const Settings& settings, const QString& key)
{
    return settings.boolean(maximizedKey(key));
}

void WindowFrame::track(QWindow& window)
{
    FrameTracker& tracker = ensureTracker(window);
    if (isNormal(window) && !tracker.normal.isValid())
        tracker.see(currentFrame(window));
    QWindow* watched = &window;
    const auto follow = [watched, &tracker] { tracker.follow(*watched); };
    watched->installEventFilter(&tracker);
    QObject::connect(watched, &QWindow::xChanged, &tracker, follow);
    QObject::connect(watched, &QWindow::yChanged, &tracker, follow);
    QObject::connect(watched, &QWindow::widthChanged, &tracker, follow);
    QObject::connect(watched, &QWindow::heightChanged, &tracker, follow);
    QObject::connect(watched, &QWindow::visibleChanged, &tracker, follow);
    QObject::connect(watched, &QWindow::windowStateChanged, &tracker, [watched, &tracker](Qt::WindowState state) {
        if (state == Qt::WindowMaximized || state == Qt::WindowFullScreen)
            tracker.maximized(watched->size());
    });
}

void WindowFrame::save(const QWindow& window, Settings& settings, const QString& key)
{
    QRect normal;
    if (isNormal(window))
        normal = currentFrame(window);
    else if (const FrameTracker* tracker = trackerOf(window))
        normal = tracker->normal;
    if (!normal.isValid() || normal.isEmpty())
        return;
    settings.setValue(frameKey(key), normal);
    settings.setValue(maximizedKey(key), bool(window.windowStates() & Qt::WindowMaximized));
}

void WindowFrame::centreOn(QWindow& window, const QWindow& over)
{
    const QRect base = over.frameGeometry().isEmpty() ? over.geometry() : over.frameGeometry();
    QRect frame(QPoint(), window.size());
    frame.moveCenter(base.center());
    QScreen* screen = over.screen() ? over.screen() : QGuiApplication::primaryScreen();
    if (screen)
        frame = fitted(frame, screen->availableGeometry());
    window.setFramePosition(frame.topLeft());
}
