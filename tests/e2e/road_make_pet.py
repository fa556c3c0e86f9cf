#!/usr/bin/python3
"""Making a pet in demo mode: a person opens the Studio, goes through "Turn a photo into something
alive", chooses a face photo and a side photo through the file dialog, sees the species recognised,
presses "Join TarvelPet", starts typing its name at once while it is being registered, without a
click: the keys are on the Name field as the screen shows, so the name's first keys, a space among
them, land there and the screen stays (the screen moves on with the field: the rest of the name goes
into the arrived screen's field, and no key names the pet), presses Return there, which names it once and goes on to teaching, and
starts its training with the essential moves ticked, with Return: the keys are then on the pet page's
first control past its Back. Its story holds one "Was named" line. After a
quit the pet is kept and no unfinished creation is left."""
import json
import os

from road_keyboard import keys_on_the_page, press_with_keys
from tarvel_e2e import RoadFailure, describe, name, run, wait_until, xdotool

PET = 'Turn a photo into something alive'
NAME = 'Mr Biscuit'
HERE = os.path.dirname(os.path.abspath(__file__))
PHOTOS = os.path.join(HERE, '..', '..', 'TarvelPet', 'Resources', 'Studio')


def choose_photo(app, dialog_title, path):
    # A click, not the accessible Press: the dialog runs its own event loop inside the press.
    app.click(app.find('push button', 'Choose…'))
    app.window(dialog_title)
    # The dialog's file name field has the keyboard focus.
    xdotool('type', '--delay', 10, os.path.abspath(path))
    app.key('Return')
    wait_until(lambda: all(name(w) != dialog_title for w in app.windows()), f'the dialog "{dialog_title}" closed')


def bring_pet_home(app):
    """The pet door with the two shipped photos (its face, its side): the pet is drawn and brought
    home, and Back leads to the Studio's landing page."""
    app.press(app.find('push button', PET))
    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    choose_photo(app, 'Choose a photo of its whole body, from the side.', os.path.join(PHOTOS, 'slot-side.png'))
    app.press(app.find('push button', 'Join TarvelPet'))
    app.find('push button', 'Next: Teach It Moves', deadline=60)
    app.press(app.find('push button', 'Back'))


def saved_jobs(data):
    """The texts of every "training.json" under the app's data."""
    texts = []
    for folder, _dirs, files in os.walk(data):
        if 'training.json' in files:
            with open(os.path.join(folder, 'training.json'), encoding='utf-8') as f:
                texts.append(f.read())
    return texts


def names_given(data):
    """The names every pet of the app's data was given after it arrived (the "renamed" events of
    each pet's history.json, its story's "Was named" lines), oldest first."""
    names = []
    for folder, _dirs, files in os.walk(data):
        if 'history.json' in files and 'manifest.json' in files:
            with open(os.path.join(folder, 'history.json'), encoding='utf-8') as f:
                events = json.load(f).get('events', [])
            names += [e.get('detail', {}).get('name') for e in events if e.get('kind') == 'renamed']
    return names


def road(session):
    session.preset(onboarded=True, demoMode=True)
    app = session.start_app()
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    app.find('push button', 'Join TarvelPet')
    session.keep(session.shot(), 'photos-empty')

    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    app.find('push button', 'Remove Face photo')
    app.find('push button', 'Change')
    choose_photo(app, 'Choose a photo of its whole body, from the side.', os.path.join(PHOTOS, 'slot-side.png'))
    app.find('push button', 'Remove Side, Whole Body photo')
    app.find('push button', 'Change')
    session.keep(session.shot(), 'photos-recognised')

    app.press(app.find('push button', 'Join TarvelPet'))
    def name_field(text):
        focused = app.focused()
        return focused if focused is not None and name(focused) == 'Name' and app.text_of(focused) == text else None
    # The registering screen gives the keys to the name as it shows (not to the bar's Back, which
    # the first space would press): its first keys, "Mr ", are typed at once, with no click.
    app.find('text', 'Name')
    try:
        app.wait_for(lambda: name_field(''), 'the keyboard focus on the name field as the screen shows')
    except RoadFailure:
        raise RoadFailure(f'the name screen opened with the focus on {describe(app.focused())}') from None
    xdotool('type', '--delay', 100, NAME[:3])
    if app.find_now('push button', PET) is not None:
        raise RoadFailure('the name\'s space left the name screen for the Studio\'s landing page')
    # Demo making ends while the field has them.
    app.find('push button', 'Next: Teach It Moves', deadline=60)
    # The field came along with the keyboard focus and what was typed; the rest of the name follows.
    app.wait_for(lambda: name_field(NAME[:3]), f'"{NAME[:3]}" in the arrived screen\'s focused name field')
    xdotool('type', '--delay', 100, NAME[3:])
    app.wait_for(lambda: name_field(NAME), f'"{NAME}" in the arrived screen\'s name field')
    session.keep(session.shot(), 'arrived')
    if names_given(session.data):
        raise RoadFailure(f'the keys named the pet as they were typed: {names_given(session.data)}')

    # Return names it once and goes on, as "Next: Teach It Moves" does. Teaching in demo mode: the
    # essential packs come ticked, Start Training hands them to the forge and the pet's workbench
    # follows.
    app.key('Return')
    start = app.find('push button', 'Start Training')
    app.wait_for(lambda: names_given(session.data) == [NAME], f'one "Was named" moment, for "{NAME}"')
    for essential in ('Up and About', 'Naps'):
        app.wait_state(app.find('push button', essential), 'selected')
    session.keep(session.shot(), 'teach')
    app.wait_state(start, 'enabled')
    press_with_keys(app, start)
    wait_until(lambda: not app.find_now('push button', 'Start Training'), 'the teach screen to give way to the workbench')
    # A pet's workbench is its own page, named after it; the keys are on its first control past Back.
    app.find('heading', NAME)
    keys_on_the_page(session, app, 'Start Training', 'Start Training')
    session.keep(session.shot(), 'workbench')
    if names_given(session.data) != [NAME]:
        raise RoadFailure(f'the pet was named {names_given(session.data)} in all')
    # Jobs are saved by the pet's id, which was made from the name it had when drawing started.
    wait_until(lambda: any('"packs"' in text and 'me/' in text for text in saved_jobs(session.data)),
               'a training job for the pet in training.json')

    # A quit keeps the pet and leaves no unfinished creation behind.
    app.stop()
    pets, creations = [], []
    for folder, dirs, files in os.walk(session.data):
        if 'PetCreation' in dirs:
            creations.append(folder)
        if 'manifest.json' in files and NAME in open(os.path.join(folder, 'manifest.json'), encoding='utf-8').read():
            pets.append(folder)
    if len(pets) != 1 or creations:
        raise RoadFailure(f'after the quit: pets {pets}, unfinished creations in {creations}')
    app = session.start_app()
    app.open_page('Studio')
    app.find('push button', PET)
    # The training the quit interrupted is offered again under Learning (its own Continue); the
    # creation, which would come with Discard, is not.
    app.find('push button', NAME)
    if app.find_now('push button', 'Discard'):
        raise RoadFailure('an unfinished creation is offered after the pet arrived')

    # Photos, poses and moves were read with the window free to answer, in every run of the app.
    session.no_main_thread_decodes()


if __name__ == '__main__':
    run(road)
