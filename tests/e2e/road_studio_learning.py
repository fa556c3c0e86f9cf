#!/usr/bin/python3
"""The Studio's unfinished pet and learning pets, in demo mode: a person starts a pet with one photo,
goes back to the Studio, finds the creation kept there and discards it (the saved photos leave the
disk). Then they make a pet, quit while it still had moves to learn, and find it under "Learning"
after the next start with Continue and Stop; they continue it (it is learning again and kept in the
saved jobs) until it has learned a move, stop it (it leaves the list and the saved jobs), and after
another start it is not offered again. No picture was read on the app's main thread, the moves'
neither."""
import json
import os

from tarvel_e2e import RoadFailure, name, role, run, wait_until, xdotool

PET = 'Turn a photo into something alive'
HERE = os.path.dirname(os.path.abspath(__file__))
PHOTOS = os.path.join(HERE, '..', '..', 'TarvelPet', 'Resources', 'Studio')
# Moves the demo pet does not know yet: each takes the demo generator a few seconds to learn, four
# at a time, so the job is far from done when it is stopped. The first ones are moves the sample
# cat has no clip of: the pet learns each as one frame of its own picture, which is read then.
MOVES = ['jump', 'eat', 'drink', 'zoomies', 'turnAround', 'stretchBow', 'standIdle', 'run', 'standUp', 'walk',
         'lieDown', 'getUp']
LEARNED_FIRST = 'jump'


def choose_photo(app, dialog_title, path):
    # A click, not the accessible Press: the dialog runs its own event loop inside the press.
    app.click(app.find('push button', 'Choose…'))
    app.window(dialog_title)
    xdotool('type', '--delay', 10, os.path.abspath(path))
    app.key('Return')
    wait_until(lambda: all(name(w) != dialog_title for w in app.windows()), f'the dialog "{dialog_title}" closed')


def creations(session):
    return [folder for folder, dirs, _ in os.walk(session.data) if 'PetCreation' in dirs]


def all_named(app, role_name, item_name):
    found = []
    for acc in app.items():
        try:
            if role(acc) == role_name and name(acc) == item_name:
                found.append(acc)
        except Exception:
            continue
    return found


def discard_unfinished_pet(session, app):
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    app.find('push button', 'Remove Face photo')
    app.press(app.find('push button', 'Back'))

    # Back on the Studio: the creation is kept on disk and offered.
    app.find('push button', 'Continue')
    if not creations(session):
        raise RoadFailure('the started pet left no saved creation on disk')
    session.keep(session.shot(), 'unfinished-pet')

    app.press(app.find('push button', 'Discard'))
    # The question's own Discard, not the card's.
    buttons = wait_until(lambda: all_named(app, 'push button', 'Discard')[1:] or None, 'the question\'s Discard button')
    session.keep(session.shot(), 'discard-question')
    app.press(buttons[-1])
    app.gone('push button', 'Discard')
    app.gone('push button', 'Continue')
    wait_until(lambda: not creations(session), 'the saved photos removed from the disk')


def make_pet(app):
    app.press(app.find('push button', PET))
    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    app.find('push button', 'Remove Face photo')
    choose_photo(app, 'Choose a photo of its whole body, from the side.', os.path.join(PHOTOS, 'slot-side.png'))
    app.find('push button', 'Remove Side, Whole Body photo')
    app.press(app.find('push button', 'Join TarvelPet'))
    app.find('push button', 'Next: Teach It Moves', deadline=60)


def the_pet(session):
    for folder, _, files in os.walk(session.data):
        if 'manifest.json' in files:
            with open(os.path.join(folder, 'manifest.json'), encoding='utf-8') as f:
                manifest = json.load(f)
            if 'pet' in manifest.get('tags', []) and 'demo' in manifest.get('tags', []):
                return manifest['id']
    raise RoadFailure('the new pet is not on the disk')


def clips_of(session, pet):
    for folder, _, files in os.walk(session.data):
        if 'manifest.json' in files:
            try:
                with open(os.path.join(folder, 'manifest.json'), encoding='utf-8') as f:
                    manifest = json.load(f)
            except (OSError, ValueError):
                continue  # a copy on its way in
            if manifest.get('id') == pet and not os.path.basename(folder).startswith('.'):
                return set(manifest.get('look', {}).get('clips', {}))
    return set()


def saved_jobs(session):
    path = os.path.join(session.data, 'Tarvel', 'training.json')
    if not os.path.exists(path):
        return []
    with open(path, encoding='utf-8') as f:
        return json.load(f)


def road(session):
    session.preset(onboarded=True, demoMode=True)
    app = session.start_app()
    discard_unfinished_pet(session, app)

    # A pet that still had moves to learn when the app quit: the saved job, as the app keeps it.
    make_pet(app)
    app.stop()
    pet = the_pet(session)
    path = os.path.join(session.data, 'Tarvel', 'training.json')
    with open(path, 'w', encoding='utf-8') as f:
        json.dump([{'id': pet, 'packs': ['move:' + m for m in MOVES]}], f)

    app = session.start_app()
    app.open_page('Studio')
    app.find('push button', 'Stop')
    app.find('push button', 'Continue')
    session.keep(session.shot(), 'learning-interrupted')

    # Continued, it is learning again: Continue gives way while Stop stays.
    app.press(app.find('push button', 'Continue'))
    app.gone('push button', 'Continue')
    wait_until(lambda: any(j.get('id') == pet for j in saved_jobs(session)), 'the running job kept in training.json')
    app.find('push button', 'Stop')
    session.keep(session.shot(), 'learning-running')
    # A move learned meanwhile: its clip is in the pet, and the job goes on.
    wait_until(lambda: LEARNED_FIRST in clips_of(session, pet), f'the move "{LEARNED_FIRST}" learned', deadline=120)
    app.find('push button', 'Stop')

    # Stopped, it leaves the list and the saved jobs.
    app.press(app.find('push button', 'Stop'))
    app.gone('push button', 'Stop')
    wait_until(lambda: not any(j.get('id') == pet for j in saved_jobs(session)), 'the job removed from training.json')

    # Not offered again after a new start.
    app.stop()
    app = session.start_app()
    app.open_page('Studio')
    app.find('push button', PET)
    if app.find_now('push button', 'Stop') or app.find_now('push button', 'Continue'):
        raise RoadFailure('a stopped learning pet is offered after a new start')

    # Photos, poses and moves were read with the window free to answer, in every run of the app.
    session.no_main_thread_decodes()

if __name__ == '__main__':
    run(road)
