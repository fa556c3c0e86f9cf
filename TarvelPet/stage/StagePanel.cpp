#include "StagePanel.h"

#include "platform/x11/StageWindowSystem.h"
#include "stage/StageShape.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSurfaceFormat>

namespace {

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
    m_shape = new StageShape(*this, m_system);
}

StagePanel::~StagePanel() = default;

void StagePanel::applyFlags()
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    flags |= m_level == normalLevel ? Qt::WindowStaysOnBottomHint : Qt::WindowStaysOnTopHint;
    setFlags(flags);
}

void StagePanel::setLevel(int level)
{
    if (level == m_level)
        return;
    m_level = level;
    // A shown window's state is changed by asking the window manager, which some refuse (and
    // without one nobody answers): shown again, it is mapped with its new state.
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
    return screenToDesk(QRectF(geometry()));
}

void StagePanel::setFrame(const QRectF& deskFrame)
{
    const QRectF screen = deskToScreen(deskFrame);
    setGeometry(QRect(qRound(screen.x()), qRound(screen.y()), qRound(screen.width()), qRound(screen.height())));
}

void StagePanel::setTakesMouse(bool on)
{
    if (on == m_takesMouse)
        return;
    m_takesMouse = on;
    m_system.setPassThrough(*this, !on);
}

void StagePanel::orderFront()
{
    // A window unmapped behind Qt's back still reads as visible: map it again.
    if (isVisible() && m_system.viewable(windowNumber()) == false)
        hide();
    if (!isVisible())
        show();
    raise();
}

void StagePanel::stackOverDock(quint32 dock)
{
    m_system.stackOverDock(*this, dock);
}

void StagePanel::orderOut()
{
    if (isVisible())
        hide();
}
