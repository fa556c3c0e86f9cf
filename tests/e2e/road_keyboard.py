#!/usr/bin/python3
"""The keyboard alone: the first-start tour keeps the keys (it starts on its main button, Tab goes
round its own buttons and never to the rail behind it, Escape skips it); Tab shows where the focus
is (the focus ring, light and dark, on the Market's category chips too, and again on the Market's
Filter and the rail's Commands after their menus opened with the pointer); Esc closes the About and
Desktop Widget windows; the window's shortcuts change the page of a maximized main window without
changing its size; and a sheet opened from a card while the backend is out of reach closes on Escape
from its Close button and lets Ctrl+Q quit the app."""
import tarvel_e2e
from tarvel_e2e import RoadFailure, describe, extents, move_pointer, name, run, states, wait_until, xdotool

FOCUS = {'light': (0x4B, 0x57, 0xC4), 'dark': (0x7F, 0x86, 0xFF)}  # the focus colour per appearance
DUCK = "Bo's Duck"
DUCK_CARD = "Bo's Duck, Bo"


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


def download_arrow(card):
    """The middle of a market card's download arrow: the badge 28 px across, 8 px in from the
    bottom-right corner of the picture well, which keeps the card's 96 : 80 proportions."""
    x, y, w, _ = extents(card)
    return x + w - 8 - 14, y + round(w * 80 / 96) - 8 - 14


def last_focus(app):
    """The item of the app that took the keyboard focus last, as a screen reader hears of it (the
    focus events; an item's focused state may lag behind in the tree)."""
    for acc in reversed(tarvel_e2e._focus_events):
        try:
            if acc.get_process_id() == app.pid and 'focused' in states(acc):
                return acc
        except Exception:
            continue
    return None


def focused_name(app):
    focused = app.wait_for(lambda: last_focus(app), 'an item with the keyboard focus')
    return name(focused)


def walk_the_tour(session, app):
    """The tour on a first start: the keys stay on its card."""
    app.find('push button', 'Skip')
    app.wait_for(lambda: focused_name(app) == 'Next', 'the tour to start on Next')
    for _ in range(5):
        app.key('Tab')
        if focused_name(app) not in ('Skip', 'Next'):
            raise RoadFailure(f'Tab left the tour for {describe(last_focus(app))}')
    app.key('shift+Tab')
    if focused_name(app) not in ('Skip', 'Next'):
        raise RoadFailure(f'Shift+Tab left the tour for {describe(last_focus(app))}')
    # Return on the card's button moves the card on, never a page under it.
    tab_to(app, lambda n: n == 'Next', tabs=4)
    app.key('Return')
    app.find('push button', 'Back')
    app.wait_state(app.find('page tab', 'My Tarvel'), 'selected')
    session.keep(session.shot(), 'tour-keys')
    app.key('Escape')
    app.gone('push button', 'Back')
    app.wait_for(lambda: app.settings().get('onboarded') == 'true', 'Escape to skip the tour for good')


def where(acc):
    """An item as told apart from its neighbours of the same name: its role, name and place."""
    if acc is None:
        return None
    try:
        return (describe(acc), extents(acc))
    except Exception:
        return (describe(acc), None)


def tab_to(app, named, tabs=40):
    """Tabs until an item whose name `named` accepts has the keyboard focus (a page just opened may
    leave the focus on none of its items: the first Tab brings it in)."""
    for _ in range(tabs):
        focused = last_focus(app)
        if focused is not None and named(name(focused)):
            return focused
        before = where(focused)
        app.key('Tab')
        app.wait_for(lambda: last_focus(app) is not None and where(last_focus(app)) != before, 'the focus to move on')
    raise RoadFailure(f'{tabs} Tabs never reached the item (last focus on {describe(last_focus(app))})')


# Buttons whose press removes, adopts or spends: the keys the app gives never land on them, where
# one more Space would take the new pet off the ledge, adopt a pet or pay.
WEIGHTY = ('Take it off the Tarvel', 'Put it on the Tarvel', 'Adopt', 'Take It Down', 'Sign Out',
           'Delete Account…')


def keys_on_the_page(session, app, after, pressed):
    """After `after`, the keys are on a control of the page that shows now: never on its Back, whose
    next Space would leave the page, nor still on `pressed`, which went with the page before, nor
    on a button that removes, adopts or spends (WEIGHTY)."""
    def placed():
        focused = last_focus(app)
        if focused is None:
            return None
        try:
            now, label = states(focused), name(focused)
        except Exception:  # gone with its page
            return None
        if 'showing' not in now or 'visible' not in now or label in ('Back', pressed):
            return None
        return focused
    try:
        focused = app.wait_for(placed, f'the keys on a control of the page after {after}')
    except RoadFailure:
        raise RoadFailure(f'after {after} the keys are on {describe(last_focus(app))}') from None
    if name(focused) in WEIGHTY:
        raise RoadFailure(f'after {after} the keys are on {describe(focused)}: one more Space would press it')
    session.keep(session.shot(), f'keys-after-{after}'.replace(' ', '-'))
    return focused


def press_with_keys(app, button):
    """Return on the button, as a keyboard user presses it."""
    app.press(button, 'SetFocus')
    app.wait_state(button, 'focused')
    app.key('Return')


def ring_after_menu(session, app, label, entry):
    """The button reached with Tab shows its ring; pressed with the pointer, its native menu opens
    and takes the keys (they move down to `entry`); dismissed with Escape, the button has the keys
    and its ring again."""
    button = tab_to(app, lambda n: n == label, tabs=60)
    app.wait_for(lambda: ring_pixels(session, button, FOCUS['light']) > 40, f'the ring on {label}')
    app.click(button)
    # The menu's items are no children of the app: they are known from the focus moving onto them.
    app.down_to_menu_item(entry)
    app.key('Escape')
    move_pointer(2, 2)

    def ring_back():
        focused = last_focus(app)
        return (focused is not None and where(focused) == where(button)
                and ring_pixels(session, button, FOCUS['light']) > 40)
    try:
        app.wait_for(ring_back, f'the keys and the ring back on {label} after its menu')
    except RoadFailure:
        raise RoadFailure(f'after the menu of {label} the focus is on {describe(last_focus(app))}, '
                          f'ring pixels {ring_pixels(session, button, FOCUS["light"])}') from None
    session.keep(session.shot(), f'ring-after-menu-{label}')


def road(session):
    session.preset(appearance='light')
    app = session.start_app()
    walk_the_tour(session, app)

    # The Market's Filter, opened with the pointer, gives the keys back with their ring; the
    # category chips show the ring too.
    app.open_page('Market')
    app.find('heading', 'TarvelMarket')
    ring_after_menu(session, app, 'Filter', 'Walks around')
    chip = tab_to(app, lambda n: n == 'Everything')
    if ring_pixels(session, chip, FOCUS['light']) <= 20:
        raise RoadFailure('the focused category chip shows no focus ring')
    session.keep(session.shot(), 'chip-focus-ring')

    app.open_page('Settings')
    app.window('TarvelPet')
    tab_to_ring(session, app, 'light')
    # So does the rail's Commands.
    ring_after_menu(session, app, 'Commands', 'Desktop Widget')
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
    app.set_maximized('TarvelPet', False)

    # A work's sheet from its card while the backend is out of reach: Escape from its Close button
    # closes it (the sheet opened by the pointer on the card's download arrow, where the pointer
    # then rests, and by the card's own action), and Ctrl+Q quits the app from inside it.
    app.open_page('Market')
    duck = app.find('push button', DUCK_CARD, deadline=60)
    session.cloud.stop()
    for opening, attempt in (('arrow', 'Escape'), ('action', 'Escape'), ('action', 'ctrl+q')):
        if opening == 'arrow':
            move_pointer(*download_arrow(duck))
            xdotool('click', 1)
        else:
            app.press(duck)
        app.find('heading', DUCK)
        tab_to(app, lambda n: n == 'Close', tabs=20)
        session.keep(session.shot(), f'work-sheet-offline-{opening}-{attempt}')
        app.key(attempt)
        if attempt == 'Escape':
            app.gone('heading', DUCK)
    wait_until(lambda: app.process.poll() is not None, 'Ctrl+Q in the sheet to quit the app')


if __name__ == '__main__':
    run(road)
