#include "StagePanel.h"

#include "platform/x11/StageWindowSystem.h"
#include "stage/StageShape.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTimerEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <algorithm>

namespace {

// How long Qt lets a window's frame wait after it was asked for (milliseconds).
int frameWait()
{
    static const int wait = [] {
        bool ok = false;
        const int set = qEnvironmentVariableIntValue("QT_QPA_UPDATE_IDLE_TIME", &ok);
        return ok ? set : 5;
    }();
    return wait;
}

QRect primaryGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

StagePanel::StagePanel(StageWindowSystem& system, int level, const QString& name) : m_system(system), m_level(level)
{
    setTitle(name);
    QSurfaceFormat surface = format();
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    applyFlags();
    m_system.prepare(*this);
    create();
    m_system.placeOnAllWorkspaces(*this);
    m_system.setPassThrough(*this, true);
    m_stageItem = new QQuickItem(contentItem());
    m_stageItem->setObjectName(QStringLiteral("stage"));
    connect(this, &QWindow::widthChanged, m_stageItem, [this] { placeStageItem(); });
    connect(this, &QWindow::heightChanged, m_stageItem, [this] { placeStageItem(); });
    m_shape = new StageShape(*this, m_system);
    connect(this, &QQuickWindow::afterAnimating, this, [this] { m_drewThisTurn = true; });
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &StagePanel::drawWaitingFrame);
}

StagePanel::~StagePanel() = default;

void StagePanel::applyFlags()
{
    // Unmanaged: a window manager's frame would take every click over the panel, whatever its input
    // region says.
    Qt::WindowFlags flags =
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint;
    flags |= m_level == normalLevel ? Qt::WindowStaysOnBottomHint : Qt::WindowStaysOnTopHint;
    setFlags(flags);
}

void StagePanel::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    // The stage keeps the window's place itself; the state property tells others the level. Qt
    // asks a window manager to change a shown window's state, and none answers for an unmanaged
    // window: shown again, it is mapped with its new state.
    const bool shown = isVisible();
    if (shown)
        hide();
    applyFlags();
    if (shown)
        show();
}

QRectF StagePanel::deskToScreen(const QRectF& desk)
{
    const QRect primary = primaryGeometry();
    const double deskTop = primary.y() + primary.height();
    return {primary.x() + desk.x(), deskTop - (desk.y() + desk.height()), desk.width(), desk.height()};
}

QRectF StagePanel::screenToDesk(const QRectF& screen)
{
    const QRect primary = primaryGeometry();
    const double deskTop = primary.y() + primary.height();
    return {screen.x() - primary.x(), deskTop - (screen.y() + screen.height()), screen.width(), screen.height()};
}

QRectF StagePanel::frame() const
{
    return screenToDesk(QRectF(geometry().marginsRemoved(m_room)));
}

void StagePanel::setFrame(const QRectF& deskFrame)
{
    const QRectF screen = deskToScreen(deskFrame);
    const QRect stage(qRound(screen.x()), qRound(screen.y()), qRound(screen.width()), qRound(screen.height()));
    setGeometry(stage.marginsAdded(m_room));
    placeStageItem();
}

void StagePanel::setRoom(const QMargins& room)
{
    if (room == m_room)
        return;
    const QRect stage = geometry().marginsRemoved(m_room);
    m_room = room;
    setGeometry(stage.marginsAdded(m_room));
    placeStageItem();
}

void StagePanel::placeStageItem()
{
    m_stageItem->setPosition(QPointF(m_room.left(), m_room.top()));
    m_stageItem->setSize(QSizeF(std::max(width() - m_room.left() - m_room.right(), 0),
                                std::max(height() - m_room.top() - m_room.bottom(), 0)));
}

void StagePanel::setInputRegion(const std::vector<QRect>& rectangles)
{
    if (rectangles == m_inputRegion)
        return;
    m_inputRegion = rectangles;
    m_system.setInputRegion(*this, m_inputRegion);
}

void StagePanel::orderFront()
{
    // A window unmapped behind Qt's back still reads as visible: map it again.
    if (isVisible() && m_system.viewable(windowNumber()) == false)
        hide();
    if (!isVisible())
        show();
}

void StagePanel::orderOut()
{
    if (isVisible())
        hide();
}

std::optional<int> StagePanel::waitingFrameTimer() const
{
    // Qt keeps the frame asked for on a precise timer of the window, of the frame wait: the only
    // one of its kind on the panel.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher || !handle())
        return std::nullopt;
    std::optional<int> found;
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(const_cast<StagePanel*>(this))) {
        if (timer.timerType != Qt::PreciseTimer || timer.interval != frameWait())
            continue;
        if (found)
            return std::nullopt; // not Qt's alone: left to Qt
        found = timer.timerId;
    }
    return found;
}

bool StagePanel::frameWaiting() const
{
    return waitingFrameTimer().has_value();
}

void StagePanel::drawWaitingFrame()
{
    // A frame asked for while drawing (something that changes on every frame) keeps Qt's pace.
    const bool drew = std::exchange(m_drewThisTurn, false);
    if (drew || !isVisible())
        return;
    if (const std::optional<int> timer = waitingFrameTimer()) {
        // Qt's own timer event: the window stops the timer and draws, as it would have on time.
        QTimerEvent due(*timer);
        QCoreApplication::sendEvent(this, &due);
        m_drewThisTurn = false;
    }
}

#include "moc_StagePanel.cpp"
