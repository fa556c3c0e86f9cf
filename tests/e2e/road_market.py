#!/usr/bin/python3
"""The Market page against the stand-in backend: signed in, a person browses the starters, the works
and the materials, puts a material on the Tarvel, searches, filters and sorts, and downloads one of
Bo's works straight onto the ledge: the world lists it and the backend counted the install."""
import json
import os

from tarvel_e2e import RoadFailure, extents, name, run, wait_until

EMAIL = 'market@example.com'
WORK = "Bo's Glass Globe"
WORK_CARD = f'{WORK}, Bo'
STARTER_CARD = 'Glass Globe, Official'


def sign_in(session, app):
    app.open_page('Account')
    app.press(app.find('page tab', 'Create Account'))
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Create Account'))
    app.reach('push button', 'Sign Out')


def cards(app, pattern):
    """The showing cards whose names match, in reading order (top to bottom, left to right)."""
    found = []
    for acc in app.items():
        try:
            if acc.getRoleName() == 'push button' and pattern(name(acc)):
                x, y, w, h = extents(acc)
                if w > 0 and h > 0:
                    found.append((y, x, name(acc)))
        except Exception:
            continue
    return [n for _, _, n in sorted(found)]


def world_pieces(session):
    """Every piece id the world file lists, wherever the app keeps it."""
    ids = []
    for folder, _, files in os.walk(session.data):
        if 'world.json' in files:
            try:
                with open(os.path.join(folder, 'world.json'), encoding='utf-8') as f:
                    ids.append(json.dumps(json.load(f)))
            except (OSError, ValueError):
                continue
    return '\n'.join(ids)


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    sign_in(session, app)

    app.open_page('Market')
    app.find('heading', 'TarvelMarket')
    # Everything: the starters and Bo's works under their kinds, the materials below.
    app.find('push button', STARTER_CARD)
    app.find('push button', WORK_CARD)

    # One kind: the ornaments, starters and works together.
    app.press(app.find('push button', match=r'^Ornaments \d+$'))
    app.wait_for(lambda: app.settings().get('marketScope') == 'ornament', 'the Ornaments scope to be stored')
    app.find('push button', STARTER_CARD)
    app.find('push button', WORK_CARD)
    if app.find_now('push button', "Bo's Duck, Bo") is not None:
        raise RoadFailure("the ornaments show Bo's Duck")

    # The materials: a click puts one on the Tarvel.
    app.press(app.find('push button', match=r'^Materials \d+$'))
    bricks = app.find('push button', match=r'^Bricks(, |$)')
    app.press(bricks)
    app.wait_for(lambda: app.settings().get('tarvel.world.material') == 'tarvel.bricks', 'Bricks to be stored')

    # Back to everything; a search keeps what matches.
    app.press(app.find('push button', 'Everything'))
    app.type_text(app.find('text', 'Search the market'), 'globe')
    app.gone('push button', "Bo's Duck, Bo")
    app.find('push button', STARTER_CARD)
    app.find('push button', WORK_CARD)
    app.press(app.find('push button', 'Clear'))
    app.find('push button', "Bo's Duck, Bo")

    # A filter: only what walks around; the globe stands still. Its chip takes it away again.
    app.press(app.find('push button', 'Filter'))
    app.choose_in_menu('Walks around')
    chip = app.find('push button', 'Walks around')
    app.gone('push button', WORK_CARD)
    app.find('push button', "Bo's Duck, Bo")
    app.press(chip)
    app.find('push button', WORK_CARD)

    # Sorting by name: the stored choice, and the works of a kind in that order.
    app.press(app.find('push button', 'Featured'))
    app.choose_in_menu('Name')
    app.find('push button', 'Name')
    app.wait_for(lambda: app.settings().get('marketSort') == 'name', 'the name sort to be stored')
    app.press(app.find('push button', match=r'^Animals \d+$'))

    def bos_animals():
        names = cards(app, lambda n: n.startswith("Bo's ") and n.endswith(', Bo'))
        return names if len(names) >= 3 else None
    names = app.wait_for(bos_animals, "Bo's animals on the page")
    if names != sorted(names, key=str.casefold):
        raise RoadFailure(f"Bo's animals are not in name order: {names}")

    # Download a work straight onto the ledge.
    app.press(app.find('push button', match=r'^Ornaments \d+$'))
    app.press(app.find('push button', WORK_CARD))
    app.find('heading', WORK)
    app.press(app.find('push button', 'Download and put it out'))
    app.find('label', "It's on the Tarvel")
    app.wait_for(lambda: 'bo/glass-globe' in world_pieces(session), 'the world to list the downloaded globe')
    wait_until(lambda: any(line.startswith('install recorded: ') and line.endswith(' of seed-glass-globe')
                           for line in session.cloud.lines), 'the backend to count the install')
    session.keep(session.shot(), 'downloaded')


if __name__ == '__main__':
    run(road)
