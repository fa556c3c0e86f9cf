"""The service's files: written atomically, read leniently, and the temporaries of writes that
never finished swept at the start."""

import fcntl
import json
import os
import re
import secrets
import stat

# Temporaries of atomic writes: "." + the file's name + ".tmp-" + the writer's process id + "-" and
# six letters or digits, held locked by their writer until the rename (as the app's own writes
# do); the older form ".tmp-" and eight of Python's temporary letters.
TEMPORARY = re.compile(r"\..+\.tmp-[1-9][0-9]{0,9}-[A-Za-z0-9]{6}|\.tmp-[a-z0-9_]{8}")
TEMPORARY_LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def write_json(path, value):
    """Writes atomically: a reader sees the old file or the new one, never half of one. The
    temporary is held locked while it is written; one left by a writer that died is swept at the
    next start (`sweep_temporaries`)."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    data = json.dumps(value, ensure_ascii=False, sort_keys=True).encode("utf-8")
    prefix = os.path.join(folder, ".%s.tmp-%d-" % (os.path.basename(path), os.getpid()))
    while True:
        temporary = prefix + "".join(secrets.choice(TEMPORARY_LETTERS) for _ in range(6))
        try:
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600)
            break
        except FileExistsError:
            continue
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    finally:
        os.close(fd)


def sweep_temporaries(folder):
    """Removes the temporaries that writes which never finished left under `folder` (the service
    was killed mid-write): files of a temporary's name whose lock can be had, so that nobody
    writes them any more. Links, folders and other names stay. Returns how many went."""
    removed = 0
    for parent, folders, files in os.walk(folder):
        for name in files:
            if not TEMPORARY.fullmatch(name):
                continue
            path = os.path.join(parent, name)
            try:
                fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
            except OSError:
                continue
            try:
                held = os.fstat(fd)
                if not stat.S_ISREG(held.st_mode):
                    continue
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                named = os.lstat(path)
                # The lock is kept while the name goes: the same file, never a newer one so named.
                if (named.st_ino, named.st_dev) == (held.st_ino, held.st_dev):
                    os.unlink(path)
                    removed += 1
            except OSError:
                pass
            finally:
                os.close(fd)
    return removed


def read_json(path, default):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return default

