#!/usr/bin/python3
"""A pet's video, in demo mode: a person makes a pet, opens its page, chooses More › Export Video ›
Life on the Dock · 10 Seconds, saves it under a name of their own in the dialog, sees the export's
progress until it ends, and finds the movie in the folder with no working file left beside it."""
import os

from road_make_pet import PET, bring_pet_home
from road_pet_home import NAME, change_it_of
from tarvel_e2e import RoadFailure, name, run, wait_until, xdotool


def road(session):
    session.preset(onboarded=True, demoMode=True)
    app = session.start_app()
    app.open_page('Studio')
    bring_pet_home(app)
    app.find('push button', PET)
    app.press(change_it_of(app, f'{NAME}, On the Tarvel'))
    app.find('heading', NAME)

    folder = os.path.join(session.home, 'Videos')
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, 'kitty-life.mp4')

    # More › Export Video › Life on the Dock: the save dialog, its name field focused.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Export Video')
    app.choose_in_menu('Life on the Dock \u00b7 10 Seconds')
    app.window('Export Video')
    xdotool('key', 'ctrl+a')
    xdotool('type', '--delay', 10, target)
    app.key('Return')
    wait_until(lambda: all(name(w) != 'Export Video' for w in app.windows()), 'the save dialog closed')

    # The progress shows while the frames are made, then goes.
    app.find('progress bar', match=r'^Exporting Video', deadline=60)
    session.keep(session.shot(), 'exporting')
    wait_until(lambda: os.path.exists(target), 'the video saved', deadline=120)
    wait_until(lambda: app.find_now('progress bar', match=r'^Exporting Video') is None,
               'the export\'s progress gone', deadline=60)
    leftovers = [f for f in os.listdir(folder) if f.startswith('.tarvel-')]
    if leftovers:
        raise RoadFailure(f'working files left beside the video: {leftovers}')
    if os.listdir(folder) != ['kitty-life.mp4']:
        raise RoadFailure(f'the folder holds more than the video: {os.listdir(folder)}')
    with open(target, 'rb') as movie:
        head = movie.read(12)
    if head[4:8] != b'ftyp':
        raise RoadFailure(f'the saved file is not an MPEG-4 movie: {head!r}')
    if os.path.getsize(target) < 10000:
        raise RoadFailure('the saved video is too small to hold ten seconds')
    if app.find_now('push button', 'OK'):
        raise RoadFailure('the page shows a problem (its OK button) after the export')
    session.keep(session.shot(), 'exported')


if __name__ == '__main__':
    run(road)
