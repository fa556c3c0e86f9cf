#!/usr/bin/python3
"""Escape answers every overlay of the main window, however the one before it closed. Me signs in
and adopts Bo's cat Tiko; on Tiko's page a real Escape closes the More menu and the Edit ID Card
dialog, and each opens again and is closed with the pointer (a click beside the menu, Cancel).
From then on Escape still closes every sheet and question and gives the keyboard focus back to
what opened it: Tiko's Delete question (opened all with the pointer: More, then Delete…), the Snow
question, Postcards, a work's sheet, the litter sheet and, signed out, the sign-in sheet. The same
again after a change of person (signed out, signed in again: the window is made anew each time)."""
from road_keys_new_person import escape_back_to, sign_out
from road_litters import adopt_tiko
from road_pet_home import change_it_of
from tarvel_e2e import RoadFailure, extents, move_pointer, name, run, xdotool

EMAIL = 'me@example.com'   # seeded: friends with Ana, who shares her cat Tom
PET = 'Tiko'
DUCK = "Bo's Duck"
DUCK_CARD = "Bo's Duck, Bo"


def open_pet(app):
    """Tiko's page in the Studio, from its card's "Change it" (the card says whether it is on the
    Tarvel)."""
    app.open_page('Studio')

    def there():
        if app.find_now('heading', PET) is not None and app.find_now('push button', 'More') is not None:
            return 'page'  # the Studio still shows its page
        return app.find_now('push button', match=rf'^{PET}, ')
    found = app.wait_for(there, f'{PET}\'s card or page in the Studio')
    if found != 'page':
        app.press(change_it_of(app, name(found)))
    app.find('heading', PET)


def click_beside(app, acc):
    """A pointer click just left of the item, on the page's bar where nothing takes the click."""
    x, y, w, h = extents(acc)
    move_pointer(x - 60, y + h // 2)
    xdotool('click', 1)


def menu_item(app, item_name):
    """A row of the open pop-up menu (it lies over the page, in the window's tree)."""
    return app.find('menu item', item_name)


def first_escapes(session, app, label, owned=True):
    """On Tiko's page: Escape closes the More menu and the Edit ID Card dialog; then each opens
    again and the pointer closes it. Signed out (`owned` false) Tiko is an account's pet that
    nobody here is signed in as: its menu offers no Delete… and the page no Edit ID Card, so the
    menu alone is tried."""
    open_pet(app)
    more = app.find('push button', 'More')
    row = 'Delete…' if owned else 'Export Video'
    app.click(more)
    menu_item(app, row)
    if not owned and app.find_now('menu item', 'Delete…') is not None:
        raise RoadFailure(f'signed out, {PET}\'s menu offers Delete…')
    session.keep(session.shot(), f'{label}-menu-open')
    app.key('Escape')
    app.gone('menu item', row)
    app.click(more)
    menu_item(app, row)
    click_beside(app, more)
    app.gone('menu item', row)
    if not owned:
        if app.find_now('push button', 'Edit') is not None:
            raise RoadFailure(f'signed out, {PET}\'s page offers Edit ID Card')
        return

    edit = app.find('push button', 'Edit')
    app.click(edit)
    app.find('heading', 'Edit ID Card')
    escape_back_to(session, app, f'{label}-edit', ('heading', 'Edit ID Card'), edit)
    app.click(edit)
    app.find('heading', 'Edit ID Card')
    app.click(app.find('push button', 'Cancel'))
    app.gone('heading', 'Edit ID Card')


def pointer_delete(session, app, label):
    """More by a click, Delete… by a click: Escape closes the question and the focus goes back to
    More."""
    more = app.find('push button', 'More')
    app.click(more)
    app.click(menu_item(app, 'Delete…'))
    question = ('heading', f'Delete {PET}?')
    app.find(*question)
    escape_back_to(session, app, f'{label}-delete-question', question, more)
    if app.find_now('heading', PET) is None:
        raise RoadFailure(f'Escape on the Delete question left {PET}\'s page')


def by_keys(session, app, label, page, opener, what, shown):
    """An opener reached with the keys and pressed with Return; Escape closes what it opened."""
    app.open_page(page)
    button = app.reach('push button', opener)
    app.press(button, 'SetFocus')
    app.wait_state(button, 'focused')
    app.key('Return')
    app.find(*shown)
    escape_back_to(session, app, f'{label}-{what}', shown, button)


def by_pointer(session, app, label, button, what, shown):
    app.click(button)
    app.find(*shown)
    escape_back_to(session, app, f'{label}-{what}', shown, button)


def signed_in_overlays(session, app, label):
    pointer_delete(session, app, label)
    by_keys(session, app, label, 'My Tarvel', 'Snow', 'snow-question', ('push button', 'Always On'))
    by_keys(session, app, label, 'Friends', 'Postcards & Guestbook', 'postcards',
            ('heading', 'Postcards & Guestbook'))
    app.open_page('Market')
    # The Market may still show Tiko's page in the Adoption Hall: back to the hall, then all works.
    back = app.find_now('push button', 'Adoption Hall')
    if back is not None:
        app.press(back)
        app.gone('push button', 'Adoption Hall')
    app.press(app.find('push button', 'Everything'))
    by_pointer(session, app, label, app.find('push button', DUCK_CARD, deadline=60), 'work-sheet',
               ('heading', DUCK))
    app.open_page('Friends')
    app.press(app.find('push button', 'Ana'))
    tom = app.find('panel', 'Tom')
    by_pointer(session, app, label, app.find('push button', 'Have a Litter', within=tom), 'litter-sheet',
               ('heading', 'A Litter With Ana'))


def signed_out_overlays(session, app, label):
    """Signed out, the Friends page's Sign In opens the sign-in sheet."""
    app.open_page('Friends')
    by_pointer(session, app, label, app.find('push button', 'Sign In'), 'sign-in-sheet',
               ('text', 'Email'))


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.sign_in(EMAIL, new_account=False)
    adopt_tiko(app)

    first_escapes(session, app, 'first')
    signed_in_overlays(session, app, 'first')

    sign_out(app)
    first_escapes(session, app, 'signed-out', owned=False)
    signed_out_overlays(session, app, 'signed-out')

    app.sign_in(EMAIL, new_account=False)
    first_escapes(session, app, 'again')
    signed_in_overlays(session, app, 'again')


if __name__ == '__main__':
    run(road)
