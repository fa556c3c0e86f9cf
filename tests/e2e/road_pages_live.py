#!/usr/bin/python3
"""Pages that live on: Friends, first seen signed out, shows the friends and the friend code as soon
as the user has signed in; then every page of the rail is visited, somebody new asks to be a friend
over the backend, and every page is visited again: Friends shows the new request, Messages still
offers Accept on Cy's request, and each page shows its own header each time."""
from tarvel_e2e import RoadFailure, name, role, run

EMAIL = 'me@example.com'  # seeded: friends with Ana and Bo, a request from Cy waiting (also a notice)
NEWCOMER = 'zed@example.com'

# Rail buttons and the heading each page shows.
RAIL = [
    ('My Tarvel', 'My Tarvel'),
    ('Market', 'TarvelMarket'),
    ('Friends', 'Friends'),
    ('Studio', None),
    ('Invite', 'Invite Friends'),
    ('Messages', 'Messages'),
    ('Account', None),  # kept scrolled where the sign-in left it
    ('Settings', 'Settings'),
]


def count(app, role_name, item_name):
    return sum(1 for acc in app.items() if role(acc) == role_name and name(acc) == item_name)


def visit_all(app, checks):
    for title, heading in RAIL:
        app.open_page(title)
        if heading:
            app.find('heading', heading)
        if title in checks:
            checks[title]()


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()

    # Friends, signed out: the gate, and no friend yet.
    app.open_page('Friends')
    app.find('heading', 'Friends need an account')

    app.sign_in(EMAIL, new_account=False)

    # Right after signing in, the page made while signed out shows the friends and the code.
    app.open_page('Friends')
    app.find('push button', 'Bo')
    app.find('push button', 'Ana')
    code = app.text_of(app.find('label', 'Your friend code'))
    if not code.startswith('TP-'):
        raise RoadFailure(f'Friends shows no friend code after signing in, but {code!r}')
    if app.find_now('heading', 'No friends yet') is not None:
        raise RoadFailure('Friends says "No friends yet" after signing in')

    def cy_waits_in_messages():
        app.find('list item', 'Cy asks to be your friend.')
        app.find('push button', 'Accept')

    def one_request():
        app.wait_for(lambda: count(app, 'push button', 'Accept') == 1, "Cy's request alone on Friends")

    visit_all(app, {'Friends': one_request, 'Messages': cy_waits_in_messages})

    # Somebody new asks to be a friend, by the code the page shows.
    token = session.cloud.sign_in_as(NEWCOMER)
    session.cloud.post('rest/v1/rpc/friend_request', {'p_code': code}, token)

    def two_requests():
        app.wait_for(lambda: count(app, 'push button', 'Accept') == 2, "the newcomer's request beside Cy's")

    visit_all(app, {'Friends': two_requests, 'Messages': cy_waits_in_messages})


if __name__ == '__main__':
    run(road)
