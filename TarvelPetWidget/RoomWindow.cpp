/*
 * Shows the room as a frameless window at the bottom of the desktop, with a menu for its size, its
 * start at login and closing. The picture is rendered once and kept; painting copies it until a
 * reload or a new size drops it. A size change runs in a fixed order: resize, reshape, then move
 * back inside the screen, since the later steps read the window's new size. Moves of the visible
 * window are saved as they happen. showOnDesktop() is the way to show it, because it sets the
 * window manager's properties before the window appears.
 */
#include "RoomWindow.h"

#include <QActionGroup>
#include <QBitmap>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

// "painted" each time the room is drawn afresh (QT_LOGGING_RULES="tarvel.widget.paint=true").
Q_LOGGING_CATEGORY(roomPaintLog, "tarvel.widget.paint", QtWarningMsg)

RoomWindow::RoomWindow(room::RoomPlace place, room::Autostart autostart, room::Pictures pictures)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus),
      m_place(std::move(place)), m_autostart(std::move(autostart)), m_pictures(std::move(pictures)),
      m_menuStyle(RoomMenuStyle::compositorRuns())
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt fills in no background of its own; paintEvent covers the whole window.
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_menuStyle.compositing())
        setAttribute(Qt::WA_TranslucentBackground); // the corners show the desktop through
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(tr("A Little Room"));
    setAccessibleName(tr("A cat in a sunlit room"));
    m_size = m_place.size();
    setFixedSize(room::windowSize(m_size));
    applyShape();
    // The kept position may lie outside today's screens, so it is checked again. Without one the
    // room goes to the top right: in a work area 1920 wide from 0, right() is 1919 and a small
    // room gets x = 1919 − 170 − 24 = 1725.
    if (const auto at = m_place.position()) {
        move(*at);
        keepInside();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        move(free.right() - width() - 24, free.top() + 24);
    }
    // Set last, so that moveEvent does not save the moves made while constructing.
    m_placed = true;
}

void RoomWindow::setRoomSize(room::RoomSize size)
{
    // Choosing the present size again writes nothing and keeps the picture.
    if (size == m_size)
        return;
    m_size = size;
    m_place.setSize(size);
    m_picture = {};
    setFixedSize(room::windowSize(size));
    applyShape();
    keepInside();
    update();
}

QRegion RoomWindow::roundedShape(QSize size)
{
    // A one-bit image: pixels painted in color1 belong to the region, those left in color0 are cut
    // away. The painter must end before the bitmap is turned into a region.
    QBitmap bits(size);
    bits.fill(Qt::color0);
    QPainter painter(&bits);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), room::cornerRadius, room::cornerRadius);
    painter.end();
    return QRegion(bits);
}

void RoomWindow::applyShape()
{
    // The mask is made for the present size and has to be made again after each resize. With a
    // compositor the transparent corners do this work.
    if (!m_menuStyle.compositing())
        setMask(roundedShape(size()));
}

void RoomWindow::keepInside()
{
    const QScreen* onto = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!onto)
        return;
    // The screen the room's middle lies on, when it lies on one.
    const QRect frame(pos(), size());
    // screenAt() gives null when the middle lies on no screen; the window's own screen or the
    // primary one then stays chosen.
    if (const QScreen* under = QGuiApplication::screenAt(frame.center()))
        onto = under;
    const QPoint inside = room::keptInside(frame, onto->availableGeometry());
    if (inside != frame.topLeft())
        move(inside);
}

void RoomWindow::reload()
{
    m_picture = {};
    // update() only schedules a paint, so several reloads before the next one render the picture
    // once.
    update();
}

void RoomWindow::paintEvent(QPaintEvent*)
{
    const double scale = devicePixelRatioF();
    // Compared in logical pixels: a small room at scale 2 is 340 × 340 image pixels, which the
    // image's own ratio brings back to 170 × 170. Repaints that find a match skip the rendering.
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        m_picture = room::renderRoundedArtwork(m_size, QSizeF(size()), m_pictures, scale);
        qCDebug(roomPaintLog) << "painted";
    }
    QPainter painter(this);
    // Source mode replaces the pixels together with their alpha; blending would leave in the
    // corners whatever the buffer held before.
    painter.setCompositionMode(QPainter::CompositionMode_Source); // the clear corners too
    painter.drawImage(QPointF(0, 0), m_picture);
}

void RoomWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // exec() returns once the menu has closed, and the temporary pointer keeps the menu alive
    // until then. The scheme is asked at each opening, so a change shows in the next menu.
    makeMenu(m_scheme.dark())->exec(event->globalPos());
}

std::unique_ptr<QMenu> RoomWindow::makeMenu(bool dark)
{
    auto made = std::make_unique<QMenu>(this);
    QMenu& menu = *made;
    // setStyle() takes no ownership; the style is a member of the window and serves each menu made
    // here.
    menu.setStyle(&m_menuStyle);
    menu.setPalette(RoomMenuStyle::menuPalette(dark));
    auto* sizes = new QActionGroup(&menu);
    const std::array<std::pair<room::RoomSize, QString>, 3> choices{{
        {room::RoomSize::small, tr("&Small")},
        {room::RoomSize::medium, tr("&Medium")},
        {room::RoomSize::large, tr("&Large")},
    }};
    for (const auto& [size, label] : choices) {
        QAction* action = menu.addAction(label);
        action->setCheckable(true);
        action->setChecked(size == m_size);
        sizes->addAction(action);
        // A structured binding cannot be captured by name in C++17, hence the copy. triggered
        // comes from the user's choice and not from setChecked() above, so building the menu
        // changes no size.
        connect(action, &QAction::triggered, this, [this, size = size] { setRoomSize(size); });
    }
    menu.addSeparator();
    QAction* login = menu.addAction(tr("Start at L&ogin"));
    login->setCheckable(true);
    // Read from the file each time a menu is made, so after a failed change the next menu shows
    // the true state.
    login->setChecked(m_autostart.isOn());
    connect(login, &QAction::triggered, this, [this](bool on) {
        if (!m_autostart.setOn(on, QCoreApplication::applicationFilePath()))
            qWarning("The widget could not change its autostart entry.");
    });
    menu.addSeparator();
    connect(menu.addAction(tr("&Close")), &QAction::triggered, this, &QWidget::close);
    return made;
}

void RoomWindow::mousePressEvent(QMouseEvent* event)
{
    // The window manager carries out the drag, and the new positions come back through moveEvent.
    // Before the native window exists there is no handle to move.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

void RoomWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves before the window is shown come from the program's own placing and are not saved.
    if (m_placed && isVisible())
        m_place.setPosition(pos());
}

void RoomWindow::showOnDesktop()
{
    // Makes the native window without showing it, so that applyDesktopRules() has an id to set
    // properties on.
    create();
    applyDesktopRules(); // before the window is mapped, where window managers read them
    show();
}

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // Waits for the server's reply at each call. The 0 asks for the atom to be created if it does
    // not exist yet; a failed request gives XCB_ATOM_NONE. The reply is allocated by xcb and must
    // be released with free(), which accepts null.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

void RoomWindow::applyDesktopRules()
{
    // Null on platforms other than X11, where only the window flags from the constructor apply.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    const auto window = xcb_window_t(winId());
    const xcb_atom_t atom = XCB_ATOM_ATOM;
    const xcb_atom_t cardinal = XCB_ATOM_CARDINAL;
    const std::array<xcb_atom_t, 4> states{internAtom(c, "_NET_WM_STATE_BELOW"), internAtom(c, "_NET_WM_STATE_STICKY"),
                                           internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    // Replace mode drops the former list, so each state the window should start with has to be in
    // the array.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_STATE"), atom, 32, states.size(),
                        states.data());
    // In the window manager hints this value stands for all desktops.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, internAtom(c, "_NET_WM_DESKTOP"), cardinal, 32, 1,
                        &allDesktops);
    // xcb buffers its requests; this sends them off now.
    xcb_flush(c);
}
