#!/usr/bin/python3
"""A pet's public page: signed in to the backend, a person makes a pet in the Studio, opens its page,
chooses More › Public Page… and presses "Make Public". The app renders the pet's life clip, uploads
it, registers it with the pet's record and makes the page public; the sheet then shows the page's
link (without "https://") with "Copy" and "Open", and the clip file is gone from the app's private
folder. "Make Private" sets the page back to friends only, and the sheet offers "Make Public"
again. Closed and opened anew, the sheet still offers "Make Private" for the registered pet."""
import json
import os
import re

from road_make_pet import PET, PHOTOS, choose_photo
from road_pet_home import NAME, change_it_of
from tarvel_e2e import RoadFailure, name, run, wait_until

EMAIL = 'me@example.com'
WEB_DOMAIN = 'pets.example.org'
# Rendering a 10-second clip on a loaded machine takes a while.
CLIP_DEADLINE = 180


def cloud_lines(session):
    with session.cloud._lock:
        return list(session.cloud.lines)


def visibilities(session):
    """(pet, visibility) of every change of a pet's page visibility the backend received, in order."""
    out = []
    for line in cloud_lines(session):
        m = re.match(r'^pet (\S+) updated: (\{.*\})$', line)
        if not m:
            continue
        patch = json.loads(m.group(2))
        if 'visibility' in patch:
            out.append((m.group(1), patch['visibility']))
    return out


def life_files(session):
    """(pet, path, bytes) of every life clip the backend registered."""
    out = []
    for line in cloud_lines(session):
        m = re.match(r'^pet (\S+): life (\S+) \((\d+) bytes\)$', line)
        if m:
            out.append((m.group(1), m.group(2), int(m.group(3))))
    return out


def left_clips(session):
    found = []
    for folder, _dirs, files in os.walk(session.folder):
        found += [os.path.join(folder, f) for f in files if f.startswith('tarvel-life-')]
    return found


def road(session):
    session.preset(onboarded=True, demoMode=True)
    app = session.start_app(env={'TARVEL_WEB_DOMAIN': WEB_DOMAIN})
    app.open_page('Account')
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Sign In'))
    app.find('push button', 'Edit Profile', deadline=60)  # signed in

    # A pet of one's own, made in the Studio.
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    choose_photo(app, 'Choose a photo of its whole body, from the side.', os.path.join(PHOTOS, 'slot-side.png'))
    app.press(app.find('push button', 'Join TarvelPet'))
    app.find('push button', 'Next: Teach It Moves', deadline=60)
    app.press(app.find('push button', 'Back'))
    app.find('push button', PET)
    app.press(change_it_of(app, f'{NAME}, On the Tarvel'))
    app.find('heading', NAME)

    # More › Public Page…: the sheet for the pet, with nothing published yet.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Public Page…')
    app.find('heading', f"{NAME}'s Public Page")
    app.find('label', match=rf'^Anyone with the link sees {NAME}\'s picture')
    if app.find_now('push button', 'Copy'):
        raise RoadFailure('the sheet shows a link before anything was published')
    session.keep(session.shot(), 'sheet')

    app.press(app.find('push button', 'Make Public'))
    link = app.find('label', match=rf'^{re.escape(WEB_DOMAIN)}/p/', deadline=CLIP_DEADLINE)
    app.find('push button', 'Copy')
    app.find('push button', 'Open')
    app.find('push button', 'Update Clip')
    session.keep(session.shot(), 'published')

    # The backend got the clip and the page went public, for the pet whose code the link carries.
    files = life_files(session)
    if len(files) != 1:
        raise RoadFailure(f'the backend registered {len(files)} life clips, not one: {files}')
    pet, path, size = files[0]
    if not re.match(r'^[^/]+/' + re.escape(pet) + r'/life\.mp4$', path) or size <= 0:
        raise RoadFailure(f'the life clip was registered as {path} ({size} bytes)')
    if visibilities(session) != [(pet, 'public')]:
        raise RoadFailure(f'the page visibility changes were {visibilities(session)}, not {pet} public')
    code = name(link).rsplit('/', 1)[1]
    if not re.match(r'^[A-Za-z0-9-]+$', code):
        raise RoadFailure(f'the link "{name(link)}" does not end with a pet code')
    if name(link).startswith('https://'):
        raise RoadFailure('the link is shown with its "https://"')
    if left_clips(session):
        raise RoadFailure(f'the clip file was left behind: {left_clips(session)}')

    # Private again: the page is friends-only and the sheet offers "Make Public" once more.
    app.press(app.find('push button', 'Make Private'))
    app.find('push button', 'Make Public')
    wait_until(lambda: visibilities(session) == [(pet, 'public'), (pet, 'friends')],
               'the backend to hear of the page going private')
    app.gone('push button', 'Copy')
    app.gone('push button', 'Make Private')

    # Closed and opened again, the registered pet is offered "Make Private" at once.
    app.press(app.find('push button', 'Close'))
    app.gone('heading', f"{NAME}'s Public Page")
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Public Page…')
    app.find('heading', f"{NAME}'s Public Page")
    app.find('push button', 'Make Private')
    app.find('push button', 'Make Public')
    session.keep(session.shot(), 'reopened')


if __name__ == '__main__':
    run(road)
