#!/usr/bin/python3
"""The ledge as a user sees it on a real desktop.

Runs the app on the desktop that tests/support/with-desktop made (openbox, a tint2 or plank dock,
with or without picom) with a black cat at x 0.5 and a potted plant at x 0.85, and checks from the
outside, through the X server and root-window screenshots:

- the ledge panel (titled "Tarvel", type dock, ours by _NET_WM_PID) is mapped after the start;
- each piece stands where the stage geometry puts it: the centre of its ink within a few pixels of the
  expected one, its lowest pixel on the ledge's top face just above the dock;
- the panel shows the desktop's colour where it draws nothing;
- a dock that changes size or moves (tint2: its config rewritten and reloaded; plank: a launcher added)
  takes the ledge and the pieces along, and a dock moved up and back down is at rest again (ledge on
  it, opaque, pieces on it);
- the ledge never takes the dock's clicks: with the pointer (moved by xdotool, which warps it, so no
  raw motion announces it) at three points of the dock and on the bare ledge face, the window under it
  (`xdotool getmouselocation`) is not ours, and on tint2 a click on a window's task button iconifies
  the window;
- the pieces answer a pointer driven through XTEST: a right-click on the cat opens its menu, a drag of
  the plant moves it and world.json records the new place, and Pet It shows a whole heart rising above
  the cat (not cut by the window's edge);
- with --lively, a lively cat (temperament 1) walks: its position on screen changes within a minute.

Usage: with-desktop [options] -- ledge_on_desktop.py <tarvelpet> [--lively]
Each check waits for its state up to a deadline far above what a user waits for (about a second on an
idle machine), so a busy machine does not fail it; how long each took is printed with it, the figure
to watch. Every check runs even when an earlier one failed (as far as it can); the program prints one
line per check and exits 1 when any failed. Screenshots of failed checks are kept in $TARVEL_DESKTOP_ARTIFACTS
(default: the current folder's desktop-artifacts/).
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

from PIL import Image
from Xlib import X, Xatom, display, error, protocol
from Xlib.ext import shape

HERE = os.path.dirname(os.path.abspath(__file__))
STARTER = os.path.normpath(os.path.join(HERE, '../../../../TarvelPet/Resources/Starter'))

# Deadlines: what a user waits for is far less (the panel within 2 s of the start, the ledge and its
# pieces following the dock within 1 s, back at rest within 2 s); these hold on a busy 2-core machine.
MAP_DEADLINE = 20.0       # the ledge panel is mapped this long after the start
ANSWER_DEADLINE = 15.0    # the app answers a click (a menu, a moved piece) within this
HEART_DEADLINE = 15.0     # a heart shows this long after Pet It
GRAB_DEADLINE = 3.0       # another program's hold on the pointer that outlasts this is a menu left open
LEDGE_ROOM = (64, 120, 64, 0)  # how far the ledge window reaches past the stage: left, top, right, bottom
FOLLOW_DEADLINE = 10.0    # the ledge follows a dock that moved or changed size within this
DRAW_DEADLINE = 10.0      # … and draws its pieces where they belong within this of standing there
CALM_DEADLINE = 15.0      # a dock back at rest has its ledge back on it, opaque, within this
WALK_DEADLINE = 60.0      # a lively cat changes its position on screen within this
CENTRE_TOLERANCE = 6      # pixels
FOOT_TOLERANCE = 3        # pixels
INK_THRESHOLD = 40        # largest channel difference that still counts as the same colour
WALKED = 12               # pixels: a cat whose ink centre moved this far has walked


def round_half_away(v):
    return int(v + 0.5) if v >= 0 else -int(-v + 0.5)


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    def __eq__(self, other):
        return isinstance(other, Rect) and (self.x, self.y, self.w, self.h) == (other.x, other.y, other.w, other.h)

    def close_to(self, other, tolerance=1):
        return all(abs(a - b) <= tolerance for a, b in
                   zip((self.x, self.y, self.w, self.h), (other.x, other.y, other.w, other.h)))

    def contains(self, x, y):
        return self.x <= x < self.right and self.y <= y < self.bottom

    def __repr__(self):
        def n(v):
            return f'{v:.0f}' if abs(v - round(v)) < 0.05 else f'{v:.1f}'
        return f'(x={n(self.x)}, y={n(self.y)}, {n(self.w)}×{n(self.h)})'


# --------------------------------------------------------------------------------------------------
# The pieces: what the world places and what their pictures look like.

class Piece:
    """A placed instance with what its package says about its size and picture."""

    def __init__(self, name, template, x, package_dir):
        self.name, self.template, self.x = name, template, x
        manifest = json.load(open(os.path.join(package_dir, 'manifest.json')))
        self.height_units = manifest['size']['height']
        self.foot = manifest['size'].get('foot', 0)
        still = Image.open(os.path.join(package_dir, manifest['look']['still'])).convert('RGBA')
        self.still = still
        self.aspect = still.width / still.height

    def frame(self, g):
        """The piece's picture on screen (root coordinates) for the geometry g, at depth 0.5."""
        height = 1 * self.height_units * g.h * (1 - 0.5 * g.k) * 1.5
        width = height * self.aspect
        lo = g.dock.x + 0.35 * g.r + 0.45 * width
        hi = g.dock.right - 0.35 * g.r - 0.45 * width
        lower, upper = g.run
        cx = min(max(lower + self.x * (upper - lower), lo), hi) if lo < hi else g.dock.x + g.dock.w / 2
        px, py = g.surface_point(cx)
        return Rect(px - width / 2, py - (1 - self.foot) * height, width, height)

    def expected_ink(self, g, above_y):
        """(centre x of the ink above the row above_y, lowest ink y) of the still picture in its frame."""
        f = self.frame(g)
        sx, sy = f.w / self.still.width, f.h / self.still.height
        alpha = self.still.getchannel('A')
        columns = []
        last_row = None
        for row in range(self.still.height):
            if f.y + row * sy >= above_y:
                break
            for col in range(self.still.width):
                if alpha.getpixel((col, row)) > 128:
                    columns.append(col)
        for row in range(self.still.height - 1, -1, -1):
            if any(alpha.getpixel((col, row)) > 128 for col in range(self.still.width)):
                last_row = row
                break
        if not columns:
            return f.x + f.w / 2, f.bottom
        centre = f.x + (min(columns) + max(columns) + 1) / 2 * sx
        return centre, f.y + (last_row + 1) * sy


class Geometry:
    """Where the stage puts things on screen, for a dock frame (root coordinates) on a screen."""

    def __init__(self, dock, screen_w, screen_h, pieces):
        self.dock = dock
        self.h = dock.h
        self.screen_w, self.screen_h = screen_w, screen_h
        self.lip = round_half_away(0.2 * self.h)
        self.r = 0.2 * self.h
        self.run = (dock.x + self.r, dock.right - self.r)
        self.vanishing_height = 0.55 * screen_h
        self.k = self.lip / self.vanishing_height
        self.vanishing = (screen_w / 2, dock.y - self.vanishing_height)
        units = 1.55
        for p in pieces:
            units = max(units, p.height_units * 1.5 * 1.08 + 0.12)
        self.headroom = round_half_away(self.h * min(units, 4.5))
        left = max(dock.x, 0)
        right = screen_w - dock.right
        margin = 0 if right < 0 else max(min(left, right) - 2, 0)
        self.margin = min(margin, round_half_away(self.h * 0.5))

    @property
    def face_back(self):
        """The row of the top face's back edge (straight part)."""
        return self.dock.y - self.lip

    def surface_point(self, x):
        """The point of the top face at depth 0.5 above the dock's top edge at x."""
        vx, vy = self.vanishing
        return x + 0.5 * self.k * (vx - x), self.dock.y + 0.5 * self.k * (vy - self.dock.y)

    def ledge_frame(self):
        return Rect(self.dock.x - self.margin, self.dock.bottom - (self.h + self.lip + self.headroom),
                    self.dock.w + 2 * self.margin, self.h + self.lip + self.headroom)

    def ledge_window(self):
        """The ledge panel's window: the stage's frame and the room around it for effects."""
        f = self.ledge_frame()
        left, top, right, bottom = LEDGE_ROOM
        return Rect(f.x - left, f.y - top, f.w + left + right, f.h + top + bottom)


# --------------------------------------------------------------------------------------------------
# The desktop as seen through the X server.

class Desktop:
    def __init__(self):
        self.d = display.Display()
        self.screen = self.d.screen()
        self.root = self.screen.root
        self.width, self.height = self.screen.width_in_pixels, self.screen.height_in_pixels
        self.background = tuple(int(os.environ.get('TARVEL_DESKTOP_BACKGROUND', '3a6ea5')[i:i + 2], 16)
                                for i in (0, 2, 4))

    def atom(self, name):
        return self.d.intern_atom(name)

    def prop(self, window, name):
        try:
            p = window.get_full_property(self.atom(name), X.AnyPropertyType)
        except error.XError:
            return None
        return list(p.value) if p and p.format == 32 else (p.value if p else None)

    def types(self, window):
        return [self.d.get_atom_name(a) for a in (self.prop(window, '_NET_WM_WINDOW_TYPE') or [])]

    def pid(self, window):
        v = self.prop(window, '_NET_WM_PID')
        return v[0] if v else None

    def name(self, window):
        v = self.prop(window, '_NET_WM_NAME')
        if v is not None:
            return v.decode('utf-8', 'replace') if isinstance(v, bytes) else str(v)
        try:
            n = window.get_wm_name()
            return n.decode('latin-1') if isinstance(n, bytes) else n
        except error.XError:
            return None

    def root_rect(self, window):
        g = window.get_geometry()
        t = window.translate_coords(self.root, 0, 0)
        return Rect(-t.x, -t.y, g.width, g.height)

    def stage_rect(self, window):
        """The stage's part of the ledge window: the window less the room around it for effects."""
        r = self.root_rect(window)
        left, top, right, bottom = LEDGE_ROOM
        return Rect(r.x + left, r.y + top, r.w - left - right, r.h - top - bottom)

    def mapped(self, window):
        return window.get_attributes().map_state == X.IsViewable

    def windows(self, depth=3):
        """Every window down to the given depth below the root (clients sit in the manager's frames)."""
        out, level = [], [self.root]
        for _ in range(depth):
            nxt = []
            for w in level:
                try:
                    nxt.extend(w.query_tree().children)
                except error.XError:
                    pass
            out.extend(nxt)
            level = nxt
        return out

    def ledge(self, app_pid):
        """The app's ledge panel: (window, mapped), or (None, False)."""
        self.d.sync()
        found = None
        for w in self.windows():
            try:
                if self.name(w) == 'Tarvel' and self.pid(w) == app_pid:
                    if self.mapped(w):
                        return w, True
                    found = w
            except error.XError:
                continue
        return found, False

    def dock(self, app_pid):
        """The dock client and its frame: its strut band, else its input shape's box, else its geometry."""
        best = None
        for wid in self.prop(self.root, '_NET_CLIENT_LIST') or []:
            w = self.d.create_resource_object('window', wid)
            try:
                if '_NET_WM_WINDOW_TYPE_DOCK' not in self.types(w) or self.pid(w) == app_pid:
                    continue
                bounds = self.root_rect(w)
                key = (bounds.w > bounds.h, self.mapped(w), bounds.bottom, bounds.w)
            except error.XError:
                continue
            if best is None or key > best[0]:
                best = (key, w, bounds)
        if best is None:
            return None, None
        _, w, bounds = best
        partial = self.prop(w, '_NET_WM_STRUT_PARTIAL') or []
        plain = self.prop(w, '_NET_WM_STRUT') or []
        if len(partial) >= 12 and partial[3] > 0:
            left, right = max(partial[10], bounds.x), min(partial[11] + 1, bounds.right)
            height = min(partial[3], bounds.h)
            if right > left:
                return w, Rect(left, bounds.bottom - height, right - left, height)
        if len(plain) >= 4 and plain[3] > 0:
            height = min(plain[3], bounds.h)
            return w, Rect(bounds.x, bounds.bottom - height, bounds.w, height)
        try:
            rects = w.shape_get_rectangles(shape.SK.Input).rectangles
        except error.XError:
            rects = []
        if rects:
            x0 = max(min(r.x for r in rects), 0)
            y0 = max(min(r.y for r in rects), 0)
            x1 = min(max(r.x + r.width for r in rects), bounds.w)
            y1 = min(max(r.y + r.height for r in rects), bounds.h)
            if x1 > x0 and y1 > y0 and (x1 - x0, y1 - y0) != (bounds.w, bounds.h):
                return w, Rect(bounds.x + x0, bounds.y + y0, x1 - x0, y1 - y0)
        return w, bounds

    def opacity(self, window):
        """The panel's _NET_WM_WINDOW_OPACITY as a fraction (1 when unset)."""
        v = self.prop(window, '_NET_WM_WINDOW_OPACITY')
        return v[0] / 0xffffffff if v else 1.0

    def shot(self):
        raw = self.root.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xffffffff)
        return Image.frombytes('RGB', (self.width, self.height), raw.data, 'raw', 'BGRX')

    def shot_box(self, x0, y0, x1, y1):
        raw = self.root.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xffffffff)
        return Image.frombytes('RGB', (x1 - x0, y1 - y0), raw.data, 'raw', 'BGRX')


def differs(a, b, threshold=INK_THRESHOLD):
    return max(abs(a[i] - b[i]) for i in range(3)) > threshold


# --------------------------------------------------------------------------------------------------
# Finding the pieces in a screenshot.

def empty_colour(img, g, ledge):
    """The colour of most of the panel above the ledge's top face: what the panel shows where it draws
    nothing (the desktop's colour when it is see-through)."""
    px = img.load()
    counts = {}
    for y in range(max(int(ledge.y), 0), int(g.face_back) - 2, 2):
        for x in range(max(int(ledge.x), 0), min(int(ledge.right), img.width), 2):
            counts[px[x, y]] = counts.get(px[x, y], 0) + 1
    return max(counts, key=counts.get) if counts else None


def ink_clusters(img, g, ledge, background):
    """Column runs (x0, x1 exclusive) of pixels that are not the desktop's colour above the ledge's
    top face, inside the ledge panel; gaps of up to 3 columns are bridged."""
    px = img.load()
    top = max(int(ledge.y), 0)
    bottom = int(g.face_back) - 2
    x_lo, x_hi = max(int(ledge.x), 0), min(int(ledge.right), img.width)
    inked = [any(differs(px[x, y], background) for y in range(top, bottom)) for x in range(x_lo, x_hi)]
    clusters, start, gap = [], None, 0
    for i, on in enumerate(inked + [False] * 5):
        if on:
            if start is None:
                start = i
            gap = 0
            end = i + 1
        elif start is not None:
            gap += 1
            if gap > 3:
                clusters.append((x_lo + start, x_lo + end))
                start = None
    return [c for c in clusters if c[1] - c[0] >= 4]


def assign(clusters, frames):
    """Groups the column runs by piece: a run belongs to the piece whose expected frame it overlaps
    (widened by the tolerance), the nearest one when several; a piece's ink may be several runs (a
    cat's tail stands apart from its body). Returns one (x0, x1) extent or None per frame."""
    slack = CENTRE_TOLERANCE + 2
    groups = [[] for _ in frames]
    for c in clusters:
        owners = [i for i, f in enumerate(frames) if c[0] < f.right + slack and c[1] > f.x - slack]
        if owners:
            mid = (c[0] + c[1]) / 2
            groups[min(owners, key=lambda i: abs(mid - (frames[i].x + frames[i].w / 2)))].append(c)
    return [(min(c[0] for c in g), max(c[1] for c in g)) if g else None for g in groups]


def lowest_ink(img, g, extent, clusters, ledge, empty):
    """The lowest row of the piece in the columns of its ink: above the face, a pixel that is not the
    panel's empty colour; on the face and just below it, a pixel that is neither the face's own colour
    in that row (the median of the row along the run away from every piece) nor far from the colours
    of the piece's own ink above the face (a dock drawn below the face varies from column to column)."""
    px = img.load()
    x0, x1 = extent
    lowest = None
    counts = {}
    for y in range(max(int(ledge.y), 0), int(g.face_back) - 2):
        for x in range(x0, x1):
            if differs(px[x, y], empty):
                lowest = y
                counts[px[x, y]] = counts.get(px[x, y], 0) + 1
    # Its body colours, not the blends along its outline.
    total = sum(counts.values())
    colours = [c for c in counts if counts[c] >= 0.02 * total]
    # The face is uniform along the run (the straight part of its back edge); past the run's ends it
    # curves away, so only the piece's columns over the run are compared there.
    lo, hi = int(g.run[0]) + 4, int(g.run[1]) - 4
    free = [x for x in range(lo, hi) if all(not (c0 - 8 <= x < c1 + 8) for c0, c1 in clusters)]
    columns = range(max(x0 + 2, lo), min(x1 - 2, hi))
    for y in range(int(g.face_back) - 2, min(int(g.dock.y) + 4, img.height)):
        if not free:
            break
        row = [px[x, y] for x in free[::3]]
        reference = tuple(statistics.median(c[i] for c in row) for i in range(3))
        if any(differs(px[x, y], reference) and any(not differs(px[x, y], c) for c in colours)
               for x in columns):
            lowest = y
    return lowest


# --------------------------------------------------------------------------------------------------
# The app and the checks.

class Run:
    """One start of the app with its own data folder, state folder and world."""

    def __init__(self, app, instances, packages=()):
        self.folder = tempfile.mkdtemp(prefix='tarvel-desktop-test-')
        self.data = os.path.join(self.folder, 'data')
        self.state = os.path.join(self.folder, 'state')
        os.makedirs(os.path.join(self.data, 'Objects'))
        os.makedirs(self.state)
        for source, package_id, changes in packages:
            target = os.path.join(self.data, 'Objects', package_id.replace('/', '__'))
            shutil.copytree(source, target)
            path = os.path.join(target, 'manifest.json')
            manifest = json.load(open(path))
            manifest.update(changes, id=package_id)
            json.dump(manifest, open(path, 'w'), indent=2, sort_keys=True)
        world = {'schema': 1, 'instances': [{
            'id': str(uuid.uuid4()).upper(), 'template': template,
            'placement': {'x': x, 'layer': 'ledge', 'scale': 1, 'flipped': False},
            'params': {}, 'state': {}, 'created': '2026-01-01T00:00:00Z'} for template, x in instances]}
        json.dump(world, open(os.path.join(self.data, 'world.json'), 'w'), indent=2, sort_keys=True)
        # A runtime folder of its own: the app keeps its one-instance lock and socket there, and a
        # TarvelPet of the user's, or of another run beside this one, must not answer in its place.
        runtime = os.path.join(self.folder, 'runtime')
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, TARVEL_DATA_DIR=self.data, XDG_STATE_HOME=self.state,
                   XDG_CONFIG_HOME=os.path.join(self.folder, 'config'), XDG_RUNTIME_DIR=runtime)
        self.log = open(os.path.join(self.folder, 'app.log'), 'w')
        self.started = time.monotonic()
        self.process = subprocess.Popen([app], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    @property
    def pid(self):
        return self.process.pid

    def placement(self, template):
        """The x world.json gives the first instance of a template (None when unreadable)."""
        try:
            world = json.load(open(os.path.join(self.data, 'world.json')))
        except (OSError, ValueError):
            return None
        for instance in world.get('instances', []):
            if instance.get('template') == template:
                return instance.get('placement', {}).get('x')
        return None

    def stage_states(self):
        """(event, fields) of the stage log's records that tell the stage's whole state: a change of
        state, and the heartbeat and life-cycle records that repeat it (a state held since the start
        is told again only by those)."""
        path = os.path.join(self.state, 'Tarvel', 'stage.jsonl')
        out = []
        try:
            for line in open(path):
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                fields = record.get('fields', {})
                if record.get('event') == 'stage_state' or 'ledge.frame' in fields:
                    out.append((record.get('event'), fields))
        except OSError:
            pass
        return out

    def diagnosis(self):
        """A line on what the app itself says: exit status, last stage state, its frames."""
        parts = []
        code = self.process.poll()
        if code is not None:
            parts.append(f'the app exited with {code}')
        states = self.stage_states()
        if states:
            event, f = states[-1]
            parts.append(f'last stage record ({event}): ' + ', '.join(f'{k}={f.get(k)}' for k in
                         ('state', 'dockRawFrame', 'expectedLedgeFrame', 'ledge.frame', 'ledge.alpha',
                          'transparency') if k in f))
        else:
            parts.append('stage log: no stage_state record')
        return '; '.join(parts)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class Checks:
    def __init__(self, label):
        self.label = label
        self.results = []
        self.artifacts = os.environ.get('TARVEL_DESKTOP_ARTIFACTS', os.path.join(os.getcwd(), 'desktop-artifacts'))

    def record(self, name, ok, detail=''):
        self.results.append((name, ok))
        print(f'{"PASS" if ok else "FAIL"} [{self.label}] {name}' + (f': {detail}' if detail else ''), flush=True)
        return ok

    def keep(self, img, what):
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, f'{self.label}-{what}.png'.replace(' ', '_'))
        img.save(path)
        return path


def wait_for(predicate, timeout, step=0.02):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)


def check_pieces(checks, desk, run, pieces, phase, dock=None, deadline=DRAW_DEADLINE):
    """Each piece's ink centre and lowest pixel against the geometry of the dock as it is now, looked at
    until they are right or `deadline` seconds have passed (the ledge window follows the dock at once,
    its drawing a frame or so later)."""
    start = time.monotonic()
    end = start + deadline
    while True:
        results = look_at_pieces(desk, run, pieces, phase, dock)
        if all(not problems for _, problems, _ in results) or time.monotonic() >= end:
            break
        time.sleep(0.05)
    took = time.monotonic() - start
    kept = None
    for name, problems, img in results:
        if problems and img is not None:
            kept = kept or checks.keep(img, phase)
            problems[-1] = problems[-1].replace('{screenshot}', kept)
        checks.record(name, not problems, '; '.join(problems) or f'{took:.2f} s')


def look_at_pieces(desk, run, pieces, phase, dock):
    """[(check name, problems, screenshot)] for each piece, from one screenshot."""
    window, mapped = desk.ledge(run.pid)
    if not mapped:
        return [(f'{p.name} on the ledge ({phase})', ['no mapped ledge panel to look at; ' + run.diagnosis()], None)
                for p in pieces]
    if dock is None:
        _, dock = desk.dock(run.pid)
    g = Geometry(dock, desk.width, desk.height, pieces)
    ledge = desk.stage_rect(window)
    img = desk.shot()
    # Pieces are told from what the panel shows around them: the desktop's colour, or, on a panel
    # that is not see-through (its own check fails), the panel's own empty colour.
    empty = empty_colour(img, g, ledge) or desk.background
    note = '' if not differs(empty, desk.background, 3) else \
        f' (the panel shows {empty} where it draws nothing, not the desktop colour {desk.background})'
    clusters = ink_clusters(img, g, ledge, empty)
    found = ', '.join(f'x={a}…{b - 1}' for a, b in clusters) or 'none'
    extents = assign(clusters, [p.frame(g) for p in pieces])
    results = []
    for p, extent in zip(pieces, extents):
        want_x, want_low = p.expected_ink(g, g.face_back - 2)
        frame = p.frame(g)
        name = f'{p.name} on the ledge ({phase})'
        problems = []
        if extent is None:
            problems.append(f'no {p.name} where it belongs: nothing drawn above the ledge face over '
                            f'x={frame.x:.0f}…{frame.right:.0f}{note}; expected the {p.name} centred at x={want_x:.0f}')
        else:
            centre = (extent[0] + extent[1]) / 2
            if abs(centre - want_x) > CENTRE_TOLERANCE:
                problems.append(f'{p.name} centre at x={centre:.0f}, expected {want_x:.0f}±{CENTRE_TOLERANCE}')
            if extent[1] - extent[0] > 1.5 * frame.w:
                problems.append(f'{p.name} ink spans x={extent[0]}…{extent[1] - 1}, wider than its '
                                f'{frame.w:.0f} px picture{note}')
            low = lowest_ink(img, g, extent, clusters, ledge, empty)
            if low is None or abs(low + 1 - want_low) > FOOT_TOLERANCE:
                where = 'none found' if low is None else f'y={low}'
                problems.append(f'{p.name} lowest pixel {where}, expected y={want_low - 1:.0f}±{FOOT_TOLERANCE} '
                                f'(on the ledge face y={g.face_back}…{g.dock.y - 1}, dock top {g.dock.y})')
        if problems:
            problems.append(f'ink seen at {found}{note}; dock {dock}, ledge stage {ledge}; screenshot {{screenshot}}; '
                            f'{run.diagnosis()}')
        results.append((name, problems, img))
    return results


def check_see_through(checks, desk, run, pieces):
    """Points of the panel far from the ledge and from every piece show the desktop's colour."""
    window, mapped = desk.ledge(run.pid)
    if not mapped:
        checks.record('panel shows the desktop where it draws nothing', False,
                      'no mapped ledge panel to look at; ' + run.diagnosis())
        return
    _, dock = desk.dock(run.pid)
    g = Geometry(dock, desk.width, desk.height, pieces)
    ledge = desk.stage_rect(window)
    y = int(g.face_back) - 30
    boxes = [p.frame(g) for p in pieces]
    candidates = [g.run[0] + f * (g.run[1] - g.run[0]) for f in (0.05, 0.2, 0.3, 0.65, 0.95)]
    points = [(int(x), y) for x in candidates
              if ledge.contains(x, y) and all(x < b.x - 30 or x > b.right + 30 for b in boxes)][:3]
    if len(points) < 2:
        checks.record('panel shows the desktop where it draws nothing', False,
                      f'the ledge stage {ledge} covers too few points 30 px above the ledge face away '
                      f'from the pieces to look at (dock {dock})')
        return
    # The panel's shape may follow its drawing a frame later: looked at until right, or the deadline.
    seen = {}

    def clear():
        seen['img'] = desk.shot()
        seen['wrong'] = [(x, y, seen['img'].getpixel((x, y))) for x, y in points
                         if differs(seen['img'].getpixel((x, y)), desk.background, 3)]
        return not seen['wrong']
    wait_for(clear, DRAW_DEADLINE, step=0.05)
    img, wrong = seen['img'], seen['wrong']
    detail = ''
    if wrong:
        kept = checks.keep(img, 'see-through')
        detail = '; '.join(f'pixel ({x}, {y}) inside the panel is {c}, expected the desktop colour '
                           f'{desk.background}' for x, y, c in wrong)
        detail += f'; ledge stage {ledge}; screenshot {kept}; {run.diagnosis()}'
    checks.record('panel shows the desktop where it draws nothing', not wrong, detail)


def follow(checks, desk, run, pieces, what, change, deadline, opaque=False, dock_may_refuse=False):
    """Changes the dock, waits until the dock itself has changed, then gives the ledge `deadline`
    seconds to stand on it again (frame as the geometry says; opaque if asked); then the pieces.
    dock_may_refuse: a dock that does not take the change (plank reads its launchers folder when it
    gets to it) makes the check a skip, not a failure of the app."""
    _, before = desk.dock(run.pid)
    change()
    changed = wait_for(lambda: (lambda d: d if d and not d.close_to(before, 0) else None)(desk.dock(run.pid)[1]), 10)
    if not changed:
        if dock_may_refuse:
            print(f'SKIP [{checks.label}] ledge follows: {what}: the dock did not change (still {before})', flush=True)
            return True
        checks.record(f'ledge follows: {what}', False, f'the dock did not change (still {before}); nothing to test')
        return False
    # The dock may still be settling (a panel resizes in steps): wait until it holds still for 0.1 s.
    dock = changed
    while True:
        time.sleep(0.1)
        _, now = desk.dock(run.pid)
        if now.close_to(dock, 0):
            break
        dock = now
    settled = time.monotonic()
    g = Geometry(dock, desk.width, desk.height, pieces)
    expected = g.ledge_window()

    def state():
        window, mapped = desk.ledge(run.pid)
        if not mapped:
            return None
        frame = desk.root_rect(window)
        alpha = desk.opacity(window)
        return frame, alpha

    def on_dock():
        s = state()
        return s and s[0].close_to(expected) and (not opaque or s[1] >= 0.999)

    ok = wait_for(on_dock, deadline)
    took = time.monotonic() - settled
    if ok:
        checks.record(f'ledge follows: {what}', True, f'{took:.2f} s')
    else:
        s = state()
        seen = 'not mapped' if s is None else f'at {s[0]} with opacity {s[1]:.2f}'
        checks.record(f'ledge follows: {what}', False,
                      f'{deadline:.1f} s after the dock settled at {dock} the ledge panel is {seen}; expected '
                      f'{expected}{" fully opaque" if opaque else ""}; {run.diagnosis()}')
    check_pieces(checks, desk, run, pieces, what, dock)
    return ok


# --------------------------------------------------------------------------------------------------
# The pointer: moved and pressed through xdotool (it warps the pointer and presses through XTEST, as a
# remote desktop or an accessibility tool does: no raw motion announces it).

def xdotool(*args):
    return subprocess.run(['xdotool', *[str(a) for a in args]], check=True, capture_output=True, text=True,
                          timeout=20).stdout


def pointer_location():
    """Where the X server has the pointer: `xdotool getmouselocation` as a dict (X, Y, SCREEN, WINDOW)."""
    return {k: int(v) for k, v in (line.split('=', 1) for line in xdotool('getmouselocation', '--shell').split())}


def move_pointer(x, y, deadline=10):
    """Moves the pointer to (x, y) and returns once the X server has it there. (`mousemove --sync`
    waits for the pointer to leave where it was: 15 s when it stands on (x, y) already.)"""
    x, y = int(x), int(y)
    xdotool('mousemove', x, y)
    end = time.monotonic() + deadline
    while (at := pointer_location())['X'] != x or at['Y'] != y:
        if time.monotonic() >= end:
            raise RuntimeError(f'the pointer did not reach ({x}, {y}) within {deadline} s: it is at ({at["X"]}, {at["Y"]})')
        time.sleep(0.01)


def pointer_held_elsewhere(desk):
    """Whether another client holds the pointer (a dock's animation or drag, a menu): a press then goes
    to that client, not to the window under the pointer."""
    status = desk.root.grab_pointer(False, 0, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
    if status == X.GrabSuccess:
        desk.d.ungrab_pointer(X.CurrentTime)
        desk.d.sync()
        return False
    return True


def press_target(desk, pid):
    """What a press at the pointer lands on now: the window under it, whether that is ours, and
    whether the point lies in our ledge panel's input region (the pixels where it takes presses)."""
    at = pointer_location()
    ours = at['WINDOW'] in our_windows(desk, pid)
    window, mapped = desk.ledge(pid)
    region = 'no ledge panel mapped'
    if mapped:
        try:
            r = desk.root_rect(window)
            x, y = at['X'] - r.x, at['Y'] - r.y
            rects = window.shape_get_rectangles(shape.SK.Input).rectangles
            region = any(q.x <= x < q.x + q.width and q.y <= y < q.y + q.height for q in rects)
        except error.XError as e:
            region = f'unknown ({e})'
    return f'window {at["WINDOW"]:#x} at ({at["X"]}, {at["Y"]}), ours: {ours}, in our ledge\'s input region: {region}'


def press_when_free(desk, pid, *action):
    """Runs an xdotool pointer action (a click, a press) once no other client holds the pointer, as a
    person's click would come after the dock's own grab ended. Returns whether it was held at first
    and what the press landed on (press_target, read just before it)."""
    held = pointer_held_elsewhere(desk)
    if held:
        start = time.monotonic()
        # A dock's own grab (an animation, a drag) ends by itself; a menu left open holds on (the
        # window manager's desktop menu after a click that missed the ledge): Escape closes it, as
        # a person would, so that one missed click does not take the next check with it.
        if not wait_for(lambda: not pointer_held_elsewhere(desk), GRAB_DEADLINE):
            xdotool('key', 'Escape')
            print('note: the pointer was still held: Escape sent', flush=True)
            wait_for(lambda: not pointer_held_elsewhere(desk), ANSWER_DEADLINE)
        print(f'note: another client held the pointer before `xdotool {" ".join(map(str, action))}`; '
              f'free after {time.monotonic() - start:.2f} s', flush=True)
    target = press_target(desk, pid)
    xdotool(*action)
    return held, target


def window_under_pointer(x, y):
    """Moves the pointer to (x, y) and returns the window `xdotool getmouselocation` names there."""
    move_pointer(x, y)
    return pointer_location()['WINDOW']


def our_windows(desk, pid):
    """Every window of the app (by _NET_WM_PID): name, types, mapped, unmanaged (override-redirect)."""
    out = {}
    for w in desk.windows():
        try:
            if desk.pid(w) == pid:
                attributes = w.get_attributes()
                out[w.id] = (desk.name(w), desk.types(w), attributes.map_state == X.IsViewable,
                             bool(attributes.override_redirect))
        except error.XError:
            continue
    return out


def related(desk, a, b):
    """Whether one window holds the other (a frame and its client) or they are one."""
    def ancestors(wid):
        out, w = [wid], desk.d.create_resource_object('window', wid)
        try:
            while True:
                parent = w.query_tree().parent
                if not parent or parent.id == desk.root.id:
                    return out
                out.append(parent.id)
                w = parent
        except error.XError:
            return out
    return a in ancestors(b) or b in ancestors(a)


def ink_point(img, extent, ledge, face_back, empty):
    """A point well inside a piece's ink: in the middle column of its extent, half way between the
    first and the last ink pixel above the ledge face."""
    x = (extent[0] + extent[1]) // 2
    rows = [y for y in range(max(int(ledge.y), 0), int(face_back) - 2) if differs(img.getpixel((x, y)), empty)]
    if not rows:
        return None
    y = (rows[0] + rows[-1]) // 2
    # The middle row may fall between a body and a tail: take the ink row nearest to it.
    y = min(rows, key=lambda r: abs(r - y))
    return x, y


def find_pieces(desk, run, pieces):
    """(geometry, ledge window rect, screenshot, empty colour, extents by piece) as the screen shows them."""
    window, mapped = desk.ledge(run.pid)
    if not mapped:
        return None
    _, dock = desk.dock(run.pid)
    g = Geometry(dock, desk.width, desk.height, pieces)
    ledge = desk.stage_rect(window)
    img = desk.shot()
    empty = empty_colour(img, g, ledge) or desk.background
    extents = assign(ink_clusters(img, g, ledge, empty), [p.frame(g) for p in pieces])
    return g, ledge, img, empty, dict(zip([p.name for p in pieces], extents))


def check_pass_through(checks, desk, run, pieces, dock_kind):
    """The window under the pointer at points of the dock and of the bare ledge face is not ours; on
    tint2 a click on a window's task button iconifies it."""
    found = find_pieces(desk, run, pieces)
    if not found:
        checks.record('clicks pass through the ledge', False, 'no mapped ledge panel; ' + run.diagnosis())
        return
    g, ledge, img, empty, extents = found
    dock_window, dock = desk.dock(run.pid)
    ours = our_windows(desk, run.pid)
    # Columns near a piece (its picture and ink, widened) are left alone: a piece may reach down there.
    busy = [(p.frame(g).x - 12, p.frame(g).right + 12) for p in pieces]
    busy += [(e[0] - 12, e[1] + 12) for e in extents.values() if e]
    free = lambda x: all(not (a <= x <= b) for a, b in busy)
    columns = [dock.x + f * dock.w for f in (0.06, 0.2, 0.35, 0.62, 0.94)]
    dock_points = [(int(x), int(dock.y + dock.h / 2)) for x in columns if free(x)][:3]
    face_y = int((g.face_back + g.dock.y) / 2)
    face_x = next((int(x) for x in (g.run[0] + f * (g.run[1] - g.run[0]) for f in (0.25, 0.15, 0.7, 0.4)) if free(x)), None)
    if len(dock_points) < 3 or face_x is None:
        checks.record('clicks pass through the ledge', False,
                      f'too few points of the dock {dock} away from the pieces to try ({dock_points}, face {face_x})')
        return
    for what, (x, y) in [(f'dock point {i + 1}', p) for i, p in enumerate(dock_points)] + [('bare ledge face', (face_x, face_y))]:
        seen = window_under_pointer(x, y)
        problems = []
        if seen in ours:
            problems.append(f'the window under the pointer is ours: {seen:#x} {ours[seen]}')
        elif what.startswith('dock') and not related(desk, seen, dock_window.id):
            problems.append(f'the window under the pointer is {seen:#x}, not the dock {dock_window.id:#x} (nor its frame)')
        if problems and ledge.contains(x, y):
            problems.append(f'ledge stage {ledge}; {run.diagnosis()}')
        checks.record(f'the {what} at ({x}, {y}) is not ours', not problems, '; '.join(problems))

    if dock_kind != 'tint2':
        return
    # A click on the task button of the active window iconifies it. The task bar is made to hold that
    # button alone at its start: the main window closed (the app stays), the desktop's name hidden.
    close_main_window(desk, run, wait_for_it=0)
    tint2_config(os.environ['TARVEL_TINT2_CONFIG'], taskbar_name='0')
    settled = wait_for(lambda: settled_ledge(desk, run, pieces), 10)
    if not settled:
        checks.record('a click on the dock reaches it', False, f'the dock and the ledge did not settle after tint2 '
                      f'reloaded; {run.diagnosis()}')
        return
    dock = settled
    button = (int(dock.x + 40), int(dock.y + dock.h / 2))
    if not free(button[0]):
        checks.record('a click on the dock reaches it', False, f'a piece stands over the task button at {button}')
        return
    box = (button[0] - 30, button[1] - 8, button[0] + 30, button[1] + 8)
    empty_bar = desk.shot_box(*box)
    victim = desk.root.create_window(200, 200, 400, 300, 0, desk.screen.root_depth, X.InputOutput, X.CopyFromParent,
                                     background_pixel=desk.screen.white_pixel)
    victim.set_wm_name('Tarvel test window')
    victim.set_wm_class('tarvel-test', 'TarvelTest')
    victim.map()
    desk.d.sync()
    try:
        listed = wait_for(lambda: victim.id in (desk.prop(desk.root, '_NET_CLIENT_LIST') or []), 10)
        if listed:
            xdotool('windowactivate', '--sync', victim.id)
        state = lambda: (desk.prop(victim, 'WM_STATE') or [0])[0]
        active = lambda: (desk.prop(desk.root, '_NET_ACTIVE_WINDOW') or [0])[0] == victim.id
        # The button drawn: the bar's pixels there change.
        drawn = lambda: list(desk.shot_box(*box).getdata()) != list(empty_bar.getdata())
        ready = listed and wait_for(lambda: state() == 1 and active() and drawn(), 10)
        if not ready:
            checks.record('a click on the dock reaches it', False,
                          f'the test window did not become the active normal window with its task button drawn '
                          f'(listed {bool(listed)}, WM_STATE {state()}, active {active()}, button drawn {drawn()}); '
                          f'nothing to test')
            return
        seen = window_under_pointer(*button)
        xdotool('click', 1)
        iconic = wait_for(lambda: state() == 3, ANSWER_DEADLINE)
        checks.record('a click on the dock reaches it (a task button iconifies its window)', bool(iconic),
                      '' if iconic else f'the test window is still in WM_STATE {state()} after a click at {button} '
                      f'(window under the pointer {seen:#x}, ours: {seen in our_windows(desk, run.pid)}); '
                      f'{run.diagnosis()}')
    finally:
        victim.destroy()
        desk.d.sync()


def close_window(desk, wid):
    """Asks a window to close, as its close button does."""
    window = desk.d.create_resource_object('window', wid)
    event = protocol.event.ClientMessage(window=window, client_type=desk.atom('WM_PROTOCOLS'),
                                         data=(32, [desk.atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    desk.d.sync()


def close_main_window(desk, run, wait_for_it=10):
    """Closes the app's main window once it is shown (waiting that long for it to show)."""
    def shown():
        return [wid for wid, (name, types, mapped, unmanaged) in our_windows(desk, run.pid).items()
                if mapped and not unmanaged and name == 'TarvelPet']
    for wid in wait_for(shown, wait_for_it) or shown():
        close_window(desk, wid)
    wait_for(lambda: not shown(), 10)


def settled_ledge(desk, run, pieces):
    """The dock once it holds still for 0.2 s with the ledge window where the geometry puts it; else None."""
    _, before = desk.dock(run.pid)
    time.sleep(0.2)
    _, dock = desk.dock(run.pid)
    window, mapped = desk.ledge(run.pid)
    if not dock or not before or not dock.close_to(before, 0) or not mapped:
        return None
    expected = Geometry(dock, desk.width, desk.height, pieces).ledge_window()
    return dock if desk.root_rect(window).close_to(expected) else None


def menus_of(desk, pid):
    """Our mapped pop-up windows (a menu): unmanaged, and neither of the stage's own windows."""
    return [wid for wid, (name, types, mapped, unmanaged) in our_windows(desk, pid).items()
            if mapped and unmanaged and name not in ('Tarvel', 'Tarvel Sky')]


def check_pointer_on_pieces(checks, desk, run, pieces):
    """A right-click on the cat opens its menu; a drag moves the plant and world.json records it."""
    found = find_pieces(desk, run, pieces)
    if not found:
        checks.record('a right-click on a piece opens its menu', False, 'no mapped ledge panel; ' + run.diagnosis())
        return
    g, ledge, img, empty, extents = found
    cat, plant = pieces
    at = extents[cat.name] and ink_point(img, extents[cat.name], ledge, g.face_back, empty)
    if not at:
        checks.record('a right-click on a piece opens its menu', False, f'no cat to be seen; {run.diagnosis()}')
    else:
        move_pointer(*at)
        held, target = press_when_free(desk, run.pid, 'click', 3)
        menu = wait_for(lambda: menus_of(desk, run.pid), ANSWER_DEADLINE)
        checks.record('a right-click on a piece opens its menu', bool(menu),
                      '' if menu else f'no menu of ours mapped after a right-click at {at} (at the press: {target}; '
                      f'pointer held by another client before the click: {held}, now: {pointer_held_elsewhere(desk)}; '
                      f'window under the pointer now {window_under_pointer(*at):#x}); our windows '
                      f'{our_windows(desk, run.pid)}; {run.diagnosis()}')
        if menu:
            xdotool('key', 'Escape')
            wait_for(lambda: not menus_of(desk, run.pid), ANSWER_DEADLINE)

    at = extents[plant.name] and ink_point(img, extents[plant.name], ledge, g.face_back, empty)
    if not at:
        checks.record('a drag moves a piece and world.json records it', False, f'no plant to be seen; {run.diagnosis()}')
        return
    # Away from the cat (toward the ledge's right end), so that the cat stays in front for Pet It.
    before = run.placement(plant.template)
    move_pointer(*at)
    held, target = press_when_free(desk, run.pid, 'mousedown', 1)
    for dx in range(4, 64, 6):
        move_pointer(at[0] + dx, at[1])
    xdotool('mouseup', 1)
    moved = wait_for(lambda: (lambda x: x is not None and before is not None and x > before + 0.02)(run.placement(plant.template)),
                     ANSWER_DEADLINE)
    after = run.placement(plant.template)
    checks.record('a drag moves a piece and world.json records it', bool(moved),
                  f'x {before} → {after}' if moved else f'world.json has the plant at x {after} (was {before}) after a '
                  f'drag of 58 px to the right from {at} (at the press: {target}; pointer held by another client before the '
                  f'press: {held}); '
                  f'{run.diagnosis()}')


def pink(c):
    r, g, b = c[:3]
    return r > 170 and g < 130 and b < 160 and r - g > 90


def check_heart(checks, desk, run, pieces):
    """Pet It from the cat's menu: a screenshot shows the whole heart above the cat."""
    name = 'Pet It shows the whole heart above the pet'
    found = find_pieces(desk, run, pieces)
    if not found:
        checks.record(name, False, 'no mapped ledge panel; ' + run.diagnosis())
        return
    g, ledge, img, empty, extents = found
    cat = pieces[0]
    extent = extents[cat.name]
    at = extent and ink_point(img, extent, ledge, g.face_back, empty)
    if not at:
        checks.record(name, False, f'no cat to be seen; {run.diagnosis()}')
        return
    top = next(y for y in range(max(int(ledge.y), 0), img.height) if any(differs(img.getpixel((x, y)), empty)
                                                                           for x in range(extent[0], extent[1])))
    move_pointer(*at)
    held, target = press_when_free(desk, run.pid, 'click', 3)
    if not wait_for(lambda: menus_of(desk, run.pid), ANSWER_DEADLINE):
        checks.record(name, False, f'no menu after a right-click on the cat at {at} (at the press: {target}; pointer '
                      f'held by another client before the click: {held}); {run.diagnosis()}')
        return
    # The first item that can be chosen is Pet It.
    xdotool('key', 'Down', 'Return')
    # Watch the band above the cat (up to the screen's top) until a heart shows whole, or time is up.
    window_top = ledge.y - LEDGE_ROOM[1]
    box = (max(extent[0] - 60, 0), max(int(window_top) - 40, 0), min(extent[1] + 60, desk.width), top + 4)
    best, frames = None, 0
    end = time.monotonic() + HEART_DEADLINE
    while time.monotonic() < end:
        shot = desk.shot_box(*box)
        frames += 1
        px = shot.load()
        points = [(x, y) for y in range(shot.height) for x in range(shot.width) if pink(px[x, y])]
        if points:
            xs, ys = [p[0] for p in points], [p[1] for p in points]
            blob = Rect(box[0] + min(xs), box[1] + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
            if best is None or blob.w * blob.h > best[0].w * best[0].h:
                best = (blob, shot)
            # 13 × 12 points at full size; cut by the window's edge it would be flat.
            if blob.w >= 11 and blob.h >= 10:
                break
        time.sleep(0.01)
    if best is None:
        checks.record(name, False, f'no heart seen above the cat in {frames} screenshots of {box}; {run.diagnosis()}')
        return
    blob, shot = best
    problems = []
    if not (blob.w >= 11 and blob.h >= 10):
        problems.append(f'the largest heart seen is {blob.w}×{blob.h} px at {blob} (a whole one is 13×12)')
    if blob.y <= window_top + 1:
        problems.append(f'the heart touches the ledge window\'s top edge {window_top}')
    if blob.bottom > top:
        problems.append(f'the heart is not above the cat (its ink starts at y={top})')
    if problems:
        kept = checks.keep(shot, 'heart')
        problems.append(f'ledge stage {ledge}; screenshot of {box}: {kept}; {run.diagnosis()}')
    checks.record(name, not problems, f'{blob.w}×{blob.h} px at {blob}' if not problems else '; '.join(problems))


def tint2_config(path, **settings):
    lines = open(path).read().splitlines()
    for key, value in settings.items():
        lines = [f'{key} = {value}' if line.split('=')[0].strip() == key else line for line in lines]
        if not any(line.split('=')[0].strip() == key for line in lines):
            lines.append(f'{key} = {value}')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    os.kill(int(os.environ['TARVEL_TINT2_PID']), signal.SIGUSR1)


def plank_launcher(name):
    folder = os.path.join(os.environ['XDG_CONFIG_HOME'], 'plank', 'dock1', 'launchers')
    os.makedirs(folder, exist_ok=True)
    # Written whole, then moved in: the dock sees a complete file appear.
    path = os.path.join(folder, f'{name}.dockitem')
    with open(path + '.part', 'w') as f:
        f.write(f'[PlankDockItemPreferences]\nLauncher=file:///usr/share/applications/{name}.desktop\n')
    os.replace(path + '.part', path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('app')
    parser.add_argument('--lively', action='store_true', help='also check that a lively cat walks')
    args = parser.parse_args()

    dock_kind = os.environ.get('TARVEL_DESKTOP_DOCK', 'none')
    compositor = os.environ.get('TARVEL_DESKTOP_COMPOSITOR', '0') == '1'
    label = dock_kind + ('+picom' if compositor else '')
    checks = Checks(label)
    desk = Desktop()
    if desk.dock(None)[1] is None:
        checks.record('a dock on the desktop', False, f'no dock window on the desktop ({dock_kind})')
        return 1

    cat = Piece('cat', 'tarvel/black-cat', 0.5, os.path.join(STARTER, 'tarvel__black-cat'))
    plant = Piece('plant', 'tarvel/potted-plant', 0.85, os.path.join(STARTER, 'tarvel__potted-plant'))
    pieces = [cat, plant]
    run = Run(args.app, [(p.template, p.x) for p in pieces])
    try:
        # The panel, mapped after the start (a slower one still gets the other checks).
        mapped = wait_for(lambda: desk.ledge(run.pid)[1] or run.process.poll() is not None, MAP_DEADLINE)
        took = time.monotonic() - run.started
        if desk.ledge(run.pid)[1]:
            checks.record(f'ledge panel mapped within {MAP_DEADLINE:.0f} s', True, f'{took:.2f} s')
        else:
            window, _ = desk.ledge(run.pid)
            seen = 'exists but is not mapped' if window else 'does not exist'
            checks.record(f'ledge panel mapped within {MAP_DEADLINE:.0f} s', False,
                          f'ledge panel not mapped within {MAP_DEADLINE:.0f} s (a window titled "Tarvel" with '
                          f'our _NET_WM_PID {seen}); {run.diagnosis()}')
            wait_for(lambda: desk.ledge(run.pid)[1] or run.process.poll() is not None, 8)
        # The main window opens on a first start; closed, as a user would, it cannot stand in the way
        # of what the checks look at (the app stays, on the ledge and in the tray).
        close_main_window(desk, run)
        # The starter cat rests for its first half-minute or more, so it is where it was placed; the
        # ledge fades in over a fraction of a second, which check_pieces waits out.
        check_pieces(checks, desk, run, pieces, 'at start')
        check_see_through(checks, desk, run, pieces)

        if dock_kind == 'tint2':
            config = os.environ['TARVEL_TINT2_CONFIG']
            follow(checks, desk, run, pieces, 'dock resized',
                   lambda: tint2_config(config, panel_size='45% 56'), FOLLOW_DEADLINE)
            follow(checks, desk, run, pieces, 'dock moved up',
                   lambda: tint2_config(config, panel_margin='0 60'), FOLLOW_DEADLINE)
            follow(checks, desk, run, pieces, 'dock back down, at rest',
                   lambda: tint2_config(config, panel_margin='0 0'), CALM_DEADLINE, opaque=True)
            check_see_through(checks, desk, run, pieces)
        elif dock_kind == 'plank':
            follow(checks, desk, run, pieces, 'dock grew by a launcher',
                   lambda: plank_launcher('plank'), FOLLOW_DEADLINE, dock_may_refuse=True)

        # The pointer, last: a stroked cat may set off, a carried plant stands elsewhere.
        check_pass_through(checks, desk, run, pieces, dock_kind)
        check_pointer_on_pieces(checks, desk, run, pieces)
        check_heart(checks, desk, run, pieces)
    finally:
        run.stop()

    if args.lively:
        lively_dir = os.path.join(STARTER, 'tarvel__black-cat')
        lively = Piece('lively cat', 'tests/lively-cat', 0.3, lively_dir)
        run = Run(args.app, [(lively.template, lively.x)],
                  packages=[(lively_dir, lively.template, {'temperament': 1.0})])
        try:
            wait_for(lambda: desk.ledge(run.pid)[1] or run.process.poll() is not None, 10)
            # The main window's first size reaches down behind the ledge on this screen: closed,
            # as in the first run, so that only the cat is seen through the ledge.
            close_main_window(desk, run)
            time.sleep(0.5)
            first, last, positions = None, None, []
            end = time.monotonic() + WALK_DEADLINE
            while time.monotonic() < end and run.process.poll() is None:
                window, mapped = desk.ledge(run.pid)
                if mapped:
                    _, dock = desk.dock(run.pid)
                    g = Geometry(dock, desk.width, desk.height, [lively])
                    clusters = ink_clusters(desk.shot(), g, desk.stage_rect(window), desk.background)
                    # Alone on the ledge, all the ink is the cat's (its tail may stand apart).
                    if clusters and clusters[-1][1] - clusters[0][0] <= 1.5 * lively.frame(g).w:
                        last = (clusters[0][0] + clusters[-1][1]) / 2
                        first = last if first is None else first
                        positions.append(round(last))
                        if abs(last - first) >= WALKED:
                            break
                time.sleep(0.5)
            took = time.monotonic() - run.started
            if first is not None and abs(last - first) >= WALKED:
                checks.record('a lively cat walks', True, f'from x={first:.0f} to x={last:.0f} after {took:.0f} s')
            elif first is None:
                checks.record('a lively cat walks', False,
                              f'the lively cat was never seen alone on the ledge within {WALK_DEADLINE:.0f} s; '
                              f'{run.diagnosis()}')
            else:
                seen = sorted(set(positions))
                checks.record('a lively cat walks', False,
                              f'the lively cat stayed at x={first:.0f} (seen at {seen[0]}…{seen[-1]}) for '
                              f'{WALK_DEADLINE:.0f} s; {run.diagnosis()}')
        finally:
            run.stop()

    passed = sum(1 for _, ok in checks.results if ok)
    failed = len(checks.results) - passed
    print(f'[{label}] {passed} checks passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
