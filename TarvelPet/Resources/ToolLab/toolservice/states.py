"""The state writer: the newest state each placement saved reaches the disk at most once a
second, one file at a time and outside every request, and all of them when the service ends. Once
the service is ending, no state is taken any more: every state a tool was told is kept is on disk
when the service is gone."""

import threading
import time

from .common import log
from .files import write_json

# A placement's state reaches the disk at most once in this many seconds, the newest one kept: a
# tool that saves on every change does not rewrite its file back to back.
STATE_WRITE_INTERVAL = 1.0


class StateWriter:
    """States saved but not yet written, by (project, placement): (file, state); the one being
    written now (still the placement's newest); when each placement's state was last written;
    whether the service is ending (`flush` began: nothing more is kept); and the thread that
    writes them when they are due, started with the first save."""

    def __init__(self):
        self.lock = threading.Lock()
        self.pending = {}
        self.writing = {}
        self.written = {}
        self.failed = set()
        self.closed = False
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
        (`flush`). False, and nothing kept, once the service is ending: the final writes have
        begun, and a state taken now might never reach the disk."""
        with self.lock:
            if self.closed:
                return False
            self.pending[key] = (path, state)
            if self.thread is None:
                self.thread = threading.Thread(target=self.run, daemon=True)
                self.thread.start()
            self.due.notify()
        return True

    def run(self):
        """Writes each placement's newest state once its interval is over, one at a time and
        outside the lock (a slow disk holds up no request). A state leaves the waiting ones only
        under `write_lock`, so `flush` finds it either still waiting or written."""
        while True:
            with self.lock:
                if self.closed:
                    return  # `flush` writes what is left
                due = self.next_due()
                if due is None:
                    continue
            with self.write_lock:
                with self.lock:
                    if self.closed:
                        return
                    if due not in self.pending:
                        continue
                    path, state = self.pending.pop(due)
                    self.writing[due] = state
                    self.written[due] = time.monotonic()
                self.store(due, path, state)

    def next_due(self):
        """The placement whose state is due now, else None after waiting until one may be (the
        caller holds `lock`)."""
        now = time.monotonic()
        waits = []
        for key in self.pending:
            at = self.written.get(key, now - STATE_WRITE_INTERVAL) + STATE_WRITE_INTERVAL
            if at <= now:
                return key
            waits.append(at - now)
        self.due.wait(min(waits) if waits else None)
        return None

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
        """Writes every state still waiting, after any write under way, and takes no state after
        them (the service ends)."""
        with self.write_lock:
            with self.lock:
                self.closed = True
                waiting = list(self.pending.items())
                self.pending.clear()
                for key, (_, state) in waiting:
                    self.writing[key] = state
            for key, (path, state) in waiting:
                self.store(key, path, state)
