#!/usr/bin/python3
"""The Studio: a person opens it from the rail and finds its three doors; "Turn a photo into
something alive" starts the make-a-pet flow, whose Back returns to the doors, and "Make something
useful" leads to the tool workbench's page (the native bar while the service starts, then the
service's own page, whose way back is its own button)."""
from tarvel_e2e import run

PET = 'Turn a photo into something alive'
TOOL = 'Make something useful'
PICTURE = 'Bring a picture'


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('Studio')
    for door in (PET, TOOL, PICTURE):
        app.find('push button', door)
    session.keep(session.shot(), 'studio-home')

    app.press(app.find('push button', PET))
    back = app.find('push button', 'Back')
    app.gone('push button', PET)
    session.keep(session.shot(), 'studio-pet')
    app.press(back)
    app.find('push button', PET)

    app.press(app.find('push button', TOOL))
    app.gone('push button', TOOL)
    app.wait_for(lambda: app.find_now('document web') is not None
                 or app.find_now('heading', 'Make a useful component') is not None, 'the workbench page')
    session.keep(session.shot(), 'studio-tools')


if __name__ == '__main__':
    run(road)
