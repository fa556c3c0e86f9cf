#!/usr/bin/python3
"""Preview mode: started with TARVEL_PREVIEW and no backend of its own, the app opens its main window
as a signed-in sample user, Juna, with a purse; the Market lists the sample works, Friends the
sample friends, Messages the sample notices and the Account page its history and gifts. The stand-in
backend it is pointed at receives no request across the whole walk."""
from tarvel_e2e import RoadFailure, run


def road(session):
    session.preset(onboarded=True)
    app = session.start_app(env={'TARVEL_PREVIEW': '', 'TARVEL_PREVIEW_SIZE': '980x700'})

    # The window opened by itself, at the stored page, signed in.
    app.open_page('Account')
    app.find('label', 'Juna')
    app.find('label', match=r'^230 paw coins$')
    app.gone('push button', 'Send Code')
    history = app.find('page tab', 'History')
    app.press(history)
    app.wait_state(history, 'selected')
    app.reach('heading', 'History')

    app.open_page('Market')
    for work in ('Plush Lamp', 'Rainy Window', 'Tiny Teapot', 'Paper Crane'):
        app.find('push button', match='^' + work)

    app.open_page('Friends')
    app.find('label', 'Mia')

    app.open_page('Messages')
    app.find('list item', match=r'Kai')

    requests = [line for line in session.cloud.lines if line.startswith('request: ')]
    if requests:
        raise RoadFailure('the backend was asked: ' + '; '.join(requests[:5]))


if __name__ == '__main__':
    run(road)
