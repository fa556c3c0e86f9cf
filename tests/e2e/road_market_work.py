#!/usr/bin/python3
"""A work's link: signed in, a tarvelpet link to one of Bo's works opens its sheet on the Market page;
it shows the pack it is in; the work downloads onto the Tarvel, is favourited, gets a comment, is reported, and "Make Your Own"
(pressed with Return) ends in the Studio with an editable copy recorded as adapted from the work, the
keys on the copy's page past its Back, no picture of either read
on the app's main thread."""
import os

from road_keyboard import keys_on_the_page, press_with_keys
from tarvel_e2e import run, wait_until

EMAIL = 'road@example.com'
WORK = 'seed-duck'
NAME = "Bo's Duck"


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('Account')
    app.press(app.find('page tab', 'Create Account'))
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Create Account'))
    app.reach('push button', 'Sign Out')  # below the sections, scrolled into view
    app.stop()

    app = session.start_app(f'tarvelpet://work/{WORK}')
    # The account's loop loads the market's notices at launch: the fake greets every account with two.
    messages = app.find('page tab', 'Messages')
    app.wait_for(lambda: messages.description == '2 new', 'the Messages tab to say "2 new"')
    app.find('heading', NAME)
    app.find('push button', 'by Bo')
    app.find('push button', "Part of “Bo's Pond”")

    app.press(app.find('push button', 'Download and put it out'))
    app.find('label', "It's on the Tarvel")
    app.find('push button', 'Take it off the Tarvel')

    favourite = app.find('push button', 'Favourite')
    app.press(favourite)
    app.wait_state(favourite, 'selected')

    app.press(app.find('push button', 'Comments'))
    app.type_text(app.find('text', 'Say something kind'), 'What a lovely duck')
    app.press(app.find('push button', 'Send'))
    app.find('label', 'What a lovely duck')
    app.find('push button', 'Comments (1)')

    app.press(app.find('push button', 'More'))
    app.press(app.find('menu item', 'Report…'))
    app.press(app.find('push button', "It's spam or a scam"))
    app.gone('push button', "It's spam or a scam")

    press_with_keys(app, app.find('push button', 'Make Your Own'))
    app.gone('heading', NAME)
    studio = app.find('page tab', 'Studio')
    app.wait_state(studio, 'selected')
    keys_on_the_page(session, app, 'Make Your Own', 'Make Your Own')

    def copies():
        return [d for _, dirs, _ in os.walk(session.data) for d in dirs if d.startswith('local__copy-')]
    wait_until(lambda: len(copies()) == 1, 'one editable copy among the installed pieces')
    def settings():
        with open(os.path.join(session.config, 'Tarvel', 'TarvelPet.conf'), encoding='utf-8') as f:
            return f.read()
    wait_until(lambda: 'adaptedFrom' in settings(), 'the copy recorded as adapted from the work')

    # The work and its copy were checked picture by picture with the window free to answer.
    session.no_main_thread_decodes()


if __name__ == '__main__':
    run(road)
