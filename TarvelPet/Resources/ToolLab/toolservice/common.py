"""What every part of the tool service shares: its log (kept small), a refused request, and the
checks of the names that requests carry."""

import os
import re
import stat
import threading
import time
import urllib.request

PROJECT_ID = re.compile(r"[a-z0-9-]{1,80}")
DRAFT_ID = re.compile(r"[a-z0-9-]{1,80}")
INSTANCE = re.compile(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")
ACTION_ID = re.compile(r"[a-z][a-z0-9_-]{0,39}")
CONNECTION_ID = re.compile(r"[a-z][a-z0-9_-]{0,39}")
# Names that a project may not take: "authoring" would share its key names with the model keys.
RESERVED_IDS = {"authoring"}


# server.log stays small whatever reaches the service: past LOG_CAP bytes it is cut back to the
# lines of the start, with a line saying so; and of the refused requests (a local program without
# the token may send any number) at most one line in REFUSAL_LOG_INTERVAL seconds is written, with
# how many went unwritten since the line before.
LOG_CAP = 2 * 1024 * 1024
REFUSAL_LOG_INTERVAL = 10.0


class LogFile:
    """The log: lines written whole to a file descriptor (standard error, which the app points at
    server.log), the file cut back to its start past `cap` bytes. A log that is no file (a pipe, a
    terminal) is only written."""

    def __init__(self, fd, cap=LOG_CAP):
        self.fd = fd
        self.cap = cap
        self.start = 0
        self.lock = threading.Lock()

    def write(self, text):
        line = (time.strftime("%H:%M:%S ") + text + "\n").encode("utf-8", "backslashreplace")
        with self.lock:
            try:
                os.write(self.fd, line)
                held = os.fstat(self.fd)
                if stat.S_ISREG(held.st_mode) and held.st_size > self.cap:
                    # The start's lines stay (what went wrong at a start matters most), unless they
                    # are themselves half the cap; the newest lines follow the note.
                    keep = self.start if self.start <= self.cap // 2 else 0
                    os.ftruncate(self.fd, keep)
                    os.lseek(self.fd, keep, os.SEEK_SET)
                    os.write(self.fd, (time.strftime("%H:%M:%S ") + "Older lines were dropped to keep this log "
                                       "under %d KB\n" % (self.cap // 1024)).encode())
            except OSError:
                pass

    def mark_start(self):
        """What was written so far is the start's: it stays when the log is cut."""
        with self.lock:
            try:
                self.start = os.lseek(self.fd, 0, os.SEEK_CUR)
            except OSError:
                self.start = 0


LOG = LogFile(2)


def log(text):
    """One line to server.log (standard error). Never a URL, a key or a token."""
    LOG.write(text)


class RefusalNotes:
    """The lines about refused requests: the first after a quiet spell of `interval` seconds is
    written at once, those after it within the interval are only counted, and the count goes with
    the next line written (or with `flush`, when the service ends)."""

    def __init__(self, interval=REFUSAL_LOG_INTERVAL, clock=time.monotonic, write=log):
        self.interval = interval
        self.clock = clock
        self.write = write
        self.lock = threading.Lock()
        self.quiet_from = None
        self.unwritten = 0

    def note(self, text):
        with self.lock:
            now = self.clock()
            if self.quiet_from is not None and now < self.quiet_from:
                self.unwritten += 1
                return
            self.quiet_from = now + self.interval
            unwritten, self.unwritten = self.unwritten, 0
        self.write(text + ("; %d more refused before it" % unwritten if unwritten else ""))

    def flush(self):
        with self.lock:
            unwritten, self.unwritten = self.unwritten, 0
        if unwritten:
            self.write("%d more requests refused" % unwritten)


REFUSALS = RefusalNotes()


class Refusal(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def project_id(value):
    if not isinstance(value, str) or not PROJECT_ID.fullmatch(value) or value in RESERVED_IDS:
        raise Refusal(400, "That tool does not exist.")
    return value


def instance_name(value, preview=True):
    if isinstance(value, str) and (INSTANCE.fullmatch(value) or (preview and value == "preview")):
        return value
    raise Refusal(400, "That placement does not exist.")


class NoRedirect(urllib.request.HTTPRedirectHandler):
    """No redirect is followed: a key or a secret goes to the address it was sent to, nowhere else."""

    def redirect_request(self, *args, **kwargs):
        return None

