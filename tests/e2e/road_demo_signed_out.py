#!/usr/bin/python3
"""A demo pet whose maker signed out: Me signs in, makes the demo pet Kitty in demo mode and signs
out, demo mode still on. Nobody here may change Kitty now: its page offers no enabled Teach It, says
"Sign in to your account." with "Open Account" where teaching would be, and nowhere calls it another
account's."""
from road_make_pet import PET, bring_pet_home
from road_pet_home import change_it_of, demo_switch
from road_plan_page import PACKS
from road_two_accounts import ANOTHERS, DEMO_PET, FIRST, shows_text, sign_out
from tarvel_e2e import RoadFailure, run, states

SIGN_IN = 'Sign in to your account.'


def road(session):
    session.preset(onboarded=True)
    app = session.start_app(env=session.no_browser())
    app.sign_in(FIRST, new_account=False)
    demo_switch(app, True)
    bring_pet_home(app)
    app.reach('push button', f'{DEMO_PET}, On the Tarvel')
    sign_out(app)

    app.open_page('Studio')
    app.find('push button', PET)
    app.press(change_it_of(app, f'{DEMO_PET}, On the Tarvel'))
    app.find('heading', DEMO_PET)
    # A move pack ticked where one is offered: the teach bar then says what it would take.
    pack = next((b for p in PACKS for b in [app.find_now('push button', p)] if b is not None), None)
    if pack is not None:
        app.press(pack)
    app.reach('label', SIGN_IN, deadline=60)
    app.reach('push button', 'Open Account')
    teach = app.find_now('push button', 'Teach It')
    if teach is not None and 'enabled' in states(teach):
        raise RoadFailure(f'{DEMO_PET}\'s page offers an enabled Teach It while nobody is signed in')
    if shows_text(app, ANOTHERS) or shows_text(app, 'another account'):
        raise RoadFailure(f'{DEMO_PET}\'s page calls its maker\'s own pet another account\'s')
    session.keep(session.shot(), 'demo pet signed out')


if __name__ == '__main__':
    run(road)
