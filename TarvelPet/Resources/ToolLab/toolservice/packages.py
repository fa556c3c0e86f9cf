"""The package of a tool project: its stills, manifest, quick actions and screen, built in a
staging folder of the objects folder and put in place of the package it replaces."""

import ctypes
import errno
import os
import re
import shutil
import tempfile

from .files import write_json

# A placed tool is drawn about as large as the points it asked for: one ledge height unit is 1.5
# Dock heights, 72 points over the usual Dock of 48.
POINTS_PER_LEDGE_UNIT = 72.0
# The folders the service makes beside the packages, all with a leading dot so that no library
# loads them: a package being built (".tarvel-new-<id>-…", after a swap the package it replaced),
# an old package stepped aside (".tarvel-old-<id>-…"), and the names of earlier versions
# (".staging-…", and "local__<id>.old-" and eight hex digits, which had no dot). The app's library
# sweep knows these names by the same patterns (TarvelKit's LibraryLeftover); a test holds both to
# one table of names.
LEFTOVER = re.compile(r"\.tarvel-new-(?P<building>[a-z0-9-]{1,80})-[a-z0-9_]{8}|\.tarvel-old-(?P<aside>[a-z0-9-]{1,80})-[a-z0-9_]{8}"
                      r"|\.staging-[a-z0-9_]{8}|local__(?P<legacy>[a-z0-9-]{1,80})\.old-[0-9a-f]{8}")
LIBC = ctypes.CDLL(None, use_errno=True)
AT_FDCWD = -100
RENAME_EXCHANGE = 2


def build(objects, pid, record, screen, snapshot):
    """Builds the tool's package in a staging folder and renames it into place. The stills are
    the inspection snapshot's halves (the tool light, then dark) cut to the screen surface, or
    a plain card in either scheme until there is one. The dark still lies beside the still,
    named as it with "-dark" before the extension; the app falls back to the still without it."""
    from PIL import Image, ImageDraw

    width = max(16, min(2048, int(record.get("width", 240))))
    height = max(16, min(2048, int(record.get("height", 160))))
    if snapshot is not None:
        stills = cut_stills(snapshot.convert("RGBA"), width, height, screen)
    else:
        stills = []
        for paper, rim, ink in (((250, 248, 244), (120, 110, 100), (60, 50, 40)),
                                ((28, 29, 31), (90, 92, 98), (230, 231, 233))):
            image = Image.new("RGBA", (width, height), paper + (255,))
            draw = ImageDraw.Draw(image)
            draw.rectangle((0, 0, width - 1, height - 1), outline=rim + (255,), width=2)
            draw.text((10, 10), record.get("name", pid)[:40], fill=ink + (255,))
            stills.append(image)
    manifest = {
        "schema": 2,
        "id": "local/" + pid,
        "version": "0.1.%d" % int(record.get("version", 1)),
        "name": {"en": record.get("name", pid)},
        "look": {"still": "still.png"},
        # Drawn at about its own size: a ledge unit stands 1.5 Dock heights tall, 72 points
        # over a Dock of 48.
        "size": {"height": round(min(4.0, max(0.3, height / POINTS_PER_LEDGE_UNIT)), 3), "foot": 0},
        "tags": ["local-tool"],
    }
    source = {"settings": {"actions": [{"id": a["id"], "label": a["label"]}
                                       for a in record.get("actions", [])]}}
    # The package's screen, in the unit square of its picture (which is the screen itself):
    # it makes the placed tool live on the ledge, its page where its picture is.
    package_surfaces = {"screen": [0, 0, 1, 1]}
    staging = tempfile.mkdtemp(dir=objects, prefix=".tarvel-new-%s-" % pid)
    try:
        stills[0].save(os.path.join(staging, "still.png"))
        stills[1].save(os.path.join(staging, "still-dark.png"))
        write_json(os.path.join(staging, "manifest.json"), manifest)
        write_json(os.path.join(staging, "source.json"), source)
        write_json(os.path.join(staging, "surfaces.json"), package_surfaces)
        put_in_place(objects, pid, staging)
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def exchange(first, second):
    """Swaps two folders in one step (renameat2 with RENAME_EXCHANGE): at every moment each name
    holds one of them. OSError when the system or the file system cannot."""
    call = getattr(LIBC, "renameat2", None)
    if call is None:
        raise OSError(errno.ENOSYS, "No renameat2")
    if call(AT_FDCWD, os.fsencode(first), AT_FDCWD, os.fsencode(second), RENAME_EXCHANGE) != 0:
        code = ctypes.get_errno()
        raise OSError(code, os.strerror(code), first)


def put_in_place(objects, pid, staging):
    """Puts the package built in `staging` in the place of the tool's package. The two change
    places in one step, so that the tool is never missing from the objects folder; the old package
    is left under the staging folder's name, for the caller to remove. Where the file system
    cannot swap, the old package steps aside under a dot name first (`sweep_leftovers` puts it
    back should the service end before the new one is in place)."""
    final = os.path.join(objects, "local__" + pid)
    if os.path.isdir(final):
        try:
            exchange(staging, final)
            return
        except OSError as error:
            if error.errno not in (errno.ENOSYS, errno.EINVAL, errno.ENOTSUP, errno.EXDEV):
                raise
        aside = tempfile.mkdtemp(dir=objects, prefix=".tarvel-old-%s-" % pid)
        os.rename(final, aside)
        try:
            os.rename(staging, final)
        except BaseException:
            os.rename(aside, final)
            raise
        shutil.rmtree(aside, ignore_errors=True)
    else:
        os.rename(staging, final)


def sweep_leftovers(objects):
    """What a replacement cut short by an earlier end of the service left in the objects folder:
    a package set aside with no package in its place is put back; other folders set aside, and
    unfinished builds, are removed (as are the older, undotted ones a library would load).
    Returns how many were put back and how many removed."""
    restored = removed = 0
    try:
        names = sorted(os.listdir(objects))
    except OSError:
        return restored, removed
    for name in names:
        match = LEFTOVER.fullmatch(name)
        path = os.path.join(objects, name)
        if not match or os.path.islink(path) or not os.path.isdir(path):
            continue
        pid = match.group("aside") or match.group("legacy")
        final = os.path.join(objects, "local__" + pid) if pid else None
        try:
            if final and not os.path.lexists(final):
                os.rename(path, final)
                restored += 1
                continue
        except OSError:
            continue
        shutil.rmtree(path, ignore_errors=True)
        removed += 1
    return restored, removed


def cut_stills(image, width, height, screen):
    """The light and the dark still from an inspection snapshot: the page holds the tool
    `width` wide twice side by side, light on the left, at the display's pixel ratio (which the
    snapshot's width tells); each half is cut to the screen surface. Both come out the same size."""
    scale = image.width / (2 * width)
    half = int(round(width * scale))
    x0 = float(screen.get("x", 0))
    y0 = float(screen.get("y", 0))
    x1 = x0 + float(screen.get("width", width))
    y1 = y0 + float(screen.get("height", height))
    box = [int(round(v * scale)) for v in (x0, y0, x1, y1)]
    box = (max(0, box[0]), max(0, box[1]), min(half, box[2]), min(image.height, box[3]))
    if not (box[2] > box[0] and box[3] > box[1]):
        box = (0, 0, half, image.height)
    light = image.crop(box)
    dark = image.crop((box[0] + half, box[1], box[2] + half, box[3]))
    return [light, dark]
