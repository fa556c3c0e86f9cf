#!/usr/bin/python3
"""The black cat alone on the ledge, then beside it four different pieces (copied into the data
folder by hand) whose still, pose and walk sheet are each 4096 x 4096, the most a package's picture
may hold: the app's resident memory after 40 s, once every piece is drawn and has walked or rested
a while, and its peak.
Goal: the four pieces at most 64 MB over the black cat alone, settled and at the peak."""
import json, os, shutil, struct, sys, time, uuid, zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvel_e2e import RoadFailure, run

STARTS = int(os.environ.get('BIG_PIECES_STARTS', '2'))
SETTLE = float(os.environ.get('BIG_PIECES_SETTLE', '40'))
SIDE = 4096
CAT_ID = 'tarvel/black-cat'
CAT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'TarvelPet', 'Resources', 'Starter',
                   'tarvel__black-cat')
NAMES = ['big-one', 'big-two', 'big-three', 'big-four']
COLOURS = [(200, 40, 40), (40, 160, 40), (40, 40, 200), (200, 160, 0)]

def status(pid, key):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith(key):
            return int(line.split()[1]) // 1024
    return -1

def png(path, row_of):
    """A 4096 x 4096 RGBA PNG whose row y is row_of(y) (bytes); it compresses to a few hundred KB."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    raw = bytearray()
    for y in range(SIDE):
        raw += b'\0' + row_of(y)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', SIDE, SIDE, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(bytes(raw), 6)))
        f.write(chunk(b'IEND', b''))

def piece(root, name, colour):
    """A copy of the black cat (a pet that rests and trots) whose still, sitting pose and two sheets
    are 4096 x 4096 pictures of one colour: a body on the lower half, and four frames of 2048 x 2048
    on each sheet."""
    folder = os.path.join(root, 'Objects', 'me__' + name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    clear = bytes(4 * SIDE)
    body = bytes(colour + (255,)) * SIDE
    png(os.path.join(folder, 'still.png'), lambda y: body if y >= SIDE // 2 else clear)
    png(os.path.join(folder, 'sit.png'), lambda y: body if y >= SIDE // 3 else clear)
    h = SIDE // 2
    # Each frame a body on its lower part, at a height of its own.
    def frames_row(y):
        inside = y % h
        left = bytes(colour + (255,)) * h if inside >= h // 2 else bytes(4 * h)
        right = bytes(colour + (255,)) * h if inside >= h // 3 else bytes(4 * h)
        return left + right
    png(os.path.join(folder, 'rest.png'), frames_row)
    png(os.path.join(folder, 'trot.png'), lambda y: frames_row(h - 1 - y % h))
    manifest = json.load(open(os.path.join(CAT, 'manifest.json')))
    manifest['id'] = 'me/' + name
    manifest['name'] = {'en': name}
    manifest['look']['poses'] = {'sit': 'sit.png'}
    for clip in manifest['look']['clips'].values():
        clip['frames'] = [[0, 0, h, h], [h, 0, h, h], [0, h, h, h], [h, h, h, h]]
    json.dump(manifest, open(os.path.join(folder, 'manifest.json'), 'w'))

def instance(template, x):
    return {'id': str(uuid.uuid4()).upper(), 'template': template,
            'placement': {'x': x, 'layer': 'ledge', 'scale': 1, 'flipped': False},
            'params': {}, 'state': {}, 'created': '2026-01-01T00:00:00Z'}

def place(session, big):
    root = os.path.join(session.data, 'Tarvel')
    os.makedirs(os.path.join(root, 'Objects'), exist_ok=True)
    instances = [instance(CAT_ID, 0.5)]
    if big:
        for i, (name, colour) in enumerate(zip(NAMES, COLOURS)):
            piece(root, name, colour)
            instances.append(instance('me/' + name, 0.1 + 0.2 * i))
    json.dump({'schema': 1, 'instances': instances}, open(os.path.join(root, 'world.json'), 'w'))

def road(session):
    session.preset(onboarded=True)
    alone = None
    for label, big in (('black cat alone', False), ('with four 4096 x 4096 pieces', True)):
        place(session, big)
        for start in range(STARTS):
            app = session.start_app()
            time.sleep(SETTLE)
            rss, peak = status(app.pid, 'VmRSS'), status(app.pid, 'VmHWM')
            app.stop()
            print(f'{label}, start {start + 1}: RSS {rss} MB, peak {peak} MB', flush=True)
            if not big:
                alone = (max(alone[0], rss), max(alone[1], peak)) if alone else (rss, peak)
            elif rss - alone[0] > 64 or peak - alone[1] > 64:
                raise RoadFailure(f'{label}: {rss - alone[0]} MB settled, {peak - alone[1]} MB at the peak '
                                  'over the black cat alone')

if __name__ == '__main__':
    run(road)
