#!/usr/bin/python3
"""A window size kept from a larger screen: the app last ran on a screen taller and wider than this
one, and its saved main window does not fit here. The window comes back whole inside the work area
(the screen less the dock), its title bar on the screen and its foot above the dock; on the Account
page scrolled to its end, the last row (Sign Out, Delete Account) lies wholly inside the window and
takes a click near its lower edge."""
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


if __name__ == '__main__':
    run(road)
