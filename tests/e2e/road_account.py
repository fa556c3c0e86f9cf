#!/usr/bin/python3
"""Account: a new account made with the code the backend mailed; the sign-in survives a restart (it
lives in the keyring), Sign Out ends it, and it stays ended after the next restart."""
from tarvel_e2e import RoadFailure, run

EMAIL = 'road@example.com'


def signed_in(app):
    app.find('label', EMAIL)  # the signed-in address, read out
    app.reach('push button', 'Sign Out')  # below the sections, scrolled into view


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('Account')
    create = app.find('page tab', 'Create Account')
    app.press(create)
    app.wait_state(create, 'selected')
    app.type_text(app.find('text', 'Email'), EMAIL)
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
