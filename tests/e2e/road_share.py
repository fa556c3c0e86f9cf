#!/usr/bin/python3
"""Sharing a piece: signed in, a person brings a picture onto the Tarvel, publishes it from its menu
on the My Tarvel page (the name people call them by first, then the form, renamed), finds it in the
market, sees it under "Yours" among the things they shared, and hides it from the market there."""
import os

from PIL import Image, ImageDraw

from tarvel_e2e import RoadFailure, run, wait_until, xdotool

EMAIL = 'share@example.com'
PICTURE = 'Bring a picture'
SHARED = 'Road Sunflower'


def sign_in(session, app):
    app.open_page('Account')
    app.press(app.find('page tab', 'Create Account'))
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Create Account'))
    app.find('push button', 'Edit Profile', deadline=40)  # signed in


def bring_sunflower(session, app):
    """A still sunflower-ish disc brought in through the Studio's picture door, put on the ledge."""
    still = Image.new('RGBA', (160, 160), (0, 0, 0, 0))
    ImageDraw.Draw(still).ellipse((30, 30, 130, 130), fill=(235, 180, 40, 255))
    path = os.path.join(session.home, 'Sunflower.png')
    still.save(path)
    app.open_page('Studio')
    # A pointer click: the picker runs its own loop until it is answered.
    app.click(app.find('push button', PICTURE))
    app.window(PICTURE)
    xdotool('type', '--delay', 20, path)
    app.key('Return')
    put = app.wait_state(app.find('push button', 'Put it on the Tarvel'), 'enabled')
    app.find('check box', 'Breathes gently')
    name_field = app.find('text', 'Name')
    app.wait_for(lambda: app.text_of(name_field) == 'Sunflower', 'the sheet to name the picture')
    app.press(put)
    app.gone('push button', 'Put it on the Tarvel', deadline=40)


def replace_text(app, field, text):
    app.click(field)
    app.wait_state(field, 'focused')
    app.key('ctrl+a', 'BackSpace')
    xdotool('type', '--delay', 20, text)
    wait_until(lambda: app.text_of(field) == text, f'the field to hold "{text}"')


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    sign_in(session, app)
    bring_sunflower(session, app)

    # My Tarvel › My things › Sunflower: its menu (a right-click) › Publish.
    app.open_page('My Tarvel')
    card = app.reach('push button', 'Sunflower')
    app.click(card, button=3)
    app.choose_in_menu('Publish')

    # A new account has no name to show beside its works yet: it is asked for first.
    app.find('label', 'What should people call you?')
    app.type_text(app.find('text', 'Your name'), 'Road Tester')
    app.press(app.wait_state(app.find('push button', 'Save'), 'enabled'))

    # The form, filled from the piece; renamed before it goes.
    name_field = app.find('text', 'Name')
    app.wait_for(lambda: app.text_of(name_field).strip() != '', 'the form to be filled in')
    replace_text(app, name_field, SHARED)
    session.keep(session.shot(), 'form')
    app.press(app.wait_state(app.find('push button', 'Publish'), 'enabled'))
    app.find('label', 'Published', deadline=60)
    wait_until(lambda: any(line.startswith('work published: ') and line.endswith(' ' + SHARED)
                           for line in session.cloud.lines), 'the backend to list the published work')
    session.keep(session.shot(), 'published')
    app.press(app.find('push button', 'Done'))
    app.gone('label', 'Published')

    # In the market, by its new name.
    app.open_page('Market')
    app.type_text(app.find('text', ''), 'Road')  # the page's one text field
    app.find('push button', match=r'^Road Sunflower, ')

    # Yours: the studio of what this account shared lists it; hiding takes it off the market.
    app.press(app.find('push button', 'Yours'))
    app.find('heading', 'Your Shared Things')
    app.find('label', SHARED)
    hide = app.find('push button', 'Hide')
    session.keep(session.shot(), 'yours')
    app.press(hide)
    app.find('push button', 'List Again')
    if app.find_now('push button', 'Hide') is not None:
        raise RoadFailure('the hidden work still offers "Hide"')


if __name__ == '__main__':
    run(road)
