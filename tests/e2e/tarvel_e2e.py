"""Drives the running app through its accessibility tree, as Orca and the desktops' AT-SPI GUI tests do.

A road is one Python file here (road_*.py) whose `road(session)` function walks one thing a person does
from start to end. `run(road)` gives it a Session on the virtual desktop that tests/support/with-desktop
made (Xvfb, openbox, tint2, picom): a private session bus with the accessibility bus and registry on
it, an unlocked gnome-keyring, the stand-in backend (tarvel-fake-cloud) and private XDG folders. The
road starts the app (`session.start_app()`, as often as it needs: data, settings and keyring are kept
between starts) and finds what it uses by role and name:

    app = session.start_app()
    app.press(app.find('push button', 'Next'))          # through the item's accessible action
    app.click(app.find('page tab', 'Dark'))             # with the pointer, through XTEST
    app.wait_for(lambda: app.settings().get('appearance') == 'dark', 'Dark is stored')

Every wait has a deadline (DEADLINE seconds unless told) and says what it waited for; a wait on
something that has died (the app, the backend, a bus) ends at once. When a road fails, a screenshot
of the screen and a dump of the app's tree are kept in $TARVEL_E2E_ARTIFACTS (default
./e2e-artifacts), named after the road, and the program exits 1.

Whatever way a road ends (passed, failed, an exception, the app or the backend missing or dying at
start, SIGTERM from ctest), everything the session started is stopped before the program exits:
the buses, the keyring, the backend, the app and whatever they started in turn (the program is
their subreaper, so even a process that went into the background stays in reach).

Usage: with-desktop --compositor -- road_x.py --app <tarvelpet> --fake-cloud <tarvel-fake-cloud>
                                              [--test-video <tarvel-test-video>]
"""
import argparse
import configparser
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'TarvelPet', 'stage', 'desktop'))
from ledge_on_desktop import Desktop, close_window, move_pointer, our_windows, xdotool  # noqa: E402

# Generous for a loaded two-core machine: a deadline bounds a wait, it never measures speed.
DEADLINE = 60.0
START_DEADLINE = 60.0
POLL = 0.1

# Roles whose items a person acts on: each needs a name.
INTERACTIVE_ROLES = {
    'push button', 'toggle button', 'check box', 'radio button', 'page tab', 'slider', 'spin button',
    'combo box', 'menu item', 'check menu item', 'radio menu item', 'text', 'password text', 'entry',
    'link', 'list item', 'scroll bar', 'dial', 'switch',
}


class RoadFailure(Exception):
    pass


class StartFailure(RoadFailure):
    """Something the session started has ended or cannot start: waiting longer cannot help."""


_focus_events = []   # the items that took the keyboard focus, latest last (see Session)


def _pump():
    """Delivers the accessibility events that have arrived (they come through GLib's main context)."""
    if 'pyatspi' not in sys.modules:
        return
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_until(predicate, what, deadline=DEADLINE):
    """The first true value of predicate() within the deadline; raises RoadFailure naming `what`."""
    end = time.monotonic() + deadline
    last_error = None
    while True:
        _pump()
        try:
            value = predicate()
            if value:
                return value
        except StartFailure:
            raise
        except Exception as e:  # an item that went away mid-look: look again
            last_error = e
        if time.monotonic() >= end:
            raise RoadFailure(f'waited {deadline:.0f} s for {what}' +
                              (f' (last error: {last_error})' if last_error else ''))
        time.sleep(POLL)


def _start(argv, env, **kwargs):
    """A process of ours in its own process group, so that stopping it stops what it started."""
    try:
        return subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)
    except OSError as e:
        raise StartFailure(f'cannot start {argv[0]}: {e.strerror}') from None


def _stop(process, grace=5):
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def _hold_descendants():
    """Makes this program the parent of every orphan among its descendants (Linux's child
    subreaper), so that a daemon a bus activated, or one that forked into the background, can
    still be found and stopped; and has it sent SIGTERM when its own parent dies (ctest ends a
    road that overran its time by killing with-desktop with SIGKILL), so that it stops them."""
    PR_SET_PDEATHSIG, PR_SET_CHILD_SUBREAPER = 1, 36
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        libc.prctl(PR_SET_PDEATHSIG, int(signal.SIGTERM), 0, 0, 0)
    except (OSError, AttributeError):
        pass


def _descendants(root=None):
    """The process ids below `root` (this program by default), parents before their children."""
    root = os.getpid() if root is None else root
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', 'rb') as f:
                stat = f.read()
        except OSError:
            continue
        # pid (comm) state ppid …: the name may hold spaces and parentheses.
        fields = stat[stat.rfind(b')') + 2:].split()
        if len(fields) > 1 and fields[0] != b'Z':
            children.setdefault(int(fields[1]), []).append(int(entry))
    out, stack = [], [root]
    while stack:
        for child in children.get(stack.pop(), []):
            out.append(child)
            stack.append(child)
    return out


def _reap():
    """Collects the exit of every child that has ended (orphans handed to us included)."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _stop_descendants(grace=5):
    """Stops every process still running below this program: TERM, then KILL after `grace` s."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        left = _descendants()
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + grace
        while time.monotonic() < end:
            _reap()
            if not _descendants():
                return
            time.sleep(POLL)
    _reap()


_STOP_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


class _Stopped(BaseException):
    """A stop signal arrived (ctest's timeout, Ctrl+C). Not an Exception: a road's own `except
    Exception` does not swallow it."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def _stop_on_signal(signum, frame):
    # Unwinds the road, so that the session is closed before the program exits; a second signal
    # does not cut the closing short.
    for s in _STOP_SIGNALS:
        signal.signal(s, signal.SIG_IGN)
    raise _Stopped(signum)


# --------------------------------------------------------------------------------------------------
# The accessibility tree.

def _atspi():
    import pyatspi  # after the session bus is ours: the library reads its address once
    return pyatspi


def role(acc):
    return acc.getRoleName()


# The invisible marks that set a name apart inside a sentence (first strong isolate, pop
# directional isolate); a screen reader does not speak them, so roads find names without them.
_ISOLATES = {0x2066: None, 0x2067: None, 0x2068: None, 0x2069: None}


def name(acc):
    return (acc.name or '').translate(_ISOLATES)


def states(acc):
    pyatspi = _atspi()
    s = acc.getState()
    return {pyatspi.stateToString(x) for x in s.getStates()}


def actions(acc):
    try:
        a = acc.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


def children(acc):
    try:
        return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]
    except Exception:
        return []


def walk(acc, showing_only=True):
    """acc and everything below it, depth first in reading order; with showing_only, subtrees that are
    not shown are left out."""
    stack = [acc]
    while stack:
        node = stack.pop()
        if showing_only and node is not acc:
            try:
                st = states(node)
            except Exception:
                continue
            if 'showing' not in st:
                continue
        yield node
        stack.extend(reversed(children(node)))


def extents(acc):
    pyatspi = _atspi()
    try:
        component = acc.queryComponent()
    except NotImplementedError:
        # Qt offers an item's place (its Component interface) only while the item is shown, and the
        # accessibility library keeps the interfaces it learnt of first: an item first met hidden
        # (a button below a sign-in still under way) would seem to have no place ever after.
        acc.clear_cache()
        component = acc.queryComponent()
    e = component.getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def describe(acc):
    try:
        return f'{role(acc)} "{name(acc)}"'
    except Exception:
        return '<gone>'


def dump(acc, out, depth=0):
    """Writes the tree below acc, one item a line: role, name, states, actions, extents."""
    try:
        line = f'{"  " * depth}{role(acc)} "{name(acc)}" [{", ".join(sorted(states(acc)))}]'
        acts = actions(acc)
        if acts:
            line += f' actions={acts}'
        try:
            line += ' at ({}, {}, {}×{})'.format(*extents(acc))
        except Exception:
            pass
        out.write(line + '\n')
    except Exception as e:
        out.write(f'{"  " * depth}<unreadable: {e}>\n')
        return
    for c in children(acc):
        dump(c, out, depth + 1)


# --------------------------------------------------------------------------------------------------
# The app.

class App:
    """One start of the app: its process, its tree, and hands to act on it."""

    def __init__(self, session, process, log_path):
        self.session = session
        self.process = process
        self.log_path = log_path
        self.pid = process.pid
        self._root = None

    # -- the tree
    def root(self):
        """The app's accessible application object, once it is on the bus."""
        if self._root is not None:
            return self._root
        pyatspi = _atspi()

        def look():
            if self.process.poll() is not None:
                raise StartFailure(f'the app exited with {self.process.returncode} before it was on the '
                                   f'accessibility bus; its log ends with:\n{self.log_tail()}')
            desktop = pyatspi.Registry.getDesktop(0)
            for a in children(desktop):
                try:
                    if a.get_process_id() == self.pid:
                        return a
                except Exception:
                    continue
            return None
        self._root = wait_until(look, 'the app on the accessibility bus', START_DEADLINE)
        return self._root

    def windows(self):
        return children(self.root())

    def window(self, title, deadline=DEADLINE):
        return wait_until(lambda: next((w for w in self.windows() if name(w) == title), None),
                          f'a window "{title}"', deadline)

    def items(self, within=None, showing_only=True):
        roots = [within] if within is not None else self.windows()
        for r in roots:
            yield from walk(r, showing_only)

    def find_now(self, role_name, item_name=None, within=None, match=None, showing_only=True):
        """The first showing item of the role whose name is item_name (or matches the regex `match`)."""
        for acc in self.items(within, showing_only):
            try:
                if role(acc) != role_name:
                    continue
                n = name(acc)
            except Exception:
                continue
            if item_name is not None and n != item_name:
                continue
            if match is not None and not re.search(match, n):
                continue
            return acc
        return None

    def find(self, role_name, item_name=None, within=None, match=None, deadline=DEADLINE):
        label = f'{role_name} "{item_name if item_name is not None else match}"'
        return wait_until(lambda: self.find_now(role_name, item_name, within, match), f'a showing {label}', deadline)

    def reach(self, role_name, item_name=None, match=None, deadline=DEADLINE):
        """An item scrolled out of view, brought into it as a screen reader does: its SetFocus
        action, then the page scrolls it into view."""
        acc = self.find_now(role_name, item_name, match=match)
        if acc is not None:
            return acc
        label = f'{role_name} "{item_name if item_name is not None else match}"'
        def placed():
            # Out of view but laid out on the page shown: it has extents (a hidden page's have none).
            for a in self.items(showing_only=False):
                try:
                    n = name(a)
                    named = n == item_name if match is None else re.search(match, n) is not None
                    if role(a) == role_name and named and extents(a)[2] > 0:
                        return a
                except Exception:
                    continue
            return None
        acc = wait_until(placed, f'a {label} on the page shown', deadline)
        self.press(acc, 'SetFocus')
        self.wait_state(acc, 'showing', deadline=deadline)
        return acc

    def gone(self, role_name, item_name, within=None, deadline=DEADLINE):
        wait_until(lambda: self.find_now(role_name, item_name, within) is None,
                   f'{role_name} "{item_name}" to go away', deadline)

    def open_page(self, title):
        """Shows a page of the main window through its rail button."""
        tab = self.find('page tab', title)
        self.press(tab)
        self.wait_state(tab, 'selected')
        return tab

    def sign_in(self, email, new_account=True, deadline=60):
        """Signs in on the Account page with the code the stand-in backend mails to `email`: a new
        account through "Create Account", or one the backend knows through "Sign In"
        (new_account=False). Returns once the page offers "Sign Out" (below its sections, scrolled
        into view)."""
        self.open_page('Account')
        way = 'Create Account' if new_account else 'Sign In'
        tab = self.find('page tab', way)
        self.press(tab)
        self.wait_state(tab, 'selected')
        self.type_text(self.find('text', 'Email'), email)
        self.press(self.find('push button', 'Send Code'))
        self.type_text(self.find('text', 'Six-digit code'), self.session.cloud.code_for(email))
        self.press(self.find('push button', way))
        return self.reach('push button', 'Sign Out', deadline=deadline)

    def wait_for(self, predicate, what, deadline=DEADLINE):
        return wait_until(predicate, what, deadline)

    def wait_state(self, acc, state, present=True, deadline=DEADLINE):
        """Waits until acc has (or, with present=False, lacks) the state named like pyatspi's
        ('checked'). An item the app made anew meanwhile (a page rebuilt) is found again by its
        role and name."""
        r, n, label = role(acc), name(acc), describe(acc)
        current = [acc]

        def look():
            try:
                return (state in states(current[0])) == present
            except Exception:
                current[0] = self.find_now(r, n) or current[0]
                return (state in states(current[0])) == present
        wait_until(look, f'{label} {"to be" if present else "to stop being"} {state}', deadline)
        return current[0]

    # -- acting
    def press(self, acc, action=None):
        """Does the item's accessible action: the first of Press/Toggle/SetFocus unless told which."""
        a = acc.queryAction()
        names = [a.getName(i) for i in range(a.nActions)]
        wanted = [action] if action else ['Press', 'Toggle', 'press', 'toggle', 'click']
        for w in wanted:
            if w in names:
                if not a.doAction(names.index(w)):
                    raise RoadFailure(f'{describe(acc)} refused its action {w}')
                return
        raise RoadFailure(f'{describe(acc)} has no action {wanted[0]} (it has {names})')

    def centre(self, acc):
        x, y, w, h = extents(acc)
        if w <= 0 or h <= 0:
            raise RoadFailure(f'{describe(acc)} has no extents on screen')
        return x + w // 2, y + h // 2

    def click(self, acc, button=1):
        """A pointer click at the item's centre, as a person's mouse does (XTEST)."""
        x, y = self.centre(acc)
        move_pointer(x, y)
        xdotool('click', button)

    def key(self, *keys):
        """Keys as xdotool names them ('Tab', 'shift+Tab', 'ctrl+comma', 'Escape', 'Return')."""
        for k in keys:
            xdotool('key', '--clearmodifiers', k)

    def type_text(self, acc, text):
        """Gives the field the keyboard focus (a click) and types the text into it."""
        self.click(acc)
        self.wait_state(acc, 'focused')
        xdotool('type', '--delay', 20, text)
        wait_until(lambda: text in self.text_of(acc), f'{describe(acc)} to hold "{text}"')

    def text_of(self, acc):
        try:
            t = acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return name(acc)

    def find_focused(self, role_name, item_name, deadline=DEADLINE):
        """The item of the role and name that took the keyboard focus last, as a screen reader
        learns of it: pop-up menus are no children of the app, and their items are known only
        from the focus moving onto them."""
        def look():
            for acc in reversed(_focus_events):
                try:
                    if acc.get_process_id() == self.pid and role(acc) == role_name and name(acc) == item_name:
                        return acc
                except Exception:
                    continue
            return None
        return wait_until(look, f'the focus on a {role_name} "{item_name}"', deadline)

    def down_to_menu_item(self, item_name, steps=25):
        """In a pop-up menu that is open, moves down item by item (as a keyboard user does) until the
        named item has the focus; that item. After each key the walk waits for the focus to land
        (the app tells it late on a loaded machine). Until the first item takes the focus, a key
        may have reached the window under the menu before the menu took the keyboard: another key
        follows a short wait then, and any late landing of the first still counts, in order."""
        def landings(since):
            # The items the focus moved onto after `since`, as the app has said so far.
            out = []
            for acc in _focus_events[since:]:
                try:
                    if acc.get_process_id() == self.pid and role(acc) == 'menu item':
                        out.append(acc)
                except Exception:
                    continue
            return out
        start = len(_focus_events)
        looked_at = 0
        # A menu opened from the keys starts on its first item: when that is the one, it is there.
        def on_it():
            for acc in self.items():
                try:
                    if role(acc) == 'menu item' and 'focused' in states(acc):
                        return acc
                except Exception:
                    continue
            return None
        try:
            first = wait_until(on_it, 'a menu item with the focus', deadline=2)
            if name(first) == item_name:
                return first
        except (RoadFailure, Exception):
            pass
        for _ in range(steps):
            since = len(_focus_events)
            self.key('Down')
            try:
                wait_until(lambda: landings(since), f'the focus to move down the menu towards "{item_name}"',
                           deadline=DEADLINE if looked_at else 5)
            except RoadFailure:
                if looked_at:
                    raise
                continue
            for item in landings(start)[looked_at:]:
                looked_at += 1
                try:
                    if name(item) == item_name:
                        return item
                except Exception:  # gone already (the menu closed): look again after the next key
                    continue
        raise RoadFailure(f'no menu item "{item_name}" took the focus in {steps} steps down the menu')

    def choose_in_menu(self, item_name, steps=25):
        """In a pop-up menu that is open, moves down to the named item (`down_to_menu_item`) and
        presses it through its accessible Press action (which chooses it, or opens its submenu), as
        a screen reader does; an item without that action is chosen with Return."""
        item = self.down_to_menu_item(item_name, steps)
        a = item.queryAction()
        if 'Press' in [a.getName(i) for i in range(a.nActions)]:
            self.press(item)
        else:
            self.key('Return')

    def unnamed(self, within=None):
        """The showing items a person acts on that have no name, described for a failure."""
        out = []
        for acc in self.items(within):
            try:
                r = role(acc)
                if r in INTERACTIVE_ROLES and not name(acc).strip():
                    out.append('{} at ({}, {}, {}×{})'.format(r, *extents(acc)))
            except Exception:
                continue
        return out

    def focused(self):
        for acc in self.items():
            try:
                if 'focused' in states(acc):
                    return acc
            except Exception:
                continue
        return None

    # -- the app's own records
    def settings(self):
        """The app's settings file as a flat dict (QSettings' INI under XDG_CONFIG_HOME)."""
        path = os.path.join(self.session.config, 'Tarvel', 'TarvelPet.conf')
        parser = configparser.RawConfigParser(strict=False)
        parser.optionxform = str
        try:
            parser.read(path, encoding='utf-8')
        except (OSError, configparser.Error):
            return {}
        out = {}
        for section in parser.sections():
            for k, v in parser.items(section):
                out[k if section == 'General' else f'{section}/{k}'] = v
        return out

    def log_tail(self, lines=40):
        try:
            with open(self.log_path, encoding='utf-8', errors='replace') as f:
                return ''.join(f.readlines()[-lines:])
        except OSError:
            return ''

    def log_lines(self, containing):
        """The lines of the app's log (its stdout and stderr) that hold `containing`."""
        with open(self.log_path, encoding='utf-8', errors='replace') as f:
            return [line.rstrip('\n') for line in f if containing in line]

    MAIN_THREAD_DECODE = 'a picture from outside is decoded on the main thread'

    def main_thread_decodes(self):
        """How many pictures from outside the app has decoded on its main thread: it says so in its
        log each time (the pages and the ledge stop answering while it waits)."""
        return len(self.log_lines(self.MAIN_THREAD_DECODE))

    # -- X windows
    def x_windows(self, title=None):
        """The app's mapped, managed X windows (by _NET_WM_PID), as (window id, title)."""
        return [(wid, n) for wid, (n, types, mapped, unmanaged) in our_windows(self.session.desk, self.pid).items()
                if mapped and not unmanaged and (title is None or n == title)]

    def close_window(self, title):
        """Asks the window to close as its title bar's close button does."""
        for wid, _ in self.x_windows(title):
            close_window(self.session.desk, wid)
        wait_until(lambda: not self.x_windows(title), f'the window "{title}" to close')

    def _x_window(self, title):
        found = self.x_windows(title)
        if not found:
            raise RoadFailure(f'no window "{title}" on screen')
        return self.session.desk.d.create_resource_object('window', found[0][0])

    def set_maximized(self, title, on=True):
        """Asks the window manager to maximize the window (or to give it back its size), as the
        title bar's button does."""
        desk = self.session.desk
        from Xlib import X, protocol
        event = protocol.event.ClientMessage(
            window=self._x_window(title), client_type=desk.atom('_NET_WM_STATE'),
            data=(32, [1 if on else 0, desk.atom('_NET_WM_STATE_MAXIMIZED_VERT'),
                       desk.atom('_NET_WM_STATE_MAXIMIZED_HORZ'), 1, 0]))
        desk.root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        desk.d.sync()
        wait_until(lambda: self.maximized(title) == on, f'the window "{title}" to be {"maximized" if on else "normal"}')

    def maximized(self, title):
        desk = self.session.desk
        st = desk.prop(self._x_window(title), '_NET_WM_STATE') or []
        names = {desk.d.get_atom_name(a) for a in st}
        return {'_NET_WM_STATE_MAXIMIZED_VERT', '_NET_WM_STATE_MAXIMIZED_HORZ'} <= names

    def frame_of(self, title):
        return self.session.desk.root_rect(self._x_window(title))

    def tray_icon(self):
        """The centre of the app's icon in the dock's system tray: a window of ours inside the dock's."""
        desk = self.session.desk
        dock, frame = desk.dock(self.pid)
        if dock is None:
            return None
        for w in desk.windows(depth=6):
            try:
                if desk.pid(w) != self.pid or not desk.mapped(w):
                    continue
                r = desk.root_rect(w)
            except Exception:
                continue
            if r.w <= 64 and r.h <= 64 and frame.contains(r.x + r.w / 2, r.y + r.h / 2):
                return int(r.x + r.w / 2), int(r.y + r.h / 2)
        return None

    def stop(self):
        _stop(self.process)


# --------------------------------------------------------------------------------------------------
# The session.

class FakeCloud:
    """tarvel-fake-cloud on a free port; collects the sign-in codes it prints."""

    def __init__(self, program, env, processes):
        self.process = _start([program, '--port', '0'], env, stdout=subprocess.PIPE, text=True, bufsize=1)
        processes.append(self.process)  # the session stops it, also when it fails to start
        self.lines = []
        self.url = self.key = None
        self.authority = None  # the certificate file of its https results, when it serves them
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        def ready():
            if self.url and self.key:
                return True
            if self.process.poll() is not None:
                raise StartFailure(f'the stand-in backend {program} exited with {self.process.returncode} '
                                   'before it gave its address')
            return False
        wait_until(ready, 'the fake backend to print its address', START_DEADLINE)

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip('\n')
            with self._lock:
                self.lines.append(line)
            if line.startswith('base URL: '):
                self.url = line[len('base URL: '):]
            elif line.startswith('key: '):
                self.key = line[len('key: '):]
            elif line.startswith('results authority: '):
                self.authority = line[len('results authority: '):]

    def code_for(self, email, deadline=DEADLINE):
        """The last sign-in code the fake 'mailed' to the address."""
        def look():
            with self._lock:
                codes = [l.rsplit(': ', 1)[1] for l in self.lines if l.startswith(f'code for {email}: ')]
            return codes[-1] if codes else None
        return wait_until(look, f'a sign-in code for {email}', deadline)

    def post(self, path, body, token=None):
        """A request to the backend as another user's app would send it; the reply's JSON, or None
        when it is empty."""
        request = urllib.request.Request(self.url + path, data=json.dumps(body).encode(), method='POST')
        request.add_header('Content-Type', 'application/json')
        request.add_header('apikey', self.key)
        request.add_header('Authorization', 'Bearer ' + (token or self.key))
        with urllib.request.urlopen(request, timeout=30) as reply:
            text = reply.read().decode()
        return json.loads(text) if text else None

    def sign_in_as(self, email):
        """Another user signs in over HTTP with the code the backend mails them; their access token."""
        self.post('auth/v1/otp', {'email': email, 'create_user': True})
        return self.post('auth/v1/verify',
                         {'type': 'email', 'email': email, 'token': self.code_for(email)})['access_token']

    def stop(self):
        _stop(self.process)


class Session:
    def __init__(self, args, label):
        self.processes = []
        self.apps = []
        self.folder = None
        try:
            self._open(args, label)
        except BaseException:
            self.close()
            raise

    def _open(self, args, label):
        self.label = label
        self.app_program = args.app
        self.test_video_program = args.test_video
        self.artifacts = os.environ.get('TARVEL_E2E_ARTIFACTS', os.path.join(os.getcwd(), 'e2e-artifacts'))
        self.folder = tempfile.mkdtemp(prefix=f'tarvel-e2e-{label}-')
        self.home = os.path.join(self.folder, 'home')
        self.config = os.path.join(self.folder, 'config')
        self.data = os.path.join(self.folder, 'data')
        self.state = os.path.join(self.folder, 'state')
        self.runtime = os.path.join(self.folder, 'runtime')
        for d in (self.home, self.config, self.data, self.state, self.runtime, os.path.join(self.folder, 'cache')):
            os.makedirs(d, mode=0o700)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                        XDG_STATE_HOME=self.state, XDG_CACHE_HOME=os.path.join(self.folder, 'cache'),
                        XDG_RUNTIME_DIR=self.runtime, GSETTINGS_BACKEND='memory', LANG='en_US.UTF-8',
                        LANGUAGE='en')
        for k in ('TARVEL_DATA_DIR', 'AT_SPI_BUS_ADDRESS', 'NO_AT_BRIDGE', 'QT_QPA_PLATFORM', 'SESSION_MANAGER'):
            self.env.pop(k, None)
        self.desk = Desktop()
        # A private session bus; the accessibility bus launcher and the keyring live on it.
        bus = _start(['dbus-daemon', '--session', '--nofork', '--print-address=1'], self.env,
                     stdout=subprocess.PIPE, text=True)
        self.processes.append(bus)
        self.env['DBUS_SESSION_BUS_ADDRESS'] = bus.stdout.readline().strip()
        if not self.env['DBUS_SESSION_BUS_ADDRESS']:
            raise StartFailure(f'the session bus did not start (dbus-daemon exited with {bus.wait()})')
        os.environ.update({k: self.env[k] for k in ('DBUS_SESSION_BUS_ADDRESS', 'HOME', 'XDG_RUNTIME_DIR')})
        os.environ.pop('AT_SPI_BUS_ADDRESS', None)
        self.processes.append(_start(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'], self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        keyring = _start(['gnome-keyring-daemon', '--foreground', '--unlock', '--components=secrets'], self.env,
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        keyring.stdin.write(b'tarvel')
        keyring.stdin.close()
        self.processes.append(keyring)
        self._wait_for_bus_names()
        self.cloud = None
        if args.fake_cloud:
            self.cloud = FakeCloud(args.fake_cloud, self.env, self.processes)
        pyatspi = _atspi()
        pyatspi.setTimeout(5000, 30000)

        def on_focus(event):
            if event.detail1:
                _focus_events.append(event.source)
        pyatspi.Registry.registerEventListener(on_focus, 'object:state-changed:focused')

    def _wait_for_bus_names(self):
        def owned(bus_name):
            for p in self.processes:
                if p.poll() is not None:
                    raise StartFailure(f'{p.args[0]} exited with {p.returncode} while the session started')
            r = subprocess.run(['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus',
                                '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', f'string:{bus_name}'],
                               env=self.env, capture_output=True, text=True)
            return 'boolean true' in r.stdout
        for bus_name in ('org.a11y.Bus', 'org.freedesktop.secrets'):
            wait_until(lambda: owned(bus_name), f'{bus_name} on the session bus', START_DEADLINE)

    def preset(self, **settings):
        """Writes settings before a start, as an earlier run would have left them (onboarded=True
        skips the tour). Values are written as QSettings writes them."""
        path = os.path.join(self.config, 'Tarvel', 'TarvelPet.conf')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        parser = configparser.RawConfigParser(strict=False)
        parser.optionxform = str
        parser.read(path, encoding='utf-8')
        if not parser.has_section('General'):
            parser.add_section('General')
        for k, v in settings.items():
            parser.set('General', k, 'true' if v is True else 'false' if v is False else str(v))
        with open(path, 'w', encoding='utf-8') as f:
            parser.write(f, space_around_delimiters=False)

    def no_browser(self):
        """The environment of a desktop without a web browser: its xdg-open finds no way to open an
        address (exit 3), as on a fresh minimal desktop. Pass it to start_app(env=…)."""
        tools = os.path.join(self.folder, 'no-browser')
        os.makedirs(tools, exist_ok=True)
        opener = os.path.join(tools, 'xdg-open')
        with open(opener, 'w') as script:
            script.write('#!/bin/sh\necho "xdg-open: no method available for opening \'$1\'" >&2\nexit 3\n')
        os.chmod(opener, 0o755)
        return {'PATH': tools + os.pathsep + self.env.get('PATH', os.defpath)}

    def start_app(self, *arguments, env=None):
        """Starts the app on the session's folders, bus and backend; waits until it is on the
        accessibility bus. Stop it with app.stop() before starting another."""
        app_env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', QT_ACCESSIBILITY='1',
                       TARVEL_CHECKOUT_DOMAIN='pay.example.com')
        if self.cloud:
            app_env.update(TARVEL_CLOUD_URL=self.cloud.url, TARVEL_CLOUD_KEY=self.cloud.key)
            if self.cloud.authority:
                app_env.update(TARVEL_EXTRA_CA_FILE=self.cloud.authority)
        app_env.update(env or {})
        log_path = os.path.join(self.folder, f'app-{len(self.apps) + 1}.log')
        with open(log_path, 'w') as log:
            process = _start([self.app_program, *arguments], app_env, stdout=log, stderr=subprocess.STDOUT)
        app = App(self, process, log_path)
        self.apps.append(app)
        app.root()
        return app

    def shot(self):
        return self.desk.shot()

    def write_video(self, path, frames=36, size=(160, 120)):
        """Writes a short H.264 MP4 at `path` with tarvel-test-video (--test-video): a blue disc
        moving left to right across a near-white ground, `frames` frames at 24 a second."""
        if not self.test_video_program:
            raise StartFailure('this road writes a video: give it --test-video <tarvel-test-video>')
        done = subprocess.run([self.test_video_program, path, str(frames), str(size[0]), str(size[1])],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=DEADLINE)
        if done.returncode != 0:
            raise StartFailure(f'the video {path} was not written: {done.stdout.strip()}')
        return path

    def keep(self, img, what):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, f'{self.label}-{what}.png'.replace(' ', '_'))
        img.save(path)
        return path

    def keep_failure(self):
        """The screen and the running app's tree, kept for whoever reads the failure."""
        kept = []
        try:
            kept.append(self.keep(self.shot(), 'failure'))
        except Exception as e:
            print(f'no screenshot: {e}', file=sys.stderr)
        for app in self.apps:
            if app.process.poll() is not None or app._root is None:
                continue
            path = os.path.join(self.artifacts, f'{self.label}-tree-{app.pid}.txt')
            try:
                with open(path, 'w') as out:
                    dump(app._root, out)
                kept.append(path)
            except Exception as e:
                print(f'no tree dump: {e}', file=sys.stderr)
        for app in self.apps:
            tail = app.log_tail()
            if tail:
                print(f'--- the app\'s log ({app.pid}) ends with:\n{tail}', file=sys.stderr)
        return kept

    def no_main_thread_decodes(self):
        """Fails the road when any app of the session decoded a picture from outside on its main
        thread; the logs of those that did are kept with the artifacts."""
        counts = [(app, app.main_thread_decodes()) for app in self.apps]
        bad = [(app, n) for app, n in counts if n]
        if not bad:
            return
        os.makedirs(self.artifacts, exist_ok=True)
        for app, _ in bad:
            shutil.copyfile(app.log_path, os.path.join(self.artifacts, f'{self.label}-log-{app.pid}.txt'))
        said = ', '.join(f'{n} in the run of {app.pid}' for app, n in bad)
        raise RoadFailure(f'pictures from outside were decoded on the app\'s main thread: {said}')

    def close(self):
        """Stops the apps, then what the session started in the reverse order, then anything left
        below this program; removes the session's folders."""
        for app in self.apps:
            app.stop()
        for p in reversed(self.processes):
            _stop(p)
        _stop_descendants()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def run(road):
    """Runs a road on a new session: prints PASS or FAIL with the reason, keeps artifacts on failure."""
    parser = argparse.ArgumentParser()
    parser.add_argument('--app', required=True)
    parser.add_argument('--fake-cloud')
    parser.add_argument('--test-video')  # tarvel-test-video: writes H.264 movies for the roads
    args = parser.parse_args()
    label = os.path.splitext(os.path.basename(sys.modules[road.__module__].__file__))[0]
    # Nothing is started when what the road drives is not there.
    for what, program in (('the app', args.app), ('the stand-in backend', args.fake_cloud),
                          ('the movie writer', args.test_video)):
        if program is not None and not (os.path.isfile(program) and os.access(program, os.X_OK)):
            print(f'FAIL [{label}] {what} is not there to run: {program} (is it built?)', flush=True)
            sys.exit(1)
    for signum in _STOP_SIGNALS:
        signal.signal(signum, _stop_on_signal)
    _hold_descendants()
    session = None
    try:
        session = Session(args, label)
        road(session)
    except Exception as e:
        print(f'FAIL [{label}] {e}', flush=True)
        if not isinstance(e, RoadFailure):
            traceback.print_exc()
        if session:
            for path in session.keep_failure():
                print(f'kept {path}', flush=True)
        code = 1
    except _Stopped as e:
        print(f'FAIL [{label}] stopped by {e}', flush=True)
        code = 128 + e.signum
    else:
        print(f'PASS [{label}]', flush=True)
        code = 0
    finally:
        for signum in _STOP_SIGNALS:  # closing now: a stop signal would only cut it short
            signal.signal(signum, signal.SIG_IGN)
        if session:
            session.close()
        else:  # the session closed what it had started when it failed to start
            _stop_descendants()
    sys.exit(code)
