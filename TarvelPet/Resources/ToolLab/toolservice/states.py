"""The state writer: the newest state each placement saved reaches the disk at most once a
second, one file at a time and outside every request, and all of them when the service ends."""

import threading
import time

from .common import log
from .files import write_json

# A placement's state reaches the disk at most once in this many seconds, the newest one kept: a
# tool that saves on every change does not rewrite its file back to back.
STATE_WRITE_INTERVAL = 1.0


class StateWriter:
    """States saved but not yet written, by (project, placement): (file, state); the one being
    written now (still the placement's newest); when each placement's state was last written; and
    the thread that writes them when they are due, started with the first save."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pending = {}
        self.writing = {}
        self.written = {}
        self.failed = set()
        self.due = threading.Condition(self.lock)
        self.write_lock = threading.Lock()
        self.thread = None

    def newest(self, key):
        """The newest state of a placement not yet on disk, or None when the file holds it."""
        with self.lock:
            if key in self.pending:
                return self.pending[key][1]
            return self.writing.get(key)

    def keep(self, key, path, state):
        """Keeps a placement's newest state; it reaches the disk at once when its last write is a
        second old, else when that second is over (`run`), and at the latest when the service ends
        (`flush`)."""
        with self.lock:
            self.pending[key] = (path, state)
            if self.thread is None:
                self.thread = threading.Thread(target=self.run, daemon=True)
                self.thread.start()
            self.due.notify()

    def run(self):
        """Writes each placement's newest state once its interval is over, one at a time and
        outside the lock (a slow disk holds up no request)."""
        while True:
            with self.lock:
                now = time.monotonic()
                due, waits = None, []
                for key in self.pending:
                    at = self.written.get(key, now - STATE_WRITE_INTERVAL) + STATE_WRITE_INTERVAL
                    if at <= now:
                        due = key
                        break
                    waits.append(at - now)
                if due is None:
                    self.due.wait(min(waits) if waits else None)
                    continue
                path, state = self.pending.pop(due)
                self.writing[due] = state
                self.written[due] = now
            with self.write_lock:
                self.store(due, path, state)

    def store(self, key, path, state):
        """Writes one state taken from the waiting ones (the caller holds `write_lock`). One that
        cannot be written waits again for the next turn, unless a newer one came meanwhile."""
        try:
            write_json(path, state)
            written = True
        except OSError as error:
            written = False
            if key not in self.failed:  # said once, not every second
                log("A tool's state could not be written: " + type(error).__name__)
        with self.lock:
            if self.writing.get(key) is state:
                del self.writing[key]
            if written:
                self.failed.discard(key)
            else:
                self.failed.add(key)
                self.pending.setdefault(key, (path, state))
                self.due.notify()

    def flush(self):
        """Writes every state still waiting, after any write under way (the service ends)."""
        with self.write_lock:
            with self.lock:
                waiting = list(self.pending.items())
                self.pending.clear()
                for key, (_, state) in waiting:
                    self.writing[key] = state
            for key, (path, state) in waiting:
                self.store(key, path, state)
