#!/usr/bin/python3
"""Friends and messages: an account the backend knows as Bo's friend signs in, copies its whole
friend code, sees Cy's request waiting in the Friends column, sees Bo's otter Otto's portrait on
his card, brings Otto a cake on his birthday (once), sees Ana's Tom's birthday counted down, sees Bo's house on the street, asks Di to
be a friend by Di's code (then waits for Di by name), reads Cy's friend request in Messages and
accepts it in place; Cy's house then stands on the street too."""
from tarvel_e2e import RoadFailure, run, wait_until

EMAIL = 'me@example.com'  # seeded: friends with Bo, a request from Cy waiting
DI_CODE = 'TP-USER-DI'


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('Account')
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Sign In'))
    app.reach('push button', 'Sign Out')

    app.open_page('Friends')
    # The user's own code, whole (never cut short), and copied with a note that says so.
    code = app.text_of(app.find('label', 'Your friend code'))
    if not code.startswith('TP-') or len(code) < 12 or '…' in code:
        raise RoadFailure(f'the friend code should show whole, not {code!r}')
    app.press(app.find('push button', 'Copy'))
    app.find('label', 'Your friend code is on the clipboard.')
    app.find('label', "A pet's number on its ID card works too.")
    # Cy's request waits under its heading, with its answers.
    app.find('heading', 'Asking to be friends')
    app.find('label', 'Cy')

    # The seeded friends (Ana, then Bo): Bo chosen from the list.
    app.press(app.find('push button', 'Bo'))
    # The friend's name heads the detail.
    app.find('heading', 'Bo')
    app.find('push button', 'Send a Pet to Visit')
    # Bo's otter Otto has his birthday today: one cake, and then it stays brought.
    app.find('label', "It's Otto's birthday today!")
    # Otto's card on Bo's detail shows the portrait the backend keeps of him.
    wait_until(lambda: any(line.startswith('request: GET ') and line.endswith('pet-media/user-bo/pet-otto/portrait.png')
                           for line in list(session.cloud.lines)),
               "Otto's portrait to be fetched for his card")
    session.keep(session.shot(), 'bo')
    app.press(app.find('push button', 'Bring a Cake'))
    app.find('push button', 'Cake Brought')
    # Ana's Tom has his in five days: counted down, no cake yet.
    app.press(app.find('push button', 'Ana'))
    app.find('heading', 'Ana')
    app.find('label', "Tom's birthday is in 5 days")
    for button in ('Bring a Cake', 'Cake Brought'):
        if app.find_now('push button', button) is not None:
            raise RoadFailure(f'"{button}" shows under Ana before Tom\'s birthday')

    # A friend by code: the field empties once the request has gone, and it waits for Di by name.
    field = app.find('text', "A friend's code")
    app.type_text(field, DI_CODE)
    app.press(app.find('push button', 'Add'))
    app.find('label', 'Waiting for Di to answer.')
    app.wait_for(lambda: app.text_of(app.find('text', "A friend's code")) == '', 'the code field to empty')

    # The street: Bo's house.
    street = app.find('page tab', 'Street')
    app.press(street)
    app.wait_state(street, 'selected')
    app.find('push button', 'Bo')
    if app.find_now('push button', 'Cy') is not None:
        raise RoadFailure('Cy has a house on the street before being a friend')

    # Messages: Cy's request, answered in place.
    app.open_page('Messages')
    app.find('list item', 'Cy asks to be your friend.')
    app.press(app.find('push button', 'Accept'))
    app.gone('push button', 'Accept')

    app.open_page('Friends')
    street = app.find('page tab', 'Street')
    app.press(street)
    app.wait_state(street, 'selected')
    app.find('push button', 'Cy')
    app.find('push button', 'Bo')


if __name__ == '__main__':
    run(road)
