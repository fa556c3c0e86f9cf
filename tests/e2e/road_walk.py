#!/usr/bin/python3
"""Every built page and window, walked as a screen reader walks them: no showing item a person acts
on lacks a name, and pressing an item through its accessible action does what a pointer click
does; "Put It on the Desktop" in the Desktop Widget window brings A Little Room onto the desktop."""
from Xlib import X, error

from tarvel_e2e import RoadFailure, name, role, run, wait_until

PAGES = ['My Tarvel', 'Account', 'Settings']
# Choices on a page: (page, role, one the walk picks, the one chosen at first).
CHOICES = [
    ('My Tarvel', 'push button', 'Night', 'Follow the clock'),
    ('Account', 'page tab', 'Create Account', 'Sign In'),
    ('Settings', 'page tab', 'Dark', 'Auto'),
]


def headings(app):
    return sorted(name(a) for a in app.items() if role(a) == 'heading')


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    missing = []

    # Each page reached by the rail's action, then by a click: the same page shows either way.
    shown = {}
    for title in PAGES:
        app.open_page(title)
        app.find('heading', title)
        shown[title] = headings(app)
        missing += [f'{title}: {m}' for m in app.unnamed()]
    for title in reversed(PAGES):
        tab = app.find('page tab', title)
        app.click(tab)
        app.wait_state(tab, 'selected')
        app.find('heading', title)
        if headings(app) != shown[title]:
            raise RoadFailure(f'{title} by a click shows the headings {headings(app)}, by Press {shown[title]}')

    # Choices: Press picks one, a click picks the first back, and the other way round.
    for page, r, other, first in CHOICES:
        app.open_page(page)
        for how_a, how_b in (('press', 'click'), ('click', 'press')):
            a, b = app.find(r, other), app.find(r, first)
            app.wait_state(b, 'selected')
            getattr(app, how_a)(a)
            app.wait_state(a, 'selected')
            app.wait_state(b, 'selected', present=False)
            getattr(app, how_b)(b)
            app.wait_state(b, 'selected')
            app.wait_state(a, 'selected', present=False)

    # The windows: About (Settings' Open) and Desktop Widget (the window commands' menu).
    app.open_page('Settings')
    app.press(app.reach('push button', 'Open'))
    about = app.window('About TarvelPet')
    missing += [f'About: {m}' for m in app.unnamed(about)]
    app.close_window('About TarvelPet')
    app.click(app.find('push button', 'Commands'))
    app.choose_in_menu('Desktop Widget')
    widget = app.window('Desktop Widget')
    missing += [f'Desktop Widget: {m}' for m in app.unnamed(widget)]
    # "Put It on the Desktop" starts the widget built beside the app: its room comes onto the desktop.
    app.press(app.find('push button', 'Put It on the Desktop', within=widget))

    def room_on_desktop():
        for w in session.desk.windows():
            try:
                if session.desk.name(w) == 'A Little Room' and w.get_attributes().map_state == X.IsViewable:
                    return w
            except error.XError:
                continue
        return None
    wait_until(room_on_desktop, 'A Little Room on the desktop')
    session.keep(session.shot(), 'little-room')

    if missing:
        raise RoadFailure('items without a name:\n  ' + '\n  '.join(missing))


if __name__ == '__main__':
    run(road)
