#!/usr/bin/python3
"""The tray paw: with the main window closed, its menu's Open TarvelPet brings the window back."""
from tarvel_e2e import move_pointer, run, xdotool


def road(session):
    session.preset(onboarded=True)
    app = session.start_app()
    app.window('TarvelPet')
    app.wait_for(lambda: app.x_windows('TarvelPet'), 'the main window on screen')
    app.close_window('TarvelPet')

    x, y = app.wait_for(app.tray_icon, "the paw in the dock's system tray")
    move_pointer(x, y)
    xdotool('click', 3)
    # Down until the menu, once it holds the keyboard, puts the focus on the item: a key sent
    # before the menu has opened is lost, so one press is not enough on a busy machine.
    app.choose_in_menu('Open TarvelPet')
    app.wait_for(lambda: app.x_windows('TarvelPet'), 'the main window to open again')
    app.find('page tab', 'My Tarvel')


if __name__ == '__main__':
    run(road)
