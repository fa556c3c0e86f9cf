#!/usr/bin/python3
"""A copy of the black cat already on the ledge (copied into the data folder by hand, as an older
version or a changed file would leave it) whose clip frames are [0, 0, 16384, 16384] on its 256 x 64
sheets, against the same copy with its own frames: the app's resident and peak memory once its
frames are drawn, how long its single-instance listener takes to answer (a line on its socket,
which the main thread answers) at each of 24 calls half a second apart, and how long it takes to end after
SIGTERM.
Goals: frames past the sheet at most 64 MB over the sound frames, every answer after the first
(which comes as the app finishes its start) within 1 s, an end within 10 s of SIGTERM."""
import json, os, shutil, signal, socket, sys, time, uuid
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvel_e2e import RoadFailure, run

ID = 'me/cat-copy'
STARTS = int(os.environ.get('FRAMES_PAST_SHEET_STARTS', '2'))
CAT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'TarvelPet', 'Resources', 'Starter',
                   'tarvel__black-cat')

def status(pid, key):
    for line in open(f'/proc/{pid}/status'):
        if line.startswith(key):
            return int(line.split()[1]) // 1024
    return -1

def install(session, past):
    """The copy in the installed library and on the ledge, as an earlier run left them."""
    root = os.path.join(session.data, 'Tarvel')
    folder = os.path.join(root, 'Objects', ID.replace('/', '__'))
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(CAT, folder)
    manifest = json.load(open(os.path.join(folder, 'manifest.json')))
    manifest['id'] = ID
    if past:
        for clip in manifest['look']['clips'].values():
            clip['frames'] = [[0, 0, 16384, 16384] for _ in clip['frames']]
    json.dump(manifest, open(os.path.join(folder, 'manifest.json'), 'w'))
    world = {'schema': 1, 'instances': [{
        'id': str(uuid.uuid4()).upper(), 'template': ID,
        'placement': {'x': 0.5, 'layer': 'ledge', 'scale': 1, 'flipped': False},
        'params': {}, 'state': {}, 'created': '2026-01-01T00:00:00Z'}]}
    json.dump(world, open(os.path.join(root, 'world.json'), 'w'))

def answer_time(path, patience=10):
    """Seconds until the listener answers a line it does not act on; `patience` when it does not."""
    began = time.monotonic()
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(patience)
        try:
            s.connect(path)
            s.sendall(b'bench-ping\n')
            reply = b''
            while not reply.endswith(b'\n'):
                got = s.recv(16)
                if not got:
                    break
                reply += got
        except OSError:
            return patience
    return time.monotonic() - began

def road(session):
    session.preset(onboarded=True)
    sock = os.path.join(session.env['XDG_RUNTIME_DIR'], 'tarvelpet.socket')
    sound = None
    for label, past in (('sound frames', False), ('frames past the sheet', True)):
        install(session, past)
        for start in range(STARTS):
            began = time.monotonic()
            app = session.start_app()
            # Twenty-four answers half a second apart (each waited for up to 10 s) cover the
            # drawing of the first frames; each is timed.
            answers = []
            while len(answers) < 24 and time.monotonic() - began < 90:
                answers.append(answer_time(sock))
                time.sleep(0.5)
            rss, peak = status(app.pid, 'VmRSS'), status(app.pid, 'VmHWM')
            stopping = time.monotonic()
            os.kill(app.pid, signal.SIGTERM)
            try:
                app.process.wait(30)
                ended = time.monotonic() - stopping
            except Exception:
                ended = float('inf')
            app.stop()
            # The first call comes as the app finishes its start, whatever its pieces: it is told
            # apart.
            late = sum(a > 1 for a in answers[1:])
            print(f'{label}, start {start + 1}: RSS {rss} MB, peak {peak} MB; first answer {answers[0]:.2f} s, '
                  f'then {len(answers) - 1} answers, {late} over 1 s, slowest {max(answers[1:]):.2f} s; '
                  f'ended {ended:.2f} s after SIGTERM', flush=True)
            if not past:
                sound = max(sound or 0, peak)
            elif peak - sound > 64 or late or ended > 10:
                raise RoadFailure(f'{label}: over the goal ({peak - sound} MB over the sound frames)')

if __name__ == '__main__':
    run(road)
