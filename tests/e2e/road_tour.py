#!/usr/bin/python3
"""A first start shows the tour; Next, Next and Get Started finish it, and the next start shows the
window without it."""
from tarvel_e2e import run


def road(session):
    app = session.start_app()
    app.find('push button', 'Skip')  # only the first card offers Skip
    app.press(app.find('push button', 'Next'))
    app.find('push button', 'Back')
    app.press(app.find('push button', 'Next'))
    done = app.find('push button', 'Get Started')
    app.press(done)
    app.gone('push button', 'Get Started')
    app.wait_for(lambda: app.settings().get('onboarded') == 'true', 'the finished tour to be remembered')
    app.stop()

    app = session.start_app()
    app.find('page tab', 'My Tarvel')
    for label in ('Skip', 'Next', 'Get Started'):
        if app.find_now('push button', label) is not None:
            raise AssertionError(f'the tour shows again after it was finished ("{label}" is showing)')


if __name__ == '__main__':
    run(road)
