#!/usr/bin/python3
"""Real starts of the app: a second start hands its link to the first and ends, also while a few
hundred idle connections are held on the socket; after the running one is killed with -9, three
starts racing over the socket and lock it left end with exactly one running, which has carried out
the link one of them was given. The race is run `rounds` times.

    two_starts.py <tarvelpet> [rounds]
"""
import configparser
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

app = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
root = tempfile.mkdtemp(prefix="tarvel-two-")
runtime = os.path.join(root, "runtime")
os.mkdir(runtime, 0o700)
env = dict(os.environ)
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)
env.pop("TARVEL_CLOUD_URL", None)
env.pop("TARVEL_CLOUD_KEY", None)
env.update(XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(root, "config"),
           XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_STATE_HOME=os.path.join(root, "state"),
           TARVEL_DATA_DIR=os.path.join(root, "data"), QT_QPA_PLATFORM="offscreen")
logs = os.path.join(root, "logs")
os.mkdir(logs)
socket_path = os.path.join(runtime, "tarvelpet.socket")
settings_file = os.path.join(root, "config", "Tarvel", "TarvelPet.conf")
failures = []
running = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def listening():
    """Whether a start answers on the socket now (a socket file left by a dead one refuses)."""
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(socket_path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def wait_for(condition, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def launch(*arguments):
    log = os.path.join(logs, f"{len(running)}.log")
    with open(log, "wb") as errors:
        process = subprocess.Popen([app, *arguments], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    process.log = log
    running.append(process)
    return process


def last_words(process):
    with open(process.log, "rb") as errors:
        lines = errors.read().decode(errors="replace").strip().splitlines()
    return " / ".join(lines[-3:])


def exit_status(process, seconds=60):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def setting(key, wanted, seconds=30):
    deadline = time.time() + seconds
    value = None
    while time.time() < deadline:
        parser = configparser.ConfigParser(interpolation=None)
        try:
            parser.read(settings_file)
            value = parser.get("General", key, fallback=None)
        except configparser.Error:
            value = None  # caught while the app rewrites the file
        if value == wanted:
            break
        time.sleep(0.05)
    return value


def kill(process):
    process.send_signal(signal.SIGKILL)
    process.wait()


try:
    first = launch()
    check(wait_for(listening), "the first start listens")
    second = launch("tarvelpet://invite/ab-c1")
    check(exit_status(second) == 0, "a second start given an invite link exits 0")
    check(setting("page", "invite") == "invite", "the first start shows the Invite page")
    check(setting("linkedInvite", "ABC1") == "ABC1", "the first start keeps the code for the user to accept")
    check(setting("pendingInvite", None) is None, "nothing is redeemed by the link alone")
    check(first.poll() is None, "the first start is still running")

    # A few hundred idle connections held open on the socket do not keep a link out.
    flood = []
    try:
        for _ in range(400):
            idle = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            idle.connect(socket_path)  # blocking: waits while the backlog is full
            flood.append(idle)
        linked = launch("tarvelpet://invite/fl-d1")
        check(exit_status(linked) == 0,
              f"a start made while 400 idle connections are held hands its link over ({last_words(linked)})")
        check(setting("linkedInvite", "FLD1") == "FLD1", "and the first start carries it out")
    finally:
        for idle in flood:
            idle.close()

    survivor = first
    for round in range(1, rounds + 1):
        # Killed with -9: its socket file and its lock file stay behind.
        kill(survivor)
        if not check(not listening(), f"round {round}: nobody answers on the socket a killed start left"):
            break
        code = f"R{round}X"
        # Three starts at once, one of them with a link: their hand-over and take-over overlap.
        starts = [launch(), launch(f"tarvelpet://invite/{code}"), launch()]
        # One of them takes over and answers; the others hand their messages to it and end.
        ended = []
        deadline = time.time() + 90
        while len(ended) < len(starts) - 1 and time.time() < deadline:
            ended = [p for p in starts if p.poll() is not None]
            time.sleep(0.05)
        if not check(len(ended) == len(starts) - 1, f"round {round}: all but one of three racing starts end"):
            break
        for process in ended:
            check(process.returncode == 0,
                  f"round {round}: each ends with 0, having handed over ({process.returncode}: {last_words(process)})")
        survivor = next(p for p in starts if p not in ended)
        check(survivor.poll() is None, f"round {round}: the other one keeps running")
        check(listening(), f"round {round}: and answers on the socket")
        check(setting("linkedInvite", code) == code, f"round {round}: the link was carried out by the one running")
        if failures:
            break

    # The one left running answers a later start.
    last = launch("tarvelpet://work/w-17")
    check(exit_status(last) == 0, "the one left running answers the next start")
    check(setting("page", "market") == "market", "and carries out its link")
finally:
    for process in running:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    shutil.rmtree(root, ignore_errors=True)
sys.exit(1 if failures else 0)
