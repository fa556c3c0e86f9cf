#!/usr/bin/python3
"""A pet's home in the Studio, in demo mode: a person makes a pet, opens it from "Your pieces" with
"Change it", sees its name, its identity card with the card actions, its temperament and family,
makes it large on the ledge through More › Size, and deletes it through More › Delete…, after which
the Studio shows its landing page and the pet is gone from "Your pieces"."""
import os

from road_make_pet import PET, PHOTOS, choose_photo
from tarvel_e2e import RoadFailure, extents, name, role, run

NAME = 'Kitty'


def change_it_of(app, card_name):
    """The "Change it" pencil of the card named card_name: the one inside the card's extents."""
    card = app.reach('push button', card_name)
    cx, cy, cw, ch = extents(card)
    def inside():
        for acc in app.items():
            try:
                if role(acc) != 'push button' or name(acc) != 'Change it':
                    continue
                x, y, w, h = extents(acc)
            except Exception:
                continue
            if cx <= x + w / 2 <= cx + cw and cy <= y + h / 2 <= cy + ch:
                return acc
        return None
    return app.wait_for(inside, f'the "Change it" of {card_name}')


def road(session):
    session.preset(onboarded=True, demoMode=True)
    app = session.start_app()
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    choose_photo(app, 'Choose a photo of its whole body, from the side.', os.path.join(PHOTOS, 'slot-side.png'))
    app.press(app.find('push button', 'Join TarvelPet'))
    app.find('push button', 'Next: Teach It Moves', deadline=60)

    # Back to the landing page, then the pet's own page from its card.
    app.press(app.find('push button', 'Back'))
    app.find('push button', PET)
    app.press(change_it_of(app, f'{NAME}, On the Tarvel'))

    app.find('heading', NAME)
    for action in ('Profile', 'Edit', 'Save Image', 'Share', 'Its Year'):
        app.find('push button', action)
    app.find('slider', 'Personality')
    app.reach('push button', 'Find a Mate')
    session.keep(session.shot(), 'pet-home')

    # More › Size › Large.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Size')
    app.choose_in_menu('Large')
    session.keep(session.shot(), 'large')

    # More › Delete…, confirmed: the landing page, without the pet.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Delete…')
    app.press(app.find('push button', 'Delete'))
    app.find('push button', PET)
    app.gone('push button', f'{NAME}, On the Tarvel', deadline=30)
    if app.find_now('heading', NAME):
        raise RoadFailure('the deleted pet\'s page is still shown')
    session.keep(session.shot(), 'deleted')


if __name__ == '__main__':
    run(road)
