#!/usr/bin/python3
"""The Studio: a person opens it from the rail and finds its three doors; "Turn a photo into
something alive" starts the make-a-pet flow, where a photo of 2 GiB chosen in the dialog is refused
by its name while the page keeps answering, and nothing of it is written; the flow's Back returns to
the doors, and "Make something useful" leads to the tool workbench's page (the native bar while the
service starts, then the service's own page, whose way back is its own button)."""
import os

from PIL import Image

from road_make_pet import choose_photo
from tarvel_e2e import RoadFailure, run

PET = 'Turn a photo into something alive'
TOOL = 'Make something useful'
PICTURE = 'Bring a picture'
HUGE = 'huge.jpg'
# The file's name stands set apart (direction isolates) inside the sentence.
REFUSED = r'^“\W?huge\.jpg\W?” is too large to take as a photo\. A photo\'s file can be at most 64 MB\.$'


def huge_photo(folder):
    """A JPEG of 300 × 200 followed by 2 GiB of zeros that take no room on the disk."""
    path = os.path.join(folder, HUGE)
    Image.new('RGB', (300, 200), (200, 140, 90)).save(path, 'JPEG')
    os.truncate(path, os.path.getsize(path) + (2 << 30))
    return path


def bytes_under(folder):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(folder) for f in files)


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

    choose_photo(app, 'Choose a photo of its face.', huge_photo(session.folder))
    app.find('label', match=REFUSED)
    app.find('push button', 'Choose…')  # the slot is still empty
    if bytes_under(session.data) > 64 << 20:
        raise RoadFailure('the refused photo was written to the data folder')
    session.keep(session.shot(), 'studio-pet-refused')
    app.press(back)
    app.find('push button', PET)

    app.press(app.find('push button', TOOL))
    app.gone('push button', TOOL)
    app.wait_for(lambda: app.find_now('document web') is not None
                 or app.find_now('heading', 'Make a useful component') is not None, 'the workbench page')
    session.keep(session.shot(), 'studio-tools')


if __name__ == '__main__':
    run(road)
