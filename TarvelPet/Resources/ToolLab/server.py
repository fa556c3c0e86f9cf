"""The local tool service of TarvelPet.

Started by the app as `python3 -B server.py --root <data folder> [--inspect]`. It listens on
127.0.0.1 only, announces {"port", "token"} once on standard output and then writes nothing more
there. Every API request must carry the token in "X-Tool-Token", every page the query item
"token"; the Host header must name 127.0.0.1 and the port exactly, and an Origin, when sent, must be
this service's own. Model keys and connection secrets stay in memory. Model answers are kept as
text and shown only inside sandboxed frames: nothing a model writes is ever run here.
"""

import argparse
import base64
import hmac
import io
import json
import os
import re
import secrets
import shutil
import signal
import socket
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from toolservice import pages
from toolservice.common import (ACTION_ID, CONNECTION_ID, DRAFT_ID, PROJECT_ID, RESERVED_IDS, NoRedirect, Refusal,
                                instance_name, log, project_id)
from toolservice.files import read_json, sweep_temporaries, write_json
from toolservice.states import StateWriter

PROVIDERS = {"openai", "deepseek", "anthropic", "tarvelpet"}
PROVIDER_URLS = {
    "openai": "https://api.openai.com/v1/chat/completions",
    "deepseek": "https://api.deepseek.com/chat/completions",
    "anthropic": "https://api.anthropic.com/v1/messages",
}
MAX_BODY = 32 * 1024 * 1024
MAX_TOOL_HTML = 512 * 1024
MODEL_TIMEOUT = 120
# What a data connection may answer, and how long it may take.
MAX_CONNECTION_BODY = 1024 * 1024
CONNECTION_READ_TIMEOUT = 20
# A placed tool is drawn about as large as the points it asked for: one ledge height unit is 1.5
# Dock heights, 72 points over the usual Dock of 48.
POINTS_PER_LEDGE_UNIT = 72.0
# A tool's saved state and settings stay small: they travel in every frame of the tool.
MAX_STATE = 256 * 1024
# Connections: one silent for this long is closed; at most this many at once. A request's line
# and headers must all arrive within HEADER_TIMEOUT of its first byte, however they trickle in.
# A connection counts as the app's once a request on it passed the token (or a frame's ticket);
# when all places are taken, one that never did makes way first, then the app's longest idle
# one. A local program opening many connections, idle or sending slowly, cannot stall the service
# the app talks to.
CONNECTION_TIMEOUT = 20
HEADER_TIMEOUT = 5
MAX_CONNECTIONS = 256
# Right after a start the app hands each placed tool's connection secrets over; a read of a tool
# whose secrets have not arrived yet waits for them until this long after the start.
CREDENTIALS_WAIT = 10
# A frame ticket names one tool (and placement) for this long; the holding page fetches a fresh
# one whenever its frame loads again.
TICKET_LIFETIME = 60
# An inspection the app has not answered by then is dropped: the tool keeps its plain still, and
# the app goes back to its slow status reads.
INSPECTION_LIFETIME = 30



def is_https(url):
    parts = urllib.parse.urlsplit(url)
    return parts.scheme == "https" and bool(parts.hostname)


def origin_of(url):
    """What a secret is bound to: scheme, user, host and port (the letter case of scheme and host
    aside); path, query and password do not count."""
    try:
        parts = urllib.parse.urlsplit(url)
        return (parts.scheme.lower(), parts.username, (parts.hostname or "").lower(), parts.port)
    except ValueError:
        return None


def is_loopback_http(url):
    parts = urllib.parse.urlsplit(url)
    return parts.scheme == "http" and parts.hostname == "127.0.0.1"


def model_url_allowed(url):
    parts = urllib.parse.urlsplit(url)
    return (parts.scheme == "https" and bool(parts.hostname)) or is_loopback_http(url)


class Lab:
    """Everything the service keeps. One lock guards it; files are written atomically."""

    def __init__(self, root, inspect):
        self.root = os.path.abspath(root)
        self.work = os.path.join(self.root, "ToolLab")
        self.projects = os.path.join(self.work, "projects")
        self.deleted = os.path.join(self.work, "deleted")
        self.objects = os.path.join(self.root, "Objects")
        self.inspect = inspect
        self.lock = threading.RLock()
        self.keys = {}          # provider -> key, memory only
        self.base_url = ""      # the hosted model's address
        self.secrets = {}       # project id -> {connection id: secret}, memory only
        self.inspections = {}   # inspection id -> {"id", "project", "width", "height"}
        self.jobs = 0
        self.started = time.monotonic()
        # Told whenever the app hands a tool's secrets over (reads waiting for them listen).
        self.handed_over = threading.Condition(self.lock)
        self.states = StateWriter()
        for folder in (self.projects, self.deleted, self.objects):
            os.makedirs(folder, exist_ok=True)
        self.drafts_path = os.path.join(self.work, "drafts.json")
        # What writes cut short by an earlier end of the service left behind.
        swept = sweep_temporaries(self.work)
        if swept:
            log("Removed %d unfinished temporary files" % swept)

    # -- projects ------------------------------------------------------------------------------

    def project_folder(self, pid):
        folder = os.path.realpath(os.path.join(self.projects, pid))
        if not folder.startswith(os.path.realpath(self.projects) + os.sep):
            raise Refusal(400, "That tool does not exist.")
        return folder

    def project(self, pid):
        record = read_json(os.path.join(self.project_folder(pid), "project.json"), None)
        if not isinstance(record, dict):
            raise Refusal(404, "That tool does not exist.")
        return record

    def project_ids(self):
        try:
            names = sorted(os.listdir(self.projects))
        except OSError:
            return []
        return [n for n in names if PROJECT_ID.fullmatch(n) and n not in RESERVED_IDS]

    def status(self):
        with self.lock:
            projects = []
            for pid in self.project_ids():
                record = read_json(os.path.join(self.projects, pid, "project.json"), None)
                if not isinstance(record, dict) or record.get("deleted"):
                    continue
                projects.append({"id": pid, "version": int(record.get("version", 1)),
                                 "updated": float(record.get("updated", 0)),
                                 "name": str(record.get("name", pid))})
            drafts = read_json(self.drafts_path, [])
            if not isinstance(drafts, list):
                drafts = []
            reply = {
                "projects": projects,
                "drafts": [self.draft_record(d) for d in drafts if not d.get("deleted")],
                "discarded_drafts": [self.draft_record(d) for d in drafts if d.get("deleted")],
                # The inspection page holds the tool twice, light beside dark (see pages.INSPECTION).
                "inspections": [{"id": i["id"], "width": 2 * i["width"], "height": i["height"]}
                                for i in self.live_inspections()],
                "runtime_packages": [],
            }
            if self.jobs:
                reply["active"] = "authoring"
            return reply

    def live_inspections(self):
        now = time.monotonic()
        self.inspections = {k: v for k, v in self.inspections.items() if v["until"] > now}
        return list(self.inspections.values())

    @staticmethod
    def draft_record(d):
        record = {k: str(d.get(k, "")) for k in ("id", "name", "words", "status", "message")}
        if d.get("project_id"):
            record["project_id"] = d["project_id"]
        return record

    def set_project_deleted(self, pid, deleted):
        with self.lock:
            record = self.project(pid)
            record["deleted"] = bool(deleted)
            record["updated"] = time.time()
            write_json(os.path.join(self.project_folder(pid), "project.json"), record)
            marker = os.path.join(self.deleted, pid + ".json")
            if deleted:
                write_json(marker, {"id": pid, "deleted": record["updated"]})
            elif os.path.exists(marker):
                os.unlink(marker)

    def set_draft_deleted(self, did, deleted):
        if not isinstance(did, str) or not DRAFT_ID.fullmatch(did):
            raise Refusal(400, "That draft does not exist.")
        with self.lock:
            drafts = read_json(self.drafts_path, [])
            found = [d for d in drafts if d.get("id") == did]
            if not found:
                raise Refusal(404, "That draft does not exist.")
            found[0]["deleted"] = bool(deleted)
            write_json(self.drafts_path, drafts)

    # -- placements ----------------------------------------------------------------------------

    def instance_file(self, pid, instance, name):
        self.project(pid)
        return os.path.join(self.project_folder(pid), "instances", instance_name(instance), name)

    def settings(self, pid, instance):
        with self.lock:
            values = read_json(self.instance_file(pid, instance, "settings.json"), None)
            if values is None:
                values = dict(self.project(pid).get("defaults", {}))
            return values

    def set_settings(self, pid, instance, values):
        if not isinstance(values, dict):
            raise Refusal(400, "Settings must be a set of named values.")
        if len(json.dumps(values)) > MAX_STATE:
            raise Refusal(413, "These settings are too large to keep.")
        with self.lock:
            write_json(self.instance_file(pid, instance, "settings.json"), values)

    def state(self, pid, instance):
        with self.lock:
            path = self.instance_file(pid, instance, "state.json")
        newest = self.states.newest((pid, instance))
        return newest if newest is not None else read_json(path, {})

    def set_state(self, pid, instance, state):
        """Keeps a placement's newest state for the state writer (`StateWriter.keep`)."""
        if not isinstance(state, dict):
            raise Refusal(400, "A tool's state must be a set of named values.")
        if len(json.dumps(state)) > MAX_STATE:
            raise Refusal(413, "This state is too large to keep.")
        with self.lock:
            self.states.keep((pid, instance), self.instance_file(pid, instance, "state.json"), state)

    def flush_states(self):
        """Writes every state still waiting (the service ends)."""
        self.states.flush()

    def run_action(self, pid, instance, action):
        """Actions are declarative: each names the settings it sets. Nothing is evaluated."""
        instance_name(instance, preview=False)
        with self.lock:
            actions = self.project(pid).get("actions", [])
            chosen = [a for a in actions if isinstance(a, dict) and a.get("id") == action]
            if not chosen:
                raise Refusal(404, "This tool has no such action.")
            values = self.settings(pid, instance)
            changes = chosen[0].get("set", {})
            if isinstance(changes, dict):
                values.update(changes)
            self.set_settings(pid, instance, values)

    # -- data connections ----------------------------------------------------------------------

    def set_connection(self, pid, connection, url, remove=False):
        """Records (or drops) one data connection of a tool: a name and the https address the
        service reads for it. Its secret is the app's to keep (the keyring) and to hand over."""
        if not isinstance(connection, str) or not CONNECTION_ID.fullmatch(connection):
            raise Refusal(400, "Name the connection with small letters, digits, \"-\" or \"_\".")
        with self.lock:
            record = self.project(pid)
            kept = [c for c in record.get("connections", [])
                    if isinstance(c, dict) and c.get("id") != connection]
            before = [c.get("url") for c in record.get("connections", [])
                      if isinstance(c, dict) and c.get("id") == connection]
            if not remove:
                if not isinstance(url, str) or len(url) > 2048 or not is_https(url):
                    raise Refusal(400, "A connection needs an https address.")
                kept.append({"id": connection, "url": url})
            if len(kept) > 16:
                raise Refusal(400, "A tool can have at most 16 connections.")
            record["connections"] = kept
            write_json(os.path.join(self.project_folder(pid), "project.json"), record)
            # A secret belongs to the origin it was handed over for: it never follows the
            # address elsewhere (the app hands one over again for the new origin when it may).
            if remove or not before or not isinstance(before[-1], str) or origin_of(before[-1]) != origin_of(url):
                self.secrets.get(pid, {}).pop(connection, None)

    def hand_over(self, pid, credentials):
        """The secrets the app holds for a tool's connections (an empty text: none), in memory."""
        with self.lock:
            self.secrets[pid] = {k: v for k, v in credentials.items() if v}
            self.handed_over.notify_all()

    def read_connection(self, pid, connection):
        """What the connection's address answers, read with its secret (when the app handed one
        over) as a bearer token. The secret goes to that address only: never to the tool, never
        along a redirect."""
        with self.lock:
            record = self.project(pid)
            found = [c for c in record.get("connections", []) if isinstance(c, dict) and c.get("id") == connection]
            # Just after a start the app is still handing the placed tools' secrets over.
            left = self.started + CREDENTIALS_WAIT - time.monotonic()
            if found and pid not in self.secrets and left > 0:
                log("A data connection read waits for the app's secrets")
                self.handed_over.wait_for(lambda: pid in self.secrets, left)
            secret = self.secrets.get(pid, {}).get(connection, "")
        if not found or not isinstance(found[0].get("url"), str) or not is_https(found[0]["url"]):
            raise Refusal(404, "This tool has no such connection.")
        headers = {"Accept": "application/json, text/plain;q=0.9, */*;q=0.1"}
        if secret:
            headers["Authorization"] = "Bearer " + secret
        request = urllib.request.Request(found[0]["url"], headers=headers, method="GET")
        opener = urllib.request.build_opener(NoRedirect())
        try:
            with opener.open(request, timeout=CONNECTION_READ_TIMEOUT) as reply:
                body = reply.read(MAX_CONNECTION_BODY + 1)
                status = reply.status
        except urllib.error.HTTPError as error:
            return {"status": error.code, "text": ""}
        except (urllib.error.URLError, OSError, ValueError):
            raise Refusal(502, "The connection could not be reached.")
        if len(body) > MAX_CONNECTION_BODY:
            raise Refusal(502, "The connection answered with too much data.")
        return {"status": status, "text": body.decode("utf-8", errors="replace")}

    # -- authoring -----------------------------------------------------------------------------

    def set_authoring(self, provider, key, base_url):
        if provider not in PROVIDERS:
            raise Refusal(400, "That model provider is not known.")
        if not isinstance(key, str) or len(key) > 8192:
            raise Refusal(400, "That key cannot be used.")
        with self.lock:
            if key:
                self.keys[provider] = key
            else:
                self.keys.pop(provider, None)
            if provider == "tarvelpet" and base_url is not None:
                if not isinstance(base_url, str) or (base_url and not model_url_allowed(base_url)):
                    raise Refusal(400, "That model address cannot be used.")
                self.base_url = base_url

    def new_draft(self, words):
        if not isinstance(words, str) or not words.strip() or len(words) > 20000:
            raise Refusal(400, "Describe the tool in a few words.")
        with self.lock:
            provider = next((p for p in ("tarvelpet", "openai", "anthropic", "deepseek") if p in self.keys), None)
            if provider is None:
                raise Refusal(409, "Add a model key or sign in first.")
            drafts = read_json(self.drafts_path, [])
            draft = {"id": uuid.uuid4().hex[:12], "name": words.strip()[:60], "words": words,
                     "status": "working", "message": "Writing the tool"}
            drafts.insert(0, draft)
            write_json(self.drafts_path, drafts)
            self.jobs += 1
        threading.Thread(target=self.author, args=(draft["id"], words, provider), daemon=True).start()
        return draft["id"]

    def update_draft(self, did, **fields):
        with self.lock:
            drafts = read_json(self.drafts_path, [])
            for d in drafts:
                if d.get("id") == did:
                    d.update(fields)
            write_json(self.drafts_path, drafts)

    def author(self, did, words, provider):
        try:
            tool = parse_tool(self.ask_model(provider, words))
            pid = self.create_project(tool, words)
            self.update_draft(did, status="editing", message="Ready", project_id=pid)
        except Refusal as refusal:
            self.update_draft(did, status="failed", message=refusal.message)
        except Exception as error:  # the model's service failed in some other way
            log("Authoring failed: " + type(error).__name__)
            self.update_draft(did, status="failed", message="The model could not write this tool.")
        finally:
            with self.lock:
                self.jobs -= 1

    def ask_model(self, provider, words):
        with self.lock:
            key = self.keys.get(provider, "")
            base = self.base_url
        prompt = (
            "Write a small desktop tool as one JSON object with the keys name (text), html (a "
            "complete HTML page with inline script and style), width and height (points), "
            "settings (an object of default values) and actions (a list of objects with id, "
            "label and set). The page finds its settings in window.toolSettings and what it kept "
            "last time in window.toolState (an object, empty at first); it keeps its state by "
            "calling window.toolSaveState(object). A tool that shows outside data reads it with "
            "await window.toolRead(name), which answers {status, text} for the data connection of "
            "that name the person set up; it has no other way to the network. Reply with the JSON "
            "object only.")
        if provider == "anthropic":
            url = PROVIDER_URLS[provider]
            body = {"model": "claude-3-5-sonnet-latest", "max_tokens": 8000, "system": prompt,
                    "messages": [{"role": "user", "content": words}]}
            headers = {"x-api-key": key, "anthropic-version": "2023-06-01"}
        else:
            url = (base.rstrip("/") + "/chat/completions") if provider == "tarvelpet" else PROVIDER_URLS[provider]
            model = {"openai": "gpt-4o-mini", "deepseek": "deepseek-chat"}.get(provider, "tarvel-tool")
            body = {"model": model, "messages": [{"role": "system", "content": prompt},
                                                 {"role": "user", "content": words}]}
            headers = {"Authorization": "Bearer " + key}
        if not model_url_allowed(url):
            raise Refusal(409, "The model's address cannot be used.")
        request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json", **headers})
        # Certificates are verified (the default context); a redirect is refused so that the key
        # goes nowhere else; loopback is reached without any proxy.
        handlers = [NoRedirect()]
        if is_loopback_http(url):
            handlers.append(urllib.request.ProxyHandler({}))
        opener = urllib.request.build_opener(*handlers)
        try:
            with opener.open(request, timeout=MODEL_TIMEOUT) as reply:
                answer = json.loads(reply.read(MAX_BODY))
        except urllib.error.HTTPError as error:
            raise Refusal(502, "The model refused the request (%d)." % error.code)
        if provider == "anthropic":
            parts = answer.get("content", []) if isinstance(answer, dict) else []
            return "".join(p.get("text", "") for p in parts if isinstance(p, dict))
        choices = answer.get("choices", []) if isinstance(answer, dict) else []
        if not choices or not isinstance(choices[0], dict):
            raise Refusal(502, "The model gave no answer.")
        return str(choices[0].get("message", {}).get("content", ""))

    def create_project(self, tool, words):
        with self.lock:
            base = re.sub(r"[^a-z0-9]+", "-", tool["name"].lower()).strip("-")[:60] or "tool"
            pid = base
            n = 2
            while pid in RESERVED_IDS or os.path.exists(os.path.join(self.projects, pid)):
                pid = "%s-%d" % (base, n)
                n += 1
            folder = self.project_folder(pid)
            os.makedirs(folder)
            with open(os.path.join(folder, "tool.html"), "w", encoding="utf-8") as f:
                f.write(tool["html"])
            record = {"id": pid, "name": tool["name"], "version": 1, "updated": time.time(),
                      "words": words, "width": tool["width"], "height": tool["height"],
                      "defaults": tool["settings"], "actions": tool["actions"], "connections": []}
            write_json(os.path.join(folder, "project.json"), record)
            write_json(os.path.join(folder, "surfaces.json"),
                       {"screen": {"x": 0, "y": 0, "width": tool["width"], "height": tool["height"]}})
            self.install(pid, None)
            if self.inspect:
                iid = uuid.uuid4().hex[:12]
                self.inspections[iid] = {"id": iid, "project": pid, "width": tool["width"],
                                         "height": tool["height"],
                                         "until": time.monotonic() + INSPECTION_LIFETIME}
            return pid

    # -- packages ------------------------------------------------------------------------------

    def install(self, pid, snapshot):
        """Builds the tool's package in a staging folder and renames it into place. The stills are
        the inspection snapshot's halves (the tool light, then dark) cut to the screen surface, or
        a plain card in either scheme until there is one. The dark still lies beside the still,
        named as it with "-dark" before the extension; the app falls back to the still without it."""
        from PIL import Image, ImageDraw

        with self.lock:
            record = self.project(pid)
            folder = self.project_folder(pid)
            surfaces = read_json(os.path.join(folder, "surfaces.json"), {})
            screen = surfaces.get("screen", {}) if isinstance(surfaces, dict) else {}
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
            final = os.path.join(self.objects, "local__" + pid)
            staging = tempfile.mkdtemp(dir=self.objects, prefix=".staging-")
            try:
                stills[0].save(os.path.join(staging, "still.png"))
                stills[1].save(os.path.join(staging, "still-dark.png"))
                write_json(os.path.join(staging, "manifest.json"), manifest)
                write_json(os.path.join(staging, "source.json"), source)
                write_json(os.path.join(staging, "surfaces.json"), package_surfaces)
                old = None
                if os.path.exists(final):
                    old = final + ".old-" + uuid.uuid4().hex[:8]
                    os.rename(final, old)
                os.rename(staging, final)
                if old:
                    shutil.rmtree(old, ignore_errors=True)
            except BaseException:
                shutil.rmtree(staging, ignore_errors=True)
                raise
            marker = os.path.join(self.deleted, pid + ".json")
            if os.path.exists(marker):
                os.unlink(marker)

    def report_inspection(self, iid, image_text):
        from PIL import Image

        with self.lock:
            inspection = self.inspections.pop(iid, None)
        if inspection is None:
            raise Refusal(404, "That inspection is over.")
        if not isinstance(image_text, str) or not image_text:
            return
        try:
            snapshot = Image.open(io.BytesIO(base64.b64decode(image_text, validate=True)))
            snapshot.load()
        except Exception:
            raise Refusal(400, "The snapshot could not be read.")
        with self.lock:
            record = self.project(inspection["project"])
            record["version"] = int(record.get("version", 1)) + 1
            record["updated"] = time.time()
            write_json(os.path.join(self.project_folder(inspection["project"]), "project.json"), record)
            self.install(inspection["project"], snapshot)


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


def parse_tool(text):
    """The model's answer as a tool, every field checked; the page is kept as text."""
    start, end = text.find("{"), text.rfind("}")
    try:
        value = json.loads(text[start:end + 1]) if start >= 0 else None
    except ValueError:
        value = None
    if not isinstance(value, dict):
        raise Refusal(502, "The model's answer was not a tool.")
    name = value.get("name")
    page = value.get("html")
    if not isinstance(name, str) or not name.strip() or not isinstance(page, str) or len(page) > MAX_TOOL_HTML:
        raise Refusal(502, "The model's answer was not a tool.")
    size = []
    for key, default in (("width", 240), ("height", 160)):
        v = value.get(key, default)
        size.append(int(v) if isinstance(v, (int, float)) and not isinstance(v, bool) and 16 <= v <= 2048 else default)
    settings = value.get("settings", {})
    settings = {k: v for k, v in settings.items() if isinstance(k, str)} if isinstance(settings, dict) else {}
    actions = []
    for a in value.get("actions", []) if isinstance(value.get("actions"), list) else []:
        if isinstance(a, dict) and isinstance(a.get("id"), str) and ACTION_ID.fullmatch(a["id"]) \
                and isinstance(a.get("label"), str):
            actions.append({"id": a["id"], "label": a["label"][:80],
                            "set": a["set"] if isinstance(a.get("set"), dict) else {}})
    return {"name": name.strip()[:60], "html": page, "width": size[0], "height": size[1],
            "settings": settings, "actions": actions}


class PacedReader(io.RawIOBase):
    """A connection's reads, each given what is left of the deadline of the request head under
    way (`deadline`, a monotonic time, or None), else the connection's time-out."""

    def __init__(self, connection):
        super().__init__()
        self.connection = connection
        self.raw = connection.makefile("rb", buffering=0)
        self.deadline = None

    def readable(self):
        return True

    def readinto(self, buffer):
        wait = CONNECTION_TIMEOUT
        if self.deadline is not None:
            wait = min(wait, self.deadline - time.monotonic())
            if wait <= 0:
                raise TimeoutError("The request head took too long.")
        self.connection.settimeout(wait)
        return self.raw.readinto(buffer)

    def close(self):
        self.raw.close()
        super().close()


class Handler(BaseHTTPRequestHandler):
    server_version = "ToolLab"
    sys_version = ""
    protocol_version = "HTTP/1.1"
    # A connection silent this long (between requests, or inside a body) is closed.
    timeout = CONNECTION_TIMEOUT

    def setup(self):
        super().setup()
        self.rfile.close()
        self.paced = PacedReader(self.connection)
        self.rfile = io.BufferedReader(self.paced)

    def handle_one_request(self):
        # Waiting for a request takes the connection's time-out; from its first byte on, its line
        # and headers have HEADER_TIMEOUT in all.
        try:
            if not self.rfile.peek(1):
                self.close_connection = True
                return
        except OSError:  # a time-out, or the connection made way for another
            self.close_connection = True
            return
        self.paced.deadline = time.monotonic() + HEADER_TIMEOUT
        try:
            super().handle_one_request()
        finally:
            self.paced.deadline = None
            self.server.answered(self.request)

    def parse_request(self):
        parsed = super().parse_request()
        # The head is in: a body (read only once the token held) and the answer take their time.
        self.paced.deadline = None
        self.connection.settimeout(CONNECTION_TIMEOUT)
        if parsed and not self.server.holds(self.request):
            # The connection made way for another while its head arrived: nobody is answered.
            self.close_connection = True
            return False
        return parsed

    def log_message(self, format, *args):
        # The request line carries the page token: only the verb and the outcome are written.
        pass

    # -- plumbing ------------------------------------------------------------------------------

    def send_body(self, status, body, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, value):
        self.send_body(status, json.dumps(value).encode(), "application/json")

    def refuse(self, status, message):
        log("%s refused (%d)" % (self.command, status))
        # A refused request's body may be left unread: the connection is not used again.
        self.close_connection = True
        self.send_body(status, json.dumps({"error": message}).encode(), "application/json",
                       [("Connection", "close")])

    def own_origin(self):
        return "http://127.0.0.1:%d" % self.server.server_port

    def checked(self):
        """The checks every request passes before anything else: Host, Origin, token."""
        if self.headers.get("Host") != "127.0.0.1:%d" % self.server.server_port:
            return self.refuse(403, "This service answers only on 127.0.0.1.")
        origin = self.headers.get("Origin")
        if origin is not None and origin != self.own_origin():
            return self.refuse(403, "This service answers only its own pages.")
        parts = urllib.parse.urlsplit(self.path)
        self.route = parts.path
        self.query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        if self.route.startswith("/api/"):
            given = self.headers.get("X-Tool-Token", "")
            if not hmac.compare_digest(given.encode(), self.server.token.encode()):
                return self.refuse(401, "The tool service needs its token.")
        elif self.route == "/frame":
            pass  # a frame carries a ticket of its own, never the token
        else:
            given = self.query.get("token", [""])[0]
            if not hmac.compare_digest(given.encode(), self.server.token.encode()):
                return self.refuse(403, "The tool service needs its token.")
        return True

    def one(self, name):
        values = self.query.get(name)
        if not values:
            raise Refusal(400, "Something is missing from the request.")
        return values[0]

    def body(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            raise Refusal(400, "The request is not readable.")
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            raise Refusal(413, "The request is too large.")
        raw = self.rfile.read(length) if length else b""
        try:
            value = json.loads(raw or b"{}")
        except ValueError:
            raise Refusal(400, "The request is not readable.")
        if not isinstance(value, dict):
            raise Refusal(400, "The request is not readable.")
        return value

    def handle_safely(self, work):
        try:
            if self.checked() is not True:
                return
            if self.route != "/frame":
                self.server.trust(self.request)
            work()
        except Refusal as refusal:
            self.refuse(refusal.status, refusal.message)
        except Exception as error:
            log("Request failed: " + type(error).__name__)
            self.refuse(500, "The tool service ran into a problem.")

    # -- verbs ---------------------------------------------------------------------------------

    def do_GET(self):
        self.handle_safely(self.get)

    def do_POST(self):
        self.handle_safely(self.post)

    def do_OPTIONS(self):
        self.send_json(405, {"error": "Not allowed."})

    do_PUT = do_DELETE = do_PATCH = do_OPTIONS

    def get(self):
        lab = self.server.lab
        route = self.route
        if route == "/api/status":
            return self.send_json(200, lab.status())
        if route == "/api/settings":
            return self.send_json(200, {"values": lab.settings(project_id(self.one("id")), self.one("instance"))})
        if route == "/api/state":
            return self.send_json(200, lab.state(project_id(self.one("id")), self.one("instance")))
        if route == "/api/runtime":
            pid = project_id(self.one("id"))
            instance_name(self.one("instance"), preview=False)
            lab.project(pid)
            return self.send_json(200, {})
        if route == "/api/project":
            pid = project_id(self.one("id"))
            record = lab.project(pid)
            connections = [{k: c[k] for k in ("id", "url") if isinstance(c.get(k), str)}
                           for c in record.get("connections", []) if isinstance(c, dict)]
            return self.send_json(200, {"id": pid, "name": record.get("name", pid),
                                        "version": record.get("version", 1),
                                        "width": record.get("width", 240), "height": record.get("height", 160),
                                        "source": {"connections": connections}})
        if route == "/api/source":
            pid = project_id(self.one("id"))
            lab.project(pid)
            with open(os.path.join(lab.project_folder(pid), "tool.html"), encoding="utf-8") as f:
                return self.send_json(200, {"html": f.read()})
        if route == "/api/frame":
            pid = project_id(self.one("id"))
            instance = instance_name(self.query.get("instance", ["preview"])[0])
            lab.project(pid)
            return self.send_json(200, {"ticket": self.server.ticket(pid, instance)})
        if route == "/frame":
            return self.frame()
        if route == "/":
            return self.page()
        raise Refusal(404, "There is nothing here.")

    def post(self):
        lab = self.server.lab
        route = self.route
        body = self.body()
        if route == "/api/project/deletion":
            lab.set_project_deleted(project_id(body.get("id")), body.get("deleted") is True)
        elif route == "/api/draft/deletion":
            lab.set_draft_deleted(body.get("id"), body.get("deleted") is True)
        elif route == "/api/settings":
            lab.set_settings(project_id(body.get("id")), body.get("instance"), body.get("values"))
        elif route == "/api/state":
            lab.set_state(project_id(body.get("id")), body.get("instance"), body.get("state"))
        elif route == "/api/action":
            action = body.get("action")
            if not isinstance(action, str) or not ACTION_ID.fullmatch(action):
                raise Refusal(400, "This tool has no such action.")
            lab.run_action(project_id(body.get("id")), body.get("instance"), action)
        elif route == "/api/authoring":
            lab.set_authoring(body.get("provider"), body.get("api_key", ""), body.get("base_url"))
        elif route == "/api/credentials":
            pid = project_id(body.get("id"))
            credentials = body.get("credentials")
            if not isinstance(credentials, dict) or not all(
                    isinstance(k, str) and isinstance(v, str) and len(v) <= 8192 for k, v in credentials.items()):
                raise Refusal(400, "Those secrets cannot be used.")
            lab.project(pid)
            lab.hand_over(pid, credentials)
        elif route == "/api/connections":
            lab.set_connection(project_id(body.get("id")), body.get("connection"), body.get("url"),
                               body.get("remove") is True)
        elif route == "/api/connection/read":
            reply = lab.read_connection(project_id(body.get("id")), body.get("connection"))
            return self.send_json(200, reply)
        elif route == "/api/workspace":
            pass
        elif route == "/api/inspection":
            iid = body.get("id")
            if not isinstance(iid, str):
                raise Refusal(400, "That inspection is over.")
            lab.report_inspection(iid, body.get("image"))
        elif route == "/api/drafts":
            return self.send_json(200, {"id": lab.new_draft(body.get("words"))})
        else:
            raise Refusal(404, "There is nothing here.")
        self.send_json(200, {})

    # -- pages ---------------------------------------------------------------------------------

    def page_headers(self, nonce, frame_source="'self'"):
        policy = ("default-src 'none'; script-src 'nonce-%s'; style-src 'nonce-%s'; connect-src 'self'; "
                  "img-src 'self' data:; frame-src %s; base-uri 'none'; form-action 'none'; "
                  "frame-ancestors 'self'") % (nonce, nonce, frame_source)
        return [("Content-Security-Policy", policy)]

    def page(self):
        nonce = secrets.token_urlsafe(16)
        mode = self.query.get("mode", [""])[0]
        if mode == "widget":
            pid = project_id(self.one("id"))
            instance = instance_name(self.query.get("instance", ["preview"])[0])
            self.server.lab.project(pid)
            body = pages.holder_page(nonce, urllib.parse.quote(self.server.ticket(pid, instance)))
        elif mode == "settings":
            pid = project_id(self.one("id"))
            instance_name(self.query.get("instance", ["preview"])[0])
            self.server.lab.project(pid)
            body = pages.settings_page(nonce)
        elif "inspection" in self.query:
            iid = self.one("inspection")
            with self.server.lab.lock:
                inspection = self.server.lab.inspections.get(iid)
            if inspection is None:
                raise Refusal(404, "That inspection is over.")
            pid = inspection["project"]
            body = pages.inspection_page(nonce, urllib.parse.quote(self.server.ticket(pid)),
                                         urllib.parse.quote(self.server.ticket(pid)), iid)
        else:
            body = pages.workbench_page(nonce)
        self.send_body(200, body.encode(), "text/html; charset=utf-8", self.page_headers(nonce))

    def frame(self):
        """A tool's own page, model-written: sandboxed to an opaque origin, with no way to the
        service's API, the token or the app. It is given its settings and state as it loads."""
        ticket = self.query.get("ticket", [""])[0]
        entry = self.server.redeem(ticket)
        if entry is None:
            raise Refusal(403, "This frame has expired.")
        self.server.trust(self.request)
        pid, instance = entry
        lab = self.server.lab
        with open(os.path.join(lab.project_folder(pid), "tool.html"), encoding="utf-8") as f:
            body = pages.tool_frame(f.read(), self.query.get("appearance", [""])[0],
                                    lab.settings(pid, instance), lab.state(pid, instance)).encode()
        policy = ("sandbox allow-scripts; default-src 'none'; script-src 'unsafe-inline'; "
                  "style-src 'unsafe-inline'; img-src data:; frame-ancestors 'self'")
        self.send_body(200, body, "text/html; charset=utf-8", [("Content-Security-Policy", policy)])


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, lab):
        super().__init__(("127.0.0.1", 0), Handler)
        self.lab = lab
        self.token = secrets.token_urlsafe(32)
        self.tickets = {}
        self.tickets_lock = threading.Lock()
        # Open connections, the longest idle first: each a Link.
        self.connections = {}
        self.connections_lock = threading.Lock()

    class Link:
        """One open connection: whether a request on it ever passed the token or a ticket (then
        it is the app's), and whether such a request is being answered on it now."""
        __slots__ = ("trusted", "busy")

        def __init__(self):
            self.trusted = False
            self.busy = False

    def making_way(self):
        """The connection that makes way for a new one: the longest idle of those that never
        passed the token, else the app's longest idle one; None while every one is answering
        the app."""
        stranger = next((c for c, link in self.connections.items() if not link.trusted), None)
        if stranger is not None:
            return stranger
        return next((c for c, link in self.connections.items() if not link.busy), None)

    def process_request(self, request, client_address):
        with self.connections_lock:
            if len(self.connections) >= MAX_CONNECTIONS:
                leaving = self.making_way()
                if leaving is None:
                    self.shutdown_request(request)
                    return
                # Its thread sees the connection end and finishes.
                self.connections.pop(leaving)
                try:
                    leaving.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            self.connections[request] = self.Link()
        try:
            super().process_request(request, client_address)
        except Exception:
            self.forget(request)
            self.shutdown_request(request)

    def handle_error(self, request, client_address):
        # A connection cut short (a time-out, a client gone, one that made way) is no fault of the
        # service; nothing of a request is written.
        error = sys.exc_info()[1]
        if not isinstance(error, OSError):
            log("Connection failed: " + type(error).__name__)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.forget(request)

    def forget(self, request):
        with self.connections_lock:
            self.connections.pop(request, None)

    def holds(self, request):
        with self.connections_lock:
            return request in self.connections

    def trust(self, request):
        """A request on this connection passed the token (or a frame's ticket): it is being
        answered, and the connection is the app's from now on."""
        with self.connections_lock:
            link = self.connections.get(request)
            if link is not None:
                link.trusted = link.busy = True

    def answered(self, request):
        """A request ended: the connection is idle, the most recently used one."""
        with self.connections_lock:
            link = self.connections.pop(request, None)
            if link is not None:
                link.busy = False
                self.connections[request] = link

    def ticket(self, pid, instance="preview"):
        """A short-lived name for one tool's frame (and the placement whose settings and state it
        shows), so that the frame never sees the token."""
        ticket = secrets.token_urlsafe(18)
        with self.tickets_lock:
            now = time.time()
            self.tickets = {k: v for k, v in self.tickets.items() if v[2] > now}
            self.tickets[ticket] = (pid, instance, now + TICKET_LIFETIME)
        return ticket

    def redeem(self, ticket):
        with self.tickets_lock:
            entry = self.tickets.get(ticket)
        if entry is None or entry[2] < time.time():
            return None
        return entry[0], entry[1]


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
    server = Server(lab)
    announcement = json.dumps({"port": server.server_port, "token": server.token}).encode()
    os.write(1, announcement)  # one write: the app reads the announcement in one piece
    # Nothing else goes to the app's pipe.
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    signal.signal(signal.SIGTERM, stop_on_terminate)
    threading.Thread(target=watch_parent, args=(parent, lab), daemon=True).start()
    log("Tool service ready")
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        lab.flush_states()
    return 0


if __name__ == "__main__":
    sys.exit(main())
