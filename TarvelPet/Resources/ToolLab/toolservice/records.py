"""The lab's records: tool projects, their placements' settings and states, data connections and
their secrets, drafts, model keys and inspections. One lock guards them; files are written
atomically (`files.write_json`)."""

import base64
import io
import json
import os
import re
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid

from . import packages
from .authoring import PROVIDERS, ask_model, model_url_allowed, parse_tool
from .common import CONNECTION_ID, DRAFT_ID, PROJECT_ID, RESERVED_IDS, NoRedirect, Refusal, instance_name, log
from .files import read_json, sweep_temporaries, write_json
from .states import StateWriter

# What a data connection may answer, and how long it may take.
MAX_CONNECTION_BODY = 1024 * 1024
CONNECTION_READ_TIMEOUT = 20
# A tool's saved state and settings stay small: they travel in every frame of the tool.
MAX_STATE = 256 * 1024
# Right after a start the app hands each placed tool's connection secrets over; a read of a tool
# whose secrets have not arrived yet waits for them until this long after the start.
CREDENTIALS_WAIT = 10
# An inspection the app has not answered by then is dropped: the tool keeps its plain still, and
# the app goes back to its slow status reads.
INSPECTION_LIFETIME = 30
# A tool's maker as the app names them: the account's user id, one line of printable text.
MAKER_LIMIT = 256
MAKER = re.compile(r"[^\x00-\x1f\x7f]+")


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
        # Projects whose drafts are finished: the app asks for a placed tool's live package on
        # every status read, and the drafts file need not be read again each time.
        self.finished = set()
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
        restored, removed = packages.sweep_leftovers(self.objects)
        if restored or removed:
            log("Put back %d tool packages and removed %d unfinished ones" % (restored, removed))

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
                                 "name": str(record.get("name", pid)),
                                 "maker_owed": record.get("maker_owed") is True})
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

    def set_maker(self, pid, person):
        """Records who made a tool this service made: the app takes the tool up and names the
        person signed in then (empty: nobody was, and the tool is the computer's). Only a tool
        made since makers are recorded owes one, and only once; a tool made before, or one whose
        maker is known, is refused. The maker goes into the package as "source/maker.json", and
        every later build of the package carries it."""
        if not isinstance(person, str) or len(person) > MAKER_LIMIT or not MAKER.fullmatch(person or "x"):
            raise Refusal(400, "That maker cannot be recorded.")
        with self.lock:
            record = self.project(pid)
            if record.get("maker_owed") is not True:
                raise Refusal(409, "That tool's maker is already settled.")
            del record["maker_owed"]
            if person:
                record["maker"] = person
            write_json(os.path.join(self.project_folder(pid), "project.json"), record)
            if person:
                packages.write_maker(os.path.join(self.objects, "local__" + pid), person)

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
        """Keeps a placement's newest state for the state writer (`StateWriter.keep`); refused once
        the service is ending."""
        if not isinstance(state, dict):
            raise Refusal(400, "A tool's state must be a set of named values.")
        if len(json.dumps(state)) > MAX_STATE:
            raise Refusal(413, "This state is too large to keep.")
        with self.lock:
            path = self.instance_file(pid, instance, "state.json")
        if not self.states.keep((pid, instance), path, state):
            raise Refusal(503, "The tool service is stopping. This state was not kept.")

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

    def finish_drafts(self, pid):
        """A tool placed on the ledge is made: the drafts that wrote it are no longer unfinished,
        so the Studio lists the tool among the user's pieces rather than as a draft."""
        with self.lock:
            if pid in self.finished:
                return
            self.finished.add(pid)
            drafts = read_json(self.drafts_path, [])
            if not isinstance(drafts, list):
                return
            kept = [d for d in drafts if not (isinstance(d, dict) and d.get("project_id") == pid
                                              and d.get("status") == "editing" and not d.get("deleted"))]
            if len(kept) != len(drafts):
                write_json(self.drafts_path, kept)

    def update_draft(self, did, **fields):
        with self.lock:
            drafts = read_json(self.drafts_path, [])
            for d in drafts:
                if d.get("id") == did:
                    d.update(fields)
            write_json(self.drafts_path, drafts)

    def author(self, did, words, provider):
        try:
            with self.lock:
                key, base = self.keys.get(provider, ""), self.base_url
            tool = parse_tool(ask_model(provider, key, base, words))
            pid = self.create_project(tool, words)
            with self.lock:
                self.finished.discard(pid)
            self.update_draft(did, status="editing", message="Ready", project_id=pid)
        except Refusal as refusal:
            self.update_draft(did, status="failed", message=refusal.message)
        except Exception as error:  # the model's service failed in some other way
            log("Authoring failed: " + type(error).__name__)
            self.update_draft(did, status="failed", message="The model could not write this tool.")
        finally:
            with self.lock:
                self.jobs -= 1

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
            # The service cannot know who is signed in to the app: the tool owes its maker until the
            # app, taking it up, names them (set_maker).
            record = {"id": pid, "name": tool["name"], "version": 1, "updated": time.time(),
                      "words": words, "width": tool["width"], "height": tool["height"],
                      "defaults": tool["settings"], "actions": tool["actions"], "connections": [],
                      "maker_owed": True}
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
        """Builds the tool's package anew (`packages.build`): its stills cut from the inspection
        `snapshot`, or plain cards until there is one. The tool is no longer deleted."""
        with self.lock:
            record = self.project(pid)
            surfaces = read_json(os.path.join(self.project_folder(pid), "surfaces.json"), {})
            screen = surfaces.get("screen", {}) if isinstance(surfaces, dict) else {}
            packages.build(self.objects, pid, record, screen, snapshot)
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
            # A new still is no new version of the tool: only the change stamp moves, which is
            # what makes the app reload the package.
            record["updated"] = time.time()
            write_json(os.path.join(self.project_folder(inspection["project"]), "project.json"), record)
            self.install(inspection["project"], snapshot)
