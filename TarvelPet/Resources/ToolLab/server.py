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
import html
import io
import json
import os
import re
import secrets
import shutil
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PROJECT_ID = re.compile(r"[a-z0-9-]{1,80}")
DRAFT_ID = re.compile(r"[a-z0-9-]{1,80}")
INSTANCE = re.compile(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")
ACTION_ID = re.compile(r"[a-z][a-z0-9_-]{0,39}")
# Names that a project may not take: "authoring" would share its key names with the model keys.
RESERVED_IDS = {"authoring"}
PROVIDERS = {"openai", "deepseek", "anthropic", "tarvelpet"}
PROVIDER_URLS = {
    "openai": "https://api.openai.com/v1/chat/completions",
    "deepseek": "https://api.deepseek.com/chat/completions",
    "anthropic": "https://api.anthropic.com/v1/messages",
}
MAX_BODY = 32 * 1024 * 1024
MAX_TOOL_HTML = 512 * 1024
MODEL_TIMEOUT = 120
# An inspection the app has not answered by then is dropped: the tool keeps its plain still, and
# the app goes back to its slow status reads.
INSPECTION_LIFETIME = 30


def log(text):
    """One line to server.log (standard error). Never a URL, a key or a token."""
    sys.stderr.write(time.strftime("%H:%M:%S ") + text + "\n")
    sys.stderr.flush()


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


def write_json(path, value):
    """Writes atomically: a reader sees the old file or the new one, never half of one."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(value, f, ensure_ascii=False, sort_keys=True)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def read_json(path, default):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return default


def is_loopback_http(url):
    parts = urllib.parse.urlsplit(url)
    return parts.scheme == "http" and parts.hostname == "127.0.0.1"


def model_url_allowed(url):
    parts = urllib.parse.urlsplit(url)
    return (parts.scheme == "https" and bool(parts.hostname)) or is_loopback_http(url)


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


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
        for folder in (self.projects, self.deleted, self.objects):
            os.makedirs(folder, exist_ok=True)
        self.drafts_path = os.path.join(self.work, "drafts.json")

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
                                 "updated": float(record.get("updated", 0))})
            drafts = read_json(self.drafts_path, [])
            if not isinstance(drafts, list):
                drafts = []
            reply = {
                "projects": projects,
                "drafts": [self.draft_record(d) for d in drafts if not d.get("deleted")],
                "discarded_drafts": [self.draft_record(d) for d in drafts if d.get("deleted")],
                # The inspection page holds the tool twice, light beside dark (see INSPECTION).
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
        with self.lock:
            write_json(self.instance_file(pid, instance, "settings.json"), values)

    def state(self, pid, instance):
        with self.lock:
            return read_json(self.instance_file(pid, instance, "state.json"), {})

    def set_state(self, pid, instance, state):
        if not isinstance(state, dict):
            raise Refusal(400, "A tool's state must be a set of named values.")
        with self.lock:
            write_json(self.instance_file(pid, instance, "state.json"), state)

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
            "label and set). Reply with the JSON object only.")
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
                "size": {"height": round(min(2.0, max(0.3, height / 200.0)), 3), "foot": 0},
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


WORKBENCH = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tool Lab</title>
<style nonce="{nonce}">
body {{ font: 14px system-ui, sans-serif; margin: 16px; color: #222; background: #faf8f4; }}
section {{ margin-bottom: 16px; }} textarea {{ width: 100%; height: 64px; }}
li {{ margin: 4px 0; }} .muted {{ color: #777; }} iframe {{ border: 1px solid #ccc; background: white; }}
:root[data-appearance="dark"] body {{ color: #f7f8f8; background: #141516; }}
:root[data-appearance="dark"] .muted {{ color: #8a8f98; }}
:root[data-appearance="dark"] iframe {{ border-color: #3a3c40; }}
</style></head><body>
<p><button id="studio">Back to the Studio</button></p>
<section><h2>Describe a tool</h2><textarea id="words"></textarea><button id="make">Make It</button>
<p id="note" class="muted"></p></section>
<section><h2>Drafts</h2><ul id="drafts"></ul></section>
<section><h2>Your tools</h2><ul id="projects"></ul></section>
<section><h2>Model keys</h2><select id="provider"><option>openai</option><option>deepseek</option>
<option>anthropic</option></select> <input id="key" type="password" autocomplete="off">
<button id="keep">Use Key</button><p id="keyNote" class="muted" role="status"></p></section>
<section id="preview" hidden><h2>Preview</h2><iframe id="frame" sandbox="allow-scripts"></iframe>
<p><button id="place">Place</button> <button id="publish">Publish</button> <button id="source">Source</button>
<button id="back">Back</button></p><p id="placement" class="muted" role="status"></p>
<pre id="code" hidden></pre></section>
<script nonce="{nonce}">
const token = new URLSearchParams(location.search).get("token");
const bridge = (message) => window.webkit?.messageHandlers?.toolLab?.postMessage(message);
async function call(path, body) {{
  const r = await fetch("/api/" + path, body === undefined ? {{ headers: {{ "X-Tool-Token": token }} }} :
    {{ method: "POST", headers: {{ "X-Tool-Token": token, "Content-Type": "application/json" }}, body: JSON.stringify(body) }});
  const reply = await r.json();
  if (!r.ok) throw new Error(reply.error || "Something went wrong.");
  return reply;
}}
function text(tag, value) {{ const e = document.createElement(tag); e.textContent = value; return e; }}
let shown = null;
async function show(id) {{
  const reply = await call("frame?id=" + encodeURIComponent(id));
  shown = id;
  document.getElementById("frame").src = "/frame?ticket=" + encodeURIComponent(reply.ticket)
    + "&appearance=" + (window.toolAppearance === "dark" ? "dark" : "light");
  document.getElementById("preview").hidden = false;
}}
async function refresh() {{
  try {{
    const s = await call("status");
    const drafts = document.getElementById("drafts"); drafts.replaceChildren();
    for (const d of s.drafts) {{ const li = text("li", d.name + " — " + d.message); drafts.append(li); }}
    const projects = document.getElementById("projects"); projects.replaceChildren();
    for (const p of s.projects) {{ const li = text("li", p.id + " (" + p.version + ")"); li.onclick = () => show(p.id); projects.append(li); }}
  }} catch (e) {{ document.getElementById("note").textContent = e.message; }}
}}
document.getElementById("make").onclick = async () => {{
  try {{ const made = await call("drafts", {{ words: document.getElementById("words").value }});
        bridge({{ type: "job", id: made.id }}); refresh(); }}
  catch (e) {{ document.getElementById("note").textContent = e.message; }}
}};
document.getElementById("keep").onclick = () => bridge({{ type: "authoringSecret",
  provider: document.getElementById("provider").value, value: document.getElementById("key").value }});
let placementReports = 0;
window.toolPlacementUpdated = (report) => {{
  placementReports += 1;
  if (report.id !== shown) return;
  document.getElementById("placement").textContent = report.count ? "On the ledge" : "Not on the ledge";
}};
window.toolAuthoringUpdated = (problem) => {{
  document.getElementById("keyNote").textContent = problem || "The key is saved.";
  if (!problem) document.getElementById("key").value = "";
}};
document.getElementById("place").onclick = () => shown && bridge({{ type: "place", id: shown }});
document.getElementById("publish").onclick = () => shown && bridge({{ type: "publish", id: shown }});
document.getElementById("source").onclick = async () => {{
  if (!shown) return;
  const reply = await call("source?id=" + encodeURIComponent(shown));
  const code = document.getElementById("code"); code.textContent = reply.html; code.hidden = false;
}};
document.getElementById("studio").onclick = () => bridge({{ type: "back" }});
document.getElementById("back").onclick = () => {{ document.getElementById("preview").hidden = true; shown = null; }};
window.toolRefresh = refresh;
// The previewed tool turns with the app's appearance as this page does.
window.toolAppearanceChanged = (value) => document.getElementById("frame").contentWindow?.postMessage(
  {{ toolLab: "appearance", scheme: value === "dark" ? "dark" : "light" }}, "*");
refresh(); setInterval(refresh, 3000);
</script></body></html>"""

HOLDER = """<!doctype html>
<html><head><meta charset="utf-8"><style nonce="{nonce}">html, body, iframe {{ margin: 0; border: 0;
width: 100%; height: 100%; background: transparent; overflow: hidden; }}</style></head>
<body><iframe id="frame" sandbox="allow-scripts"></iframe>
<script nonce="{nonce}">
const frame = document.getElementById("frame");
const query = new URLSearchParams(location.search);
// The tool is made in the appearance the app gave this page, and hears each turn of it.
const scheme = (value) => value === "dark" ? "dark" : "light";
const tellScheme = () => frame.contentWindow?.postMessage({{ toolLab: "appearance", scheme: scheme(window.toolAppearance) }}, "*");
window.toolAppearanceChanged = tellScheme;
frame.addEventListener("load", tellScheme);
frame.src = "/frame?ticket={ticket}&appearance=" + scheme(window.toolAppearance);
// The tool asks for the keyboard (a text field of its own was clicked): its screen asks the app.
// It tells where its controls lie (in the frame, which fills the screen): on the ledge, those
// places take clicks and the rest of the screen is the piece's own, to carry it or open its menu.
window.addEventListener("message", (event) => {{
  if (event.source !== frame.contentWindow || !event.data || query.get("mode") !== "widget") return;
  const handler = window.webkit?.messageHandlers?.toolLab;
  const id = query.get("id") || "", instance = query.get("instance") || "";
  if (event.data.toolLab === "focus")
    handler?.postMessage({{ type: "focus", id, instance }});
  else if (event.data.toolLab === "controls" && typeof event.data.rects === "string" && event.data.rects.length < 20000) {{
    handler?.postMessage({{ type: "controls", id, instance, rects: event.data.rects }});
    window.reportedControls = event.data.rects; // the last report, for whoever inspects the page
  }}
}});
</script></body></html>"""


# Put first in every tool's own page (after its doctype): the tool sees the app's appearance as
# a page sees a browser's colour scheme. Its "prefers-color-scheme" media rules and matchMedia
# queries answer for the appearance the page holding it was given (sent with the frame's address,
# then by message from that page only), and a "color-scheme" of both light and dark settles on
# it; `window.toolAppearance` names it and `window.toolAppearanceChanged?.(…)` hears each turn,
# as on the service's own pages. (The web engine itself answers "light" for every page.)
TOOL_SCHEME_SCRIPT = r"""<script>(() => {
  let scheme = "%s";
  const FEATURE = /\(\s*prefers-color-scheme\s*:\s*(light|dark)\s*\)/gi;
  const media = window.matchMedia.bind(window);
  // A media query list as the scheme answers it: a query naming the scheme keeps its other
  // conditions, one naming the other scheme matches nothing.
  const answered = (text) => text.split(",").map((query) => {
    let found = false, holds = true;
    const rest = query.replace(FEATURE, (_all, wanted) => {
      found = true;
      holds = holds && wanted.toLowerCase() === scheme;
      return "(min-width: 0px)";
    });
    if (!found || holds) return rest;
    return /^\s*not\s/i.test(rest) ? "all" : "not all";
  }).join(",");
  const both = (value) => /\blight\b/.test(value) && /\bdark\b/.test(value);
  const written = new WeakMap();   // each rule, list or tag as the tool wrote it
  const first = (key, value) => { if (!written.has(key)) written.set(key, value); return written.get(key); };
  const settle = (list, text) => {
    const wanted = answered(text);
    if (list.mediaText !== wanted) list.mediaText = wanted;
  };
  const visit = (rules) => {
    for (const rule of rules) {
      if (rule instanceof CSSMediaRule) settle(rule.media, first(rule, rule.media.mediaText));
      if (rule instanceof CSSStyleRule && (written.has(rule) || both(rule.style.colorScheme))) {
        const value = first(rule, rule.style.colorScheme) === "" ? "" : scheme;
        if (rule.style.colorScheme !== value) rule.style.colorScheme = value;
      }
      if (rule.cssRules) visit(rule.cssRules);
    }
  };
  const apply = () => {
    for (const sheet of document.styleSheets) {
      try {
        if (sheet.media.mediaText || written.has(sheet)) settle(sheet.media, first(sheet, sheet.media.mediaText));
        visit(sheet.cssRules);
      } catch (_) {}
    }
    for (const tag of document.querySelectorAll('meta[name="color-scheme" i]')) {
      const content = first(tag, tag.content);
      const value = both(content) ? scheme : content;
      if (tag.content !== value) tag.content = value;
    }
    const root = document.documentElement;
    if (root && root.dataset.appearance !== scheme) root.dataset.appearance = scheme;
    window.toolAppearance = scheme;
  };
  const lists = [];
  class SchemeQueryList extends EventTarget {
    constructor(query) { super(); this.media = query; this.onchange = null; this.held = this.matches; }
    get matches() { return media(answered(this.media)).matches; }
    addListener(listener) { this.addEventListener("change", listener); }
    removeListener(listener) { this.removeEventListener("change", listener); }
  }
  window.matchMedia = (query) => {
    query = String(query);
    if (!/prefers-color-scheme/i.test(query)) return media(query);
    const list = new SchemeQueryList(query);
    lists.push(list);
    return list;
  };
  const turn = (next) => {
    if (next === scheme) return;
    scheme = next;
    apply();
    for (const list of lists) {
      const matches = list.matches;
      if (matches === list.held) continue;
      list.held = matches;
      const event = new Event("change");
      Object.defineProperties(event, { matches: { value: matches }, media: { value: list.media } });
      if (typeof list.onchange === "function") list.onchange.call(list, event);
      list.dispatchEvent(event);
    }
    if (typeof window.toolAppearanceChanged === "function") window.toolAppearanceChanged(scheme);
  };
  addEventListener("message", (event) => {
    if (event.source !== parent || !event.data || event.data.toolLab !== "appearance") return;
    turn(event.data.scheme === "dark" ? "dark" : "light");
  });
  new MutationObserver(apply).observe(document, { subtree: true, childList: true, characterData: true });
  addEventListener("DOMContentLoaded", apply);
  apply();
})();</script>
"""


def with_scheme(page, appearance):
    """The tool's page with the scheme script first, after a leading doctype (which must stay first)."""
    script = TOOL_SCHEME_SCRIPT % ("dark" if appearance == "dark" else "light")
    lead = re.match(r"\ufeff?\s*(<!doctype[^>]*>)?", page, re.IGNORECASE)
    return page[:lead.end()] + script + page[lead.end():]


# Added at the end of every tool's own page: a press on a field that takes text asks the page
# holding the tool for the keyboard (on the ledge, the app gives the tool's screen the keyboard),
# and the places of its controls (links, buttons, fields, what has a click handler in its markup
# or a role of button) go to the holding page as rows [x, y, width, height] of the frame's unit
# square, at most 128, once loaded and again whenever the page or its size changes.
TOOL_PAGE_SCRIPT = """
<script>document.addEventListener("pointerdown", (event) => {
  if (event.target instanceof Element && event.target.closest("input, textarea, select, [contenteditable]"))
    parent.postMessage({ toolLab: "focus" }, "*");
}, true);
(() => {
  const CONTROLS = "a[href], button, input, textarea, select, label, summary, [onclick], [role=button], "
    + "[contenteditable], [tabindex]";
  let last = null, queued = false;
  const report = () => {
    queued = false;
    const w = innerWidth || 1, h = innerHeight || 1, rows = [];
    for (const element of document.querySelectorAll(CONTROLS)) {
      const r = element.getBoundingClientRect();
      const x0 = Math.max(0, r.left / w), y0 = Math.max(0, r.top / h);
      const x1 = Math.min(1, r.right / w), y1 = Math.min(1, r.bottom / h);
      if (x1 > x0 && y1 > y0) rows.push([x0, y0, x1 - x0, y1 - y0].map((v) => Math.round(v * 10000) / 10000));
      if (rows.length === 128) break;
    }
    const rects = JSON.stringify(rows);
    if (rects === last) return;
    last = rects;
    parent.postMessage({ toolLab: "controls", rects }, "*");
  };
  const queue = () => { if (!queued) { queued = true; requestAnimationFrame(report); } };
  addEventListener("load", queue);
  addEventListener("resize", queue);
  new MutationObserver(queue).observe(document.documentElement, { subtree: true, childList: true, attributes: true });
  queue();
})();</script>
"""


# The page of one inspection: the tool twice at the size it asked for, in the light scheme on the
# left and the dark one on the right (the status asks for a page twice the tool's width). Once
# both frames have loaded and drawn, the page reports to the app, which photographs it and hands
# both back; the service cuts the two stills from the picture.
INSPECTION = """<!doctype html>
<html><head><meta charset="utf-8"><style nonce="{nonce}">html, body {{ margin: 0; border: 0;
width: 100%; height: 100%; background: transparent; overflow: hidden; }}
body {{ display: flex; }} iframe {{ margin: 0; border: 0; width: 50%; height: 100%; background: transparent; }}</style></head>
<body><iframe id="light" sandbox="allow-scripts" src="/frame?ticket={light}&appearance=light"></iframe><!--
--><iframe id="dark" sandbox="allow-scripts" src="/frame?ticket={dark}&appearance=dark"></iframe>
<script nonce="{nonce}">
const inspection = {inspection};
let waiting = 2;
const loaded = () => {{
  if (--waiting) return;
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {{
    const handler = window.webkit?.messageHandlers?.toolLab;
    if (handler) handler.postMessage({{ type: "inspection", id: inspection,
      report: JSON.stringify([{{ loaded: true, width: innerWidth / 2, height: innerHeight, schemes: ["light", "dark"] }}]) }});
  }}, 250)));
}};
for (const frame of document.querySelectorAll("iframe")) frame.addEventListener("load", loaded, {{ once: true }});
</script></body></html>"""


class Handler(BaseHTTPRequestHandler):
    server_version = "ToolLab"
    sys_version = ""
    protocol_version = "HTTP/1.1"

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
                                        "source": {"connections": connections}})
        if route == "/api/source":
            pid = project_id(self.one("id"))
            lab.project(pid)
            with open(os.path.join(lab.project_folder(pid), "tool.html"), encoding="utf-8") as f:
                return self.send_json(200, {"html": f.read()})
        if route == "/api/frame":
            pid = project_id(self.one("id"))
            lab.project(pid)
            return self.send_json(200, {"ticket": self.server.ticket(pid)})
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
            with lab.lock:
                lab.secrets[pid] = {k: v for k, v in credentials.items() if v}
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
        if mode in ("widget", "settings"):
            pid = project_id(self.one("id"))
            self.server.lab.project(pid)
            body = HOLDER.format(nonce=nonce, ticket=urllib.parse.quote(self.server.ticket(pid)))
        elif "inspection" in self.query:
            iid = self.one("inspection")
            with self.server.lab.lock:
                inspection = self.server.lab.inspections.get(iid)
            if inspection is None:
                raise Refusal(404, "That inspection is over.")
            pid = inspection["project"]
            body = INSPECTION.format(nonce=nonce, light=urllib.parse.quote(self.server.ticket(pid)),
                                     dark=urllib.parse.quote(self.server.ticket(pid)),
                                     inspection=json.dumps(iid).replace("<", "\\u003c"))
        else:
            body = WORKBENCH.format(nonce=nonce)
        self.send_body(200, body.encode(), "text/html; charset=utf-8", self.page_headers(nonce))

    def frame(self):
        """A tool's own page, model-written: sandboxed to an opaque origin, with no way to the
        service's API, the token or the app."""
        ticket = self.query.get("ticket", [""])[0]
        pid = self.server.redeem(ticket)
        if pid is None:
            raise Refusal(403, "This frame has expired.")
        with open(os.path.join(self.server.lab.project_folder(pid), "tool.html"), encoding="utf-8") as f:
            page = with_scheme(f.read(), self.query.get("appearance", [""])[0])
        body = (page + TOOL_PAGE_SCRIPT).encode()
        policy = ("sandbox allow-scripts; default-src 'none'; script-src 'unsafe-inline'; "
                  "style-src 'unsafe-inline'; img-src data:; frame-ancestors 'self'")
        self.send_body(200, body, "text/html; charset=utf-8", [("Content-Security-Policy", policy)])


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, lab):
        super().__init__(("127.0.0.1", 0), Handler)
        self.lab = lab
        self.token = secrets.token_urlsafe(32)
        self.tickets = {}
        self.tickets_lock = threading.Lock()

    def ticket(self, pid):
        """A short-lived name for one tool's frame, so that the frame never sees the token."""
        ticket = secrets.token_urlsafe(18)
        with self.tickets_lock:
            now = time.time()
            self.tickets = {k: v for k, v in self.tickets.items() if v[1] > now}
            self.tickets[ticket] = (pid, now + 60)
        return ticket

    def redeem(self, ticket):
        with self.tickets_lock:
            entry = self.tickets.get(ticket)
        if entry is None or entry[1] < time.time():
            return None
        return entry[0]


def watch_parent(parent):
    """Ends the service when the app that started it is gone."""
    while True:
        if os.getppid() != parent:
            os._exit(0)
        time.sleep(1)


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
    lab = Lab(arguments.root, arguments.inspect)
    server = Server(lab)
    announcement = json.dumps({"port": server.server_port, "token": server.token}).encode()
    os.write(1, announcement)  # one write: the app reads the announcement in one piece
    # Nothing else goes to the app's pipe.
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    threading.Thread(target=watch_parent, args=(parent,), daemon=True).start()
    log("Tool service ready")
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
