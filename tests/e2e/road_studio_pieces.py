#!/usr/bin/python3
"""The Studio's upload door: a person brings a picture and then a GIF onto the Tarvel with "Bring a
picture" (the file picker, the sheet that names it and puts it on the ledge; the first put with
Return, after which the keys are on the new piece's page past its Back), sees both on the
ledge, comes back to the Studio's landing page, finds both among "Your pieces" and searches them.
Then a GIF of many frames, a ball bouncing high in its frame on a transparent ground (whose
transparent index is white, as common tools write it), comes in the same way and stands on the
ledge with the ledge showing through around it, an animated PNG after it and a short H.264 video
after that; a progressive JPEG of 9000 × 9000 is refused with the sentence that says a JPEG saved in
passes cannot be that large (a standard JPEG or a PNG of that size would be taken). None of those
pictures or frames is decoded on the app's main thread."""
import glob
import json
import os
import struct

from PIL import Image, ImageDraw

from road_keyboard import keys_on_the_page, press_with_keys
from tarvel_e2e import RoadFailure, name, run, states, wait_until, xdotool

PICTURE = 'Bring a picture'
PUT = 'Put it on the Tarvel'
TOO_LARGE = ('That picture is too large to open. A JPEG saved in passes (progressive) can be at most '
             '4096 × 4096 pixels; a standard JPEG or a PNG can be larger.')
BALL = (220, 30, 200)  # magenta: nothing else on the desktop has it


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


def write_apng(folder):
    """An animated PNG of six frames: a green bar growing on a transparent ground."""
    frames = []
    for i in range(6):
        frame = Image.new('RGBA', (100, 80), (0, 0, 0, 0))
        ImageDraw.Draw(frame).rectangle((10, 30, 30 + 10 * i, 50), fill=(40, 170, 60, 255))
        frames.append(frame)
    path = os.path.join(folder, 'Grower.png')
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=150, loop=0)
    return path


def write_bouncing_ball(folder):
    """A GIF of 30 frames: a magenta ball bouncing in the upper half of a 120 × 120 frame on the
    transparent index, which is white; each frame disposed to the background."""
    frames = []
    for i in range(30):
        frame = Image.new('P', (120, 120), 0)
        frame.putpalette([255, 255, 255, *BALL] + [0, 0, 0] * 254)
        y = 14 + abs(15 - i) * 2          # the ball's top: rows 14 to 44, never below row 58
        ImageDraw.Draw(frame).ellipse((30 + i, y, 30 + i + 14, y + 14), fill=1)
        frames.append(frame)
    path = os.path.join(folder, 'Bouncy.gif')
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=60, loop=0, transparency=0, disposal=2,
                   optimize=False)
    return path


def write_huge_progressive_jpeg(folder):
    """A progressive JPEG whose frame says 9000 × 9000: a small one with its SOF2 rewritten."""
    path = os.path.join(folder, 'Panorama.jpg')
    Image.new('RGB', (32, 32), (40, 120, 200)).save(path, 'JPEG', progressive=True)
    data = bytearray(open(path, 'rb').read())
    sof = data.index(b'\xff\xc2')
    data[sof + 5:sof + 9] = struct.pack('>HH', 9000, 9000)
    with open(path, 'wb') as f:
        f.write(data)
    return path


def is_ball(c):
    return abs(c[0] - BALL[0]) < 40 and abs(c[1] - BALL[1]) < 40 and abs(c[2] - BALL[2]) < 40


def ledge_band(session, app):
    """The ledge band above the dock in a screenshot, and where it starts (screen y)."""
    _, dock = session.desk.dock(app.pid)
    top = int(dock.y - 6 * dock.h)
    return session.shot().crop((int(dock.x), top, int(dock.right), int(dock.bottom))), top, dock


def ball_on_ledge(session, app, before):
    """Over a few screenshots of the ledge band above the dock: the lowest row the ball shows in
    (screen y), the dock, the largest share of near-white pixels in the ring around the ball, and
    the smallest share of the ring's other pixels that show what the band showed `before` the
    ball came (the ledge through the GIF's transparent ground). None while no ball shows."""
    lowest, whites, through = None, 0, 1.0
    was = before.load()
    for _ in range(6):
        img, top, dock = ledge_band(session, app)
        px = img.load()
        rows = [y for y in range(img.height) for x in range(0, img.width, 2) if is_ball(px[x, y])]
        if not rows:
            continue
        cols = [x for x in range(0, img.width, 2) for y in range(min(rows), max(rows) + 1) if is_ball(px[x, y])]
        lowest = max(lowest or 0, top + max(rows))
        # Near-white pixels in a ring around the ball: the ground of the GIF if it were left on.
        x0, x1 = max(min(cols) - 20, 0), min(max(cols) + 20, img.width - 1)
        y0, y1 = max(min(rows) - 20, 0), min(max(rows) + 20, img.height - 1)
        ring = sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if min(px[x, y]) > 240)
        whites = max(whites, ring / ((x1 - x0 + 1) * (y1 - y0 + 1)))
        # The ring's pixels that are not the ball's: the ledge as it was, where the ground is clear.
        others = [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if not is_ball(px[x, y])]
        same = sum(1 for x, y in others if max(abs(a - b) for a, b in zip(px[x, y][:3], was[x, y][:3])) <= 24)
        through = min(through, same / max(1, len(others)))
    return None if lowest is None else (lowest, dock, whites, through)


def installed_manifest(session, name):
    for path in glob.glob(os.path.join(session.data, 'Tarvel', 'Objects', '*', 'manifest.json')):
        with open(path, encoding='utf-8') as f:
            manifest = json.load(f)
        if manifest.get('name', {}).get('en') == name:
            return manifest
    return None


def bring(session, app, path, name, breathes, keys=False):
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
    if keys:
        press_with_keys(app, put)
    else:
        app.press(put)
    app.gone('push button', PUT)
    if keys:
        keys_on_the_page(session, app, 'placing a picture', PUT)
    # The Studio shows the new piece's own page; its Back leads home.
    app.press(app.find('push button', 'Back'))
    app.find('push button', PICTURE)


def road(session):
    session.preset(onboarded=True)
    still_path, gif_path = write_pictures(session.home)
    app = session.start_app()
    app.open_page('Studio')

    bring(session, app, still_path, 'Sunflower', breathes=True, keys=True)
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
    app.key('ctrl+a', 'BackSpace')

    # A GIF of many frames whose ball bounces high in its frame on a transparent ground: it comes
    # in, stands on the ledge at the lowest row the ball reaches, and the ledge shows through
    # around it (its transparent index is white: no white ground shows).
    before, _, _ = ledge_band(session, app)
    bring(session, app, write_bouncing_ball(session.home), 'Bouncy', breathes=False)
    manifest = installed_manifest(session, 'Bouncy')
    if manifest is None:
        raise RoadFailure('the bouncing ball was not installed')
    if not 0 <= manifest['size']['foot'] < 0.1:
        raise RoadFailure(f'the ball stands at {manifest["size"]["foot"]} of its picture, not on its lowest row')
    if len(manifest['look']['clips']['loop']['frames']) < 20:
        raise RoadFailure('the ball lost its frames')
    seen = wait_until(lambda: ball_on_ledge(session, app, before), 'the ball on the ledge')
    lowest, dock, whites, through = seen
    if lowest > dock.y + 1:
        raise RoadFailure(f'the ball sinks into the dock: its lowest row {lowest} is under the dock top {dock.y}')
    if whites > 0.3:
        raise RoadFailure(f'a white box shows around the ball ({whites:.0%} of the ring around it is white)')
    if through < 0.8:
        raise RoadFailure(f'the ledge does not show through around the ball (only {through:.0%} of the ring around it '
                          'is as it was before the ball came)')
    session.keep(session.shot(), 'ball')

    # An animated PNG comes in as an animation too.
    bring(session, app, write_apng(session.home), 'Grower', breathes=False)
    manifest = installed_manifest(session, 'Grower')
    if manifest is None or len(manifest['look']['clips']['loop']['frames']) < 2:
        raise RoadFailure(f'the animated PNG did not come in as an animation: {manifest}')
    app.find('push button', 'Grower')

    # A short H.264 video comes in by the same door: a disc moving across a plain ground, which
    # stands on the ledge as a moving piece without its ground.
    bring(session, app, session.write_video(os.path.join(session.home, 'Roller.mp4')), 'Roller', breathes=False)
    manifest = installed_manifest(session, 'Roller')
    if manifest is None or len(manifest['look']['clips']['loop']['frames']) < 2:
        raise RoadFailure(f'the video did not come in as a moving piece: {manifest}')
    app.find('push button', 'Roller')
    session.keep(session.shot(), 'video')

    # A progressive JPEG too large to open: refused with the sentence that says so.
    app.click(app.find('push button', PICTURE))
    app.window(PICTURE)
    xdotool('type', '--delay', 20, write_huge_progressive_jpeg(session.home))
    app.key('Return')
    app.find('label', TOO_LARGE)
    app.gone('push button', PUT)
    session.keep(session.shot(), 'too-large')

    # The door opens again after a refusal, and the picker's Cancel leaves the page as it was.
    app.click(app.find('push button', PICTURE))
    app.window(PICTURE)
    app.key('Escape')
    app.wait_for(lambda: all(name(w) != PICTURE for w in app.windows()), 'the picker to close')
    if app.find_now('push button', PUT) is not None:
        raise RoadFailure('a cancelled picker opened the sheet')
    app.find('push button', PICTURE)

    # Every picture was read, checked and put in place with the window free to answer.
    session.no_main_thread_decodes()


if __name__ == '__main__':
    run(road)
