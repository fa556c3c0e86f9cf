#!/usr/bin/python3
"""The road harness leaves nothing behind: roads that fail in each way the harness knows (the app
or the stand-in backend missing, either of them dying at start, an exception in the road, a stop
signal while the app starts) end quickly with a sentence that says why, and once a road's program
has exited no process it started is running and nothing holds its output open (a process that
did would keep ctest waiting until its timeout).

Every road runs with a mark in its environment that all it starts inherits; a process still
carrying the mark after the road's program exited is a leftover.

Usage (on a desktop: with-desktop): harness_teardown.py <tarvelpet> <tarvel-fake-cloud>
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
MARK = 'TARVEL_E2E_TEARDOWN_MARK'

# A road's program: the harness, and a road that does `body` on the session.
ROAD = '''import sys
sys.path.insert(0, {here!r})
from tarvel_e2e import run


def road(session):
{body}


if __name__ == '__main__':
    run(road)
'''


def marked(mark):
    """The processes whose environment carries the mark, as 'pid command line'."""
    found = []
    needle = f'{MARK}={mark}'.encode() + b'\0'
    for entry in os.listdir('/proc'):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f'/proc/{entry}/environ', 'rb') as f:
                environ = f.read() + b'\0'
            with open(f'/proc/{entry}/stat', 'rb') as f:
                stat = f.read()
        except OSError:
            continue
        if needle in environ and stat[stat.rfind(b')') + 2:][:1] != b'Z':
            with open(f'/proc/{entry}/cmdline', 'rb') as f:
                command = f.read().replace(b'\0', b' ').decode(errors='replace').strip()
            found.append(f'{entry} {command}')
    return found


def wait_for(predicate, deadline):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def run_road(folder, name, body, app, cloud, interrupt_when=None, parent=None):
    """Runs one road to its end; returns (exit code, output, seconds, leftovers, problem). With
    interrupt_when, the road gets SIGTERM once interrupt_when(mark) holds; with a parent ('shell',
    or 'desktop': a desktop of its own made by with-desktop), the road runs under that parent and
    the parent gets SIGKILL instead, as ctest ends a test that overran its time."""
    path = os.path.join(folder, f'road_{name}.py')
    with open(path, 'w') as f:
        f.write(ROAD.format(here=HERE, body='\n'.join('    ' + line for line in body.splitlines())))
    mark = uuid.uuid4().hex
    env = dict(os.environ, **{MARK: mark}, TARVEL_E2E_ARTIFACTS=os.path.join(folder, 'artifacts'))
    argv = [sys.executable, path, '--app', app] + (['--fake-cloud', cloud] if cloud else [])
    if parent == 'shell':
        argv = ['/bin/bash', '-c', '"$@"; echo "the road ended"', 'parent'] + argv
    elif parent == 'desktop':
        argv = [os.path.join(HERE, '..', 'support', 'with-desktop'), '--dock', 'none', '--no-compositor', '--'] + argv
    started = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    problem = None
    if interrupt_when:
        if wait_for(lambda: interrupt_when(mark), 60):
            process.send_signal(signal.SIGKILL if parent else signal.SIGTERM)
        else:
            problem = 'the moment to stop the road never came'
    output = b''
    try:
        # Waits for the end of the output as well as for the exit: a leftover holding the output
        # open keeps this waiting, as it keeps ctest waiting.
        output, _ = process.communicate(timeout=90)
    except subprocess.TimeoutExpired:
        problem = problem or 'the road or something it started still held its output after 90 s'
    seconds = time.monotonic() - started
    # The road's program has exited; what it left, it left for good (allow the kernel a moment to
    # finish a process it was already ending).
    wait_for(lambda: not marked(mark), 2)
    leftovers = marked(mark)
    for entry in leftovers:  # not to disturb the next case, nor the machine
        try:
            os.kill(int(entry.split()[0]), signal.SIGKILL)
        except ProcessLookupError:
            pass
    if process.poll() is None:
        process.kill()
    try:
        output = output or process.communicate(timeout=10)[0]
    except subprocess.TimeoutExpired:
        pass
    return process.returncode, output.decode(errors='replace'), seconds, leftovers, problem


def app_started(mark):
    """The moment the (sleeping) stand-in app runs: the session's buses, keyring and backend are up."""
    return any(p.split(' ', 1)[1] == 'sleep 600' for p in marked(mark))


def main():
    app, cloud = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix='tarvel-harness-teardown-')
    exits = os.path.join(folder, 'exits-at-start')
    with open(exits, 'w') as f:
        f.write('#!/bin/sh\necho "cannot open the display" >&2\nexit 3\n')
    os.chmod(exits, 0o755)
    never = os.path.join(folder, 'never-shows')
    with open(never, 'w') as f:
        f.write('#!/bin/sh\nexec sleep 600\n')
    os.chmod(never, 0o755)
    missing = os.path.join(folder, 'not-built', 'tarvelpet')

    cases = [
        # name, road body, app, backend, when to stop it, what the FAIL line says, exit code, seconds at most
        dict(name='app_missing', body='session.start_app()', app=missing, cloud=cloud,
             says=f'the app is not there to run: {missing}', code=1, seconds=15),
        dict(name='backend_missing', body='session.start_app()', app=app, cloud=missing,
             says=f'the stand-in backend is not there to run: {missing}', code=1, seconds=15),
        dict(name='app_exits_at_start', body='session.start_app()', app=exits, cloud=cloud,
             says='the app exited with 3 before it was on the accessibility bus', code=1, seconds=45),
        dict(name='backend_exits_at_start', body='session.start_app()', app=app, cloud='/bin/false',
             says='the stand-in backend /bin/false exited with 1 before it gave its address', code=1,
             seconds=45),
        dict(name='road_raises', body='raise ValueError("a slip in the road")', app=app, cloud=cloud,
             says='a slip in the road', code=1, seconds=45),
        dict(name='stopped_while_the_app_starts', body='session.start_app()', app=never, cloud=cloud,
             interrupt_when=app_started, says='stopped by SIGTERM', code=128 + signal.SIGTERM, seconds=60),
        dict(name='parent_killed_while_the_app_starts', body='session.start_app()', app=never, cloud=cloud,
             interrupt_when=app_started, parent='shell', says='stopped by SIGTERM', code=-signal.SIGKILL,
             seconds=60),
        dict(name='desktop_killed_while_the_app_starts', body='session.start_app()', app=never, cloud=cloud,
             interrupt_when=app_started, parent='desktop', says='stopped by SIGTERM', code=-signal.SIGKILL,
             seconds=60),
    ]
    failures = []
    for case in cases:
        code, output, seconds, leftovers, problem = run_road(
            folder, case['name'], case['body'], case['app'], case['cloud'], case.get('interrupt_when'),
            case.get('parent'))
        fail_line = next((line for line in output.splitlines() if line.startswith('FAIL [')), '')
        wrong = []
        if problem:
            wrong.append(problem)
        if code != case['code']:
            wrong.append(f'exit code {code}, not {case["code"]}')
        if case['says'] not in fail_line:
            wrong.append(f'the FAIL line does not say "{case["says"]}"')
        if seconds > case['seconds']:
            wrong.append(f'took {seconds:.1f} s (at most {case["seconds"]})')
        if leftovers:
            wrong.append('left running: ' + ', '.join(leftovers))
        print(f'{"ok " if not wrong else "BAD"} {case["name"]}: exit {code} after {seconds:.1f} s; {fail_line}',
              flush=True)
        if wrong:
            failures.append(case['name'])
            print('    ' + '; '.join(wrong) + '\n    output:\n' + output[-3000:], flush=True)
    shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f'FAIL [harness_teardown] {", ".join(failures)}', flush=True)
        sys.exit(1)
    print('PASS [harness_teardown]', flush=True)


if __name__ == '__main__':
    main()
