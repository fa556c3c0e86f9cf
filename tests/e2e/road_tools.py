#!/usr/bin/python3
"""The Studio's tool workbench: a person opens "Make something useful" in the Studio and sees the
local workbench start (the native bar "Make a useful component" and "Starting the local
workbench…", or the service's own page at once). On the workbench page they save a model key,
which lands in the Secret Service under "tool.authoring.openai". Signed in, they describe a tool;
the service has the hosted model (the stand-in backend's) write it, the tool is listed, and "Place"
puts it on the ledge: the world file holds one placed copy of "local/<its id>", and placing it
again adds none. On the ledge the tool's live screen takes a real click on its button (the count
goes up and is kept as the placement's state) while the rest of the piece stays the ledge's: its
menu opens its settings panel, the service's form of the tool's settings drawn in the app's colours
(its step saved as 3), and runs the tool's quick action ("Count by Ten" sets the placement's
"step" to 10). The workbench rests while the main window is minimised for all that; last, with the
window back, the workbench is there again and takes the tool off the ledge.

The workbench's own controls are in a web document whose contents Qt WebEngine does not put on the
accessibility bus, so the road works them through Chromium's remote debugging port (opened for
the app of this road only), as a person's clicks and typing would: it fills fields and presses the
page's buttons in the page itself. What the app does with them is checked outside the page: the
Secret Service's items and the world file."""
import base64
import contextlib
import json
import os
import signal
import socket
import struct
import subprocess
import urllib.request

from Xlib import error as xerror
from Xlib.ext import shape

from road_keyboard import last_focus, tab_to, where
from tarvel_e2e import (RoadFailure, StartFailure, describe, extents, move_pointer, our_windows, run, states, wait_until,
                        xdotool)

DOOR = 'Make something useful'
KEY = 'sk-road-0123456789'
EMAIL = 'tools@example.com'


def free_port():
    """A port nothing listens on now, as the kernel picks it."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


# The app's web debugging server, on a port of this run's own: on a fixed one, a road beside
# another (or after one whose app has not gone yet) finds the port taken, and would drive the
# other app's pages.
DEBUG_PORT = free_port()


class StepOverdue(StartFailure):
    """A step of the road went past its own deadline: something stalled (a blocked call, a wait
    that never ends), and waiting on cannot help."""


@contextlib.contextmanager
def step(what, seconds):
    """Names the step as it starts and ends the road with its name when it takes longer than
    `seconds`, however it stalls."""
    print(what, flush=True)

    def overdue(_signum, _frame):
        raise StepOverdue(f'{what} took longer than {seconds} s')
    previous = signal.signal(signal.SIGALRM, overdue)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def sign_in(session, app):
    app.open_page('Account')
    app.press(app.find('page tab', 'Create Account'))
    app.type_text(app.find('text', 'Email'), EMAIL)
    app.press(app.find('push button', 'Send Code'))
    app.type_text(app.find('text', 'Six-digit code'), session.cloud.code_for(EMAIL))
    app.press(app.find('push button', 'Create Account'))
    app.reach('push button', 'Sign Out')


def stored_key(session):
    """Whether the Secret Service holds an item for the OpenAI model key (its secret is not read)."""
    found = subprocess.run(['gdbus', 'call', '--session', '--dest', 'org.freedesktop.secrets',
                            '--object-path', '/org/freedesktop/secrets', '--method',
                            'org.freedesktop.Secret.Service.SearchItems', "{'account': 'tool.authoring.openai'}"],
                           env=session.env, capture_output=True, text=True, timeout=20)
    return found.returncode == 0 and '/org/freedesktop/secrets/collection/' in found.stdout


def placed_copies(session, piece):
    """How many placed copies of the piece the world file lists (0 while there is none)."""
    count = 0
    for folder, _dirs, files in os.walk(session.data):
        if 'world.json' not in files:
            continue
        try:
            with open(os.path.join(folder, 'world.json'), encoding='utf-8') as f:
                world = json.load(f)
        except (OSError, ValueError):
            continue
        count += json.dumps(world).count(json.dumps(piece))
    return count


class Page:
    """One page of the app's web views, reached through Chromium's DevTools protocol (a small
    WebSocket client: one request at a time, answers matched by id, events skipped)."""

    def __init__(self, websocket_url):
        rest = websocket_url[len('ws://'):]
        host_port, path = rest.split('/', 1)
        host, port = host_port.split(':')
        self.sock = socket.create_connection((host, int(port)), timeout=20)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f'GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n'
                           f'Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n'
                           'Sec-WebSocket-Version: 13\r\n\r\n').encode())
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RoadFailure('the debugging port closed the connection')
            head += chunk
        if b' 101 ' not in head.split(b'\r\n', 1)[0]:
            raise RoadFailure(f'the debugging port refused the page: {head[:80]!r}')
        self.buffer = head.split(b'\r\n\r\n', 1)[1]
        self.next_id = 0

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RoadFailure('the debugging port closed the connection')
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def _send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        if len(payload) < 126:
            header = struct.pack('!BB', 0x81, 0x80 | len(payload))
        elif len(payload) < 65536:
            header = struct.pack('!BBH', 0x81, 0x80 | 126, len(payload))
        else:
            header = struct.pack('!BBQ', 0x81, 0x80 | 127, len(payload))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _message(self):
        parts = b''
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack('!H', self._read(2))[0]
            elif length == 127:
                length = struct.unpack('!Q', self._read(8))[0]
            data = self._read(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise RoadFailure('the debugging port closed the page')
            if opcode in (0x9, 0xA):
                continue
            parts += data
            if first & 0x80:
                return json.loads(parts.decode())

    def call(self, method, params):
        """The result of one DevTools method."""
        self.next_id += 1
        asked = self.next_id
        self._send(json.dumps({'id': asked, 'method': method, 'params': params}))
        while True:
            reply = self._message()
            if reply.get('id') != asked:
                continue
            if 'error' in reply:
                raise RoadFailure(f'the page refused {method}: {reply["error"]}')
            return reply['result']

    def evaluate(self, expression, context=None):
        """The value of a script in the page, or in a script context of one of its frames (awaited
        when it is a promise)."""
        params = {'expression': expression, 'returnByValue': True, 'awaitPromise': True, 'userGesture': True}
        if context is not None:
            params['contextId'] = context
        result = self.call('Runtime.evaluate', params)
        if 'exceptionDetails' in result:
            raise RoadFailure(f'a script failed in the page: {result["exceptionDetails"].get("text")}')
        return result['result'].get('value')

    def frame_context(self):
        """A script context in the page's first frame (a tool's own page, in its sandbox)."""
        tree = self.call('Page.getFrameTree', {})['frameTree']
        frames = tree.get('childFrames') or []
        if not frames:
            return None
        return self.call('Page.createIsolatedWorld', {'frameId': frames[0]['frame']['id'],
                                                      'worldName': 'road'})['executionContextId']

    def close(self):
        self.sock.close()


PANEL_GROUNDS = ((0xFB, 0xFB, 0xFB), (0x14, 0x15, 0x16))   # the app's background, light and dark


def settings_panel_box(session, app):
    """Where the settings panel lies on the screen: the app's mapped pop-up window (not the ledge)
    big enough to hold a page, less its rim and rounded corners. None while none is shown."""
    desk = session.desk
    desk.d.sync()
    for wid, (name, _types, mapped, unmanaged) in our_windows(desk, app.pid).items():
        if not mapped or not unmanaged or name == 'Tarvel':
            continue
        r = desk.root_rect(desk.d.create_resource_object('window', wid))
        if r.w >= 200 and r.h >= 200:
            return (r.x + 12, r.y + 12, r.x + r.w - 12, r.y + r.h - 12)
    return None


def drawn_panel(session, app):
    """The settings panel as a person sees it, once it shows the settings page: the app's own
    background over much of it and more than that one colour (its title and fields). None before."""
    box = settings_panel_box(session, app)
    if box is None:
        return None
    img = session.shot().convert('RGB').crop(box)
    colours = img.getcolors(maxcolors=1 << 16) or []
    paper = max(sum(n for n, c in colours if all(abs(c[i] - ground[i]) <= 6 for i in range(3)))
                for ground in PANEL_GROUNDS)
    if len(colours) < 2 or paper < 0.3 * img.width * img.height:
        return None
    return img


def service_pages(mode=None):
    """The pages of the service among the app's web views (those with its token): the workbench,
    or those shown in the given mode ("widget": a placed tool's screens, "settings": its panel)."""
    with urllib.request.urlopen(f'http://127.0.0.1:{DEBUG_PORT}/json/list', timeout=5) as reply:
        targets = json.load(reply)
    return [t['webSocketDebuggerUrl'] for t in targets
            if t.get('type') == 'page' and t.get('url', '').startswith('http://127.0.0.1:') and 'token=' in t['url']
            and (f'mode={mode}' in t['url'] if mode else 'mode=' not in t['url']) and t.get('webSocketDebuggerUrl')]


def workbench_page():
    return next(iter(service_pages()), None)


def placement_states(session):
    """The states the placed tools kept, as the service keeps them."""
    states_ = []
    for folder, _dirs, files in os.walk(session.data):
        if 'state.json' in files and os.sep + 'instances' + os.sep in folder + os.sep \
                and not folder.endswith(os.sep + 'preview'):
            try:
                with open(os.path.join(folder, 'state.json'), encoding='utf-8') as f:
                    states_.append(json.load(f))
            except (OSError, ValueError):
                continue
    return states_


def placement_steps(session):
    """The "step" settings of the placed tools, as the service keeps them."""
    steps = []
    for folder, _dirs, files in os.walk(session.data):
        if 'settings.json' in files and os.sep + 'instances' + os.sep in folder + os.sep:
            try:
                with open(os.path.join(folder, 'settings.json'), encoding='utf-8') as f:
                    steps.append(json.load(f).get('step'))
            except (OSError, ValueError):
                continue
    return steps


def tool_page(mode):
    """The service's page in that mode that is seen (the ledge's, not one in a window moved
    aside), once the tool's own page has loaded in its frame, with a script context in that frame."""
    def seen():
        for address in service_pages(mode):
            page = Page(address)
            if page.evaluate('document.visibilityState') == 'visible':
                return page
            page.close()
        return None
    page = wait_until(seen, f'the tool\'s {mode} page seen among the debugging targets')

    def loaded():
        # A context made while the frame still holds its first empty document goes with it.
        context = page.frame_context()
        if context is not None and page.evaluate(
                'document.readyState === "complete" && !!document.getElementById("add")', context):
            return context
        return None
    return page, wait_until(loaded, f'the tool loaded in its {mode} page')


def away_from_controls(app, screen):
    """A point of the piece on the screen that none of its tool's reported controls covers."""
    rows = json.loads(screen.evaluate('window.reportedControls || "[]"'))
    x, y, w, h = extents(app.find('push button', 'Tally'))
    for fy in (0.9, 0.5, 0.1):
        for fx in (0.95, 0.05, 0.5, 0.75, 0.25):
            if not any(r[0] - 0.03 <= fx <= r[0] + r[2] + 0.03 and r[1] - 0.03 <= fy <= r[1] + r[3] + 0.03 for r in rows):
                return int(x + w * fx), int(y + h * fy)
    raise RoadFailure(f'the tool\'s controls cover the whole piece: {rows}')


def ledge_takes_clicks_at(session, app, x, y):
    """Whether a click at the screen point reaches the ledge: the point lies in the ledge window's
    input shape, which the app keeps to its pieces and their tools' reported controls (a click
    outside it falls through to whatever lies below)."""
    desk = session.desk
    window, mapped = desk.ledge(app.pid)
    if window is None or not mapped:
        return False
    try:
        origin = desk.root_rect(window)
        rects = window.shape_get_rectangles(shape.SK.Input).rectangles
    except xerror.XError:
        return False
    px, py = x - origin.x, y - origin.y
    return any(r.x <= px < r.x + r.width and r.y <= py < r.y + r.height for r in rects)


def no_tab_stop_in_the_preview(session, app):
    """My Tarvel with the tool placed: its preview of the ledge draws the tool's live page too, and
    the keys pass it by: Tab from the page's header button goes on to the world's first tile and
    Shift+Tab comes back, never stopping inside the preview (a stop there would leave the keys in a
    page that says nothing of them)."""
    app.open_page('My Tarvel')
    preview = app.find('image', 'A preview of your Tarvel')
    wait_until(lambda: len(service_pages('widget')) >= 2, 'the tool\'s page in the preview as well as on the ledge', 60)
    px, py, pw, ph = extents(preview)
    header = tab_to(app, lambda n: n.startswith('Invite friends'), tabs=60)
    for keys in ('Tab', 'Tab', 'shift+Tab', 'shift+Tab'):
        before = where(last_focus(app))
        app.key(keys)

        def moved():
            focused = last_focus(app)
            return focused if focused is not None and where(focused) != before else None
        try:
            focused = wait_until(moved, 'the focus to move on', 60)
        except RoadFailure:
            session.keep(session.shot(), 'tab-lost')
            raise RoadFailure(f'{keys} from {before} went where no control says it has the focus '
                              f'(the preview\'s live tool?)') from None
        try:
            x, y, w, h = extents(focused)
        except Exception:
            raise RoadFailure(f'{keys} stopped on {describe(focused)}, which has no place on screen '
                              f'(the preview\'s live tool?)') from None
        if px <= x + w / 2 <= px + pw and py <= y + h / 2 <= py + ph:
            raise RoadFailure(f'{keys} stopped inside the preview of the ledge: {describe(focused)}')
    if where(last_focus(app)) != where(header):
        raise RoadFailure(f'Shift+Tab came back to {describe(last_focus(app))}, not to {describe(header)}')
    session.keep(session.shot(), 'tab-past-the-preview')
    # Back to the workbench, so that the tool's only page in sight is the ledge's.
    app.open_page('Studio')


NORMAL, ICONIC = 1, 3  # WM_STATE


def window_state(session, wid):
    """The ICCCM state the window manager gives the client window (0: withdrawn or gone)."""
    desk = session.desk
    try:
        return (desk.prop(desk.d.create_resource_object('window', wid), 'WM_STATE') or [0])[0]
    except xerror.XError:
        return 0


def active_window(session):
    desk = session.desk
    return (desk.prop(desk.root, '_NET_ACTIVE_WINDOW') or [0])[0]


def use_the_placed_tool(session, app):
    """On the ledge: a real click on the tool's button, its quick action and its settings panel.
    The main window is minimised meanwhile; its windows are returned."""
    # The main window steps aside, as a person moves it to see the ledge.
    aside = [wid for wid, _title in app.x_windows('TarvelPet')]
    for wid in aside:
        xdotool('windowminimize', wid)
    # The window manager iconifies each when it gets to it, late on a loaded machine: the road
    # waits for that state with its own deadline rather than xdotool's `--sync`, whose bound is
    # its own.
    wait_until(lambda: all(window_state(session, wid) == ICONIC for wid in aside), 'the main window minimised')
    with step('the tool on the ledge', 60):
        screen, context = tool_page('widget')
        try:
            # The screen has told the app where its controls lie.
            wait_until(lambda: screen.evaluate('window.reportedControls || null'), 'the tool\'s controls told to the app')
            x, y, w, h = extents(app.find('push button', 'Tally'))
            session.keep(session.shot(), 'on-the-ledge')
            # The button fills the card's left half: a press there is the tool's once the app has
            # taken in the controls the screen reported. Until then the point is the piece's (a
            # click would open the tool in the Studio), so the road waits until the pointer there
            # reaches the button: the point lies in the ledge's input shape and the tool's page
            # has the button under the pointer. The pointer stirs by a pixel on the button, as a
            # hand does, so that the page hears where it is whenever the app gives it the point.
            px, py = x + w // 4, y + h // 2
            stir = [0]
            seen = {}

            def on_the_button():
                stir[0] ^= 1
                move_pointer(px + stir[0], py)
                seen['in the ledge\'s input shape'] = ledge_takes_clicks_at(session, app, px, py)
                seen['under the pointer in the tool\'s page'] = screen.evaluate(
                    'document.getElementById("add").matches(":hover")', context)
                return all(seen.values())
            try:
                wait_until(on_the_button, 'the pointer to reach the tool\'s button through the ledge')
            except RoadFailure as failure:
                raise RoadFailure(f'{failure}; the button: {seen}') from None
            xdotool('click', 1)
            wait_until(lambda: screen.evaluate('document.getElementById("add").textContent', context) == '1',
                       'the tool\'s button to count the click')
            # The tool keeps its count through the page that holds it.
            app.wait_for(lambda: placement_states(session) == [{'count': 1}], 'the count kept as the tool\'s state')
            session.keep(session.shot(), 'counted')
        finally:
            screen.close()
        if app.x_windows('TarvelPet'):
            raise RoadFailure('the click on the tool\'s button opened the main window, as a click on the piece does')

    with step('its settings panel', 90):
        # The piece's menu, away from its controls; "Settings…" chosen with a real click opens its
        # settings panel, which stays open once the menu has gone and shows the tool's settings:
        # its step, changed and saved for this placement.
        open_piece_menu(app)
        item = menu_item(app, 'Settings…')
        app.click(item)
        panel = Page(wait_until(lambda: next(iter(service_pages('settings')), None), 'the settings page'))
        try:
            wait_until(lambda: menu_closed(item), 'the menu to close', 60)
            wait_until(lambda: panel.evaluate('!!document.querySelector("#form input")'), 'the settings form')
            wait_until(lambda: drawn_panel(session, app), 'the settings page drawn in the panel on the screen', 60)
            session.keep(session.shot(), 'settings-panel')
            label = panel.evaluate('document.querySelector("#form input").getAttribute("aria-label")')
            if label != 'Step':
                raise RoadFailure(f'the settings panel does not show the tool\'s step: {label!r}')
            panel.evaluate('''(() => { const step = document.querySelector("#form input");
                step.value = "3"; document.getElementById("save").click(); })()''')
            app.wait_for(lambda: placement_steps(session) == [3], 'the panel to save the step 3')
            if not panel.evaluate('document.visibilityState === "visible"'):
                raise RoadFailure('the settings panel closed after the menu did')
        finally:
            panel.close()
        # Escape closes the panel.
        app.key('Escape')
        wait_until(lambda: not any_seen_page('settings'), 'the settings panel to close on Escape', 60)

    with step('its quick action', 60):
        # The next right click opens the piece's menu at once; its quick action, pressed as a screen
        # reader does, closes the menu and sets the placement's step.
        if placement_steps(session) == [10]:
            raise RoadFailure('the step was 10 before the quick action')
        open_piece_menu(app)
        item = menu_item(app, 'Count by Ten')
        app.press(item)
        wait_until(lambda: menu_closed(item), 'the menu to close', 60)
        app.wait_for(lambda: placement_steps(session) == [10], 'the quick action to set the step to 10')
    return aside


def any_seen_page(mode):
    """Whether a service page in that mode is seen on the screen."""
    for address in service_pages(mode):
        page = Page(address)
        try:
            if page.evaluate('document.visibilityState') == 'visible':
                return True
        finally:
            page.close()
    return False


def open_piece_menu(app):
    """A right click on the placed tool away from its controls (its menu opens)."""
    screen, _context = tool_page('widget')
    try:
        move_pointer(*away_from_controls(app, screen))
    finally:
        screen.close()
    xdotool('click', 3)


def menu_closed(item):
    """Whether the menu of the item has gone: the item is no longer showing, or no longer exists."""
    try:
        return 'showing' not in states(item)
    except Exception:  # the menu and its items are deleted as it closes
        return True


def menu_item(app, item_name, steps=12):
    """The named item of the open pop-up menu, reached with Down as a keyboard user does (a pop-up
    menu's items are known to the accessibility bus only as the focus moves onto them)."""
    return app.down_to_menu_item(item_name, steps)


def road(session):
    piece = None
    session.preset(onboarded=True)
    with step('starting the app', 90):
        app = session.start_app(env={'QTWEBENGINE_REMOTE_DEBUGGING': f'127.0.0.1:{DEBUG_PORT}'})
    with step('signing in', 90):
        sign_in(session, app)
    with step('the workbench', 90):
        app.open_page('Studio')
        app.click(app.find('push button', DOOR))

        # The service starts; the service's own workbench page (a web document) takes the whole page,
        # and the app's own bar with "Make a useful component" goes.
        app.wait_for(lambda: app.find_now('document web') is not None
                     or app.find_now('heading', 'Tool service is not running') is not None, 'the workbench')
        if app.find_now('heading', 'Tool service is not running') is not None:
            session.keep(session.shot(), 'failed')
            raise RoadFailure('the tool service did not start')
        app.gone('heading', 'Make a useful component')
        session.keep(session.shot(), 'workbench')

    with step('making and placing a tool', 120):
        page = Page(wait_until(workbench_page, 'the workbench among the debugging targets'))
        try:
            wait_until(lambda: page.evaluate('document.readyState') == 'complete', 'the workbench loaded')

            # A model key, kept in the Secret Service; the page hears it was saved.
            page.evaluate(f'''(() => {{
                document.getElementById("provider").value = "openai";
                document.getElementById("key").value = {json.dumps(KEY)};
                document.getElementById("keep").click(); }})()''')
            app.wait_for(lambda: stored_key(session), 'the model key in the Secret Service')
            wait_until(lambda: page.evaluate('document.getElementById("keyNote").textContent') == 'The key is saved.',
                       'the page to say the key is saved')

            # A tool described; the hosted model (the stand-in backend's) writes it and it is listed.
            page.evaluate('''(() => {
                document.getElementById("words").value = "count my glasses of water";
                document.getElementById("make").click(); })()''')
            tool = wait_until(lambda: page.evaluate('''(() => {
                const item = document.querySelector("#projects li");
                return item ? item.dataset.id : null; })()'''), 'the new tool among the tools', 60)

            # Shown and placed: one copy on the ledge, and a second "Place" adds none.
            page.evaluate('document.querySelector("#projects li").click()')
            wait_until(lambda: page.evaluate('!document.getElementById("preview").hidden'), 'the preview')
            page.evaluate('document.getElementById("place").click()')
            piece = 'local/' + tool
            app.wait_for(lambda: placed_copies(session, piece) == 1, f'{piece} placed on the ledge')
            wait_until(lambda: page.evaluate('document.getElementById("placement").textContent') == 'On the ledge',
                       'the page to hear the tool is on the ledge', 60)
            session.keep(session.shot(), 'placed')
            # A tool on the ledge is not offered "Place" again; asked anyway (the page's own
            # message), the app answers with a report, after any placing it did, and places none.
            if not page.evaluate('document.getElementById("place").disabled'):
                raise RoadFailure('"Place" is still offered for a tool on the ledge')
            reports = page.evaluate('placementReports')
            page.evaluate('bridge({ type: "place", id: shown, instance: wanted })')
            wait_until(lambda: page.evaluate('placementReports') > reports, 'the answer to the second "Place"')
            if placed_copies(session, piece) != 1:
                raise RoadFailure('a second "Place" placed the tool again')
        finally:
            page.close()
    with step('Tab round My Tarvel', 120):
        no_tab_stop_in_the_preview(session, app)
    aside = use_the_placed_tool(session, app)

    with step('taking it off the ledge', 60):
        # While the window was minimised the workbench rested: its page was kept, frozen, not thrown
        # away with what was typed in it; with the window back it is the same page, and the tool
        # chosen in its list is taken off the ledge.
        if workbench_page() is None:
            raise RoadFailure('the workbench page was thrown away while the window was minimised')
        for wid in aside:
            xdotool('windowactivate', wid)
            wait_until(lambda wid=wid: window_state(session, wid) == NORMAL and active_window(session) == wid,
                       'the main window back and active')
        page = Page(wait_until(workbench_page, 'the workbench among the debugging targets'))
        try:
            wait_until(lambda: page.evaluate('document.readyState === "complete" && !!document.querySelector("#projects li")'),
                       'the workbench back with its tools')
            page.evaluate('document.querySelector("#projects li").click()')
            wait_until(lambda: page.evaluate('document.getElementById("placement").textContent') == 'On the ledge',
                       'the page to hear the tool is on the ledge', 60)
            wait_until(lambda: page.evaluate('!document.getElementById("remove").disabled'), 'the tool shown as placed')
            page.evaluate('document.getElementById("remove").click()')
            app.wait_for(lambda: placed_copies(session, piece) == 0, f'{piece} taken off the ledge')
            wait_until(lambda: page.evaluate('document.getElementById("placement").textContent') == 'Not on the ledge',
                       'the page to hear the tool is off the ledge', 60)
        finally:
            page.close()


if __name__ == '__main__':
    run(road)
