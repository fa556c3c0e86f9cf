#!/usr/bin/python3
"""Friends and messages: an account the backend knows as Bo's friend signs in, sees Bo on the
Friends page and Bo's house on the street, asks Di to be a friend by Di's code (then waits for the
answer), reads Cy's friend request in Messages and accepts it in place; Cy's house then stands on
the street too."""
from tarvel_e2e import RoadFailure, run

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

    # The seeded friends (Ana, then Bo): Bo chosen from the list.
    app.open_page('Friends')
    app.press(app.find('push button', 'Bo'))
    # The friend's name heads the detail.
    app.find('heading', 'Bo')
    app.find('push button', 'Send a Pet to Visit')

    # A friend by code: the field empties once the request has gone, and it waits for the answer.
    field = app.find('text', "Friend's code")
    app.type_text(field, DI_CODE)
    app.press(app.find('push button', 'Add Friend'))
    app.find('label', match=r'^Waiting for 1 ')
    app.wait_for(lambda: app.text_of(app.find('text', "Friend's code")) == '', 'the code field to empty')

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
