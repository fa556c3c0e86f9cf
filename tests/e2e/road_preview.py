#!/usr/bin/python3
"""Preview mode: started with TARVEL_PREVIEW and no backend of its own, the app opens its main window
as a signed-in sample user, Juna, with a kept pet; Messages lists the sample notices, Friends the
sample friends with the sample litters and the Market the sample works. The stand-in backend it is pointed at receives no
request across the whole walk."""
from tarvel_e2e import RoadFailure, run


def road(session):
    session.preset(onboarded=True)
    app = session.start_app(env={'TARVEL_PREVIEW': '', 'TARVEL_PREVIEW_SIZE': '980x700'})

    # The window opened by itself, at the stored page, signed in, with a kept pet.
    app.open_page('Account')
    app.find('label', 'Juna')
    app.find('label', 'juna@example.com')
    app.reach('push button', 'Bring Back')
    if app.find_now('push button', 'Send Code') is not None:
        raise RoadFailure('the sample user is not signed in')

    app.open_page('Messages')
    app.find('list item', 'Kai asks to be your friend.')

    app.open_page('Friends')
    app.find('heading', 'Mia')  # the first sample friend's detail
    # The sample litters: Mia's request waits in the column, and her litters stand in her detail.
    app.find('heading', 'Asking for a litter')
    app.find('push button', 'Mia: Nori & DODO')
    app.find('push button', 'Say Yes')

    app.open_page('Market')
    app.reach('push button', 'Plush Lamp, Mia')

    requests = [line for line in session.cloud.lines if line.startswith('request: ')]
    if requests:
        raise RoadFailure('the backend was asked: ' + '; '.join(requests[:5]))


if __name__ == '__main__':
    run(road)
