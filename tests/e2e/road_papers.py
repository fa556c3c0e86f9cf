#!/usr/bin/python3
"""Papers: a plain account never sees the Verification Desk; an administrator signed in on the fake
backend opens it, works through the waiting sample papers (verifies two, sends back the one whose
number is on another animal, with that reason) and finds all seven under "Decided"."""
import re

from tarvel_e2e import RoadFailure, extents, name, role, run, wait_until

PLAIN = 'me@example.com'
ADMIN = 'admin@example.com'
CLASH = 'Its number is already on another animal.'


def any_named(app, pattern):
    """The first showing item, of any role, whose whole name matches the regex."""
    for acc in app.items():
        try:
            if re.fullmatch(pattern, name(acc)):
                return acc
        except Exception:
            continue
    return None


def checklist(app):
    """The names of the checklist's entries on the page shown: the buttons laid out between the
    heading "Before You Verify" and the action bar."""
    names, inside = [], False
    for a in app.items(showing_only=False):
        try:
            r, n = role(a), name(a)
            if r == 'heading':
                inside = n == 'Before You Verify'
                continue
            if not inside or r != 'push button' or extents(a)[2] <= 0:
                continue
            if n in ('Send Back…', 'Verify'):
                break
            if n not in names:
                names.append(n)
        except Exception:
            continue
    return names


def verify_current(app):
    entries = wait_until(lambda: checklist(app), 'the checklist of the paper shown')
    for entry in entries:
        app.press(app.reach('push button', entry))
    app.press(app.reach('push button', 'Verify'))


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()

    app.sign_in(PLAIN, new_account=False)
    # The purse shows the account's "me" record (every fake account starts with 250 paw coins):
    # by then the rail knows whether the account is an administrator.
    wait_until(lambda: any_named(app, '250 paw coins'), "the plain account's purse")
    if app.find_now('page tab', 'Verification Desk') is not None:
        raise RoadFailure('a plain account is offered the Verification Desk')
    app.press(app.reach('push button', 'Sign Out'))
    app.find('push button', 'Send Code')
    app.stop()

    app = session.start_app()
    app.sign_in(ADMIN, new_account=False)
    app.open_page('Verification Desk')
    wait_until(lambda: any_named(app, 'Waiting 3'), 'the tab "Waiting 3"')

    # The longest waiting first: Hoot's licence, then Oreo's pedigree, then Nori's vaccination.
    app.find('push button', 'Licence, Hoot')
    verify_current(app)
    wait_until(lambda: any_named(app, 'Waiting 2'), 'the tab "Waiting 2"')

    app.find('push button', 'Pedigree certificate, Oreo')
    # The reasons open in a menu at the pointer: a click, as a person does.
    app.click(app.reach('push button', 'Send Back…'))
    app.choose_in_menu(CLASH)
    wait_until(lambda: any_named(app, 'Waiting 1'), 'the tab "Waiting 1"')

    app.find('push button', 'Vaccination record, Nori')
    verify_current(app)
    wait_until(lambda: any_named(app, 'Waiting 0'), 'the tab "Waiting 0"')

    decided = wait_until(lambda: any_named(app, 'Decided 7'), 'the tab "Decided 7"')
    app.press(decided)
    app.press(app.find('push button', 'Pedigree certificate, Oreo'))
    wait_until(lambda: any_named(app, '.*' + re.escape(CLASH) + '.*'), "the reason Oreo's paper was sent back")

    # Leaving the desk and coming back starts again under "Waiting".
    app.open_page('Account')
    app.open_page('Verification Desk')
    wait_until(lambda: any_named(app, 'Waiting 0'), 'the desk back under "Waiting"')
    app.stop()


if __name__ == '__main__':
    run(road)
