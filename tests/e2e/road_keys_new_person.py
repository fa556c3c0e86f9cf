#!/usr/bin/python3
"""The keys after a change of person: Me signs in, signs out (the main window is made anew) and
signs in again; then each kind of sheet and question, opened with the pointer or with the keys,
closes on a real Escape and gives the keyboard focus back to what opened it: the Delete question
on the Account page, Postcards on Friends, the Snow question on My Tarvel and a work's sheet on
the Market (Escape pressed from its Close button). Nothing of a page that is not showing takes the
focus meanwhile."""
from road_keyboard import last_focus, tab_to
from tarvel_e2e import RoadFailure, describe, name, role, run

FIRST = 'me@example.com'
DUCK = "Bo's Duck"
DUCK_CARD = "Bo's Duck, Bo"


def sign_out(app):
    app.open_page('Account')
    app.press(app.reach('push button', 'Sign Out'))
    app.gone('push button', 'Sign Out', deadline=60)


def escape_back_to(session, app, label, shown, opener):
    """A real Escape closes what shows (`shown`: role and name of one of its items), and the
    keyboard focus comes back to the opener."""
    session.keep(session.shot(), f'{label}-open')
    app.key('Escape')
    app.gone(*shown)
    want = (role(opener), name(opener))

    def back():
        focused = last_focus(app)
        return focused is not None and (role(focused), name(focused)) == want
    try:
        app.wait_for(back, f'the focus back on {describe(opener)} after the {label} closed')
    except RoadFailure:
        raise RoadFailure(f'after the {label} closed the focus is on {describe(last_focus(app))}, '
                          f'not on its opener {describe(opener)}') from None


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.sign_in(FIRST, new_account=False)
    sign_out(app)
    app.sign_in(FIRST, new_account=False)

    # The Delete question, opened with the pointer.
    delete = app.reach('push button', 'Delete Account…')
    app.click(delete)
    app.find('push button', 'Delete Account, Keep What I Shared')
    escape_back_to(session, app, 'delete question', ('push button', 'Delete Account, Keep What I Shared'), delete)

    # Postcards and the Snow question, opened with the keys.
    for page, opener, what, shown in (('Friends', 'Postcards & Guestbook', 'postcards sheet',
                                       ('heading', 'Postcards & Guestbook')),
                                      ('My Tarvel', 'Snow', 'snow question', ('push button', 'Always On'))):
        app.open_page(page)
        button = app.find('push button', opener)
        app.press(button, 'SetFocus')
        app.wait_state(button, 'focused')
        app.key('Return')
        app.find(*shown)
        escape_back_to(session, app, what, shown, button)

    # A work's sheet from its card, opened with the pointer; Escape from its Close button.
    app.open_page('Market')
    duck = app.find('push button', DUCK_CARD, deadline=60)
    app.click(duck)
    app.find('heading', DUCK)
    tab_to(app, lambda n: n == 'Close', tabs=20)
    escape_back_to(session, app, 'work sheet', ('heading', DUCK), duck)


if __name__ == '__main__':
    run(road)
