#!/usr/bin/python3
"""A piece already on the ledge whose still is a thin bar (a 16384 x 1 PNG and GIF, three units tall)
against the same piece with a plain 64 x 64 still: the app's resident and peak memory once its
ledge is drawn, and how long it takes to answer (a question over the accessibility bus, which the
main thread answers) at each of three starts.
Goals: the thin bar at most 64 MB over the plain still, every answer within 1 s."""
import json, os, struct, sys, time, uuid, zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvel_e2e import RoadFailure, run

ID = 'me/thin-bench'
STARTS = int(os.environ.get('THIN_STILL_STARTS', '3'))

def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))

def png(width, height):
    row = b'\x00' + bytes((200, 40, 40, 255)) * width
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
    return b'\x89PNG\r\n\x1a\n' + ihdr + chunk(b'IDAT', zlib.compress(row * height, 9)) + chunk(b'IEND', b'')

def gif(width):
    """One row of colour 1 in 3-bit LZW codes, a clear code before each pixel: no table is built."""
    out = bytearray(b'GIF89a' + struct.pack('<HH', width, 1) + bytes((0x80, 0, 0)) + bytes((255, 255, 255, 200, 40, 40)))
    out += b'\x2c' + struct.pack('<HHHH', 0, 0, width, 1) + b'\x00\x02'
    bits = held = 0
    data = bytearray()
    for code in [4, 1] * width + [5]:
        bits |= code << held
        held += 3
        while held >= 8:
            data.append(bits & 0xff)
            bits >>= 8
            held -= 8
    if held:
        data.append(bits & 0xff)
    for at in range(0, len(data), 255):
        block = data[at:at + 255]
        out += bytes((len(block),)) + block
    return bytes(out + b'\x00\x3b')

def status(pid, key):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith(key):
            return int(line.split()[1]) // 1024
    return -1

def install(session, still, data, height):
    """The piece in the installed library and on the ledge, as an earlier run left them."""
    root = os.path.join(session.data, 'Tarvel')
    folder = os.path.join(root, 'Objects', ID.replace('/', '__'))
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    open(os.path.join(folder, still), 'wb').write(data)
    manifest = {'id': ID, 'look': {'still': still}, 'name': {'en': 'Thin'}, 'schema': 2,
                'size': {'foot': 0, 'height': height}, 'tags': [], 'version': '1.0.0'}
    json.dump(manifest, open(os.path.join(folder, 'manifest.json'), 'w'))
    world = {'schema': 1, 'instances': [{
        'id': str(uuid.uuid4()).upper(), 'template': ID,
        'placement': {'x': 0.5, 'layer': 'ledge', 'scale': 1, 'flipped': False},
        'params': {}, 'state': {}, 'created': '2026-01-01T00:00:00Z'}]}
    json.dump(world, open(os.path.join(root, 'world.json'), 'w'))

def answer_time(app):
    began = time.monotonic()
    app._root = None
    app.root()
    app.windows()
    return time.monotonic() - began

def road(session):
    session.preset(onboarded=True)
    pieces = [('plain 64 x 64 still', 'still.png', png(64, 64)),
              ('16384 x 1 PNG', 'still.png', png(16384, 1)),
              ('16384 x 1 GIF', 'still.gif', gif(16384))]
    only = os.environ.get('THIN_STILL_ONLY')
    if only:
        pieces = [p for p in pieces if only in p[0]]
    plain = None
    for label, still, data in pieces:
        install(session, still, data, 3)
        for start in range(STARTS):
            began = time.monotonic()
            app = session.start_app()
            # The ledge draws the piece once its still has come from the decoder: eight answers a
            # second apart cover that, and each is timed.
            answers = []
            for _ in range(8):
                answers.append(answer_time(app))
                time.sleep(1)
            rss, peak = status(app.pid, 'VmRSS'), status(app.pid, 'VmHWM')
            print(f'{label}, start {start + 1}: RSS {rss} MB, peak {peak} MB; slowest answer '
                  f'{max(answers):.2f} s ({time.monotonic() - began:.1f} s after the start)', flush=True)
            app.stop()
            if plain is None and label.startswith('plain'):
                plain = peak
            if plain is not None and not label.startswith('plain') and (peak - plain > 64 or max(answers) > 1):
                raise RoadFailure(f'{label}: over the goal ({peak - plain} MB over the plain still)')
            if label.startswith('plain'):
                plain = max(plain, peak)

if __name__ == '__main__':
    run(road)
