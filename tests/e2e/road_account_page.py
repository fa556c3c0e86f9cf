#!/usr/bin/python3
"""Account page and invites: a new account is asked its name with the keys in the name field and
names itself in the profile panel, sees its paw coins
and the coin packs with their dollar prices, buys a pack with no browser to take its checkout page
(the page's address stays on the purse with Copy Address and Open Again, the packs wait, the gifts
show none of it, until the purchase is cancelled), walks the Pets, Gifts and History sections, cancels the
Delete Account dialog without deleting, copies its invite link on the Invite page and finds the card
for a friend's code; Sign Out ends it. The app has a web address for its links here; without one
(the build's default) the Invite page offers the code alone."""
import re

from road_keyboard import last_focus
from tarvel_e2e import RoadFailure, describe, extents, move_pointer, name, role, run, states, wait_until, xdotool

EMAIL = 'page@example.com'
NAME = 'Road Runner'
WEB_DOMAIN = 'pets.example.org'
UNOPENED = r'^The checkout page could not be opened'


def laid_out(app, role_name, item_name=None, match=None):
    """How many items of the role and name are laid out on the page shown (scrolled into view or
    not)."""
    count = 0
    for acc in app.items(showing_only=False):
        try:
            if role(acc) != role_name or extents(acc)[2] <= 0:
                continue
            n = name(acc)
        except Exception:
            continue
        if (item_name is None or n == item_name) and (match is None or re.search(match, n)):
            count += 1
    return count


def road(session):
    session.preset(onboarded=True)
    # A desktop without a web browser: the checkout page cannot be opened.
    app = session.start_app(env={'TARVEL_WEB_DOMAIN': WEB_DOMAIN, **session.no_browser()})
    app.open_page('Account')
    create = app.find('page tab', 'Create Account')
    app.press(create)
    app.wait_state(create, 'selected')
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Create Account'))

    app.find('label', 'Your name')  # no display name yet
    # The new account is asked its name at once: the keys are in the name field, and what is typed
    # next (a space between the words too) goes there, never to Edit Profile.
    try:
        app.wait_for(lambda: (role(last_focus(app)), name(last_focus(app))) == ('text', 'Your name'),
                     'the keys in "Your name" after Create Account')
    except RoadFailure:
        raise RoadFailure(f'after Create Account the keys are on {describe(last_focus(app))}') from None
    xdotool('type', '--delay', 20, NAME)
    field = app.find('text', 'Your name')
    wait_until(lambda: app.text_of(field) == NAME, f'"{NAME}" typed into the name field')
    app.press(app.find('push button', 'Save'))
    app.find('label', NAME)
    app.gone('push button', 'Save')

    app.find('label', match=r'paw coins$')
    pack = app.find('push button', match=r' paw coins for \$\d')

    # No browser answers here: a pack's checkout page stays on the purse, with its address to copy
    # or to open again, and the packs wait until the purchase is cancelled.
    app.press(pack)
    app.find('label', match=UNOPENED)
    app.find('push button', 'Copy Address')
    app.find('push button', 'Open Again')
    pack = app.wait_state(pack, 'enabled', present=False)
    app.press(app.find('push button', 'Open Again'))
    app.find('label', match=UNOPENED)
    app.wait_state(pack, 'enabled', present=False)

    # The sections: saved pets first, then gifts, then the wallet history.
    pets = app.find('page tab', 'Pets')
    app.wait_state(pets, 'selected')
    app.reach('heading', 'Pets saved in your account')
    gifts = app.find('page tab', 'Gifts')
    app.press(gifts)
    app.wait_state(gifts, 'selected')
    app.reach('push button', 'Buy as a Gift')
    # The pack's purchase shows once, on the purse: nothing of it under the gifts.
    for role_name, item_name, match in (('label', None, UNOPENED), ('push button', 'Copy Address', None),
                                        ('push button', 'Open Again', None)):
        count = laid_out(app, role_name, item_name, match)
        if count != 1:
            raise RoadFailure(f'{role_name} "{item_name or match}" shows {count} times on the page, not once on the purse')
    if 'enabled' in states(app.find('push button', 'Buy as a Gift')):
        raise RoadFailure('a gift could be bought while the pack\'s purchase waits')
    # Cancelled: the purchase goes, and the packs are for sale again.
    app.press(app.reach('push button', 'Cancel'))
    app.gone('push button', 'Copy Address')
    app.wait_state(pack, 'enabled')
    if laid_out(app, 'label', None, UNOPENED):
        raise RoadFailure('the cancelled purchase still shows its checkout page')
    history = app.find('page tab', 'History')
    app.press(history)
    app.wait_state(history, 'selected')
    app.reach('heading', 'History')

    # The last row scrolls into view whole, and a click on its lower edge opens the question.
    delete = app.reach('push button', 'Delete Account…')
    x, y, w, h = extents(delete)
    move_pointer(x + w // 2, y + h - 3)
    xdotool('click', 1)
    app.find('push button', 'Delete Account, Keep What I Shared')
    app.press(app.find('push button', 'Cancel'))
    app.gone('push button', 'Delete Account, Keep What I Shared')
    app.find('push button', 'Sign Out')

    # The Invite page: the link copies, and the account may still enter a friend's code.
    app.open_page('Invite')
    copy = app.reach('push button', 'Copy Invitation')
    app.press(copy)
    app.find('push button', 'Copied')
    app.reach('text', 'Their invite code')

    app.open_page('Account')
    app.reach('push button', 'Sign Out')
    app.press(app.find('push button', 'Sign Out'))
    app.find('push button', 'Send Code')
    if app.find_now('push button', 'Edit Profile') is not None:
        raise RoadFailure('after Sign Out the Account page still shows the profile')


if __name__ == '__main__':
    run(road)
