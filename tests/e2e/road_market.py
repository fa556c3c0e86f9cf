#!/usr/bin/python3
"""The Market page against the stand-in backend: signed in, a person browses the starters, the works
and the materials, puts a material on the Tarvel, searches, filters and sorts, and downloads one of
Bo's works straight onto the ledge: the world lists it and the backend counted the install."""
import json
import os
import re

from tarvel_e2e import RoadFailure, extents, name, role, run, states, wait_until

EMAIL = 'market@example.com'
WORK = "Bo's Glass Globe"
WORK_CARD = f'{WORK}, Bo'
STARTER_CARD = 'Glass Globe, Official'
DUCK_CARD = "Bo's Duck, Bo"


def laid_out(app, pattern):
    """The buttons of the page shown whose names match, laid out on it though perhaps scrolled out of
    view (a hidden scope's have no extents), in reading order: top to bottom, left to right."""
    found = []
    for acc in app.items(showing_only=False):
        try:
            if role(acc) != 'push button' or not pattern(name(acc)):
                continue
            x, y, w, h = extents(acc)
            if w > 0 and h > 0:
                found.append((y, x, name(acc), acc))
        except Exception:
            continue
    return [(n, acc) for _, _, n, acc in sorted(found, key=lambda f: (f[0], f[1]))]


def card(app, card_name):
    """The card of that name on the page shown (pressed through its action, it need not be in view)."""
    return app.wait_for(lambda: next((acc for n, acc in laid_out(app, lambda n: n == card_name)), None),
                        f'the card "{card_name}" on the page')


def no_card(app, card_name):
    app.wait_for(lambda: not laid_out(app, lambda n: n == card_name), f'the card "{card_name}" to leave the page')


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
    app.sign_in(EMAIL)

    app.open_page('Market')
    app.find('heading', 'TarvelMarket')
    # Everything: the starters and Bo's works under their kinds, the materials below.
    card(app, STARTER_CARD)
    card(app, WORK_CARD)

    # One kind: the ornaments, starters and works together, and nothing of another kind.
    app.press(app.find('push button', match=r'^Ornaments \d+$'))
    app.wait_for(lambda: app.settings().get('marketScope') == 'ornament', 'the Ornaments scope to be stored')
    app.find('heading', 'Ornaments')  # the scope's banner, read out
    card(app, STARTER_CARD)
    card(app, WORK_CARD)
    no_card(app, DUCK_CARD)

    # The materials: a click puts one on the Tarvel.
    app.press(app.find('push button', match=r'^Materials \d+$'))
    bricks = app.wait_for(lambda: next((acc for n, acc in laid_out(app, lambda n: re.match(r'^Bricks(, |$)', n))), None),
                          'the Bricks card')
    app.press(bricks)
    app.wait_for(lambda: app.settings().get('tarvel.world.material') == 'tarvel.bricks', 'Bricks to be stored')

    # Back to everything; a search keeps what matches.
    app.press(app.find('push button', 'Everything'))
    search = app.find('text', 'Search the market')
    app.type_text(search, 'globe')
    no_card(app, DUCK_CARD)
    card(app, STARTER_CARD)
    card(app, WORK_CARD)
    app.press(app.find('push button', 'Clear'))
    card(app, DUCK_CARD)

    # A filter: only what stands on this Tarvel (the starter cat does; the globe does not). Its chip
    # takes it away again, pressed as a screen reader presses it. The header's menus run their own
    # loop until chosen: a pointer click opens them.
    app.click(app.find('push button', 'Filter'))
    app.choose_in_menu('On my Tarvel')
    chip = app.find('push button', 'On my Tarvel')
    no_card(app, WORK_CARD)
    card(app, 'Black Cat, Official')
    app.press(chip)
    app.gone('push button', 'On my Tarvel')
    card(app, WORK_CARD)

    # Walking pets: the starter pets walk (with a clip of their own name), the globe does not.
    app.click(app.find('push button', 'Filter'))
    app.choose_in_menu('Walks around')
    chip = app.find('push button', 'Walks around')
    card(app, 'Duck, Official')
    card(app, 'Black Cat, Official')
    no_card(app, STARTER_CARD)
    no_card(app, WORK_CARD)
    app.press(chip)
    app.gone('push button', 'Walks around')
    card(app, WORK_CARD)

    # Sorting by name: the stored choice, and Bo's animals in that order.
    app.click(app.find('push button', 'Featured'))
    app.choose_in_menu('Name')
    app.find('push button', 'Name')
    app.wait_for(lambda: app.settings().get('marketSort') == 'name', 'the name sort to be stored')
    app.press(app.find('push button', match=r'^Animals \d+$'))

    def bos_animals():
        names = [n for n, _ in laid_out(app, lambda n: n.startswith("Bo's ") and n.endswith(', Bo'))]
        return names if len(names) >= 3 else None
    names = app.wait_for(bos_animals, "Bo's animals on the page")
    if names != sorted(names, key=str.casefold):
        raise RoadFailure(f"Bo's animals are not in name order: {names}")

    # Download a work straight onto the ledge.
    app.press(app.find('push button', match=r'^Ornaments \d+$'))
    app.press(card(app, WORK_CARD))
    app.find('heading', WORK)
    app.press(app.find('push button', 'Download and put it out'))
    app.find('label', "It's on the Tarvel")
    app.wait_for(lambda: 'bo/glass-globe' in world_pieces(session), 'the world to list the downloaded globe')
    wait_until(lambda: any(line.startswith('install recorded: ') and line.endswith(' of seed-glass-globe')
                           for line in session.cloud.lines), 'the backend to count the install')
    session.keep(session.shot(), 'downloaded')


if __name__ == '__main__':
    run(road)
