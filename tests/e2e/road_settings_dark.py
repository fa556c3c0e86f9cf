#!/usr/bin/python3
"""Settings: Appearance Dark turns the window dark and Light turns it back, through the named
Appearance segments."""
import statistics

from tarvel_e2e import extents, run


def page_luminance(session, app):
    """The median luminance of the page area (the window right of its rail)."""
    x, y, w, h = extents(app.window('TarvelPet'))
    img = session.shot().crop((x + w // 4, y + h // 2, x + w - 24, y + h - 8)).convert('L')
    return statistics.median(img.getdata())


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.open_page('Settings')
    app.find('page tab', 'Dark')
    light = page_luminance(session, app)
    if light < 170:
        raise AssertionError(f'the page starts dark (luminance {light}) on a desktop that asks for nothing')

    dark = app.find('page tab', 'Dark')
    app.press(dark)
    app.wait_state(dark, 'selected')
    app.wait_for(lambda: app.settings().get('appearance') == 'dark', 'Dark to be stored')
    app.wait_for(lambda: page_luminance(session, app) < 80, 'the page to turn dark')
    session.keep(session.shot(), 'dark')

    light_tab = app.find('page tab', 'Light')
    app.click(light_tab)
    app.wait_state(light_tab, 'selected')
    app.wait_for(lambda: app.settings().get('appearance') == 'light', 'Light to be stored')
    app.wait_for(lambda: page_luminance(session, app) > 170, 'the page to turn light again')


if __name__ == '__main__':
    run(road)
