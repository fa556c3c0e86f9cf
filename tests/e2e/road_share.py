#!/usr/bin/python3
"""Sharing a piece: signed in, a person publishes a piece from its menu on the My Tarvel page (the
name people call them by first, then the form, renamed; the sheet and all on it named for a screen
reader), finds it in the market, sees it under
"Yours" among the things they shared, and hides it from the market there."""
from tarvel_e2e import RoadFailure, extents, name, role, run, wait_until, xdotool

EMAIL = 'share@example.com'
SHARED = 'Road Globe'


def my_thing(app, thing):
    """The card of a piece under "My things" in the main window (the ledge's figure of the piece and
    the page's preview of the ledge bear the same name), scrolled into view as a screen reader
    brings it there."""
    window = app.window('TarvelPet')

    def placed():
        # The page's ledge preview shows the piece's figure too, above "My things": the lowest one.
        found = []
        for acc in app.items(within=window, showing_only=False):
            try:
                if role(acc) == 'push button' and name(acc) == thing and extents(acc)[2] > 0:
                    found.append((extents(acc)[1], acc))
            except Exception:
                continue
        return max(found, key=lambda f: f[0])[1] if found else None
    card = app.wait_for(placed, f'the card "{thing}" among My things')
    app.press(card, 'SetFocus')
    return app.wait_state(card, 'showing')


def replace_text(app, field, text):
    app.click(field)
    app.wait_state(field, 'focused')
    app.key('ctrl+a', 'BackSpace')
    xdotool('type', '--delay', 20, text)
    wait_until(lambda: app.text_of(field) == text, f'the field to hold "{text}"')


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.sign_in(EMAIL)

    # My Tarvel › My things › Glass Globe (a starter piece kept in My Tarvel): its menu (a
    # right-click) › Publish.
    app.open_page('My Tarvel')
    card = my_thing(app, 'Glass Globe')
    app.click(card, button=3)
    app.choose_in_menu('Publish')

    # A new account has no name to show beside its works yet: it is asked for first.
    app.find('label', 'What should people call you?')
    # A screen reader hears the sheet by its title and everything on it by name.
    sheet = app.find('dialog', 'Publish')
    if app.unnamed(sheet):
        raise RoadFailure('the name step has items without a name: ' + ', '.join(app.unnamed(sheet)))
    app.type_text(app.find('text', 'Your name'), 'Road Tester')
    app.press(app.wait_state(app.find('push button', 'Save'), 'enabled'))

    # The form, filled from the piece; renamed before it goes.
    name_field = app.find('text', 'Name')
    app.wait_for(lambda: app.text_of(name_field).strip() != '', 'the form to be filled in')
    replace_text(app, name_field, SHARED)
    session.keep(session.shot(), 'form')
    if app.unnamed(sheet):
        raise RoadFailure('the form has items without a name: ' + ', '.join(app.unnamed(sheet)))
    app.press(app.wait_state(app.find('push button', 'Publish'), 'enabled'))
    app.find('label', 'Published', deadline=60)
    wait_until(lambda: any(line.startswith('work published: ') and line.endswith(' ' + SHARED)
                           for line in session.cloud.lines), 'the backend to list the published work')
    session.keep(session.shot(), 'published')
    if app.unnamed(sheet):
        raise RoadFailure('the result has items without a name: ' + ', '.join(app.unnamed(sheet)))
    app.press(app.find('push button', 'Done'))
    app.gone('label', 'Published')

    # In the market, by its new name.
    app.open_page('Market')
    app.type_text(app.find('text', 'Search the market'), 'Road')
    app.find('push button', match=r'^Road Globe, ')

    # Yours: the studio of what this account shared lists it; hiding takes it off the market.
    app.press(app.find('push button', 'Yours'))
    app.find('heading', 'Your Shared Things')
    app.find('label', SHARED)
    hide = app.find('push button', 'Hide')
    session.keep(session.shot(), 'yours')
    app.press(hide)
    app.find('push button', 'List Again')
    if app.find_now('push button', 'Hide') is not None:
        raise RoadFailure('the hidden work still offers "Hide"')


if __name__ == '__main__':
    run(road)
