#!/usr/bin/python3
"""The running app with a stand-in picture decoder that lies (tests/fakes/tarvel-lying-decoder,
started in the decoder's place through TARVEL_DECODER), on a virtual desktop: a plain picture brought
in through the Studio's "Bring a picture" door is answered 16384 x 16384, larger than asked, with 200
descriptors, or not at all. For each: the app's memory, the time to its refusal, that it still
answers, its descriptors before and after, and how long it takes to end on SIGTERM (for the silent
one, while the picture is still waited for).
Goals: under 200 MB, a refusal within a second, the descriptors kept, an end within 5 s of SIGTERM."""
import os, struct, sys, time, zlib
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvel_e2e import RoadFailure, run, xdotool

PICTURE = 'Bring a picture'
LIAR = os.environ.get('TARVEL_LYING_DECODER', '')

def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))

def plain_png(side):
    rows = b''.join(b'\x00' + bytes([40, 120, 200]) * side for _ in range(side))
    ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 2, 0, 0, 0))
    return b'\x89PNG\r\n\x1a\n' + ihdr + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')

def status(pid, key):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith(key):
            return int(line.split()[1]) // 1024
    return -1

def descriptors(pid):
    return len(os.listdir(f'/proc/{pid}/fd'))

def ends_on_sigterm(app):
    os.kill(app.pid, 15)
    began = time.monotonic()
    while os.path.exists(f'/proc/{app.pid}') and open(f'/proc/{app.pid}/stat').read().split()[2] != 'Z':
        if time.monotonic() - began > 30:
            raise RoadFailure('the app did not end on SIGTERM')
        time.sleep(0.05)
    return time.monotonic() - began

def road(session):
    if not (os.path.isfile(LIAR) and os.access(LIAR, os.X_OK)):
        raise RoadFailure(f'no stand-in decoder to run: {LIAR!r} (TARVEL_LYING_DECODER)')
    session.preset(onboarded=True)
    path = os.path.join(session.home, 'plain.png')
    open(path, 'wb').write(plain_png(300))
    over = []
    for lie in ('huge', 'larger', 'many', 'silent'):
        link = os.path.join(session.folder, lie)
        os.symlink(LIAR, link)
        app = session.start_app(env={'TARVEL_DECODER': link})
        app.open_page('Studio')
        app.find('push button', PICTURE)
        start, fds = status(app.pid, 'VmHWM'), descriptors(app.pid)
        app.click(app.find('push button', PICTURE))
        app.window(PICTURE)
        xdotool('type', '--delay', 20, path)
        began = time.monotonic()
        app.key('Return')
        if lie == 'silent':
            # The picture is being waited for (the deadline is 20 s): the app is ended meanwhile.
            time.sleep(1)
            line = f'{lie:7} no answer; app RSS {status(app.pid, "VmRSS")} MB, peak {status(app.pid, "VmHWM")} MB'
        else:
            sentence = app.wait_for(lambda: app.find_now('label', match='^That picture'), 'a refusal', deadline=60)
            took = time.monotonic() - began
            app.find('push button', PICTURE)
            peak = status(app.pid, 'VmHWM')
            line = (f'{lie:7} "{sentence.name}" after {took:.2f} s; app RSS {status(app.pid, "VmRSS")} MB, '
                    f'peak {peak} MB (+{peak - start}); descriptors {fds} -> {descriptors(app.pid)}')
            if took > 1 or peak > 200:
                over.append(lie)
        ended = ends_on_sigterm(app)
        print(f'{line}; ended {ended:.2f} s after SIGTERM', flush=True)
        if ended > 5:
            over.append(lie)
        app.stop()
    if over:
        raise RoadFailure(f'over the goal: {", ".join(over)}')

if __name__ == '__main__':
    run(road)
