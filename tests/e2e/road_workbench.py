#!/usr/bin/python3
"""A piece's workbench: a person brings a picture onto the Tarvel, lands on the piece's own page in
the Studio, switches its breathing off, makes it a plant and small, renames it through More ›
Rename…, and deletes it through More › Delete, after which the Studio shows its landing page and
the piece is gone from "Your pieces" and from the ledge's world file. Then a piece that came with
the app, opened from its card on My Tarvel (its menu, by a right-click › Change it): its breathing
switch and its category make it the person's own and change it, and no picture from outside is
decoded on the app's main thread meanwhile."""
import json
import os

from PIL import Image, ImageDraw

from road_share import my_thing
from tarvel_e2e import RoadFailure, run, states, xdotool

PICTURE = 'Bring a picture'
PUT = 'Put it on the Tarvel'
STARTER = 'Potted Plant'


def manifests(data, name):
    """The manifests under the app's data whose text holds the name."""
    found = []
    for folder, _dirs, files in os.walk(data):
        if 'manifest.json' in files:
            with open(os.path.join(folder, 'manifest.json'), encoding='utf-8') as f:
                text = f.read()
            if name in text:
                found.append(json.loads(text))
    return found


def world_scales(data, piece):
    """The sizes of the placed copies of the piece in the world file."""
    for folder, _dirs, files in os.walk(data):
        if 'world.json' in files:
            with open(os.path.join(folder, 'world.json'), encoding='utf-8') as f:
                document = json.load(f)
            return [i.get('placement', {}).get('scale', 1) for i in document.get('instances', [])
                    if i.get('template') == piece]
    return []


def road(session):
    session.preset(onboarded=True)
    picture = Image.new('RGBA', (160, 160), (0, 0, 0, 0))
    ImageDraw.Draw(picture).ellipse((30, 30, 130, 130), fill=(235, 180, 40, 255))
    path = os.path.join(session.home, 'Sunflower.png')
    picture.save(path)

    app = session.start_app()
    app.open_page('Studio')
    app.click(app.find('push button', PICTURE))
    app.window(PICTURE)
    xdotool('type', '--delay', 20, path)
    app.key('Return')
    put = app.wait_state(app.find('push button', PUT), 'enabled')
    app.find('check box', 'Breathes gently')
    name_field = app.find('text', 'Name')
    app.wait_for(lambda: app.text_of(name_field) == 'Sunflower', 'the sheet to name the picture')
    session.keep(session.shot(), 'sheet')
    app.press(put)
    app.gone('push button', PUT)

    # The piece's own page: its name in the bar, its breathing, category and size.
    app.find('heading', 'Sunflower')
    made = manifests(session.data, 'Sunflower')
    if len(made) != 1:
        raise RoadFailure(f'one manifest of the new piece expected, found {len(made)}')
    piece = made[0]['id']
    switch = app.find('check box', 'Breathes gently')
    if 'checked' not in states(switch):
        raise RoadFailure('"Breathes gently" should be on for a still picture')
    app.find('push button', 'Category')
    small = app.find('page tab', 'Small')
    session.keep(session.shot(), 'workbench')

    app.press(switch)
    app.wait_state(switch, 'checked', present=False)
    app.wait_for(lambda: any('breathe' not in m.get('look', {}).get('motion', []) for m in manifests(session.data, 'Sunflower')),
                 'the manifest to stop breathing')

    app.press(small)
    app.wait_for(lambda: world_scales(session.data, piece) == [0.75], 'the piece to stand at 0.75 on the ledge')

    # Category › Plants: the piece's tags become just "plant".
    app.press(app.find('push button', 'Category'))
    app.choose_in_menu('Plants')
    app.wait_for(lambda: any(m.get('tags') == ['plant'] for m in manifests(session.data, 'Sunflower')),
                 'the piece to be tagged "plant" only')
    session.keep(session.shot(), 'changed')

    # More › Rename…: a new name in the bar.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Rename…')
    field = app.find('text', 'Name')
    app.click(field)
    app.wait_state(field, 'focused')
    app.key('ctrl+a', 'BackSpace')
    app.wait_for(lambda: app.text_of(field) == '', 'the name field to be empty')
    app.type_text(field, 'Marigold')
    app.press(app.find('push button', 'Save'))
    app.find('heading', 'Marigold')
    session.keep(session.shot(), 'renamed')

    # More › Delete, confirmed: the landing page, without the piece.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Delete')
    app.press(app.find('push button', 'Delete'))
    app.find('push button', PICTURE)
    app.gone('push button', 'Marigold, On the Tarvel', deadline=60)
    app.wait_for(lambda: world_scales(session.data, piece) == [], 'the piece to leave the ledge')
    session.keep(session.shot(), 'deleted')

    starter_piece(session, app)
    session.no_main_thread_decodes()


def starter_piece(session, app):
    """The potted plant that comes with the app: My Tarvel › its card's menu › Change it opens its
    page in the Studio. Its breathing switch answers once the plant is the person's own (a copy in
    their library, made on a worker), and so does its category."""
    app.open_page('My Tarvel')
    app.click(my_thing(app, STARTER), button=3)
    app.choose_in_menu('Change it')
    app.find('heading', STARTER)
    if manifests(session.data, STARTER):
        raise RoadFailure('the potted plant is in the person\'s library before anything changed it')
    switch = app.find('check box', 'Breathes gently')
    if 'checked' in states(switch):
        raise RoadFailure('"Breathes gently" should be off for the potted plant, which sways')
    app.press(switch)
    app.wait_state(switch, 'checked')
    app.wait_for(lambda: any('breathe' in m.get('look', {}).get('motion', []) for m in manifests(session.data, STARTER)),
                 'the plant\'s own copy to breathe')
    app.wait_state(app.find('push button', 'Category'), 'enabled')
    app.press(app.find('push button', 'Category'))
    app.choose_in_menu('Ornaments')
    app.wait_for(lambda: any(m.get('tags') == ['ornament'] for m in manifests(session.data, STARTER)),
                 'the plant to be tagged "ornament" only')
    session.keep(session.shot(), 'starter-changed')


if __name__ == '__main__':
    run(road)
