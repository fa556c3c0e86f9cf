#!/usr/bin/python3
"""Two accounts on one computer: Me (Bo's friend) signs in, adopts Bo's kitten Tiko in the
Adoption Hall, buys paw coins on a desktop with no browser (the checkout's address stays on the
purse with Copy Address and Open Again until the purchase is cancelled), sends Tiko to visit Bo, types a friend's invite code on the Invite page, and signs
out; another person signs in on the same computer and finds nothing of Me's: no visit sentence, no
Tiko to send or to pair, no typed code, none of Me's friends or friend code, no listing of Me's in
the Hall as their own, no purchase of Me's."""
from road_hall import back_to_hall, showing_buttons
from tarvel_e2e import RoadFailure, run, states, wait_until

FIRST = 'me@example.com'  # seeded: friends with Bo
SECOND = 'second@example.com'
TYPED = 'TYPED-BY-ME'
VISITING = 'Tiko is on its way to Bo.'
HALL = r'^Adoption Hall( \d+)?$'  # the Market's scope, with its count
UNOPENED = r'^The checkout page could not be opened'


def shows_text(app, text):
    """Whether any item on screen carries the text in its name."""
    for acc in app.items():
        try:
            if text in (acc.name or ''):
                return True
        except Exception:
            continue
    return False


def sign_out(app):
    app.open_page('Account')
    app.press(app.reach('push button', 'Sign Out'))
    app.gone('push button', 'Sign Out', deadline=60)


def road(session):
    session.preset(onboarded=True)
    app = session.start_app(env=session.no_browser())
    app.sign_in(FIRST, new_account=False)

    # Bo's kitten from the Hall, home on this computer as Me's.
    app.open_page('Market')
    app.press(app.find('push button', match=HALL))
    app.press(app.reach('push button', 'Tiko, 120 paw coins'))
    app.press(app.find('push button', 'Adopt'))
    wait_until(lambda: len(showing_buttons(app, 'Adopt')) >= 2, 'the confirmation\'s "Adopt"')
    app.press(showing_buttons(app, 'Adopt')[-1])
    app.find('label', 'On your Tarvel', deadline=90)
    app.press(back_to_hall(app))

    # Paw coins, with no browser to take the checkout: the purchase stays on the purse, its packs
    # wait, and it goes only when cancelled.
    app.open_page('Account')
    pack = app.find('push button', match=r' paw coins for \$\d')
    app.press(pack)
    app.find('label', match=UNOPENED)
    app.find('push button', 'Copy Address')
    app.press(app.find('push button', 'Open Again'))
    app.find('label', match=UNOPENED)
    app.wait_state(pack, 'enabled', present=False)
    app.open_page('Friends')
    app.open_page('Account')
    app.find('label', match=UNOPENED)
    if 'enabled' in states(pack):
        raise RoadFailure('a second pack could be bought while the first one waits')
    app.press(app.reach('push button', 'Cancel'))
    app.gone('push button', 'Copy Address')
    app.wait_state(pack, 'enabled')

    # Tiko visits Bo: the adopted pet is this account's, on the backend too.
    app.open_page('Friends')
    app.press(app.find('push button', 'Bo'))
    app.find('heading', 'Bo')
    app.press(app.find('push button', 'Send a Pet to Visit'))
    app.choose_in_menu('Tiko')
    app.find('label', VISITING, deadline=60)
    session.keep(session.shot(), 'visiting')

    # A friend's invite code typed and left in the field.
    app.open_page('Invite')
    field = app.find('text', 'Their invite code')
    app.type_text(field, TYPED)
    app.wait_for(lambda: app.text_of(field) == TYPED, 'the typed code')

    sign_out(app)
    app.sign_in(SECOND)

    app.open_page('Friends')
    app.find('label', 'Your friend code')
    for text in (VISITING, "This pet can't visit"):
        if shows_text(app, text):
            raise RoadFailure(f'the second account sees "{text}" of the first on Friends')
    for friend in ('Bo', 'Ana', 'Cy'):
        if app.find_now('push button', friend) is not None or app.find_now('label', friend) is not None:
            raise RoadFailure(f'the second account sees the first account\'s friend {friend}')

    app.open_page('Invite')
    field = app.find('text', 'Their invite code')
    if app.text_of(field) != '':
        raise RoadFailure(f'the second account finds "{app.text_of(field)}" typed in the invite field')

    app.open_page('Market')
    app.press(app.find('push button', match=HALL))
    if shows_text(app, 'Tiko, 120 paw coins'):
        raise RoadFailure('Tiko is still listed after the first account adopted it')

    app.open_page('Account')
    app.find('label', SECOND)
    if app.find_now('label', match=UNOPENED) is not None or app.find_now('push button', 'Open Again') is not None:
        raise RoadFailure('the second account finds the first account\'s purchase on the purse')
    if shows_text(app, FIRST):
        raise RoadFailure('the Account page still names the first account')
    session.keep(session.shot(), 'second account')


if __name__ == '__main__':
    run(road)
