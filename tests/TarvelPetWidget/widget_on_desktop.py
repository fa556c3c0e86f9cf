#!/usr/bin/python3
# The widget program as a person meets it on a desktop (openbox, its own session bus, a temporary
# config folder): the window's desktop rules, its right-click menu (sizes, Start at Login, Close),
# size and place kept across a restart, and a second start that nudges the first and ends.
#
# Usage (under tests/support/with-desktop and dbus-run-session): widget_on_desktop.py <tarvelpet-widget>
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display, error

WIDGET = sys.argv[1]
DEADLINE = 30  # seconds; only stops a hang
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_for(condition, what):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        value = condition()
        if value:
            print("ok   " + what, flush=True)
            return value
        time.sleep(0.05)
    check(False, "waited for " + what)
    raise SystemExit(1)


d = display.Display()
root = d.screen().root


def atom(name):
    return d.intern_atom(name)


def widget_window():
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "tarvelpet-widget"],
                         capture_output=True, text=True).stdout.split()
    return d.create_resource_object("window", int(ids[0])) if ids else None


NOWHERE = (None, None, None, None)


def geometry(window):
    """The window's place and size on the root; NOWHERE while there is none to ask (the program
    between its windows, or a window gone as it was asked), so a wait goes on waiting."""
    if window is None:
        return NOWHERE
    try:
        g = window.get_geometry()
        at = window.translate_coords(root, 0, 0)
    except error.XError:
        return NOWHERE
    return (-at.x, -at.y, g.width, g.height)


def property_values(window, name, kind):
    reply = window.get_full_property(atom(name), kind)
    return list(reply.value) if reply else []


def menu(key):
    """Right-clicks the widget and picks the entry with this key."""
    x, y, w, h = wait_for(lambda: (lambda g: g if g != NOWHERE else None)(geometry(widget_window())),
                          "the widget to click")
    # Moved, then waited for: `mousemove --sync` waits 15 s for a pointer standing there already.
    at = (str(x + w // 2), str(y + h // 2))
    subprocess.run(["xdotool", "mousemove", *at], check=True)
    wait_for(lambda: subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True,
                                    text=True).stdout.split()[:2] == [f"X={at[0]}", f"Y={at[1]}"], "the pointer on the widget")
    subprocess.run(["xdotool", "click", "3"], check=True)
    wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "tarvelpet-widget"],
                                    capture_output=True, text=True).stdout.split().__len__() > 1, "the menu")
    subprocess.run(["xdotool", "key", key], check=True)


config = tempfile.mkdtemp(prefix="tarvel-widget-config-")
env = dict(os.environ, XDG_CONFIG_HOME=config)
env.pop("QT_QPA_PLATFORM", None)

first = subprocess.Popen([WIDGET], env=env)
window = wait_for(widget_window, "the widget's window")
d.sync()

states = property_values(window, "_NET_WM_STATE", Xatom.ATOM)
check(atom("_NET_WM_STATE_BELOW") in states, "below other windows")
check(atom("_NET_WM_STATE_SKIP_TASKBAR") in states, "no taskbar entry")
check(atom("_NET_WM_STATE_SKIP_PAGER") in states, "no pager entry")
check(property_values(window, "_NET_WM_DESKTOP", Xatom.CARDINAL) == [0xFFFFFFFF], "on every workspace")
hints = window.get_wm_hints()
check(hints is not None and (hints.flags & 1) and hints.input == 0, "never takes input focus")
check(geometry(window)[2:] == (170, 170), "small at first: 170 x 170")

# A second start nudges the first over the bus and ends; the first keeps running.
second = subprocess.run([WIDGET], env=env, timeout=DEADLINE)
check(second.returncode == 0, "a second start ends with 0")
check(first.poll() is None, "the first keeps running")

# Sizes from the menu.
menu("m")
wait_for(lambda: geometry(widget_window())[2:] == (364, 170), "medium: 364 x 170")
menu("l")
wait_for(lambda: geometry(widget_window())[2:] == (364, 382), "large: 364 x 382")

subprocess.run(["xdotool", "windowmove", "--sync", str(wait_for(widget_window, "the widget's window").id), "300", "200"],
               check=True)
wait_for(lambda: geometry(widget_window())[:2] == (300, 200), "the widget moved to (300, 200)")

# Start at Login writes an autostart entry for this program and takes it away again.
autostart = os.path.join(config, "autostart", "tarvelpet-widget.desktop")
menu("o")
wait_for(lambda: os.path.exists(autostart), "the autostart entry")
with open(autostart) as entry:
    text = entry.read()
check("Exec=" + os.path.realpath(WIDGET) in text or "Exec=" + WIDGET in text, "the entry starts this program")
check("Name=A Little Room" in text, "the entry's name")
menu("o")
wait_for(lambda: not os.path.exists(autostart), "the autostart entry removed")

# Ended by a signal, then started again: the same size and place.
first.terminate()
first.wait(timeout=DEADLINE)
third = subprocess.Popen([WIDGET], env=env)
window = wait_for(widget_window, "the widget's window after a restart")
wait_for(lambda: geometry(widget_window()) == (300, 200, 364, 382), "large at (300, 200) after a restart")

# Close ends the program normally.
menu("c")
check(third.wait(timeout=DEADLINE) == 0, "Close ends the widget with 0")

print("failures:", len(failures))
sys.exit(1 if failures else 0)
