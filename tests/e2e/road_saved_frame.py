#!/usr/bin/python3
"""A window size kept from a larger screen: the app last ran on a screen taller and wider than this
one, and its saved main window does not fit here. The window comes back whole inside the work area
(the screen less the dock), its title bar on the screen and its foot above the dock; on the Account
page scrolled to its end, the last row (Sign Out, Delete Account) lies wholly inside the window and
takes a click near its lower edge.

Then the size a person gives the window is theirs: made smaller through the window manager, it
comes back at that size after a close and a reopening from the tray, and after a restart of the app
(not at the size the window first opens at)."""
from tarvel_e2e import RoadFailure, extents, move_pointer, run, wait_until, xdotool
from ledge_on_desktop import Rect  # noqa: E402  (on the path tarvel_e2e sets)

TITLE = 'TarvelPet'
EMAIL = 'frame@example.com'


def work_area(desk):
    x, y, w, h = (desk.prop(desk.root, '_NET_WORKAREA') or [0, 0, desk.width, desk.height])[:4]
    return Rect(x, y, w, h)


def whole_frame(app):
    """The main window with what the window manager adds: its title bar and borders."""
    desk = app.session.desk
    content = app.frame_of(TITLE)
    left, right, top, bottom = desk.prop(app._x_window(TITLE), '_NET_FRAME_EXTENTS') or [0, 0, 0, 0]
    return content, Rect(content.x - left, content.y - top, content.w + left + right, content.h + top + bottom)


def resize_as_person(app, w, h):
    """Asks the window manager to give the window's content this size, as a person dragging its
    corner (or a pager) has it do."""
    desk = app.session.desk
    from Xlib import X, protocol
    # Width and height given, the source a person (2), the window's own gravity.
    flags = (1 << 10) | (1 << 11) | (2 << 12)
    event = protocol.event.ClientMessage(window=app._x_window(TITLE), client_type=desk.atom('_NET_MOVERESIZE_WINDOW'),
                                         data=(32, [flags, 0, 0, w, h]))
    desk.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    desk.d.sync()


def wait_for_size(app, size, what):
    def sized():
        if not app.x_windows(TITLE):
            return False
        content = app.frame_of(TITLE)
        return (content.w, content.h) == size
    try:
        wait_until(sized, what)
    except RoadFailure:
        found = app.frame_of(TITLE) if app.x_windows(TITLE) else 'no window'
        raise RoadFailure(f'{what}: the window is {found}, not {size[0]} x {size[1]}') from None


def inside(outer, x, y, w, h):
    return outer.x <= x and outer.y <= y and x + w <= outer.x + outer.w and y + h <= outer.y + outer.h


def road(session):
    desk = session.desk
    session.preset(onboarded=True)
    # Saved on a larger screen: taller and wider than this one's work area.
    session.preset(**{'window.main.frame': f'@Rect(0 0 {desk.width + 176} {desk.height + 72})'})
    app = session.start_app()
    app.sign_in(EMAIL)
    # A new account is asked its name first: not now.
    app.press(app.find('push button', 'Cancel'))
    app.gone('push button', 'Save')
    area = work_area(desk)

    def settled():
        content, frame = whole_frame(app)
        return frame if inside(area, frame.x, frame.y, frame.w, frame.h) else None
    try:
        frame = wait_until(settled, 'the whole window, title bar included, inside the work area')
    except RoadFailure:
        content, frame = whole_frame(app)
        raise RoadFailure(f'the window stands out of the work area {area}: its frame is {frame} '
                          f'(its content {content})') from None
    content, frame = whole_frame(app)
    print(f'work area {area}, frame {frame}, content {content}', flush=True)

    # The page scrolled to its end with the wheel, as a person does: the last row stops moving.
    move_pointer(content.x + content.w - 60, content.y + content.h // 2)
    delete = app.reach('push button', 'Delete Account…')
    seen = [None]

    def at_end():
        xdotool('click', '--repeat', 10, '--delay', 10, 5)
        now = extents(delete)
        still, seen[0] = now == seen[0], now
        return still
    wait_until(at_end, 'the Account page scrolled to its end')
    wait_until(at_end, 'the Account page still at its end')
    x, y, w, h = extents(delete)
    print(f'last row: Delete Account… at {(x, y, w, h)}, Sign Out at {extents(app.find("push button", "Sign Out"))}',
          flush=True)
    session.keep(session.shot(), 'end')
    if not inside(content, x, y, w, h):
        raise RoadFailure(f'"Delete Account…" at {(x, y, w, h)} is cut by the window {content}')
    if not inside(area, x, y, w, h):
        raise RoadFailure(f'"Delete Account…" at {(x, y, w, h)} stands out of the work area {area} (under the dock)')

    # Its lower part takes clicks: 3 px above its lower edge opens the question.
    move_pointer(x + w // 2, y + h - 3)
    xdotool('click', 1)
    app.find('push button', 'Delete Account, Keep What I Shared')
    app.press(app.find('push button', 'Cancel'))
    app.gone('push button', 'Delete Account, Keep What I Shared')

    # Made smaller by the person: under the size the window first opens at, above its least size.
    theirs = (820, 620)
    resize_as_person(app, *theirs)
    wait_for_size(app, theirs, 'the window made smaller')

    # Closed, and opened again from the tray's menu.
    app.close_window(TITLE)
    x, y = app.wait_for(app.tray_icon, "the paw in the dock's system tray")
    move_pointer(x, y)
    xdotool('click', 3)
    app.choose_in_menu('Open TarvelPet')
    app.wait_for(lambda: app.x_windows(TITLE), 'the main window to open again')
    wait_for_size(app, theirs, 'the window reopened at the size it was closed at')
    print(f'reopened: {app.frame_of(TITLE)}', flush=True)

    # The app quits and starts again.
    app.stop()
    app = session.start_app()
    app.window(TITLE)
    app.wait_for(lambda: app.x_windows(TITLE), 'the main window on screen after a restart')
    wait_for_size(app, theirs, 'the window after a restart at the size it was left at')
    content, frame = whole_frame(app)
    print(f'after a restart: frame {frame}, content {content}', flush=True)
    if not inside(area, frame.x, frame.y, frame.w, frame.h):
        raise RoadFailure(f'after a restart the window stands out of the work area {area}: its frame is {frame}')
    session.keep(session.shot(), 'restarted')


if __name__ == '__main__':
    run(road)
