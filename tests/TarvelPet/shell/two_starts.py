#!/usr/bin/python3
"""Two real starts of the app: the second hands its link to the first and ends; after the first
is killed with -9, the next start takes over the socket it left.

    two_starts.py <tarvelpet>
"""
import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

app = sys.argv[1]
root = tempfile.mkdtemp(prefix="tarvel-two-")
runtime = os.path.join(root, "runtime")
os.mkdir(runtime, 0o700)
env = dict(os.environ)
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)
env.update(XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(root, "config"),
           XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_STATE_HOME=os.path.join(root, "state"),
           TARVEL_DATA_DIR=os.path.join(root, "data"), QT_QPA_PLATFORM="offscreen")
socket = os.path.join(runtime, "tarvelpet.socket")
settings_file = os.path.join(root, "config", "Tarvel", "TarvelPet.conf")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def start_first():
    process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while time.time() < deadline and not os.path.exists(socket):
        time.sleep(0.05)
    check(os.path.exists(socket), "the first start listens")
    return process


def second(*arguments):
    try:
        return subprocess.run([app, *arguments], env=env, timeout=20, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode
    except subprocess.TimeoutExpired:
        return None


def setting(key, wanted, seconds=5):
    deadline = time.time() + seconds
    value = None
    while time.time() < deadline:
        parser = configparser.ConfigParser(interpolation=None)
        parser.read(settings_file)
        value = parser.get("General", key, fallback=None)
        if value == wanted:
            break
        time.sleep(0.05)
    return value


first = start_first()
check(second("tarvelpet://invite/ab-c1") == 0, "a second start given an invite link exits 0")
check(setting("page", "invite") == "invite", "the first start shows the Invite page")
check(setting("linkedInvite", "ABC1") == "ABC1", "the first start keeps the code for the user to accept")
check(setting("pendingInvite", None) is None, "nothing is redeemed by the link alone")
check(first.poll() is None, "the first start is still running")

first.send_signal(signal.SIGKILL)
first.wait()
check(os.path.exists(socket), "a killed start leaves its socket behind")
third = start_first()
time.sleep(0.5)
check(third.poll() is None, "the next start listens on the stale socket rather than ending")
check(second("tarvelpet://work/w-17") == 0, "it answers the next start")
check(setting("page", "market") == "market", "and carries out its link")

third.terminate()
try:
    third.wait(timeout=10)
except subprocess.TimeoutExpired:
    third.kill()
shutil.rmtree(root, ignore_errors=True)
sys.exit(1 if failures else 0)
