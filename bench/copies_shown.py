#!/usr/bin/python3
"""Copies of one piece on the ledge: a 64 x 64 still eight units tall, breathing (COPIES_SHOWN_MOTION),
placed at the Large size (1.35), the app at scale factor 2 (COPIES_SHOWN_SCALE), with no piece, one and
ten copies: the app's resident and peak memory once its ledge is drawn, at each of two starts.
Goal: ten copies at most 16 MB over one."""
import json, os, struct, sys, time, uuid, zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvel_e2e import RoadFailure, run

ID = 'me/copies-bench'
STARTS = int(os.environ.get('COPIES_SHOWN_STARTS', '2'))
SCALE = os.environ.get('COPIES_SHOWN_SCALE', '2')
# Breathing, as most pieces do: each copy shows its frame at the size of its own breath.
MOTION = os.environ.get('COPIES_SHOWN_MOTION', 'breathe').split()

def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))

def png(width, height):
    """A disc on a clear ground, so the frame has edges the way a piece's picture does."""
    rows = b''
    for y in range(height):
        row = bytearray(b'\x00')
        for x in range(width):
            inside = (x - width / 2 + 0.5) ** 2 + (y - height / 2 + 0.5) ** 2 <= (width / 2 - 2) ** 2
            row += bytes((40, 120, 200, 255)) if inside else bytes(4)
        rows += bytes(row)
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    return b'\x89PNG\r\n\x1a\n' + ihdr + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b'')

def status(pid, key):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith(key):
            return int(line.split()[1]) // 1024
    return -1

def install(session, copies):
    """The piece in the installed library and `copies` of it on the ledge, as an earlier run left them."""
    root = os.path.join(session.data, 'Tarvel')
    folder = os.path.join(root, 'Objects', ID.replace('/', '__'))
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, 'still.png'), 'wb').write(png(64, 64))
    manifest = {'id': ID, 'look': {'still': 'still.png', 'motion': MOTION}, 'name': {'en': 'Copies'}, 'schema': 2,
                'size': {'foot': 0, 'height': 8}, 'tags': [], 'version': '1.0.0'}
    json.dump(manifest, open(os.path.join(folder, 'manifest.json'), 'w'))
    world = {'schema': 1, 'instances': [{
        'id': str(uuid.uuid4()).upper(), 'template': ID,
        'placement': {'x': (i + 0.5) / max(copies, 1), 'layer': 'ledge', 'scale': 1.35, 'flipped': False},
        'params': {}, 'state': {}, 'created': '2026-01-01T00:00:00Z'} for i in range(copies)]}
    json.dump(world, open(os.path.join(root, 'world.json'), 'w'))

def road(session):
    session.preset(onboarded=True)
    peaks = {}
    for copies in (0, 1, 10):
        install(session, copies)
        for start in range(STARTS):
            app = session.start_app(env={'QT_SCALE_FACTOR': SCALE})
            # The ledge draws the pieces once the still has come from the decoder; a few seconds
            # cover that, and the figures then rest.
            time.sleep(8)
            rss, peak = status(app.pid, 'VmRSS'), status(app.pid, 'VmHWM')
            if start == 0:
                session.keep(session.shot(), f'{copies}-copies')
            print(f'{copies} copies, start {start + 1}: RSS {rss} MB, peak {peak} MB', flush=True)
            app.stop()
            peaks[copies] = max(peaks.get(copies, 0), peak)
    print(f'one copy: +{peaks[1] - peaks[0]} MB over the empty ledge; ten: +{peaks[10] - peaks[0]} MB '
          f'(+{peaks[10] - peaks[1]} MB over one)', flush=True)
    if peaks[10] - peaks[1] > 16:
        raise RoadFailure(f'ten copies cost {peaks[10] - peaks[1]} MB over one')

if __name__ == '__main__':
    run(road)
