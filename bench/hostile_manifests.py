#!/usr/bin/python3
"""Copies of the black cat already on the ledge (copied into the data folder by hand, as an older
version or an edited file would leave them) whose manifests hold numbers no install would take:

- a walk (start, cycle and stop clips, the cycle as "tarvel:walk") covering 1e-8, then 1e-300, of
  the cat's height a frame;
- 48,000 poses and 8,000 rest loops on the last of them (a manifest under 2 MB);
- the same walk with sound numbers, its start and stop clips trimmed into a 10954 x 10954 box
  around their 64 x 64 frames;

each against the sound cat. For each start: the app's resident and peak memory, how long its
single-instance listener takes to answer (a line on its socket, which the main thread answers)
at calls half a second apart for 90 s, and whether the app is still running at the end.
Goals: alive after 90 s, a peak at most 64 MB over the sound cat, every answer after the first
(which comes as the app finishes its start) within 1 s."""
import json, os, shutil, signal, socket, sys, time, uuid
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from tarvel_e2e import RoadFailure, run

ID = 'me/cat-copy'
STARTS = int(os.environ.get('HOSTILE_MANIFESTS_STARTS', '1'))
ONLY = os.environ.get('HOSTILE_MANIFESTS_ONLY', '')
ALIVE_FOR = float(os.environ.get('HOSTILE_MANIFESTS_SECONDS', '90'))
CAT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'TarvelPet', 'Resources', 'Starter',
                   'tarvel__black-cat')

FRAMES = [[x, 0, 64, 64] for x in (0, 64, 128, 192)]


def walking(manifest, advance, box=None):
    """The cat walks: sit -> moving:walk -> sit, the cycle covering `advance` a frame."""
    look = manifest['look']
    look['clips']['trot'].pop('as', None)
    look['poses']['moving:walk'] = look['still']

    def clip(**span):
        c = {'sheet': 'trot.png', 'frames': FRAMES, 'fps': 8, 'advance': [advance] * 4}
        c.update(span)
        if box and 'from' in span:
            c['box'] = [box, box]
            c['places'] = [[0, 0, 64, 64]] * 4
        return c

    look['clips']['walk-start'] = clip(**{'from': 'sit', 'to': 'moving:walk'})
    look['clips']['walk'] = clip(pose='moving:walk', loop=True, **{'as': 'tarvel:walk'})
    look['clips']['walk-stop'] = clip(**{'from': 'moving:walk', 'to': 'sit'})


def many_poses(manifest):
    """48,000 poses, the last 8,000 with a rest loop each."""
    look = manifest['look']
    still = look['still']
    for i in range(48000):
        look['poses'][f'p{i:05d}'] = still
    for i in range(40000, 48000):
        look['clips'][f'r{i:05d}'] = {'sheet': 'rest.png', 'frames': [[0, 0, 64, 64]], 'fps': 4,
                                      'pose': f'p{i:05d}', 'loop': True}


VARIANTS = [
    ('sound cat', lambda m: None),
    ('sound walk', lambda m: walking(m, 0.05)),
    ('advance 1e-8', lambda m: walking(m, 1e-8)),
    ('advance 1e-300', lambda m: walking(m, 1e-300)),
    ('48,000 poses, 8,000 rest loops', many_poses),
    ('box 10954', lambda m: walking(m, 0.05, box=10954)),
]


def status(pid, key):
    try:
        for line in open(f'/proc/{pid}/status'):
            if line.startswith(key):
                return int(line.split()[1]) // 1024
    except OSError:
        pass
    return -1


def install(session, change):
    """The copy in the installed library and on the ledge, as an earlier run left them."""
    root = os.path.join(session.data, 'Tarvel')
    folder = os.path.join(root, 'Objects', ID.replace('/', '__'))
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(CAT, folder)
    manifest = json.load(open(os.path.join(folder, 'manifest.json')))
    manifest['id'] = ID
    change(manifest)
    text = json.dumps(manifest, separators=(',', ':'))
    open(os.path.join(folder, 'manifest.json'), 'w').write(text)
    world = {'schema': 1, 'instances': [{
        'id': str(uuid.uuid4()).upper(), 'template': ID,
        'placement': {'x': 0.5, 'layer': 'ledge', 'scale': 1, 'flipped': False},
        'params': {}, 'state': {}, 'created': '2026-01-01T00:00:00Z'}]}
    json.dump(world, open(os.path.join(root, 'world.json'), 'w'))
    return len(text)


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
    failures = []
    for label, change in VARIANTS:
        if ONLY and label != 'sound cat' and ONLY not in label:
            continue
        size = install(session, change)
        for start in range(STARTS):
            began = time.monotonic()
            app = session.start_app()
            answers, peak, rss = [], 0, 0
            while time.monotonic() - began < ALIVE_FOR and app.process.poll() is None:
                answers.append(answer_time(sock))
                peak = max(peak, status(app.pid, 'VmHWM'))
                rss = status(app.pid, 'VmRSS')
                time.sleep(0.5)
            alive = app.process.poll() is None
            ended = app.process.returncode
            if alive:
                os.kill(app.pid, signal.SIGTERM)
                try:
                    app.process.wait(30)
                except Exception:
                    pass
            app.stop()
            later = answers[1:] or [0]
            late = sum(a > 1 for a in later)
            print(f'{label} (manifest {size / 1e6:.2f} MB), start {start + 1}: '
                  f'{"alive" if alive else f"ENDED ({ended})"} after {time.monotonic() - began:.0f} s; '
                  f'RSS {rss} MB, peak {peak} MB; first answer {answers[0] if answers else -1:.2f} s, '
                  f'then {len(answers) - 1} answers, {late} over 1 s, slowest {max(later):.2f} s', flush=True)
            if label == 'sound cat':
                sound = max(sound or 0, peak)
            elif not alive or late or (sound and peak - sound > 64):
                failures.append(f'{label}, start {start + 1}')
    if failures:
        raise RoadFailure('over the goal: ' + '; '.join(failures))


if __name__ == '__main__':
    run(road)
