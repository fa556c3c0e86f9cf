#!/usr/bin/python3
"""A pet's home in the Studio, in demo mode: a person makes a pet, opens it from "Your pieces" with
"Change it", sees its name, its identity card with the card actions, its temperament and family;
edits its ID card (looks typed, its sex chosen in the card form, a new card made), opens its year's
report card and closes it, asks to draw its look again and thinks better of it, makes it large on
the ledge through More › Size; with demo mode turned off in Settings, finds no move to tick, no
Teach, plan, price or Buy, only a note on how a pet learns; and deletes it
through More › Delete…, after which the Studio shows its landing page and the pet is gone from
"Your pieces". The app's log never says that the page set a property on an internal context."""

from road_make_pet import PET, bring_pet_home
from tarvel_e2e import RoadFailure, move_pointer, extents, name, role, run, states

NAME = 'Kitty'
# The move packs a cat can learn, as the shipped profile names them.
PACKS = ('Naps', 'Mealtime', 'Grooming', 'Curious', 'Cozy', 'Up and About')
NO_PLAN = ('This is a demo pet. It only learns in demo mode, which you can turn on in Settings. '
           'To teach a pet for real, make one from your photos.')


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


def demo_switch(app, on):
    """Settings › "Use the demo pet" turned on or off, then back to the Studio."""
    app.open_page('Settings')
    switch = app.reach('check box', 'Use the demo pet')
    if ('checked' in states(switch)) != on:
        app.press(switch)
    app.wait_state(switch, 'checked', present=on)
    app.open_page('Studio')


def no_plan_for_a_demo_pet(app, session):
    """With demo mode off, the demo pet's page offers no move to learn: no move pack to tick, no Teach,
    no "Choose a Plan", "Buy" or price, only the note that says what would let it learn."""
    demo_switch(app, False)
    app.find('heading', NAME)
    app.reach('label', NO_PLAN)
    for pack in PACKS:
        if app.find_now('push button', pack) is not None:
            raise RoadFailure(f'the demo pet is offered the move pack "{pack}" with demo mode off')
    if app.find_now('push button', match=r'^Teach It') is not None:
        raise RoadFailure('the demo pet is offered Teach with demo mode off')
    for offer in ('Choose a Plan', 'Open Account'):
        if app.find_now('push button', offer) is not None:
            raise RoadFailure(f'the demo pet is offered "{offer}" with demo mode off')
    if app.find_now('push button', match=r'^(Buy|Upgrade) ') is not None:
        raise RoadFailure('the demo pet is offered a plan to buy with demo mode off')
    session.keep(session.shot(), 'demo-pet-no-plan')
    demo_switch(app, True)
    app.find('heading', NAME)
    # In demo mode it learns again: its packs come back.
    app.wait_for(lambda: next((b for p in PACKS for b in [app.find_now('push button', p)] if b is not None), None),
                 'a move pack offered again in demo mode')


def road(session):
    session.preset(onboarded=True, demoMode=True)
    app = session.start_app()
    app.open_page('Studio')
    # Brought home, back to the landing page, then the pet's own page from its card.
    bring_pet_home(app)
    app.find('push button', PET)
    app.press(change_it_of(app, f'{NAME}, On the Tarvel'))

    app.find('heading', NAME)
    for action in ('Profile', 'Edit', 'Save Image', 'Share', 'Its Year'):
        app.find('push button', action)
    # The personality slider says its word with it; each family fact is read as one.
    slider = app.find('slider', 'Personality')
    if not (slider.description or '').endswith(', from Quiet to Lively'):
        raise RoadFailure(f'the personality slider says "{slider.description}"')
    app.find('label', 'Parents: Made from a photo')
    app.reach('push button', 'Find a Mate')
    session.keep(session.shot(), 'pet-home')

    # Edit: the sheet with the card form; the looks typed, "Female" chosen, a new card made.
    app.press(app.find('push button', 'Edit'))
    app.type_text(app.find('text', 'Looks'), 'ginger, white')
    app.press(app.find('page tab', 'Female'))
    app.press(app.find('push button', 'Save'))
    app.press(app.find('push button', 'Make New Card'))
    app.gone('push button', 'Make New Card')
    app.find('heading', NAME)
    session.keep(session.shot(), 'new-card')

    # Its Year: the report card sheet of the pet, closed again.
    app.press(app.find('push button', 'Its Year'))
    app.find('heading', f"{NAME}'s Year")
    session.keep(session.shot(), 'its-year')
    app.press(app.find('push button', 'Close'))
    app.gone('heading', f"{NAME}'s Year")

    # More › Draw Its Look Again…: the confirmation, cancelled. (The pointer is moved off first: a
    # menu that opens under it would start on the item it stands on, as it does for a person.)
    move_pointer(1, 1)
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Draw Its Look Again…')
    app.find('push button', 'Draw Again')
    app.press(app.find('push button', 'Cancel'))
    app.gone('push button', 'Draw Again')

    # More › Size › Large.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Size')
    app.choose_in_menu('Large')
    session.keep(session.shot(), 'large')

    # Demo mode off: the demo pet can no longer learn, so its page offers no plan and says how a
    # pet learns; then demo mode on again.
    no_plan_for_a_demo_pet(app, session)

    # More › Delete…, confirmed: the landing page, without the pet.
    app.press(app.find('push button', 'More'))
    app.choose_in_menu('Delete…')
    app.press(app.find('push button', 'Delete'))
    app.find('push button', PET)
    app.gone('push button', f'{NAME}, On the Tarvel', deadline=60)
    if app.find_now('heading', NAME):
        raise RoadFailure('the deleted pet\'s page is still shown')
    session.keep(session.shot(), 'deleted')

    try:
        with open(app.log_path, encoding='utf-8', errors='replace') as log:
            spam = [line for line in log if 'Cannot set property on internal context' in line]
    except OSError:
        spam = []
    if spam:
        raise RoadFailure(f'the page set properties on an internal context {len(spam)} times')


if __name__ == '__main__':
    run(road)
