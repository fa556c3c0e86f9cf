#!/usr/bin/python3
"""The Studio's upload door: a person brings a picture and then a GIF onto the Tarvel with "Bring a
picture" (the file picker, the sheet that names it and puts it on the ledge), sees both on the
ledge, comes back to the Studio's landing page, finds both among "Your pieces" and searches them."""
import os

from PIL import Image, ImageDraw

from tarvel_e2e import RoadFailure, run, states, xdotool

PICTURE = 'Bring a picture'
PUT = 'Put it on the Tarvel'


def write_pictures(folder):
    """A still sunflower-ish disc and a four-frame GIF of a moving square, on transparent grounds."""
    still = Image.new('RGBA', (160, 160), (0, 0, 0, 0))
    ImageDraw.Draw(still).ellipse((30, 30, 130, 130), fill=(235, 180, 40, 255))
    still_path = os.path.join(folder, 'Sunflower.png')
    still.save(still_path)
    frames = []
    for i in range(4):
        frame = Image.new('RGBA', (120, 90), (0, 0, 0, 0))
        ImageDraw.Draw(frame).rectangle((10 + 20 * i, 20, 50 + 20 * i, 70), fill=(200, 60, 40, 255))
        frames.append(frame)
    gif_path = os.path.join(folder, 'Wiggle.gif')
    frames[0].save(gif_path, save_all=True, append_images=frames[1:], duration=200, loop=0, disposal=2,
                   transparency=0)
    return still_path, gif_path


def bring(session, app, path, name, breathes):
    # A pointer click: the picker runs its own loop until it is answered.
    app.click(app.find('push button', PICTURE))
    app.window(PICTURE)
    xdotool('type', '--delay', 20, path)
    app.key('Return')
    put = app.find('push button', PUT)
    put = app.wait_state(put, 'enabled')
    switch = app.find('check box', 'Breathes gently')
    if ('checked' in states(switch)) != breathes:
        raise RoadFailure(f'"Breathes gently" should start {"on" if breathes else "off"} for {path}')
    name_field = app.find('text', 'Name')
    if app.text_of(name_field) != name:
        raise RoadFailure(f'the sheet names {path} "{app.text_of(name_field)}", not "{name}"')
    session.keep(session.shot(), 'sheet-' + name)
    app.press(put)
    app.gone('push button', PUT)
    # The Studio shows the new piece's own page; its Back leads home.
    app.press(app.find('push button', 'Back'))
    app.find('push button', PICTURE)


def road(session):
    session.preset(onboarded=True)
    still_path, gif_path = write_pictures(session.home)
    app = session.start_app()
    app.open_page('Studio')

    bring(session, app, still_path, 'Sunflower', breathes=True)
    bring(session, app, gif_path, 'Wiggle', breathes=False)

    # Both stand on the ledge and are listed among "Your pieces".
    app.find('push button', 'Sunflower')
    app.find('push button', 'Wiggle')
    app.reach('push button', 'Sunflower, On the Tarvel')
    app.reach('push button', 'Wiggle, On the Tarvel')
    session.keep(session.shot(), 'pieces')

    # The header's search field: the page's one text field.
    search = app.find('text', 'Search your pieces')
    app.type_text(search, 'sun')
    app.wait_for(lambda: app.find_now('push button', 'Wiggle, On the Tarvel', showing_only=False) is None,
                 'the GIF to be filtered out')
    app.reach('push button', 'Sunflower, On the Tarvel')
    app.key('ctrl+a', 'BackSpace')
    app.type_text(search, 'zebra')
    app.wait_for(lambda: app.find_now('push button', 'Sunflower, On the Tarvel', showing_only=False) is None,
                 'no piece to match "zebra"')
    session.keep(session.shot(), 'no-results')


if __name__ == '__main__':
    run(road)
