#!/usr/bin/python3
"""Account: a new person signs in with an address that has no account yet (the page opens on "Sign
In"): the page says so and offers Create Account, which keeps the address; the account is made with
the code the backend mailed; the sign-in survives a restart (it lives in the keyring), Sign Out ends
it, and it stays ended after the next restart."""
from tarvel_e2e import RoadFailure, run

NO_ACCOUNT = "There's no account for that email address yet. Create one with it instead."

EMAIL = 'road@example.com'


def signed_in(app):
    app.find('label', EMAIL)  # the signed-in address, read out
    app.reach('push button', 'Sign Out')  # below the sections, scrolled into view


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('Account')
    app.wait_state(app.find('page tab', 'Sign In'), 'selected')
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.find('label', NO_ACCOUNT)
    session.keep(session.shot(), 'no-account-offer')
    app.press(app.find('push button', 'Create Account'))
    app.wait_state(app.find('page tab', 'Create Account'), 'selected')
    if app.text_of(app.find('text', 'Email')) != EMAIL:
        raise RoadFailure(f'Create Account did not keep the address: "{app.text_of(app.find("text", "Email"))}"')
    if app.find_now('label', NO_ACCOUNT) is not None:
        raise RoadFailure('the no-account sentence stays after Create Account was chosen')
    app.press(app.find('push button', 'Send Code'))
    code = session.cloud.code_for(EMAIL)
    app.type_text(app.find('text', 'Six-digit code'), code)
    app.press(app.find('push button', 'Create Account'))
    signed_in(app)
    app.stop()

    app = session.start_app()
    app.open_page('Account')
    signed_in(app)
    app.press(app.reach('push button', 'Sign Out'))
    app.find('push button', 'Send Code')
    app.stop()

    app = session.start_app()
    app.open_page('Account')
    app.find('push button', 'Send Code')
    if app.find_now('push button', 'Sign Out') is not None:
        raise RoadFailure('after Sign Out and a restart, the Account page still shows Sign Out')


if __name__ == '__main__':
    run(road)
