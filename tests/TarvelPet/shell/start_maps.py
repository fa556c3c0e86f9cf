#!/usr/bin/python3
"""A real start of the app maps none of the media and vision libraries (FFmpeg, OpenCV, libheif
and what they pull in) nor the media module that holds them: they are opened when a feature first
needs them. The start is followed through its first run: the ledge's world written, then an
invitation link opening the main window at the Invite page; the app's memory map is then read
for three seconds.

    start_maps.py <tarvelpet>
"""
import configparser
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

app = sys.argv[1]
module = os.path.join(os.path.dirname(app), "tarvelpet-media.so")
heavy = ("tarvelpet-media.so", "libavcodec.so", "libavformat.so", "libavutil.so", "libswscale.so",
         "libopencv_", "libheif.so", "libx265.so", "libde265.so", "libprotobuf.so", "libgnutls.so")
root = tempfile.mkdtemp(prefix="tarvel-maps-")
runtime = os.path.join(root, "runtime")
os.mkdir(runtime, 0o700)
env = dict(os.environ)
for name in ("DISPLAY", "WAYLAND_DISPLAY", "TARVEL_CLOUD_URL", "TARVEL_CLOUD_KEY"):
    env.pop(name, None)
env.update(XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(root, "config"),
           XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_STATE_HOME=os.path.join(root, "state"),
           TARVEL_DATA_DIR=os.path.join(root, "data"), QT_QPA_PLATFORM="offscreen")
socket_path = os.path.join(runtime, "tarvelpet.socket")
settings_file = os.path.join(root, "config", "Tarvel", "TarvelPet.conf")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(condition, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def listening():
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(socket_path)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def page():
    parser = configparser.ConfigParser(interpolation=None)
    try:
        parser.read(settings_file)
        return parser.get("General", "page", fallback=None)
    except configparser.Error:
        return None  # caught while the app rewrites the file


def mapped(pid):
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split()[-1] for line in maps if "/" in line}
    return sorted({os.path.basename(p) for p in paths if any(h in os.path.basename(p) for h in heavy)})


app_process = None
try:
    check(os.path.isfile(module), f"the media module is built beside the app ({module})")
    with open(os.path.join(root, "app.log"), "wb") as log:
        app_process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=log)
    check(wait_for(listening), "the app starts and listens")
    check(wait_for(lambda: os.path.exists(os.path.join(root, "data", "world.json"))), "the ledge's world is written")
    link = subprocess.run([app, "tarvelpet://invite/ab-c1"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60)
    check(link.returncode == 0, "a second start hands the link over")
    check(wait_for(lambda: page() == "invite"), "the main window shows the Invite page")
    seen = set()
    deadline = time.time() + 3
    while time.time() < deadline and app_process.poll() is None:
        seen.update(mapped(app_process.pid))
        time.sleep(0.1)
    check(app_process.poll() is None, "the app is still running")
    check(not seen, "no media or vision library is mapped" + (f" (mapped: {', '.join(sorted(seen))})" if seen else ""))
finally:
    if app_process and app_process.poll() is None:
        app_process.terminate()
        try:
            app_process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            app_process.kill()
    if failures:
        with open(os.path.join(root, "app.log"), "rb") as log:
            print(log.read().decode(errors="replace")[-2000:])
    shutil.rmtree(root, ignore_errors=True)

sys.exit(1 if failures else 0)
