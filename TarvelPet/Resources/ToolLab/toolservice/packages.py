"""The package of a tool project: its stills, manifest, quick actions and screen, built in a
staging folder of the objects folder and put in place of the package it replaces."""

import ctypes
import errno
import json
import os
import re
import shutil
import stat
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
RENAME_NOREPLACE = 1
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
        # A new build is the same tool: it keeps the maker the app recorded for it.
        if isinstance(record.get("maker"), str) and record["maker"]:
            write_maker(staging, record["maker"])
        put_in_place(objects, pid, staging)
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def write_maker(package, person):
    """Writes the tool's maker into its package as the app reads a maker: "source/maker.json"
    holding {"person": <user id>}."""
    write_json(os.path.join(package, "source", "maker.json"), {"person": person})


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
    """What a replacement cut short by an earlier end of the service left in the objects folder.
    A package set aside goes back only where the replacement stopped between its two renames:
    nothing in its place, the copy that was moving in still beside it (by the same service, for
    the same tool), and its manifest the tool's own. Every other folder set aside, and unfinished
    builds, are removed (as are the older, undotted ones a library would load). Links are left
    alone and never followed. Returns how many were put back and how many removed."""
    restored = removed = 0
    try:
        names = sorted(os.listdir(objects))
    except OSError:
        return restored, removed
    found = []
    for name in names:
        match = LEFTOVER.fullmatch(name)
        if match and is_real_folder(os.path.join(objects, name)):
            found.append((name, match))
    # The copies on their way in, by the names they were made under and the tool they were for:
    # what tells an aside left between the two renames from one whose tool was since deleted.
    moving = set()
    for name, match in found:
        if match.group("building"):
            moving.add(("new", match.group("building")))
        elif name.startswith(".staging-"):
            manifest = read_manifest(os.path.join(objects, name))
            pid = tool_of(manifest)
            if pid:
                moving.add(("staging", pid))
    # Versions set aside first, so that each is weighed while the copies on their way in remain.
    for aside in (True, False):
        for name, match in found:
            pid = match.group("aside") or match.group("legacy")
            if bool(pid) != aside:
                continue
            path = os.path.join(objects, name)
            if pid and may_go_back(objects, path, pid, ("new" if match.group("aside") else "staging", pid) in moving):
                try:
                    move_without_replacing(path, os.path.join(objects, "local__" + pid))
                    restored += 1
                    continue
                except OSError:
                    pass
            if is_real_folder(path):
                shutil.rmtree(path, ignore_errors=True)
                removed += 1
    return restored, removed


# The largest manifest.json a library reads, as the app's.
MAX_MANIFEST_BYTES = 2 << 20


def is_real_folder(path):
    """A folder under `path` itself, never a link to one."""
    try:
        return stat.S_ISDIR(os.lstat(path).st_mode)
    except OSError:
        return False


def read_manifest(folder):
    """The manifest.json of `folder` as a JSON object, read without following a link either for
    the folder or the file and only up to a manifest's largest size; None when it cannot be."""
    try:
        folder_fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return None
    try:
        fd = os.open("manifest.json", os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=folder_fd)
    except OSError:
        return None
    finally:
        os.close(folder_fd)
    try:
        with os.fdopen(fd, "rb") as f:
            if not stat.S_ISREG(os.fstat(f.fileno()).st_mode):
                return None
            data = f.read(MAX_MANIFEST_BYTES + 1)
        if len(data) > MAX_MANIFEST_BYTES:
            return None
        manifest = json.loads(data.decode("utf-8"))
    except (OSError, ValueError, RecursionError):
        return None
    return manifest if isinstance(manifest, dict) else None


def tool_of(manifest):
    """The tool a package's manifest is for, as the service names its packages; None for any
    other id."""
    pid = manifest.get("id") if isinstance(manifest, dict) else None
    if not isinstance(pid, str) or not pid.startswith("local/"):
        return None
    pid = pid[len("local/"):]
    return pid if re.fullmatch(r"[a-z0-9-]{1,80}", pid) else None


def may_go_back(objects, path, pid, moving_in):
    """Whether the package set aside at `path` for the tool `pid` goes back in its place: the
    place is empty, the copy that was replacing it is still there, and it is a package of this
    service for that tool, with its still."""
    if not moving_in or os.path.lexists(os.path.join(objects, "local__" + pid)) or not is_real_folder(path):
        return False
    manifest = read_manifest(path)
    if tool_of(manifest) != pid or not isinstance(manifest.get("version"), str):
        return False
    look = manifest.get("look")
    still = look.get("still") if isinstance(look, dict) else None
    if not isinstance(still, str) or not re.fullmatch(r"[A-Za-z0-9_-][A-Za-z0-9._-]{0,100}", still):
        return False
    try:
        return stat.S_ISREG(os.lstat(os.path.join(path, still)).st_mode)
    except OSError:
        return False


def move_without_replacing(source, destination):
    """Renames `source` to `destination` unless something is there by then (renameat2 with
    RENAME_NOREPLACE); OSError otherwise. Where the system cannot, a plain rename of a folder
    replaces nothing but an empty folder."""
    call = getattr(LIBC, "renameat2", None)
    if call is not None:
        if call(AT_FDCWD, os.fsencode(source), AT_FDCWD, os.fsencode(destination), RENAME_NOREPLACE) == 0:
            return
        code = ctypes.get_errno()
        if code not in (errno.ENOSYS, errno.EINVAL, errno.ENOTSUP):
            raise OSError(code, os.strerror(code), destination)
    if os.path.lexists(destination):
        raise OSError(errno.EEXIST, os.strerror(errno.EEXIST), destination)
    os.rename(source, destination)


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
