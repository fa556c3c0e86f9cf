#!/usr/bin/python3
"""The Adoption Hall: signed in, a person opens the Market's Adoption Hall with the keys (they land in
the hall, not on an official pet's Adopt), adopts Bo's kitten Tiko there with
the keys (they stay on the pet's page) while the backend's answer is lost on its way back, and it
arrives on their Tarvel all the same, never said to have failed nor to be somebody else's; adopts the
official pet Milo,
free once each, whose page offers no plan (an adopted pet already knows every move) and no move to
learn, only why; lists Tiko from its page in the Studio ("Find It a New Home…"; a note typed after
Tab from the price leaves the price as it was), is told so as the sheet closes, finds the pet's menu
saying it is listed and at what price, and its page in the hall still telling that Tiko is female;
takes it down again; lists it once more, somebody else adopts it, and the main window says farewell."""
import json

from road_keyboard import keys_on_the_page, last_focus, where
from road_pet_home import change_it_of
from tarvel_e2e import RoadFailure, describe, extents, move_pointer, name, role, run, wait_until, xdotool

EMAIL = 'hall@example.com'
BUYER = 'buyer@example.com'
FAREWELL = 'Tiko went to a new home. The paw coins are in your account.'
HALL = r'^Adoption Hall( \d+)?$'  # the Market's scope, with its count
ADOPTED = 'An adopted pet already knows every move.'
ADOPT_PATH = 'functions/v1/api/market/adopt-pet'
# What the page must never say of an adoption whose answer was lost after the backend took it.
NOT_SO = ("Can't reach TarvelPet. Check your connection and try again.",
          'Somebody else gave this pet a home first.')


def showing_buttons(app, label):
    out = []
    for acc in app.items():
        try:
            if role(acc) == 'push button' and name(acc) == label:
                out.append(acc)
        except Exception:
            continue
    return out


def adopt_bos_tiko(app):
    """Bo's kitten Tiko from the Market's Adoption Hall, home on this computer as the account's;
    back in the hall afterwards."""
    app.open_page('Market')
    app.press(app.find('push button', match=HALL))
    app.press(app.reach('push button', 'Tiko, 120 paw coins'))
    app.press(app.find('push button', 'Adopt'))
    wait_until(lambda: len(showing_buttons(app, 'Adopt')) >= 2, 'the confirmation\'s "Adopt"')
    app.press(showing_buttons(app, 'Adopt')[-1])
    app.find('label', 'On your Tarvel', deadline=90)
    app.press(back_to_hall(app))


def back_to_hall(app):
    """The pet's page's way back ("Adoption Hall"), not the hidden button of that name on another
    scope: the one laid out on screen."""
    def placed():
        for acc in showing_buttons(app, 'Adoption Hall'):
            try:
                if extents(acc)[2] > 0:
                    return acc
            except Exception:
                continue
        return None
    return wait_until(placed, 'the pet page\'s "Adoption Hall"')


def no_plan_for_milo(app, session):
    """Milo's own page in the Studio offers no move to learn: no move pack to tick, no Teach, no
    "Choose a Plan", "Open Account", "Buy" or price, and the note says why; then back to the Studio's
    page."""
    app.open_page('Studio')
    app.press(change_it_of(app, 'Milo, On the Tarvel'))
    app.find('heading', 'Milo')
    app.reach('label', ADOPTED)
    if app.find_now('push button', 'Mealtime') is not None:
        raise RoadFailure('the adopted pet is offered a move pack to learn')
    if app.find_now('push button', match=r'^Teach It') is not None:
        raise RoadFailure('the adopted pet is offered Teach')
    for offer in ('Choose a Plan', 'Open Account'):
        if app.find_now('push button', offer) is not None:
            raise RoadFailure(f'the adopted pet is offered "{offer}"')
    if app.find_now('push button', match=r'^(Buy|Upgrade) ') is not None:
        raise RoadFailure('the adopted pet is offered a plan to buy')
    session.keep(session.shot(), 'official-no-plan')
    app.press(app.find('push button', 'Back'))
    app.gone('heading', 'Milo')


def buyer_adopts(session, pet_name):
    """Somebody else signs in and adopts the listing of the pet named pet_name."""
    token = session.cloud.sign_in_as(BUYER)
    seen = []

    def listed():
        seen[:] = session.cloud.post('rest/v1/rpc/pet_listings', {'p_limit': 120}, token)
        return next((l for l in seen if l['pet']['name'] == pet_name), None)
    try:
        found = wait_until(listed, f'a listing of {pet_name} in the hall')
    except RoadFailure as e:
        raise RoadFailure(f'{e}: {json.dumps(seen)[:2000]}')
    session.cloud.post('functions/v1/api/market/adopt-pet', {'listing_id': found['id']}, token)


class SaidSentences:
    """The names of the app's items as they come on screen or change, heard from accessibility
    events as a screen reader hears them: a note that stays only a few seconds is caught even
    when a walk of the tree would come too late."""

    EVENTS = ('object:state-changed:showing', 'object:property-change:accessible-name',
              'object:children-changed:add')

    def __init__(self):
        import pyatspi
        self.heard = set()
        self._registry = pyatspi.Registry
        self._registry.registerEventListener(self._on_event, *self.EVENTS)

    def _on_event(self, event):
        for acc in (event.source, event.any_data if event.type.startswith('object:children-changed') else None):
            try:
                if acc is not None and name(acc):
                    self.heard.add(name(acc))
            except Exception:
                continue

    def close(self):
        self._registry.deregisterEventListener(self._on_event, *self.EVENTS)


def wait_for_sentence(app, heard, text, deadline):
    """The sentence, heard from an event or found on screen."""
    wait_until(lambda: text in heard.heard or app.find_now('label', text) is not None, f'"{text}"', deadline)


def ask_price(app, coins):
    """Replaces the price the sheet suggests with coins."""
    price = app.find('text', 'Price in paw coins')
    app.click(price)
    app.wait_state(price, 'focused')
    app.key('ctrl+a', 'BackSpace')
    wait_until(lambda: app.text_of(price) == '', 'the price field to be empty')
    app.type_text(price, coins)
    wait_until(lambda: app.text_of(price) == coins, f'the price to read {coins}')


def list_it(app):
    """Lists the pet at the price asked and waits until the hall has it: the button reads
    "Listing…" while the request runs, and the sheet closes once the pet is listed."""
    app.press(app.find('push button', 'List in the Adoption Hall'))
    app.gone('push button', 'List in the Adoption Hall', deadline=90)
    app.gone('push button', 'Listing…', deadline=90)


def open_rehome_sheet(app, listed_for=None):
    """The pet's menu entry, which says the price while the pet is listed (listed_for)."""
    app.open_page('Studio')
    # The Studio keeps the pet's page open from the last time: back to the Studio's own page, so
    # the pet's page and its menu open afresh.
    if app.find_now('heading', 'Tiko') is not None:
        app.press(app.find('push button', 'Back'))
        app.gone('heading', 'Tiko')
    app.press(change_it_of(app, 'Tiko, On the Tarvel'))
    # The pointer out of the way: resting over the menu, it would open a submenu under it and
    # take the keyboard's place in the menu.
    move_pointer(2, 2)
    app.press(app.find('push button', 'More'))
    entry = 'Find It a New Home…'
    if listed_for is not None:
        entry += f', Listed for {listed_for} paw coins'
    app.choose_in_menu(entry)


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.sign_in(EMAIL)

    # The hall opened with the keys from the Market's banner: they land in the hall, never on an
    # official pet's "Adopt", which adopts at one press.
    app.open_page('Market')
    banner = app.find('push button', 'Adoption Hall')
    app.press(banner, 'SetFocus')
    app.wait_state(banner, 'focused')
    app.key('space')
    app.find('push button', 'Adopt')
    keys_on_the_page(session, app, 'the Adoption Hall opened', 'Adoption Hall')

    # Bo's kitten, from the grid of the Adoption Hall, adopted with the keys: Return on "Adopt",
    # Return in the question. The keys stay on the pet's page, on its way back to the hall. The
    # backend takes the adoption and its answer is lost on the way back: the page says it may have
    # gone through, reads the account, and Tiko comes home.
    app.press(app.reach('push button', 'Tiko, 120 paw coins'))
    adopt = app.find('push button', 'Adopt')
    app.press(adopt, 'SetFocus')
    app.wait_state(adopt, 'focused')
    app.key('Return')
    wait_until(lambda: len(showing_buttons(app, 'Adopt')) >= 2, 'the confirmation\'s "Adopt"')
    session.cloud.post('rest/v1/rpc/fake_hold_next', {'path': ADOPT_PATH})
    heard = SaidSentences()
    try:
        app.key('Return')
        wait_until(lambda: session.cloud.post('rest/v1/rpc/fake_drop_held', {})['dropped'] > 0,
                   'the adoption to reach the backend')
        app.find('label', 'On your Tarvel', deadline=90)
    finally:
        heard.close()
    for wrong in NOT_SO:
        if wrong in heard.heard:
            raise RoadFailure(f'the adoption whose answer was lost was said to be "{wrong}"')
    way_back = where(back_to_hall(app))
    try:
        app.wait_for(lambda: where(last_focus(app)) == way_back, 'the keys on the pet page\'s way back after Adopt')
    except RoadFailure:
        raise RoadFailure(f'after Adopt the keys are on {describe(last_focus(app))}') from None
    session.keep(session.shot(), 'adopted')

    # An official pet, free once each.
    app.press(back_to_hall(app))
    app.press(app.reach('push button', 'Adopt'))
    app.find('label', 'Adopted', deadline=90)
    session.keep(session.shot(), 'official')
    # Milo knows every move already: its page offers no plan.
    no_plan_for_milo(app, session)

    # Tiko goes into the hall from its own page, which says so as the sheet closes, and comes out
    # of it again.
    open_rehome_sheet(app)
    ask_price(app, '200')
    # Tab goes from the price to the note, and a note typed there leaves the price as it was.
    app.key('Tab')
    app.wait_for(lambda: (role(last_focus(app)), name(last_focus(app))) == ('text', 'A word about it'),
                 'Tab from the price into the note')
    xdotool('type', '--delay', 20, 'Loves the window')
    app.wait_for(lambda: app.text_of(app.find('text', 'A word about it')) == 'Loves the window', 'the note typed')
    if app.text_of(app.find('text', 'Price in paw coins')) != '200':
        raise RoadFailure(f'typing the note changed the price to {app.text_of(app.find("text", "Price in paw coins"))}')
    heard = SaidSentences()
    try:
        list_it(app)
        wait_for_sentence(app, heard, 'Tiko is in the Adoption Hall now, for 200 paw coins.', deadline=60)
    finally:
        heard.close()
    # Its page in the hall (the Market stays on the hall's scope) still tells what Tiko is: a
    # female cat.
    app.open_page('Market')
    app.press(app.reach('push button', 'Tiko, 200 paw coins'))
    app.find('label', 'Sex: Female')
    app.find('label', 'Listed by: you')
    session.keep(session.shot(), 'listed-page')
    app.press(back_to_hall(app))
    # Its menu says it is listed, and at what price.
    open_rehome_sheet(app, listed_for=200)
    app.find('label', 'Tiko is in the Adoption Hall for 200 paw coins.')
    session.keep(session.shot(), 'listed')
    app.press(app.find('push button', 'Take It Down'))
    app.gone('push button', 'Take It Down', deadline=60)

    # Listed once more, somebody adopts it: the account's next refresh (the Account page asks for
    # one as it opens) says farewell, and Tiko leaves this computer.
    open_rehome_sheet(app)
    ask_price(app, '200')
    list_it(app)
    heard = SaidSentences()
    try:
        buyer_adopts(session, 'Tiko')
        app.open_page('Account')
        wait_for_sentence(app, heard, FAREWELL, deadline=90)
        session.keep(session.shot(), 'farewell')
    finally:
        heard.close()
    app.open_page('Studio')
    if app.find_now('heading', 'Tiko') is not None:
        app.press(app.find('push button', 'Back'))
    def tiko_left():
        for acc in app.items(showing_only=False):
            try:
                if name(acc) == 'Tiko, On the Tarvel' and extents(acc)[2] > 0:
                    return False
            except Exception:
                continue
        return True
    wait_until(tiko_left, 'Tiko to leave the Studio', 60)


if __name__ == '__main__':
    run(road)
