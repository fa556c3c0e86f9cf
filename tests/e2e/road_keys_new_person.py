#!/usr/bin/python3
"""The keys after a change of person: Me signs in, signs out (the main window is made anew) and
signs in again; then each kind of sheet and question, opened with the pointer or with the keys,
closes on a real Escape and gives the keyboard focus back to what opened it: the Delete question
on the Account page, Postcards on Friends, the Snow question on My Tarvel and a work's sheet on
the Market (Escape pressed from its Close button). Nothing of a page that is not showing takes the
focus meanwhile. Last the backend refuses Me's session (a 401 to the Account page's refresh): the
window is made anew, and the address typed at once goes into its sign-in e-mail field. Before that,
Me adds a pet from two photos in which nothing is recognised: after each photo and after a species
chosen with Space the keys are on the next choice (the other photo, a species, Breed), never on
Back, whose next Space would leave the page."""
import os

from road_keyboard import last_focus, tab_to
from road_make_pet import PET, PHOTOS, choose_photo
from tarvel_e2e import RoadFailure, describe, name, role, run, xdotool

FIRST = 'me@example.com'
DUCK = "Bo's Duck"
DUCK_CARD = "Bo's Duck, Bo"
TYPED = 'again@example.com'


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


def forced_sign_out_and_type(session, app):
    """The backend answers the Account page's refresh with a 401, which ends the session: the main
    window is made anew, its keys on the sign-in e-mail field, so that typing at once lands there
    (not on the form's Sign In segment)."""
    app.open_page('Settings')
    session.cloud.post('rest/v1/rpc/fake_fail_next', {'path': 'rest/v1/rpc/me', 'status': 401, 'code': 'invalid_jwt'})
    # The page's refresh meets the 401 at once, and the window (its rail too) is made anew.
    app.press(app.find('page tab', 'Account'))
    app.gone('push button', 'Sign Out', deadline=60)
    app.find('text', 'Email', deadline=60)

    def on_email():
        focused = last_focus(app)
        return focused is not None and (role(focused), name(focused)) == ('text', 'Email')
    try:
        app.wait_for(on_email, 'the keyboard focus on the e-mail field after the session was refused')
    except RoadFailure:
        raise RoadFailure(f'after the forced sign-out the focus is on {describe(last_focus(app))}, '
                          'not on the e-mail field') from None
    xdotool('type', '--delay', 20, TYPED)
    try:
        app.wait_for(lambda: app.text_of(app.find('text', 'Email')) == TYPED, 'the typing in the e-mail field')
    except RoadFailure:
        raise RoadFailure(f'after the forced sign-out the typing went to {describe(last_focus(app))}, the '
                          f'e-mail field holds "{app.text_of(app.find("text", "Email"))}"') from None
    session.keep(session.shot(), 'typed-after-forced-sign-out')


NOT_AN_ANIMAL = os.path.join(PHOTOS, 'StudioPriceMonitor.png')


def never_on_back(app, after):
    focused = last_focus(app)
    if focused is not None and (role(focused), name(focused)) == ('push button', 'Back'):
        raise RoadFailure(f'after {after} the keyboard focus is on Back')


def add_a_pet_with_keys(session, app):
    """Two photos in which nothing is recognised, then a species chosen with Space: the keys move
    on to the next choice each time, and the page stays."""
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    choose_photo(app, 'Choose a photo of its face.', NOT_AN_ANIMAL)
    app.find('push button', 'Remove Face photo')
    app.wait_for(lambda: last_focus(app) is not None and name(last_focus(app)) == 'Choose…',
                 'the keys on the other photo\'s Choose…')
    choose_photo(app, 'Choose a photo of its whole body, from the side.', NOT_AN_ANIMAL)
    app.find('push button', 'Remove Side, Whole Body photo')
    never_on_back(app, 'the second photo')
    # Nothing recognised: the chooser asks for the species, and the keys are on one of its chips.

    def on_chip():
        focused = last_focus(app)
        if focused is None or role(focused) != 'push button':
            return False
        return name(focused) not in ('Back', 'Join TarvelPet', 'Choose…') and not name(focused).startswith('Remove ')
    try:
        app.wait_for(on_chip, 'the keys on a species of the chooser', deadline=60)
    except RoadFailure:
        raise RoadFailure(f'with nothing recognised the focus is on {describe(last_focus(app))}') from None
    never_on_back(app, 'nothing was recognised')
    session.keep(session.shot(), 'add-a-pet-keys-on-species')
    app.key('space')
    try:
        app.wait_for(lambda: (role(last_focus(app)), name(last_focus(app))) == ('text', 'Breed'),
                     'the keys on Breed after a species chosen with Space')
    except RoadFailure:
        raise RoadFailure(f'after a species chosen with Space the focus is on {describe(last_focus(app))}') from None
    # Still on the page (a Space on Back would have left it).
    app.find('push button', 'Join TarvelPet')
    session.keep(session.shot(), 'add-a-pet-keys-on-breed')


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.sign_in(FIRST, new_account=False)
    add_a_pet_with_keys(session, app)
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

    forced_sign_out_and_type(session, app)


if __name__ == '__main__':
    run(road)
