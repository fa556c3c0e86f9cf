#!/usr/bin/python3
"""Two accounts on one computer: Me (Bo's friend) signs in, adopts Bo's kitten Tiko in the
Adoption Hall, buys paw coins on a desktop with no browser (the checkout's address stays on the
purse with Copy Address and Open Again until the purchase is cancelled; a second one is left
waiting, the stand-in backend holding it), sends Tiko to visit Bo, types a gift code on Tiko's plan
page (its purchases waiting for the open one), lists Tiko in the Adoption Hall, types a friend's invite code on the
Invite page, a friend's code on Friends and a new name in the profile without saving it, and signs
out; another person (Ana's friend) signs in on the same computer and finds nothing of Me's: no
visit sentence on Ana's page, no Tiko to send or to pair, no typed code or name, none of Me's
friends or friend code, Me's listing of Tiko in the Hall not as their own, Tiko's plan page closed
to them, no purchase of Me's. Me also begins a pet in the Studio and types its name, is left a
sentence by the Market (a favourite the stand-in refuses), asks to share a piece and signs out with
its sheet open, while Bo's Otto is on its way to visit (its download held by the stand-in): the other
person finds no pet in the making, no sentence, no share sheet and no Otto, and the Market starts
on its overview, and Me's Tiko offers the other person no Delete (on the My Tarvel page's card,
the Studio's card or Tiko's own page), no new look, no move to learn, no Personality slider and no
Find a Mate; Me's second favourite,
still on its way at the sign-out (held by the stand-in), says nothing to the other person when it is
answered. Me also makes a demo pet, Kitty, in demo mode before anything else: never registered, it is
Me's all the same, so the other person, in demo mode too, finds no "Remove Demo Pets…" in Settings,
no Delete on Kitty's card, and on Kitty's page no Delete or Edit, no Personality slider, no Find a
Mate, no move to teach and no "Hand In a Paper" on its profile. Me also brings a picture into the Studio, a sticker of Me's own: the other
person does not find it among their pieces in the Studio, and neither its card among My things nor
its own page (which does not call it theirs) offers to rename, delete or publish it. Me, back, finds the purchase left open on the purse (Open Checkout Again,
Stop It; the packs wait for it), Tiko's Delete, the sticker's Delete and Publish, Kitty among the
demo pets to remove, and the pet in the making with its name; Me quits signed in with it, and
on the next run signs out before the Studio was ever opened: the other person, opening the Studio
first, finds nothing of it, and Me, back once more, finds it again."""
import os

from road_hall import HALL, adopt_bos_tiko, ask_price, back_to_hall, list_it, open_rehome_sheet
from road_make_pet import PET, PHOTOS, bring_pet_home, choose_photo
from road_pet_home import change_it_of, demo_switch
from road_plan_page import PACKS, tikos_page, to_plan_page
from road_share import my_thing
from road_studio_pieces import PICTURE, bring, write_pictures
from tarvel_e2e import RoadFailure, _focus_events, name, role, run, states, wait_until, xdotool

FIRST = 'me@example.com'  # seeded: friends with Bo
SECOND = 'second@example.com'
TYPED = 'TYPED-BY-ME'
VISITING = 'Tiko is on its way to Bo.'
UNOPENED = r'^The checkout page could not be opened'
RESUMED = r'^Your purchase from before is still open'
TYPED_NAME = 'Typed By Me'
TYPED_FRIEND = 'TP-TYPED-BY-ME'
TYPED_GIFT = 'GIFT-TYPED-BY-ME'
ANOTHERS = 'This pet belongs to another account'
PET_NAME = 'NAMED-BY-THE-FIRST'
REFUSED = 'market-is-resting'
WORK = "Bo's Duck"
DEMO_PET = 'Kitty'  # the demo's sample cat
STICKER = 'Sunflower'  # a picture Me brings into the Studio
REMOVE_DEMOS = 'Remove Demo Pets…'


def shows_text(app, text, within=None):
    """Whether any item on screen (within one item, when given) carries the text in its name."""
    for acc in app.items(within=within):
        try:
            if text in (acc.name or ''):
                return True
        except Exception:
            continue
    return False


def menu_names(app, steps=12):
    """The items of the pop-up menu that is open, as the focus walks down them (a screen reader's
    way: its items are known from the focus alone), then the menu closed with Escape."""
    seen = []
    for _ in range(steps):
        since = len(_focus_events)
        app.key('Down')
        try:
            item = wait_until(lambda: next((a for a in reversed(_focus_events[since:])
                                            if a.get_process_id() == app.pid and role(a) == 'menu item'), None),
                              'the focus to move down the menu', deadline=5)
        except RoadFailure:
            break
        try:
            n = name(item)
        except Exception:
            continue
        if n in seen:
            break
        seen.append(n)
    app.key('Escape')
    return seen


def no_delete(app, offered, where):
    """The menu just read (its item names) offered something, and no Delete."""
    if not offered:
        raise RoadFailure(f'{where} opened no menu for the second account')
    if any(n.startswith('Delete') for n in offered):
        raise RoadFailure(f'the second account may delete the first account\'s Tiko from {where}: {offered}')


def studio_landing(app):
    """The Studio's landing page, the way a person gets there: the Studio keeps its last piece for
    the one who left it (Tiko's page, after its plan page), so Back leads home from there."""
    app.open_page('Studio')
    shown = app.wait_for(lambda: app.find_now('push button', PET) or app.find_now('heading', 'Tiko'),
                         "the Studio's landing page or Tiko's page")
    if role(shown) == 'heading':
        app.press(app.find('push button', 'Back'))
        app.gone('heading', 'Tiko')
    return app.find('push button', PET)


def begin_pet(app):
    """A pet begun in the Studio: its two photos chosen, its making started, its name typed while it
    is on its way (the typing not finished). Answers the name field."""
    app.press(studio_landing(app))
    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    choose_photo(app, 'Choose a photo of its whole body, from the side.', os.path.join(PHOTOS, 'slot-side.png'))
    # Without the demo's recogniser the photos name no species: it is picked by hand, as a person does.
    app.wait_for(lambda: app.find_now('label', match="^I couldn't spot an animal", showing_only=False),
                 'the photos to be looked at')
    # The chooser's chip is its emoji and its name; "Black Cat" (Tiko on the desktop) is not it.
    app.press(app.find('push button', '\U0001F408 Cat'))
    app.press(app.wait_state(app.find('push button', 'Join TarvelPet'), 'enabled', deadline=60))
    field = app.find('text', 'Name', deadline=60)
    app.click(field)
    app.wait_state(field, 'focused')
    xdotool('type', '--delay', 20, PET_NAME)
    app.wait_for(lambda: app.text_of(field) == PET_NAME, 'the typed name of the pet in the making')
    return field


def open_work(app):
    """Bo's duck's sheet from the Market's overview."""
    app.open_page('Market')
    # The Market may open on a shelf the duck is not on (the Adoption Hall, after Tiko went there).
    app.click(app.find('push button', 'Everything'))
    app.wait_for(lambda: app.find_now('push button', 'Everything') is not None
                 and 'selected' in states(app.find_now('push button', 'Everything')), 'the whole Market shown')
    app.press(app.reach('push button', match='^' + WORK))
    app.find('heading', WORK)


def market_sentence(app):
    return app.find_now('label', match=REFUSED)


def make_demo_pet(app):
    """A demo pet made in demo mode and brought home (Settings › "Use the demo pet" on, then off
    again): it is never registered with the backend."""
    demo_switch(app, True)
    bring_pet_home(app)
    app.reach('push button', f'{DEMO_PET}, On the Tarvel')
    demo_switch(app, False)


def others_demo_pet(app, session):
    """The first account's demo pet, seen by the second in demo mode (where a demo pet learns): no
    "Remove Demo Pets…" in Settings, no Delete on its Studio card, and on its page no Delete or Edit,
    no Personality slider, no Find a Mate and no move pack to teach."""
    app.open_page('Settings')
    app.reach('check box', 'Use the demo pet')
    if app.find_now('push button', REMOVE_DEMOS) is not None:
        raise RoadFailure('Settings offers the second account to remove the first account\'s demo pet')
    demo_switch(app, True)
    # The Studio keeps the page this person left it on (Tiko's, or its plan page): Back leads home.
    back_to_studio_home(app, PET)
    app.find('push button', PET)
    card = app.reach('push button', f'{DEMO_PET}, On the Tarvel')
    app.click(card, button=3)
    no_delete(app, menu_names(app), f"the Studio's card of {DEMO_PET}")
    app.press(change_it_of(app, f'{DEMO_PET}, On the Tarvel'))
    app.find('heading', DEMO_PET)
    app.press(app.find('push button', 'More'))
    no_delete(app, menu_names(app), f"{DEMO_PET}'s page")
    for what, label in (('slider', 'Personality'), ('push button', 'Find a Mate')):
        if 'enabled' in states(app.reach(what, label)):
            raise RoadFailure(f'the second account may use "{label}" on the first account\'s {DEMO_PET}')
    app.find('push button', 'Profile')
    if app.find_now('push button', 'Edit') is not None:
        raise RoadFailure(f'the second account may edit the first account\'s {DEMO_PET}\'s card')
    offered_packs = [p for p in PACKS if app.find_now('push button', p) is not None]
    if offered_packs:
        raise RoadFailure(f'the second account is offered moves to teach the first account\'s {DEMO_PET}: {offered_packs}')
    session.keep(session.shot(), 'second account on the first account\'s demo pet')
    # Its profile sheet hands in no paper for it either, and says the line for another's pet.
    app.press(app.find('push button', 'Profile'))
    app.reach('label', 'None handed in.')
    # (A button the sheet does not offer stays in the tree without the "visible" state.)
    hand_in = app.find_now('push button', 'Hand In a Paper', showing_only=False)
    if hand_in is not None and 'visible' in states(hand_in):
        raise RoadFailure(f'the profile of the first account\'s {DEMO_PET} offers the second account "Hand In a Paper"')
    app.press(app.find('push button', 'Done'))
    app.gone('label', 'None handed in.')
    app.press(app.find('push button', 'Back'))
    app.gone('heading', DEMO_PET)
    demo_switch(app, False)


def back_to_studio_home(app, landmark):
    """The Studio keeps the page its person left it on: Back, pressed until the landing page shows
    `landmark` (a button of its own)."""
    for _ in range(3):
        shown = app.wait_for(lambda: app.find_now('push button', landmark) or app.find_now('push button', 'Back'),
                             "the Studio's landing page or a page with Back")
        if name(shown) == landmark:
            return
        app.press(shown)


def bring_sticker(session, app):
    """Me brings a picture into the Studio's upload door: a sticker of Me's own, on the ledge."""
    app.open_page('Studio')
    back_to_studio_home(app, PICTURE)
    still_path, _ = write_pictures(session.home)
    bring(session, app, still_path, STICKER, breathes=True)
    app.reach('push button', f'{STICKER}, On the Tarvel')


def others_sticker(app, session):
    """The first account's sticker, seen by the second: not among their pieces in the Studio, no
    Delete or Publish on its card among My things, and on its own page no Publish, no Rename or
    Delete, and nothing that calls it theirs."""
    app.open_page('Studio')
    app.find('push button', PET)
    if app.find_now('push button', f'{STICKER}, On the Tarvel', showing_only=False) is not None:
        raise RoadFailure('the first account\'s sticker is listed among the second account\'s pieces')
    app.open_page('My Tarvel')
    app.click(my_thing(app, STICKER), button=3)
    offered = menu_names(app)
    if not offered:
        raise RoadFailure('the sticker\'s card among My things opened no menu for the second account')
    for refused in ('Delete', 'Publish'):
        if any(n.startswith(refused) for n in offered):
            raise RoadFailure(f'the second account may {refused.lower()} the first account\'s sticker: {offered}')
    app.click(my_thing(app, STICKER), button=3)
    app.choose_in_menu('Change it')
    app.find('heading', STICKER)
    if app.find_now('push button', 'Publish') is not None:
        raise RoadFailure('the sticker\'s page offers the second account to publish it')
    if shows_text(app, 'Your creation', within=app.window('TarvelPet')):
        raise RoadFailure('the sticker\'s page tells the second account it is their creation')
    app.press(app.find('push button', 'More'))
    offered = menu_names(app)
    for refused in ('Rename', 'Delete'):
        if any(n.startswith(refused) for n in offered):
            raise RoadFailure(f'the sticker\'s page offers the second account "{refused}": {offered}')
    session.keep(session.shot(), 'second account on the first account\'s sticker')
    app.press(app.find('push button', 'Back'))
    app.gone('heading', STICKER)


def sign_out(app):
    app.open_page('Account')
    app.press(app.reach('push button', 'Sign Out'))
    app.gone('push button', 'Sign Out', deadline=60)


def road(session):
    session.preset(onboarded=True)
    # Purchases wait until the road settles them: the one left open crosses the sign-out.
    session.cloud.post('rest/v1/rpc/fake_hold_purchases', {})
    # Otto's visit to Me is on its way until the road lets it go.
    session.cloud.post('rest/v1/rpc/fake_hold_visits', {})
    app = session.start_app(env=session.no_browser())
    app.sign_in(FIRST, new_account=False)

    # A demo pet made by Me, never registered.
    make_demo_pet(app)

    # A sticker Me makes from a picture.
    bring_sticker(session, app)

    # Bo's kitten from the Hall, home on this computer as Me's.
    adopt_bos_tiko(app)

    # Paw coins, with no browser to take the checkout: the purchase stays on the purse, its packs
    # wait, and it goes only when cancelled.
    app.open_page('Account')
    pack = app.find('push button', match=r' paw coins for \$\d')
    app.press(pack)
    app.find('label', match=UNOPENED)
    app.find('push button', 'Copy Address')
    app.press(app.find('push button', 'Open Again'))
    app.find('label', match=UNOPENED)
    app.wait_state(pack, 'enabled', present=False)
    app.open_page('Friends')
    app.open_page('Account')
    app.find('label', match=UNOPENED)
    if 'enabled' in states(pack):
        raise RoadFailure('a second pack could be bought while the first one waits')
    app.press(app.reach('push button', 'Cancel'))
    app.gone('push button', 'Copy Address')
    app.wait_state(pack, 'enabled')
    # Another purchase, left waiting for its page to be opened when Me signs out.
    app.press(pack)
    app.find('label', match=UNOPENED)
    app.find('push button', 'Copy Address')

    # Tiko visits Bo: the adopted pet is this account's, on the backend too.
    app.open_page('Friends')
    app.press(app.find('push button', 'Bo'))
    app.find('heading', 'Bo')
    app.press(app.find('push button', 'Send a Pet to Visit'))
    app.choose_in_menu('Tiko')
    app.find('label', VISITING, deadline=60)
    session.keep(session.shot(), 'visiting')

    # Tiko's plan page: a gift code typed and left there.
    tikos_page(app)
    to_plan_page(app)
    gift = app.find('text', 'Gift code')
    app.type_text(gift, TYPED_GIFT)
    app.wait_for(lambda: app.text_of(gift) == TYPED_GIFT, 'the typed gift code')
    # Its purchases wait for the one left open on the purse, and say so.
    app.find('label', 'Another purchase is still open. Pay for it or stop it first.')
    if 'enabled' in states(app.find('push button', 'Redeem')):
        raise RoadFailure('a gift code could be redeemed while a purchase is open')
    app.press(app.find('push button', 'Back'))
    app.gone('heading', 'Choose a Plan for Tiko')

    # Tiko in the Adoption Hall, listed by Me.
    open_rehome_sheet(app)
    ask_price(app, '200')
    list_it(app)

    # A friend's invite code typed and left in the field.
    app.open_page('Invite')
    field = app.find('text', 'Their invite code')
    app.type_text(field, TYPED)
    app.wait_for(lambda: app.text_of(field) == TYPED, 'the typed code')

    # A friend's code typed on Friends and left there.
    app.open_page('Friends')
    friend_field = app.find('text', "A friend's code")
    app.type_text(friend_field, TYPED_FRIEND)

    # A new name typed in the profile, not saved.
    app.open_page('Account')
    app.press(app.reach('push button', 'Edit Profile'))
    name_field = app.find('text', 'Your name')
    app.type_text(name_field, TYPED_NAME)

    # A pet begun in the Studio, its name typed.
    begin_pet(app)

    # A sentence of the Market's: the stand-in refuses a favourite.
    session.cloud.post('rest/v1/rpc/fake_fail_next', {'path': 'rest/v1/rpc/react', 'status': 500, 'code': REFUSED})
    open_work(app)
    app.press(app.find('push button', 'Favourite'))
    app.wait_for(lambda: market_sentence(app), 'the Market\'s sentence about the refused favourite')
    # A second favourite, left on its way: the stand-in answers it only once the other person is in.
    session.cloud.post('rest/v1/rpc/fake_hold_next', {'path': 'rest/v1/rpc/react'})
    app.press(app.find('push button', 'Favourite'))
    app.key('Escape')
    app.gone('heading', WORK)
    # The Market left on the Adoption Hall.
    app.press(app.find('push button', match=HALL))
    # The pills are made anew as the shelf changes: the Hall's is looked for again.
    app.wait_for(lambda: app.find_now('push button', match=HALL) is not None
                 and 'selected' in states(app.find_now('push button', match=HALL)), 'the Adoption Hall shown')

    # A piece asked to be shared, its sheet left open as Me signs out.
    app.open_page('My Tarvel')
    card = my_thing(app, 'Glass Globe')
    app.click(card, button=3)
    app.choose_in_menu('Publish')
    app.find('dialog', 'Publish')

    sign_out(app)
    app.sign_in(SECOND)
    # Otto's download, held since Me signed in, answers now: it is nobody's to let in.
    session.cloud.post('rest/v1/rpc/fake_release_held', {})
    if app.find_now('dialog', 'Publish') is not None:
        raise RoadFailure('the share sheet of the first account opens for the second')

    app.open_page('Friends')
    app.find('label', 'Your friend code')
    for text in (VISITING, "This pet can't visit"):
        if shows_text(app, text):
            raise RoadFailure(f'the second account sees "{text}" of the first on Friends')
    for friend in ('Bo', 'Cy'):
        if app.find_now('push button', friend) is not None or app.find_now('label', friend) is not None:
            raise RoadFailure(f'the second account sees the first account\'s friend {friend}')
    field = app.find('text', "A friend's code")
    if TYPED_FRIEND in app.text_of(field):
        raise RoadFailure('the second account finds the first account\'s typed friend code')

    # The second account's own friend, Ana: her page tells of no visit of Me's, and neither the
    # visit menu nor a litter with her cat offers Me's Tiko.
    app.press(app.find('push button', 'Ana'))
    app.find('heading', 'Ana')
    for text in (VISITING, 'Tiko is visiting', "This pet can't visit"):
        if shows_text(app, text):
            raise RoadFailure(f'the second account sees "{text}" of the first on its friend\'s page')
    send = app.find('push button', 'Send a Pet to Visit')
    if 'enabled' in states(send):
        app.press(send)
        offered = menu_names(app)
        if 'Tiko' in offered:
            raise RoadFailure(f'the second account may send the first account\'s Tiko to visit: {offered}')
    tom = app.find('panel', 'Tom')
    app.press(app.find('push button', 'Have a Litter', within=tom))
    app.find('heading', 'A Litter With Ana')
    # (Tiko stands on the ledge, this computer's: the sheet is where it must not be offered.)
    if shows_text(app, 'Tiko', within=app.find('dialog', 'A Litter With Ana')):
        raise RoadFailure('the litter sheet offers the second account the first account\'s Tiko')
    app.key('Escape')
    app.gone('heading', 'A Litter With Ana')

    app.open_page('Invite')
    field = app.find('text', 'Their invite code')
    if app.text_of(field) != '':
        raise RoadFailure(f'the second account finds "{app.text_of(field)}" typed in the invite field')

    # The Market starts afresh: not on the Hall where Me left it, and with no sentence of Me's on a
    # work's sheet.
    app.open_page('Market')
    if 'selected' in states(app.find('push button', match=HALL)):
        raise RoadFailure('the Market opens on the Adoption Hall where the first account left it')
    open_work(app)
    if market_sentence(app) is not None:
        raise RoadFailure('the second account reads the first account\'s Market sentence')
    if shows_text(app, 'cancelled'):
        raise RoadFailure('the first account\'s favourite, ended at the sign-out, leaves the second a sentence')
    app.key('Escape')
    app.gone('heading', WORK)

    # Me's listing of Tiko is a stranger's listing here: to adopt, never "On your Tarvel".
    app.open_page('Market')
    app.press(app.find('push button', match=HALL))
    if shows_text(app, 'Tiko, 120 paw coins'):
        raise RoadFailure('Tiko is still listed at Bo\'s price after the first account adopted it')
    app.press(app.reach('push button', 'Tiko, 200 paw coins'))
    app.find('push button', 'Adopt')
    for mark in ('On your Tarvel', 'Take It Down'):
        if app.find_now('label', mark) is not None or app.find_now('push button', mark) is not None:
            raise RoadFailure(f'the Hall marks the first account\'s listing "{mark}" for the second')
    app.press(back_to_hall(app))

    # Tiko stands on this computer's ledge, but its plan is the first account's: the Studio opens
    # on its landing page, and Tiko's page neither holds Me's gift code nor sells a plan.
    app.open_page('Studio')
    shown = app.wait_for(lambda: app.find_now('push button', PET) or app.find_now('heading', match='Tiko'),
                         "the Studio's landing page")
    if role(shown) == 'heading':
        raise RoadFailure(f'the Studio opens on the first account\'s page "{name(shown)}"')
    if shows_text(app, PET_NAME):
        raise RoadFailure('the Studio shows the first account\'s pet in the making')
    app.press(app.find('push button', PET))
    app.find('push button', 'Join TarvelPet')
    if app.find_now('push button', 'Remove Face photo') is not None or app.find_now('text', 'Name') is not None:
        raise RoadFailure('the second account finds the first account\'s pet in the making')
    app.press(app.find('push button', 'Back'))
    # Tiko is Me's: the Studio's card of it offers the second account no Delete, nor does Tiko's
    # own page (the pet's workbench).
    app.click(app.reach('push button', 'Tiko, On the Tarvel'), button=3)
    no_delete(app, menu_names(app), "the Studio's card of Tiko")
    tikos_page(app)
    app.press(app.find('push button', 'More'))
    offered = menu_names(app)
    no_delete(app, offered, "Tiko's page")
    # Nor may it draw Tiko's look again or teach it: the look, its moves and the plan are Me's.
    if any(n.startswith('Draw Its Look Again') for n in offered):
        raise RoadFailure(f'the second account may draw the first account\'s Tiko again: {offered}')
    # Nor set Tiko's temperament, nor find it a mate: the slider and the button are off.
    for what, label in (('slider', 'Personality'), ('push button', 'Find a Mate')):
        if 'enabled' in states(app.reach(what, label)):
            raise RoadFailure(f'the second account may use "{label}" on the first account\'s Tiko')
    offered_packs = [p for p in PACKS if app.find_now('push button', p) is not None]
    if offered_packs:
        raise RoadFailure(f'the second account is offered moves to teach the first account\'s Tiko: {offered_packs}')
    app.find('label', match='^' + ANOTHERS)
    if shows_text(app, TYPED_GIFT):
        raise RoadFailure('the second account finds the first account\'s gift code')
    choose = app.find_now('push button', 'Choose a Plan')
    if choose is not None and 'enabled' in states(choose):
        app.press(choose)
        app.find('label', match='^' + ANOTHERS)
        for button in app.items():
            try:
                if role(button) == 'push button' and name(button).startswith('Buy ') and 'enabled' in states(button):
                    raise RoadFailure(f'the second account may buy "{name(button)}" for the first account\'s Tiko')
            except RoadFailure:
                raise
            except Exception:
                continue
        gift = app.find_now('text', 'Gift code')
        if gift is not None and TYPED_GIFT in app.text_of(gift):
            raise RoadFailure('the plan page holds the first account\'s gift code')

    # Me's Tiko stands on this computer's ledge, but it is Me's: My things offers no Delete for it.
    app.open_page('My Tarvel')
    app.click(my_thing(app, 'Tiko'), button=3)
    no_delete(app, menu_names(app), 'Tiko\'s card among My things')

    # Me's demo pet is Me's too, though the backend never heard of it.
    others_demo_pet(app, session)

    # So is Me's sticker: it stands on this computer's ledge, but is not the second account's.
    others_sticker(app, session)

    app.open_page('Account')
    app.find('label', SECOND)
    if app.find_now('label', match=UNOPENED) is not None or app.find_now('push button', 'Open Again') is not None:
        raise RoadFailure('the second account finds the first account\'s purchase on the purse')
    if shows_text(app, FIRST):
        raise RoadFailure('the Account page still names the first account')
    if shows_text(app, TYPED_NAME):
        raise RoadFailure('the Account page shows the name the first account typed')
    # Create Account opened the new account's name form by itself (an Edit Profile pressed now
    # would close it again).
    if TYPED_NAME in app.text_of(app.find('text', 'Your name')):
        raise RoadFailure('the second account\'s profile form holds the name the first account typed')
    # The second account's packs are its own to buy: none waits for the first account's checkout.
    pack = app.find('push button', match=r' paw coins for \$\d')
    app.wait_state(pack, 'enabled')
    session.keep(session.shot(), 'second account')
    if app.find_now('dialog', 'Publish') is not None:
        raise RoadFailure('the share sheet of the first account opened for the second')

    # Bo's Otto never came to the second account's ledge.
    visitors = os.path.join(session.data, 'Visitors')
    if os.path.isdir(visitors) and os.listdir(visitors):
        raise RoadFailure(f'a visitor of the first account came to the second: {os.listdir(visitors)}')

    # Me, back, finds the purchase left open on the purse, to open again or to stop: the packs
    # wait for it, and Stop It lets them go.
    sign_out(app)
    app.sign_in(FIRST, new_account=False)
    app.reach('label', match=RESUMED, deadline=60)
    app.find('push button', 'Open Checkout Again')
    pack = app.find('push button', match=r' paw coins for \$\d')
    if 'enabled' in states(pack):
        raise RoadFailure('a second pack could be bought while the first account\'s purchase is still open')
    app.press(app.reach('push button', 'Stop It'))
    app.gone('push button', 'Open Checkout Again')
    app.wait_state(pack, 'enabled')

    # Tiko is Me's: its card offers Delete to Me.
    app.open_page('My Tarvel')
    app.click(my_thing(app, 'Tiko'), button=3)
    offered = menu_names(app)
    if 'Delete…' not in offered:
        raise RoadFailure(f'the first account may not delete its own Tiko: {offered}')
    # Its sticker is Me's to delete and to publish.
    app.click(my_thing(app, STICKER), button=3)
    offered = menu_names(app)
    if 'Delete…' not in offered or 'Publish' not in offered:
        raise RoadFailure(f'the first account may not delete or publish its own sticker: {offered}')
    # And its demo pet is among the demo pets Me may remove.
    app.open_page('Settings')
    app.reach('push button', REMOVE_DEMOS)

    # Me finds the pet in the making with the name typed.
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    field = app.find('text', 'Name', deadline=60)
    app.wait_for(lambda: app.text_of(field) == PET_NAME, 'the first account\'s pet in the making, named as typed')

    # Me quits signed in with the pet in the making. Next run, Me signs out before the Studio is
    # ever opened, and the other person is the first to open it: it is not theirs to see.
    app.stop()
    app = session.start_app(env=session.no_browser())
    sign_out(app)
    app.sign_in(SECOND)
    app.open_page('Studio')
    app.find('push button', PET)
    if shows_text(app, PET_NAME):
        raise RoadFailure('the Studio, first opened by the second account, shows the first account\'s pet in the making')
    app.press(app.find('push button', PET))
    app.find('push button', 'Join TarvelPet')
    if app.find_now('push button', 'Remove Face photo') is not None or app.find_now('text', 'Name') is not None:
        raise RoadFailure('the second account finds the first account\'s pet in the making after a restart')
    session.keep(session.shot(), 'second account studio after restart')
    app.press(app.find('push button', 'Back'))
    sign_out(app)
    app.sign_in(FIRST, new_account=False)
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    field = app.find('text', 'Name', deadline=60)
    app.wait_for(lambda: app.text_of(field) == PET_NAME, 'the first account\'s pet in the making after a restart')


if __name__ == '__main__':
    run(road)
