"""The local tool service of TarvelPet.

Started by the app as `python3 -B server.py --root <data folder> [--inspect]`. It listens on
127.0.0.1 only, announces {"port", "token"} once on standard output and then writes nothing more
there. Every API request must carry the token in "X-Tool-Token", every page the query item
"token"; the Host header must name 127.0.0.1 and the port exactly, and an Origin, when sent, must be
this service's own. Model keys and connection secrets stay in memory. Model answers are kept as
text and shown only inside sandboxed frames: nothing a model writes is ever run here.

This file starts the service; its parts lie in the package "toolservice" beside it: the lab's
records (records.py, with authoring.py and packages.py), the state writer (states.py), the HTTP
handler (handler.py), the connection control (connections.py) and the pages (pages.py and the
files of its folder "web").
"""

import argparse
import json
import os
import signal
import sys
import threading
import time

from toolservice.common import LOG, REFUSALS, log
from toolservice.connections import MAX_CONNECTIONS, Server
from toolservice.handler import Handler
from toolservice.records import Lab


def raise_file_limit():
    """Room for every connection the service keeps open, and its files besides."""
    try:
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = 4 * MAX_CONNECTIONS + 256
        if hard != resource.RLIM_INFINITY:
            wanted = min(wanted, hard)
        if soft != resource.RLIM_INFINITY and soft < wanted:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    except (ImportError, ValueError, OSError):
        pass


def watch_parent(parent, lab):
    """Ends the service when the app that started it is gone, after the states still waiting."""
    while True:
        if os.getppid() != parent:
            lab.flush_states()
            REFUSALS.flush()
            os._exit(0)
        time.sleep(1)


def stop_on_terminate(number, frame):
    """The app asks the service to stop (at its quit): the main loop ends and `main` writes what
    still waits."""
    raise SystemExit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--inspect", action="store_true")
    arguments = parser.parse_args()
    # The app that started the service, taken before it can hear the announcement and end: read
    # after it, a parent already gone would be the one watched.
    parent = os.getppid()
    try:
        import PIL  # noqa: F401  (used when packages are built)
    except ImportError:
        log("Pillow is missing. Install it with: sudo apt-get install python3-pil")
        os.write(1, b'{"error":"Pillow is missing"}')
        return 1
    raise_file_limit()
    threading.stack_size(512 * 1024)
    lab = Lab(arguments.root, arguments.inspect)
    server = Server(lab, Handler)
    announcement = json.dumps({"port": server.server_port, "token": server.token}).encode()
    os.write(1, announcement)  # one write: the app reads the announcement in one piece
    # Nothing else goes to the app's pipe.
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    signal.signal(signal.SIGTERM, stop_on_terminate)
    threading.Thread(target=watch_parent, args=(parent, lab), daemon=True).start()
    log("Tool service ready")
    LOG.mark_start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        lab.flush_states()
        REFUSALS.flush()
    # Everything that must outlive the service is written now. The threads still answering
    # requests or waiting on a model are left as they are, and the interpreter's own teardown is
    # skipped: a stop asked for ends the process at once, whatever those threads are doing.
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
