#!/usr/bin/python3
"""Where the keyboard goes when what had it goes away, with real keys. A person creates an account
with the keys alone (the code typed, Return): once signed in, the focus is in the new account's
name, not on the sign-in panel that went nor on Edit Profile. On the Invite page they type a friend's invite code and press
Return: the field and its Enter go, and the focus is on a control that shows. They sign out: the
main window is made anew, and what they type goes into its sign-in e-mail field. A clicked text
field and an Adoption Hall card reached with Tab draw the 2 px focus ring, light and dark. In the Studio,
with demo mode on, a photo chosen through the file dialog fills its place (its Choose… goes) and
the focus is on a control that shows; the look is drawn, the app quits in the middle, and after a
restart "Continue generation" (pressed with Return) goes on and leaves the focus on a control that
shows. Edit Profile and Publish open with the keys in their name fields, so that a name typed at once
lands there; Tab into Publish's filled Description types on after its text, and Tab leaves it (Ctrl+Tab
types a tab in it)."""
import os

from road_keyboard import FOCUS, last_focus, ring_pixels, tab_to
from road_make_pet import PET, PHOTOS, choose_photo
from road_share import my_thing
from tarvel_e2e import RoadFailure, describe, name, role, run, states, xdotool

EMAIL = 'focus@example.com'
INVITE = 'FRIEND1'          # the stand-in backend's friend code that a new account may enter
TYPED = 'typed@example.com'


def focus_shows(session, app, after):
    """The keyboard focus ends on a control that shows: never on one that hid, nor on nothing."""
    def shows():
        focused = last_focus(app)
        if focused is None:
            return None
        try:
            now = states(focused)
        except Exception:  # the item is gone: the focus has to move on
            return None
        return focused if 'showing' in now and 'visible' in now else None
    try:
        focused = app.wait_for(shows, f'the focus on a control that shows after {after}')
    except RoadFailure:
        raise RoadFailure(f'after {after} the keyboard focus is on {describe(last_focus(app))}, '
                          f'which does not show') from None
    session.keep(session.shot(), f'focus-after-{after}'.replace(' ', '-'))
    return focused


def sign_up_with_keys(session, app):
    """A new account through the Account page, the code typed and Return pressed in its field."""
    app.open_page('Account')
    tab = app.find('page tab', 'Create Account')
    app.press(tab)
    app.wait_state(tab, 'selected')
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.key('Return')
    code = app.find('text', 'Six-digit code')
    app.wait_state(code, 'focused')
    xdotool('type', '--delay', 20, session.cloud.code_for(EMAIL))
    app.key('Return')
    app.find('label', EMAIL, deadline=60)
    focus_shows(session, app, 'sign-in')
    # The new account is asked its name: the keys are in it, not on Edit Profile. Left for later.
    try:
        app.wait_for(lambda: focused_is(app, 'text', 'Your name'), 'the keys in "Your name" after Create Account')
    except RoadFailure:
        raise RoadFailure(f'after Create Account the keys are on {describe(last_focus(app))}') from None
    app.press(app.find('push button', 'Cancel'))
    app.gone('text', 'Your name')


def redeem_invite(session, app):
    app.open_page('Invite')
    app.type_text(app.find('text', 'Their invite code'), INVITE)
    app.key('Return')
    app.gone('text', 'Their invite code', deadline=60)
    focus_shows(session, app, 'invite redeemed')


def sign_out_and_type(session, app):
    """Signed out, the window made anew takes typing into its sign-in e-mail field."""
    app.open_page('Account')
    app.press(app.reach('push button', 'Sign Out'))
    app.gone('push button', 'Sign Out', deadline=60)
    app.find('text', 'Email')
    focus_shows(session, app, 'sign-out')
    xdotool('type', '--delay', 20, TYPED)
    try:
        app.wait_for(lambda: app.text_of(app.find('text', 'Email')) == TYPED,
                     'the typing in the new window\'s e-mail field')
    except RoadFailure:
        raise RoadFailure(f'after the sign-out the typing went to {describe(last_focus(app))}, the e-mail '
                          f'field holds "{app.text_of(app.find("text", "Email"))}"') from None
    session.keep(session.shot(), 'typed-after-sign-out')


def rings(session, app, appearance):
    """A text field and an Adoption Hall card draw the 2 px focus ring of every control: the field
    clicked (where typing goes), the card reached with Tab."""
    app.open_page('Account')
    field = app.find('text', 'Email')
    app.click(field)
    app.wait_state(field, 'focused')
    app.wait_for(lambda: ring_pixels(session, field, FOCUS[appearance]) > 40,
                 f'{appearance}: the focus ring around the focused e-mail field')
    session.keep(session.shot(), f'ring-field-{appearance}')
    app.open_page('Market')
    app.press(app.find('push button', match=r'^Adoption Hall'))
    card = tab_to(app, lambda n: n.startswith('Tiko, '), tabs=60)
    app.wait_for(lambda: ring_pixels(session, card, FOCUS[appearance]) > 40,
                 f'{appearance}: the focus ring around the Hall\'s card {name(card)}')
    session.keep(session.shot(), f'ring-hall-card-{appearance}')


def focused_is(app, want_role, want_name):
    focused = last_focus(app)
    return focused is not None and (role(focused), name(focused)) == (want_role, want_name)


def typed_at_once(app, field_name, text, what):
    """The keys are in the text field named `field_name`: what is typed now lands there."""
    try:
        app.wait_for(lambda: focused_is(app, 'text', field_name), f'the keys in "{field_name}" as {what} opens')
    except RoadFailure:
        raise RoadFailure(f'{what} opened with the focus on {describe(last_focus(app))}, '
                          f'not in "{field_name}"') from None
    xdotool('type', '--delay', 20, text)
    field = app.find('text', field_name)
    app.wait_for(lambda: app.text_of(field).endswith(text), f'"{text}" typed into "{field_name}"')
    return field


def names_typed_at_once(session, app):
    """Edit Profile, then Publish (its name step, then its form): each takes a name typed at once,
    and Tab leaves the Description for the next field."""
    app.open_page('Account')
    app.press(app.reach('push button', 'Edit Profile'))
    typed_at_once(app, 'Your name', 'Keys Person', 'Edit Profile')
    session.keep(session.shot(), 'edit-profile-typed')
    app.press(app.find('push button', 'Cancel'))

    app.open_page('My Tarvel')
    card = my_thing(app, 'Glass Globe')
    app.click(card, button=3)
    app.choose_in_menu('Publish')
    app.find('label', 'What should people call you?')
    typed_at_once(app, 'Your name', 'Keys Tester', 'the name step of Publish')
    app.key('Return')
    name_field = app.find('text', 'Name')
    app.wait_for(lambda: app.text_of(name_field).strip() != '', 'the form to be filled in')
    typed_at_once(app, 'Name', ' Typed', 'the form of Publish')
    description = app.find('text', 'Description')
    filled = app.text_of(description)
    if not filled.strip():
        raise RoadFailure('the form of Publish came with an empty Description')
    app.key('Tab')
    app.wait_for(lambda: focused_is(app, 'text', 'Description'), 'Tab from Name into the Description')
    xdotool('type', '--delay', 20, 'Round')
    # Reached by Tab, the filled Description types on after its text.
    try:
        app.wait_for(lambda: app.text_of(description) == filled + 'Round', 'the typing after the Description\'s text')
    except RoadFailure:
        raise RoadFailure(f'Tab into the filled Description put the caret elsewhere: it holds '
                          f'{app.text_of(description)!r}') from None
    app.key('ctrl+Tab')
    xdotool('type', '--delay', 20, 'glass')
    app.key('Tab')
    try:
        app.wait_for(lambda: focused_is(app, 'text', 'Tags, separated by commas'), 'Tab out of the Description')
    except RoadFailure:
        raise RoadFailure(f'Tab in the Description left the focus on {describe(last_focus(app))}') from None
    details = app.text_of(app.find('text', 'Description'))
    if details != filled + 'Round\tglass':
        raise RoadFailure(f'the Description holds {details!r}: Tab typed into it, or Ctrl+Tab did not')
    session.keep(session.shot(), 'publish-tab-left-description')
    app.press(app.find('push button', 'Cancel'))
    app.gone('text', 'Description')


def dark(app):
    app.open_page('Settings')
    app.press(app.find('page tab', 'Dark'))
    app.wait_for(lambda: app.settings().get('appearance') == 'dark', 'Dark to be stored')


def photo_and_continue(session, app):
    """A photo through the file dialog; the drawing cut short by a quit, then continued."""
    app.open_page('Studio')
    app.press(app.find('push button', PET))
    choose_photo(app, 'Choose a photo of its face.', os.path.join(PHOTOS, 'slot-face.png'))
    app.find('push button', 'Remove Face photo')
    focus_shows(session, app, 'the photo dialog')
    choose_photo(app, 'Choose a photo of its whole body, from the side.', os.path.join(PHOTOS, 'slot-side.png'))
    app.find('push button', 'Remove Side, Whole Body photo')
    focus_shows(session, app, 'the second photo dialog')
    app.press(app.find('push button', 'Join TarvelPet'))
    app.find('text', 'Name')
    app.stop()

    app = session.start_app()
    app.open_page('Studio')
    app.press(app.find('push button', match=r'^Continue'))
    button = app.find('push button', 'Continue generation', deadline=60)
    app.press(button, 'SetFocus')
    app.wait_state(button, 'focused')
    app.key('Return')
    app.gone('push button', 'Continue generation', deadline=60)
    focus_shows(session, app, 'continue generation')
    return app


def road(session):
    session.preset(onboarded=True, demoMode=True, appearance='light')
    app = session.start_app()
    sign_up_with_keys(session, app)
    names_typed_at_once(session, app)
    redeem_invite(session, app)
    sign_out_and_type(session, app)
    rings(session, app, 'light')
    dark(app)
    rings(session, app, 'dark')
    app = photo_and_continue(session, app)
    if not name(last_focus(app)):
        raise RoadFailure(f'the focus is on a control without a name: {describe(last_focus(app))}')


if __name__ == '__main__':
    run(road)
