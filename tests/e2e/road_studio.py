#!/usr/bin/python3
"""The Studio: a person opens it from the rail and finds its three doors; "Make something useful"
leads to the tool workbench's page, whose Back returns to the doors, and "Turn a photo into
something alive" starts the make-a-pet flow, whose Back returns to them too."""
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

    for door in (TOOL, PET):
        app.press(app.find('push button', door))
        back = app.find('push button', 'Back')
        app.gone('push button', door)
        session.keep(session.shot(), 'studio-' + ('tools' if door == TOOL else 'pet'))
        app.press(back)
        app.find('push button', door)


if __name__ == '__main__':
    run(road)
