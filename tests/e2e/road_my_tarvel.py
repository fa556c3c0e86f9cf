#!/usr/bin/python3
"""My Tarvel: choosing Bricks and then Snow changes the ledge on the dock: its face turns brick red,
and snowflakes fall over it."""
from tarvel_e2e import RoadFailure, extents, run

BRICK = (158, 86, 65)   # the Bricks material's average colour


def near(c, target, tolerance):
    return all(abs(c[i] - target[i]) <= tolerance for i in range(3))


def ledge_face(session, app):
    """The ledge's face as the screen shows it: the rows between the ledge's top and the dock, along
    the dock. None while no ledge is shown."""
    window, mapped = session.desk.ledge(app.pid)
    if not mapped:
        return None
    _, dock = session.desk.dock(app.pid)
    lip = round(0.2 * dock.h)
    box = (int(dock.x + dock.h), int(dock.y - lip), int(dock.right - dock.h), int(dock.y))
    return session.shot().crop(box)


def brick_share(img):
    px = list(img.getdata())
    return sum(1 for c in px if near(c, BRICK, 60) and c[0] > c[2] + 40) / max(len(px), 1)


def sky_pixels(session, app):
    """Near-white pixels over the ledge and above it, where snow falls, below the main window (whose
    page is near-white itself)."""
    _, dock = session.desk.dock(app.pid)
    x, y, w, h = extents(app.window('TarvelPet'))
    top = max(int(dock.y - 6 * dock.h), y + h + 4, 0)
    img = session.shot().crop((int(dock.x), top, int(dock.right), int(dock.y)))
    return {(x, y) for (x, y) in ((i % img.width, i // img.width) for i, c in enumerate(img.getdata())
                                  if min(c) > 225)}


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('My Tarvel')
    app.wait_for(lambda: ledge_face(session, app), 'the ledge on the dock')
    before = brick_share(ledge_face(session, app))
    if before > 0.2:
        raise RoadFailure(f'the glass ledge already looks like bricks ({before:.0%} brick red)')

    # Bricks is folded away behind the material row's More (the first More on the page).
    if app.find_now('push button', 'Bricks') is None:
        app.press(app.find('push button', 'More'))
    bricks = app.find('push button', 'Bricks')
    app.press(bricks)
    app.wait_state(bricks, 'selected')
    app.wait_for(lambda: app.settings().get('tarvel.world.material') == 'tarvel.bricks', 'Bricks to be stored')
    app.wait_for(lambda: brick_share(ledge_face(session, app)) > 0.4, 'the ledge face to turn brick red')
    session.keep(session.shot(), 'bricks')

    still = sky_pixels(session, app)
    snow = app.find('push button', 'Snow')
    app.press(snow)
    app.press(app.find('push button', 'Always On'))
    app.wait_state(snow, 'selected')
    app.wait_for(lambda: app.settings().get('tarvel.world.weather') == 'snow', 'Snow to be stored')
    # Falling flakes: white pixels over the ledge that were not there in clear weather, moving
    # between two looks.
    first = app.wait_for(lambda: (lambda s: s if len(s - still) > 20 else None)(sky_pixels(session, app)),
                         'snowflakes over the ledge')
    app.wait_for(lambda: len(sky_pixels(session, app) ^ first) > 20, 'the snowflakes to fall')
    session.keep(session.shot(), 'snow')


if __name__ == '__main__':
    run(road)
