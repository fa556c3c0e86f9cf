#!/usr/bin/python3
"""Hostile pictures brought in through the Studio's "Bring a picture" door of the running app, on a
virtual desktop: the app's resident and peak memory after each, the time until it says why it
refuses (or, for the animated PNGs, until the sticker maker has a piece to put), that it still
answers, and how long it takes to end on SIGTERM.
Goals: at most 300 MB peak growth, a refusal within 5 s (each animated PNG: a piece or a refusal
within 60 s, at most 100 MB of peak growth), an end within 10 s of SIGTERM."""
import os, struct, sys, time, zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvel_e2e import RoadFailure, name, run, states, xdotool

PICTURE = 'Bring a picture'
PUT = 'Put it on the Tarvel'
REFUSAL = '^That (picture|video)'

def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))

def png_claiming(kind):
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', 100, 100, 8, 2, 0, 0, 0))
    return b'\x89PNG\r\n\x1a\n' + ihdr + struct.pack('>I', 0x7fffffff) + kind + b'abcdef'

def inflate_bomb(zeros):
    c = zlib.compressobj(9)
    block = bytes(64 << 20)
    data = b''.join(c.compress(block) for _ in range(zeros // len(block))) + c.flush()
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', 100, 100, 8, 2, 0, 0, 0))
    return b'\x89PNG\r\n\x1a\n' + ihdr + chunk(b'IDAT', data) + chunk(b'IEND', b'')

def many_frame_apng(side=4096, frames=20000):
    """An animated PNG on a transparent side x side canvas: a first frame covering it, then frames of
    one red pixel each (4 MB on disk; every frame is composited at the whole canvas)."""
    seq = [0]
    def fctl(w, h, x, y):
        data = struct.pack('>IIIIIHHBB', seq[0], w, h, x, y, 1, 10, 0, 0)
        seq[0] += 1
        return chunk(b'fcTL', data)
    c = zlib.compressobj(9)
    row = bytes(1 + 4 * side)
    idat = b''.join(c.compress(row) for _ in range(side)) + c.flush()
    red = zlib.compress(b'\x00\xff\x00\x00\xff', 9)
    out = [b'\x89PNG\r\n\x1a\n', chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)),
           chunk(b'acTL', struct.pack('>II', frames, 0)), fctl(side, side, 0, 0), chunk(b'IDAT', idat)]
    for i in range(1, frames):
        out.append(fctl(1, 1, i % side, (i // side) % side))
        out.append(chunk(b'fdAT', struct.pack('>I', seq[0]) + red))
        seq[0] += 1
    out.append(chunk(b'IEND', b''))
    return b''.join(out)

def full_frame_apng(side=940, frames=700):
    """An animated PNG of `frames` frames each covering the whole side x side canvas (source blending):
    a transparent ground with an opaque square walking along the diagonal in twelve steps. Rows after
    the square's first row are stored as "up" differences, so the file stays small (about 3 MB);
    decoded whole it would be 700 x 3.5 MB."""
    seq = [0]
    steps, sq = 12, side // 4
    pictures = []
    for step in range(steps):
        left = top = (side - sq) * step // (steps - 1)
        rows = bytearray()
        for y in range(side):
            if y == top or y == top + sq:
                row = bytearray(1 + 4 * side)
                if y == top:
                    for x in range(left, min(side, left + sq)):
                        row[1 + 4 * x:5 + 4 * x] = bytes((40 + 15 * step, 120, 200 - 10 * step, 255))
                rows += row
            else:
                rows += b'\x02' + bytes(4 * side)
        pictures.append(zlib.compress(bytes(rows), 9))
    out = [b'\x89PNG\r\n\x1a\n', chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)),
           chunk(b'acTL', struct.pack('>II', frames, 0))]
    for i in range(frames):
        out.append(chunk(b'fcTL', struct.pack('>IIIIIHHBB', seq[0], side, side, 0, 0, 1, 25, 0, 0)))
        seq[0] += 1
        if i == 0:
            out.append(chunk(b'IDAT', pictures[0]))
        else:
            out.append(chunk(b'fdAT', struct.pack('>I', seq[0]) + pictures[i % steps]))
            seq[0] += 1
    out.append(chunk(b'IEND', b''))
    return b''.join(out)

def status(pid, key):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith(key):
            return int(line.split()[1]) // 1024
    return -1

def road(session):
    session.preset(onboarded=True)
    files = {'47-byte PNG (tEXt claims 2 GB)': png_claiming(b'tEXt'),
             '47-byte PNG (zTXt)': png_claiming(b'zTXt'),
             'inflate bomb (4 GiB of zeros)': inflate_bomb(4 << 30),
             'APNG 4096 x 4096, 20,000 one-pixel frames': many_frame_apng(),
             'APNG 940 x 940, 700 whole frames': full_frame_apng()}
    # HOSTILE_DOOR_ONLY=<text>: only the files whose label holds it (one figure without the rest).
    only = os.environ.get('HOSTILE_DOOR_ONLY')
    if only:
        files = {label: data for label, data in files.items() if only in label}
    app = session.start_app()
    app.open_page('Studio')
    app.find('push button', PICTURE)
    start = status(app.pid, "VmHWM")
    print(f'start: RSS {status(app.pid, "VmRSS")} MB, peak {start} MB', flush=True)
    for i, (label, data) in enumerate(files.items()):
        path = os.path.join(session.home, f'hostile-{i}.png')
        open(path, 'wb').write(data)
        # The last file's note stays for a few seconds and says the same sentence: it is let go
        # first, or it would be taken for this file's answer. The sheet is gone too, or the click
        # would land on its modal shade instead of the door.
        app.wait_for(lambda: app.find_now('label', match=REFUSAL) is None and app.find_now('push button', PUT) is None,
                     'the last note and sheet to go')
        app.click(app.find('push button', PICTURE))
        app.window(PICTURE)
        xdotool('type', '--delay', 20, path)
        began = time.monotonic()
        app.key('Return')
        def answered():
            # The sentence as it is found: the item may be gone by the time it is printed.
            refusal = app.find_now('label', match=REFUSAL)
            if refusal:
                return name(refusal)
            put = app.find_now('push button', PUT)
            return PUT if put and 'enabled' in states(put) else None
        sentence = app.wait_for(answered, 'a refusal or a piece', deadline=60)
        took = time.monotonic() - began
        if sentence == PUT:
            app.key('Escape')
        app.gone('push button', PUT)
        # Still answering: the page's own button is found again through the accessibility tree.
        app.find('push button', PICTURE)
        print(f'{label} ({len(data)} bytes): "{sentence}" after {took:.2f} s; '
              f'app RSS {status(app.pid, "VmRSS")} MB, peak {status(app.pid, "VmHWM")} MB', flush=True)
        slow, large = (60, 100) if label.startswith('APNG') else (5, 300)
        if took > slow or status(app.pid, "VmHWM") - start > large:
            raise RoadFailure(f'{label}: over the goal')
    os.kill(app.pid, 15)
    began = time.monotonic()
    while os.path.exists(f'/proc/{app.pid}') and open(f'/proc/{app.pid}/stat').read().split()[2] != 'Z':
        if time.monotonic() - began > 10:
            raise RoadFailure('the app did not end on SIGTERM')
        time.sleep(0.05)
    print(f'SIGTERM: the app ended in {time.monotonic() - began:.2f} s', flush=True)

if __name__ == '__main__':
    run(road)
