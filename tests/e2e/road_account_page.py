#!/usr/bin/python3
"""Account page and invites: a new account renames itself in the profile panel, sees its paw coins
and the coin packs with their dollar prices, walks the Pets, Gifts and History sections, cancels the
Delete Account dialog without deleting, copies its invite link on the Invite page and finds the card
for a friend's code; Sign Out ends it. The app has a web address for its links here; without one
(the build's default) the Invite page offers the code alone."""
from tarvel_e2e import RoadFailure, run

EMAIL = 'page@example.com'
NAME = 'Road Runner'
WEB_DOMAIN = 'pets.example.org'


def road(session):
    session.preset(onboarded=True)
    app = session.start_app(env={'TARVEL_WEB_DOMAIN': WEB_DOMAIN})
    app.open_page('Account')
    create = app.find('page tab', 'Create Account')
    app.press(create)
    app.wait_state(create, 'selected')
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Create Account'))

    app.find('label', 'Your name')  # no display name yet
    app.press(app.find('push button', 'Edit Profile'))
    app.type_text(app.find('text', 'Your name'), NAME)
    app.press(app.find('push button', 'Save'))
    app.find('label', NAME)
    app.gone('push button', 'Save')

    app.find('label', match=r'paw coins$')
    app.find('push button', match=r' paw coins for \$\d')

    # The sections: saved pets first, then gifts, then the wallet history.
    pets = app.find('page tab', 'Pets')
    app.wait_state(pets, 'selected')
    app.reach('heading', 'Pets saved in your account')
    gifts = app.find('page tab', 'Gifts')
    app.press(gifts)
    app.wait_state(gifts, 'selected')
    app.reach('push button', 'Buy as a Gift')
    history = app.find('page tab', 'History')
    app.press(history)
    app.wait_state(history, 'selected')
    app.reach('heading', 'History')

    app.reach('push button', 'Delete Account…')
    app.press(app.find('push button', 'Delete Account…'))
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
