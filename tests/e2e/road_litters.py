#!/usr/bin/python3
"""Litters between two accounts: Me (friends with Ana on the fake backend) adopts Bo's cat Tiko in
the Adoption Hall, then asks Ana's cat Tom for a litter from Tom's card on the Friends page, sees
the odds and asks; Ana says yes over HTTP; Me watches the kittens being drawn, names Me's kitten
"Mo" and brings it home onto the ledge, and the backend hears that it came home."""
import json
import re

from tarvel_e2e import RoadFailure, name, role, run, states, wait_until

EMAIL = 'me@example.com'    # seeded: friends with Ana (then Bo)
FRIEND = 'ana@example.com'  # seeded: shares her cat Tom
KITTEN = 'Mo'


def friend_says_yes(session):
    """Ana signs in and says yes to the request waiting for her."""
    token = session.cloud.sign_in_as(FRIEND)
    litters = session.cloud.post('rest/v1/rpc/my_litters', {}, token)
    waiting = [l for l in litters if l['status'] == 'requested' and not l['asked_by_me']]
    if len(waiting) != 1:
        raise RoadFailure(f'one litter request should wait for Ana: {json.dumps(litters)[:2000]}')
    parents = [p['name'] for p in waiting[0]['parents']]
    if parents != ['Tiko', 'Tom']:
        raise RoadFailure(f'the request should be for Tiko and Tom, not {parents}')
    session.cloud.post('functions/v1/api/litter/accept', {'litter_id': waiting[0]['id']}, token)


def adopt_tiko(app):
    """Me's own cat: Bo's Tiko from the Market's Adoption Hall, onto Me's Tarvel."""
    app.open_page('Market')
    app.press(app.find('push button', 'Adoption Hall'))
    app.press(app.reach('push button', 'Tiko, 120 paw coins'))
    app.press(app.find('push button', 'Adopt'))

    def confirm():
        buttons = [a for a in app.items() if role(a) == 'push button' and name(a) == 'Adopt']
        return buttons[-1] if len(buttons) >= 2 else None
    app.press(wait_until(confirm, 'the confirmation\'s "Adopt"'))
    app.find('label', 'On your Tarvel', deadline=90)


def came_home(session):
    """The fake backend's line for a kitten that came home under the name KITTEN."""
    with session.cloud._lock:
        lines = list(session.cloud.lines)
    return next((l for l in lines if re.match(rf'^kitten home: \S+ as \S+ \({KITTEN}\)$', l)), None)


def road(session):
    if not session.cloud.authority:
        raise RoadFailure('the fake backend serves no kitten pictures over https (no results authority)')
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('Account')
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Sign In'))
    # Signed in: the profile at the top of the page shows the address.
    app.find('label', EMAIL, deadline=60)

    adopt_tiko(app)

    # From Ana's cat's card: the sheet with both parents and the odds.
    app.open_page('Friends')
    app.press(app.find('push button', 'Ana'))
    tom = app.find('panel', 'Tom')
    app.press(app.find('push button', 'Have a Litter', within=tom))
    app.find('heading', 'A Litter With Ana')
    app.find('heading', 'How many kittens?')
    app.find('label', 'About 2.2 on average')
    app.find('label', match=r'^2 kittens: 45 percent$')
    ask = app.find('push button', 'Ask Ana')
    app.wait_state(ask, 'enabled')
    session.keep(session.shot(), 'sheet')
    app.press(ask)
    app.find('label', match=r'^Asked\. When Ana says yes')
    app.press(app.find('push button', 'Done'))
    app.gone('heading', 'A Litter With Ana')
    app.find('label', 'Waiting for Ana to answer')

    # Ana says yes; the page's next look at the litters finds them born and has Me's kitten drawn.
    friend_says_yes(session)
    app.find('label', match=r'^2 kittens, born ', deadline=60)
    app.find('label', 'Yours')
    field = app.find('text', 'Name', deadline=60)
    session.keep(session.shot(), 'born')

    # Me's kitten: named and brought home.
    app.type_text(field, KITTEN)
    app.press(app.find('push button', 'Bring Home'))
    app.find('label', 'On your Tarvel', deadline=120)
    app.gone('text', 'Name')
    app.find('label', KITTEN)
    wait_until(lambda: came_home(session), f'the backend to hear that {KITTEN} came home')
    session.keep(session.shot(), 'home')

    # On the ledge: the Studio lists Mo as on the Tarvel.
    app.open_page('Studio')
    app.reach('push button', f'{KITTEN}, On the Tarvel')


if __name__ == '__main__':
    run(road)
