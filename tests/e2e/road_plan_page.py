#!/usr/bin/python3
"""A pet's plan page, one purchase at a time: a new account adopts Bo's kitten Tiko in the Adoption
Hall and opens its plan page from its own page ("Choose a Plan"). On a desktop whose browser says
yes and shows nothing, "Buy Lite" is pressed twice at once; the button turns into "Open Checkout
Again", which is pressed twice more and hands the same page to the browser each time; the waiting
line keeps the page's address with Copy Address; a gift bought elsewhere arrives and settles
nothing, the line says why it still waits; the purse meanwhile waits and says why, and the gifts'
Buy too. The stand-in backend, holding purchases until told, records one checkout; when it
settles that one purchase the plan page turns into the training page and the purse is for sale
again. The plan's own pack ("Up and About") comes chosen there, included in the plan, and Start
Training opens one training with the backend for it; the backend holds its answer, and the app is
stopped meanwhile. Started again on the same folders, nothing trains by itself: Tiko's page says the
training may have been opened with no answer, with what a new one spends, and offers "Start a New
Training", which opens the second training with the backend only once pressed. A gateway passes that
one on and answers 504: the page says the same again, and only a second press opens a third. The
backend draws every step; Tiko learns the pack's moves (their clips are in its package) and its page
lists the pack under "What It Can Do"."""
import json
import os
import re

from road_hall import adopt_bos_tiko
from road_pet_home import change_it_of
from tarvel_e2e import RoadFailure, run, states, wait_until

EMAIL = 'plan@example.com'
CHECKOUT = 'request: POST /functions/v1/api/checkout'
TRAIN = 'request: POST /functions/v1/api/generate/train'
MAY_BE_OPEN = 'A training was asked for and may have been opened, but no answer came.'
# … and under it what a new one spends: it is paid from the plan.
MAY_BE_OPEN_PRICED = '^' + re.escape(MAY_BE_OPEN) + r'\s+A new training uses its Lite plan'
ELSEWHERE = 'Another purchase is still open. Pay for it or stop it first.'
OTHER_ARRIVED = 'Another purchase arrived, not this one. This one still waits for its payment.'
# The move packs a cat can learn, as the shipped profile names them.
PACKS = ('Naps', 'Mealtime', 'Grooming', 'Curious', 'Cozy', 'Up and About')
# The Lite plan's own pack and its moves, as the shipped profile names them.
PLAN_PACK = 'Up and About'
PLAN_MOVES = {'standUp', 'sitDown', 'walk', 'sitIdle', 'standIdle'}


def quiet_browser(session):
    """A desktop whose xdg-open says yes (exit 0) and shows nothing, as on many minimal desktops;
    every address it is handed is written to a file. The environment for start_app, and that file."""
    tools = os.path.join(session.folder, 'quiet-browser')
    os.makedirs(tools, exist_ok=True)
    handed = os.path.join(tools, 'handed.txt')
    opener = os.path.join(tools, 'xdg-open')
    with open(opener, 'w') as script:
        script.write(f'#!/bin/sh\necho "$1" >> "{handed}"\nexit 0\n')
    os.chmod(opener, 0o755)
    return {'PATH': tools + os.pathsep + session.env.get('PATH', os.defpath)}, handed


def handed_pages(handed):
    try:
        with open(handed, encoding='utf-8') as f:
            return [line.strip() for line in f if line.strip()]
    except FileNotFoundError:
        return []


def tikos_page(app):
    """Tiko's own page in the Studio, opened afresh from the Studio's landing page."""
    app.open_page('Studio')
    if app.find_now('heading', 'Tiko') is not None:
        app.press(app.find('push button', 'Back'))
        app.gone('heading', 'Tiko')
    app.press(change_it_of(app, 'Tiko, On the Tarvel'))
    app.find('heading', 'Tiko')


def to_plan_page(app):
    """From Tiko's page: a move pack ticked, and the plan page it leads to."""
    pack = app.wait_for(lambda: next((b for p in PACKS for b in [app.find_now('push button', p)] if b is not None), None),
                        'a move pack to tick')
    app.press(pack)
    app.press(app.reach('push button', 'Choose a Plan'))
    app.find('heading', 'Choose a Plan for Tiko')


def checkouts(session):
    """The checkouts the stand-in backend was asked for so far."""
    return asked(session, CHECKOUT)


def tikos_clips(session):
    """The clips in Tiko's package under the app's data (none before it is there)."""
    for folder, _dirs, files in os.walk(session.data):
        if 'manifest.json' not in files or os.path.basename(folder).startswith('.'):
            continue
        try:
            with open(os.path.join(folder, 'manifest.json'), encoding='utf-8') as f:
                manifest = json.load(f)
        except (OSError, ValueError):
            continue  # a copy on its way in
        if 'Tiko' in json.dumps(manifest.get('name', '')):
            return set(manifest.get('look', {}).get('clips', {}))
    return set()


def steps_drawn(session):
    """The training steps the stand-in backend drew so far, as "<kind> <name>"."""
    with session.cloud._lock:
        return [line.split(': ', 1)[1].rsplit(' ', 1)[0] for line in session.cloud.lines
                if line.startswith('training step ') and line.endswith(' drawn')]


def asked(session, request):
    """How many times the stand-in backend was sent `request` so far."""
    with session.cloud._lock:
        return sum(1 for line in session.cloud.lines if line == request)


def road(session):
    session.preset(onboarded=True)
    # Purchases wait until the road settles them.
    session.cloud.post('rest/v1/rpc/fake_hold_purchases', {})
    env, handed = quiet_browser(session)
    app = session.start_app(env=env)
    app.sign_in(EMAIL)

    # Bo's kitten from the Hall, home on this computer as this account's.
    adopt_bos_tiko(app)

    # Tiko's own page: a move ticked, and the plan page it leads to.
    tikos_page(app)
    to_plan_page(app)
    app.press(app.find('push button', match=r'^Lite'))
    buy = app.find('push button', match=r'^Buy Lite · ')

    # Two presses at once make one checkout. (The second press may land on the button once it has
    # turned into "Open Checkout Again", which hands the same page over once more.)
    app.press(buy)
    app.press(buy)
    again = app.find('push button', 'Open Checkout Again')
    wait_until(lambda: len(handed_pages(handed)) >= 1, 'the checkout page handed to the browser')
    # The browser said yes and showed nothing: the address stays at hand while the payment is awaited.
    app.find('label', match=r'^Waiting for your payment to arrive')
    app.find('label', match=r'^No checkout page showed up\?')
    app.find('push button', 'Copy Address')
    handed_before = len(handed_pages(handed))
    app.press(again)
    app.press(again)
    wait_until(lambda: len(handed_pages(handed)) == handed_before + 2, 'the same page handed to the browser again')
    pages = handed_pages(handed)
    if len(set(pages)) != 1:
        raise RoadFailure(f'"Open Checkout Again" opened other pages: {pages}')
    if checkouts(session) != 1:
        raise RoadFailure(f'the backend was asked for {checkouts(session)} checkouts, not one')

    # A gift bought elsewhere arrives meanwhile: it is not this purchase, which still waits and
    # says why on its line.
    session.cloud.post('rest/v1/rpc/fake_gift_arrives', {'email': EMAIL, 'tier': 'max'})
    app.find('label', OTHER_ARRIVED, deadline=60)
    app.find('label', match=r'^Waiting for your payment to arrive')

    # Meanwhile the purse and the gifts wait, and say why.
    app.open_page('Account')
    pack = app.find('push button', match=r' paw coins for \$\d')
    app.wait_state(pack, 'enabled', present=False)
    app.find('label', ELSEWHERE)
    gifts = app.find('page tab', 'Gifts')
    app.press(gifts)
    app.wait_state(gifts, 'selected')
    if 'enabled' in states(app.reach('push button', 'Buy as a Gift')):
        raise RoadFailure('a gift could be bought while the plan\'s purchase is open')
    app.press(pack)

    # One checkout at the backend; once it settles, the purse is for sale again and the plan page
    # has turned into the training page.
    if checkouts(session) != 1:
        raise RoadFailure(f'the backend was asked for {checkouts(session)} checkouts, not one')
    settled = session.cloud.post('rest/v1/rpc/fake_settle_purchases', {})
    if settled != {'settled': 1}:
        raise RoadFailure(f'the backend held other purchases than the one: {settled}')
    app.wait_state(pack, 'enabled', deadline=60)
    if checkouts(session) != 1:
        raise RoadFailure(f'the backend was asked for {checkouts(session)} checkouts, not one')
    app.open_page('Studio')
    app.find('heading', 'Choose Training for Tiko', deadline=60)
    app.find('label', 'Lite plan')
    if app.find_now('push button', 'Open Checkout Again') is not None:
        raise RoadFailure('the paid purchase is still open on the plan page')
    session.keep(session.shot(), 'plan-paid')

    # The plan's pack comes chosen, and the plan covers it: Start Training opens one training with
    # the backend, paid from the plan. The backend holds its answer.
    app.find('label', 'Included in its Lite plan.', deadline=60)
    start = app.find('push button', 'Start Training')
    app.wait_state(start, 'enabled')
    if asked(session, TRAIN) != 0:
        raise RoadFailure('a training was opened before Start Training')
    session.cloud.post('rest/v1/rpc/fake_hold_next', {'path': TRAIN.split(' ', 2)[2].lstrip('/')})
    app.press(start)
    wait_until(lambda: asked(session, TRAIN) == 1, 'one training opened with the backend', deadline=60)
    app.gone('push button', 'Start Training')

    # The app is stopped before the answer comes, and started again on the same folders: nothing
    # trains by itself; Tiko's page says the training may have been opened, and a new one is
    # opened only when the person asks for it.
    app.stop()
    app = session.start_app(env=env)
    tikos_page(app)
    app.find('label', match=MAY_BE_OPEN_PRICED, deadline=60)
    new_training = app.reach('push button', 'Start a New Training')
    session.keep(session.shot(), 'plan-may-be-open')
    if asked(session, TRAIN) != 1:
        raise RoadFailure(f'the backend was asked for {asked(session, TRAIN)} trainings before the person chose a new one')
    if app.find_now('push button', 'Continue') is not None:
        raise RoadFailure('Tiko\'s page offers to continue a training that may have been opened')
    session.cloud.post('rest/v1/rpc/fake_release_held', {})

    # The new training passes a gateway that hands it on to the backend (which opens it) and then
    # answers 504: the page says again that it may have been opened, offers no Try Again, and
    # nothing more is asked of the backend until the person presses the priced button once more.
    session.cloud.post('rest/v1/rpc/fake_fail_next', {'path': TRAIN.split(' ', 2)[2].lstrip('/'), 'status': 504,
                                                      'pass_on': True, 'body': '<html>504 Gateway Time-out</html>'})
    app.press(new_training)
    wait_until(lambda: asked(session, TRAIN) == 2, 'the new training opened with the backend', deadline=60)
    app.find('label', match=MAY_BE_OPEN_PRICED, deadline=60)
    new_training = app.reach('push button', 'Start a New Training')
    if app.find_now('push button', 'Try Again') is not None:
        raise RoadFailure('Tiko\'s page offers Try Again after the gateway\'s 504')
    if asked(session, TRAIN) != 2:
        raise RoadFailure(f'the backend was asked for {asked(session, TRAIN)} trainings after the gateway\'s 504')
    session.keep(session.shot(), 'plan-gateway-504')
    app.press(new_training)
    wait_until(lambda: asked(session, TRAIN) == 3, 'the third training, chosen, opened with the backend', deadline=60)

    # The backend draws every step it is asked for: Tiko learns the plan's pack, and its moves are
    # in Tiko's package as clips.
    wait_until(lambda: PLAN_MOVES <= tikos_clips(session), f'Tiko\'s clips of {sorted(PLAN_MOVES)}', deadline=120)
    drawn = steps_drawn(session)
    if not {f'move {m}' for m in PLAN_MOVES} <= set(drawn):
        raise RoadFailure(f'the backend drew other steps than the plan\'s moves: {drawn}')
    if len(drawn) != len(set(drawn)):
        raise RoadFailure(f'a step was asked for more than once: {drawn}')
    # As the person sees it: the learning row ends, and Tiko's page lists the pack under
    # "What It Can Do".
    tikos_page(app)
    app.gone('heading', 'Learning', deadline=60)
    app.find('heading', 'What It Can Do')
    app.find('push button', PLAN_PACK)
    if app.find_now('label', 'Nothing yet — teach it something below.') is not None:
        raise RoadFailure('Tiko\'s page says it can do nothing yet')
    if asked(session, TRAIN) != 3:
        raise RoadFailure(f'the backend was asked for {asked(session, TRAIN)} trainings, not three')
    session.keep(session.shot(), 'plan-learned')


if __name__ == '__main__':
    run(road)
