#!/usr/bin/python3
"""The keyboard alone: Tab shows where the focus is (the focus ring, light and dark), Esc closes the
About and Desktop Widget windows, and the window's shortcuts change the page of a maximized main
window without changing its size."""
from tarvel_e2e import RoadFailure, describe, extents, run, states

FOCUS = {'light': (0x4B, 0x57, 0xC4), 'dark': (0x7F, 0x86, 0xFF)}  # the focus colour per appearance


def ring_pixels(session, acc, colour):
    """Pixels of the focus colour in a band just around the item."""
    x, y, w, h = extents(acc)
    img = session.shot().crop((x - 6, y - 6, x + w + 6, y + h + 6))
    return sum(1 for c in img.getdata() if all(abs(c[i] - colour[i]) <= 24 for i in range(3)))


def tab_to_ring(session, app, appearance):
    """Tabs until a button has the focus, and checks that its ring shows in the focus colour."""
    for _ in range(12):
        app.key('Tab')
        focused = app.wait_for(app.focused, 'an item with the keyboard focus')
        if 'focusable' in states(focused) and ring_pixels(session, focused, FOCUS[appearance]) > 40:
            session.keep(session.shot(), f'focus-ring-{appearance}')
            return
    raise RoadFailure(f'{appearance}: twelve Tabs never showed a focus ring (last focus on {describe(focused)})')


def road(session):
    session.preset(onboarded=True, appearance='light')
    app = session.start_app()
    app.open_page('Settings')
    app.window('TarvelPet')
    tab_to_ring(session, app, 'light')
    app.press(app.find('page tab', 'Dark'))
    app.wait_for(lambda: app.settings().get('appearance') == 'dark', 'Dark to be stored')
    tab_to_ring(session, app, 'dark')
    app.press(app.find('page tab', 'Light'))

    # Esc closes the secondary windows.
    app.press(app.reach('push button', 'Open'))
    app.wait_for(lambda: app.x_windows('About TarvelPet'), 'the About window on screen')
    app.key('Escape')
    app.wait_for(lambda: not app.x_windows('About TarvelPet'), 'Esc to close the About window')
    app.click(app.find('push button', 'Commands'))
    app.choose_in_menu('Desktop Widget')
    app.wait_for(lambda: app.x_windows('Desktop Widget'), 'the Desktop Widget window on screen')
    app.key('Escape')
    app.wait_for(lambda: not app.x_windows('Desktop Widget'), 'Esc to close the Desktop Widget window')

    # The shortcuts of a maximized window change its page, never its size.
    app.set_maximized('TarvelPet')
    frame = app.frame_of('TarvelPet')
    for keys, page in (('ctrl+shift+l', 'My Tarvel'), ('ctrl+comma', 'Settings')):
        app.key(keys)
        app.wait_state(app.find('page tab', page), 'selected')
        if not app.maximized('TarvelPet') or app.frame_of('TarvelPet') != frame:
            raise RoadFailure(f'{keys} changed the maximized window: now {app.frame_of("TarvelPet")}, '
                              f'maximized {app.maximized("TarvelPet")}, was {frame}')


if __name__ == '__main__':
    run(road)
