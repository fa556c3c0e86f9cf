"""The local tool service run as the app runs it: its announcement, the checks on every request,
the files it writes, authoring against a fake model and its end with its parent.

Run: /usr/bin/python3 -B server_test.py <path of server.py>
"""

import base64
import http.client
import http.server
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import uuid

SERVER = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "../../../TarvelPet/Resources/ToolLab/server.py")
PYTHON = "/usr/bin/python3"

TOOL = {"name": "Desk Clock", "html": "<!doctype html><p id=t>12:00</p><script>document.title='x'</script>",
        "width": 200, "height": 100, "settings": {"hue": 1},
        "actions": [{"id": "reset", "label": "Reset", "set": {"hue": 0}},
                    {"id": "Bad Id", "label": "Skipped"}]}


def holder_ticket(raw):
    """The ticket a holding page shows its frame with."""
    return re.search(rb'show\("([A-Za-z0-9_%-]+)"\)', raw).group(1).decode()


def frame_data(raw):
    """The settings and the state a tool's frame was given, as the page's script reads them."""
    text = raw.decode()
    settings = re.search(r"window\.toolSettings = (.*);\n", text).group(1)
    state = re.search(r"window\.toolState = (.*);\n", text).group(1)
    return json.loads(settings), json.loads(state)


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def wait_for(condition, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    return condition()


class FakeModel(http.server.BaseHTTPRequestHandler):
    """An OpenAI-shaped chat endpoint that answers with one tool."""
    seen = []

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        FakeModel.seen.append((self.path, self.headers.get("Authorization"), body))
        reply = json.dumps({"choices": [{"message": {"content": "Here it is:\n" + json.dumps(TOOL)}}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


class Service:
    def __init__(self, root, env=None):
        self.root = root
        os.makedirs(os.path.join(root, "ToolLab"), exist_ok=True)
        self.log_path = os.path.join(root, "ToolLab", "server.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([PYTHON, "-B", SERVER, "--root", root, "--inspect"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log, env=env)
        self.first = os.read(self.process.stdout.fileno(), 65536)

    def start(self):
        announcement = json.loads(self.first)
        self.port = announcement["port"]
        self.token = announcement["token"]
        return self

    def stop(self):
        try:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
                    with open(self.log_path, "rb") as log:
                        raise AssertionError("The service did not end when asked; its log:\n"
                                             + log.read().decode(errors="replace"))
        finally:
            self.process.stdout.close()
            self.log.close()

    def request(self, method, path, body=None, token=True, host=None, headers=None, timeout=30):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        all_headers = {"Host": host or "127.0.0.1:%d" % self.port}
        if token:
            all_headers["X-Tool-Token"] = self.token
        if body is not None:
            all_headers["Content-Type"] = "application/json"
        all_headers.update(headers or {})
        connection.putrequest(method, path, skip_host=True)
        for name, value in all_headers.items():
            connection.putheader(name, value)
        data = json.dumps(body).encode() if body is not None else b""
        if method == "POST":
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders(data if method == "POST" else None)
        reply = connection.getresponse()
        raw = reply.read()
        connection.close()
        return reply.status, raw, reply

    def api(self, method, path, body=None, **kwargs):
        status, raw, _ = self.request(method, "/api/" + path, body, **kwargs)
        return status, json.loads(raw)


class ServiceTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.service = Service(self.folder.name).start()

    def tearDown(self):
        self.service.stop()
        self.folder.cleanup()

    def test_announcement_is_one_object(self):
        announcement = json.loads(self.service.first)
        self.assertEqual(set(announcement), {"port", "token"})
        self.assertIsInstance(announcement["port"], int)
        self.assertGreaterEqual(len(announcement["token"]), 40)
        other = Service(os.path.join(self.folder.name, "other")).start()
        try:
            self.assertNotEqual(other.token, self.service.token)
        finally:
            other.stop()

    def test_requests_without_the_right_token_or_host_are_refused(self):
        s = self.service
        cases = [
            ("api without token", "GET", "/api/status", dict(token=False), 401),
            ("api wrong token", "GET", "/api/status", dict(token=False, headers={"X-Tool-Token": s.token[:-1] + "x"}), 401),
            ("page without token", "GET", "/", dict(token=False), 403),
            ("page wrong token", "GET", "/?token=nope", dict(token=False), 403),
            ("localhost host", "GET", "/api/status", dict(host="localhost:%d" % s.port), 403),
            ("other port", "GET", "/api/status", dict(host="127.0.0.1:%d" % (s.port + 1)), 403),
            ("foreign origin", "GET", "/api/status", dict(headers={"Origin": "http://evil.example"}), 403),
            ("null origin", "GET", "/api/status", dict(headers={"Origin": "null"}), 403),
            ("own origin", "GET", "/api/status", dict(headers={"Origin": "http://127.0.0.1:%d" % s.port}), 200),
            ("options", "OPTIONS", "/api/status", {}, 405),
            ("frame without ticket", "GET", "/frame?ticket=" + s.token, {}, 403),
        ]
        for name, method, path, options, expected in cases:
            with self.subTest(name):
                status, raw, reply = s.request(method, path, **options)
                self.assertEqual(status, expected)
                self.assertIsInstance(json.loads(raw), dict)
                self.assertIsNone(reply.getheader("Access-Control-Allow-Origin"))

    def test_pages_carry_a_policy_and_no_referrer(self):
        status, raw, reply = self.service.request("GET", "/?token=" + self.service.token, token=False)
        self.assertEqual(status, 200)
        self.assertIn("script-src 'nonce-", reply.getheader("Content-Security-Policy"))
        self.assertEqual(reply.getheader("Referrer-Policy"), "no-referrer")
        self.assertNotIn(self.service.token.encode(), raw)

    def test_ids_must_match_whole(self):
        for bad in ["authoring", "abc\n", "abc%0A", "../x", "A", "", "a" * 81, "a/b"]:
            with self.subTest(repr(bad)):
                status, reply = self.service.api("GET", "settings?id=%s&instance=preview" % bad.replace("\n", "%0A"))
                self.assertEqual(status, 400)
                self.assertIsInstance(reply["error"], str)
                status, reply = self.service.api("POST", "project/deletion", {"id": bad, "deleted": True})
                self.assertEqual(status, 400)

    def test_a_body_over_the_cap_is_refused_unread(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=30)
        connection.putrequest("POST", "/api/state", skip_host=True)
        connection.putheader("Host", "127.0.0.1:%d" % self.service.port)
        connection.putheader("X-Tool-Token", self.service.token)
        connection.putheader("Content-Length", str(64 * 1024 * 1024))
        connection.endheaders()
        reply = connection.getresponse()
        self.assertEqual(reply.status, 413)
        connection.close()

    def test_status_shape(self):
        status, reply = self.service.api("GET", "status")
        self.assertEqual(status, 200)
        self.assertEqual(reply["projects"], [])
        self.assertEqual(reply["drafts"], [])
        self.assertEqual(reply["inspections"], [])
        self.assertNotIn("active", reply)

    def author(self, base_url="http://127.0.0.1:%d/v1"):
        model = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FakeModel)
        threading.Thread(target=model.serve_forever, daemon=True).start()
        self.addCleanup(model.server_close)
        self.addCleanup(model.shutdown)
        FakeModel.seen = []
        s = self.service
        self.assertEqual(s.api("POST", "authoring", {"provider": "tarvelpet", "api_key": "cloud-key",
                                                     "base_url": base_url % model.server_port})[0], 200)
        status, reply = s.api("POST", "drafts", {"words": "a clock for my desk"})
        self.assertEqual(status, 200, reply)
        project = wait_for(lambda: next((d.get("project_id") for d in s.api("GET", "status")[1]["drafts"]
                                         if d.get("project_id")), None))
        self.assertTrue(project)
        return project

    def test_authoring_with_a_model_installs_a_package(self):
        project = self.author()
        self.assertEqual(project, "desk-clock")
        path, authorization, body = FakeModel.seen[0]
        self.assertEqual(path, "/v1/chat/completions")
        self.assertEqual(authorization, "Bearer cloud-key")
        self.assertEqual(body["messages"][-1]["content"], "a clock for my desk")
        status = self.service.api("GET", "status")[1]
        self.assertEqual(status["projects"][0]["id"], project)
        self.assertEqual(status["projects"][0]["version"], 1)
        self.assertEqual(status["drafts"][0]["status"], "editing")
        package = os.path.join(self.folder.name, "Objects", "local__" + project)
        with open(os.path.join(package, "manifest.json")) as f:
            manifest = json.load(f)
        self.assertEqual(manifest["id"], "local/desk-clock")
        self.assertEqual(manifest["version"], "0.1.1")
        self.assertEqual(manifest["tags"], ["local-tool"])
        # 100 points high: drawn about 100 points high over a Dock of 48 (1.5 Dock heights a unit).
        self.assertAlmostEqual(manifest["size"]["height"] * 72, 100, delta=1)
        with open(os.path.join(package, "source.json")) as f:
            self.assertEqual(json.load(f)["settings"]["actions"], [{"id": "reset", "label": "Reset"}])
        # Its screen is its whole picture, in the unit square the app reads: the tool is live.
        with open(os.path.join(package, "surfaces.json")) as f:
            self.assertEqual(json.load(f), {"screen": [0, 0, 1, 1]})
        # Until there is a snapshot, a plain card in either scheme, the same size, the dark one dark.
        from PIL import Image
        light = Image.open(os.path.join(package, "still.png")).convert("RGB")
        dark = Image.open(os.path.join(package, "still-dark.png")).convert("RGB")
        self.assertEqual(light.size, (200, 100))
        self.assertEqual(dark.size, light.size)
        self.assertGreater(sum(light.getpixel((100, 60))), 600)
        self.assertLess(sum(dark.getpixel((100, 60))), 150)
        self.assertFalse([n for n in os.listdir(os.path.join(self.folder.name, "Objects")) if n.startswith(".")])
        # The key is kept in memory only.
        for folder, _, files in os.walk(self.folder.name):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertNotIn(b"cloud-key", f.read(), name)

    def test_a_model_address_must_be_https_or_loopback(self):
        for url, expected in [("http://example.com/v1", 400), ("file:///etc/passwd", 400),
                              ("https://models.example/v1", 200), ("http://127.0.0.1:9/v1", 200)]:
            with self.subTest(url):
                status, _ = self.service.api("POST", "authoring", {"provider": "tarvelpet", "api_key": "k",
                                                                   "base_url": url})
                self.assertEqual(status, expected)
        self.assertEqual(self.service.api("POST", "authoring", {"provider": "other", "api_key": "k"})[0], 400)

    def test_the_tools_page_runs_only_in_a_sandboxed_frame(self):
        project = self.author()
        s = self.service
        status, raw, reply = s.request("GET", "/?token=%s&mode=widget&id=%s&instance=preview" % (s.token, project),
                                       token=False)
        self.assertEqual(status, 200)
        self.assertNotIn(b"<script>document.title", raw)
        ticket = holder_ticket(raw)
        status, raw, reply = s.request("GET", "/frame?ticket=" + ticket, token=False)
        self.assertEqual(status, 200)
        self.assertTrue(reply.getheader("Content-Security-Policy").startswith("sandbox allow-scripts;"))
        self.assertIn(b"12:00", raw)

    def test_the_tools_page_is_told_its_scheme_after_its_doctype(self):
        project = self.author()
        s = self.service
        status, raw, _ = s.request("GET", "/?token=%s&mode=widget&id=%s&instance=preview" % (s.token, project),
                                   token=False)
        self.assertEqual(status, 200)
        ticket = holder_ticket(raw)
        for asked, told in (("dark", b'"dark"'), ("light", b'"light"'), ("", b'"light"'), ("</script>", b'"light"')):
            status, page, _ = s.request("GET", "/frame?ticket=%s&appearance=%s" % (ticket, urllib.parse.quote(asked)),
                                        token=False)
            self.assertEqual(status, 200)
            # The doctype stays first (the page keeps its standards mode); the scheme comes before
            # anything of the tool's.
            self.assertTrue(page.startswith(b"<!doctype html><script>(() => {\n  let scheme = " + told), asked)
            self.assertLess(page.index(b"let scheme"), page.index(b"12:00"))
            self.assertNotIn(b"</script>\"", page)

    def test_settings_state_and_actions_of_a_placement(self):
        project = self.author()
        s = self.service
        placed = str(uuid.uuid4()).upper()
        self.assertEqual(s.api("GET", "settings?id=%s&instance=preview" % project), (200, {"values": {"hue": 1}}))
        self.assertEqual(s.api("POST", "settings", {"id": project, "instance": placed, "values": {"hue": 7}})[0], 200)
        self.assertEqual(s.api("GET", "settings?id=%s&instance=%s" % (project, placed)), (200, {"values": {"hue": 7}}))
        self.assertEqual(s.api("POST", "action", {"id": project, "instance": placed, "action": "reset"})[0], 200)
        self.assertEqual(s.api("GET", "settings?id=%s&instance=%s" % (project, placed))[1], {"values": {"hue": 0}})
        self.assertEqual(s.api("POST", "action", {"id": project, "instance": placed, "action": "gone"})[0], 404)
        self.assertEqual(s.api("POST", "state", {"id": project, "instance": placed, "state": {"n": 2}})[0], 200)
        self.assertEqual(s.api("GET", "state?id=%s&instance=%s" % (project, placed)), (200, {"n": 2}))
        self.assertEqual(s.api("GET", "state?id=%s&instance=preview" % project), (200, {}))
        # Until the tool stands on the ledge its draft is unfinished; placed, it is made.
        self.assertEqual([d.get("project_id") for d in s.api("GET", "status")[1]["drafts"]], [project])
        self.assertEqual(s.api("GET", "runtime?id=%s&instance=%s" % (project, placed)), (200, {}))
        self.assertEqual(s.api("GET", "status")[1]["drafts"], [])
        self.assertEqual(s.api("GET", "state?id=%s&instance=%s" % (project, placed.lower()))[0], 400)

    def widget_frame(self, service, project, instance, appearance="light"):
        status, raw, _ = service.request("GET", "/?token=%s&mode=widget&id=%s&instance=%s"
                                         % (service.token, project, instance), token=False)
        self.assertEqual(status, 200)
        status, raw, _ = service.request("GET", "/frame?ticket=%s&appearance=%s" % (holder_ticket(raw), appearance),
                                         token=False)
        self.assertEqual(status, 200)
        return raw

    def test_a_placed_tool_finds_its_settings_and_state_after_a_restart(self):
        project = self.author()
        s = self.service
        tally = str(uuid.uuid4()).upper()
        other = str(uuid.uuid4()).upper()
        # Before anything was kept: the tool's defaults and an empty state.
        self.assertEqual(frame_data(self.widget_frame(s, project, tally)), ({"hue": 1}, {}))
        # What the holding page sends for the tool (its state) and the settings panel saves.
        self.assertEqual(s.api("POST", "state", {"id": project, "instance": tally, "state": {"count": 3}})[0], 200)
        self.assertEqual(s.api("POST", "settings", {"id": project, "instance": tally, "values": {"hue": 5}})[0], 200)
        self.assertEqual(frame_data(self.widget_frame(s, project, tally)), ({"hue": 5}, {"count": 3}))
        self.assertEqual(frame_data(self.widget_frame(s, project, other)), ({"hue": 1}, {}), "each placement its own")
        # A quick action changes what the tool reads the next time its frame loads.
        self.assertEqual(s.api("POST", "action", {"id": project, "instance": tally, "action": "reset"})[0], 200)
        self.assertEqual(frame_data(self.widget_frame(s, project, tally)), ({"hue": 0}, {"count": 3}))

        # The service stops and starts again (a new token, new tickets): nothing is lost.
        s.stop()
        self.service = Service(self.folder.name).start()
        self.assertEqual(frame_data(self.widget_frame(self.service, project, tally)), ({"hue": 0}, {"count": 3}))

    def written(self):
        """Bytes the service has written so far, to files and sockets alike."""
        with open("/proc/%d/io" % self.service.process.pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("wchar:"))

    def test_a_tool_that_saves_back_to_back_is_written_at_most_once_a_second(self):
        project = self.author()
        s = self.service
        placed = str(uuid.uuid4()).upper()
        path = os.path.join(self.folder.name, "ToolLab", "projects", project, "instances", placed, "state.json")
        filler = "x" * (200 * 1024)
        before = self.written()
        started = time.monotonic()
        for n in range(60):
            self.assertEqual(s.api("POST", "state", {"id": project, "instance": placed,
                                                      "state": {"n": n, "filler": filler}})[0], 200)
        took = time.monotonic() - started

        def on_disk():
            try:
                with open(path) as f:
                    return json.load(f).get("n")
            except (OSError, ValueError):
                return None
        # The last one reaches the disk, about a second after the one before it.
        self.assertTrue(wait_for(lambda: on_disk() == 59, 10))
        # Written at the first save and then once a second at most: ceil(took) + 1 states.
        writes = (self.written() - before) // len(filler)
        self.assertLessEqual(writes, took + 2, "%d states of 200 KB written in %.1f s" % (writes, took))
        # The newest state is the one a tool is given meanwhile and after.
        self.assertEqual(s.api("GET", "state?id=%s&instance=%s" % (project, placed))[1]["n"], 59)

    def test_a_clean_stop_keeps_the_last_state_saved(self):
        project = self.author()
        placed = str(uuid.uuid4()).upper()
        for n in range(20):
            self.assertEqual(self.service.api("POST", "state", {"id": project, "instance": placed,
                                                                 "state": {"n": n}})[0], 200)
        self.service.stop()
        with open(os.path.join(self.folder.name, "ToolLab", "projects", project, "instances", placed,
                               "state.json")) as f:
            self.assertEqual(json.load(f), {"n": 19})
        self.service = Service(self.folder.name).start()
        self.assertEqual(self.service.api("GET", "state?id=%s&instance=%s" % (project, placed))[1], {"n": 19})

    def test_what_a_tool_kept_cannot_break_out_of_its_script(self):
        project = self.author()
        s = self.service
        placed = str(uuid.uuid4()).upper()
        hostile = {"n": "</script><script>parent.postMessage(1)</script>", "u": "\u2028&<!--"}
        self.assertEqual(s.api("POST", "state", {"id": project, "instance": placed, "state": hostile})[0], 200)
        raw = self.widget_frame(s, project, placed)
        self.assertNotIn(b"</script><script>parent", raw)
        self.assertNotIn(b"<!--", raw.split(b"window.toolState")[1].split(b"\n")[0])
        self.assertEqual(frame_data(raw)[1], hostile)
        # A state over the cap, or one that is not an object, is refused and the last one kept.
        self.assertEqual(s.api("POST", "state", {"id": project, "instance": placed,
                                                  "state": {"n": "x" * (300 * 1024)}})[0], 413)
        self.assertEqual(s.api("POST", "state", {"id": project, "instance": placed, "state": [1]})[0], 400)
        self.assertEqual(s.api("GET", "state?id=%s&instance=%s" % (project, placed))[1], hostile)

    def test_a_frame_gets_a_fresh_ticket_for_its_placement(self):
        project = self.author()
        s = self.service
        placed = str(uuid.uuid4()).upper()
        s.api("POST", "state", {"id": project, "instance": placed, "state": {"count": 9}})
        status, reply = s.api("GET", "frame?id=%s&instance=%s" % (project, placed))
        self.assertEqual(status, 200)
        status, raw, _ = s.request("GET", "/frame?ticket=" + reply["ticket"], token=False)
        self.assertEqual(frame_data(raw)[1], {"count": 9})
        # Without a placement: the workbench's preview.
        reply = s.api("GET", "frame?id=%s" % project)[1]
        status, raw, _ = s.request("GET", "/frame?ticket=" + reply["ticket"], token=False)
        self.assertEqual(frame_data(raw)[1], {})
        self.assertEqual(s.api("GET", "frame?id=%s&instance=%s" % (project, placed.lower()))[0], 400)
        self.assertEqual(s.api("GET", "frame?id=%s" % project, token=False)[0], 401)

    def test_the_settings_panel_is_a_form_of_the_service_and_not_the_tool(self):
        project = self.author()
        s = self.service
        placed = str(uuid.uuid4()).upper()
        status, raw, _ = s.request("GET", "/?token=%s&mode=settings&id=%s&instance=%s" % (s.token, project, placed),
                                   token=False)
        self.assertEqual(status, 200)
        self.assertIn(b'<form id="form"', raw)
        self.assertNotIn(b"/frame?ticket=", raw)
        self.assertNotIn(b"<iframe", raw)
        self.assertIn(b'type: "configuration"', raw)

    def test_the_workbench_lists_say_when_they_are_empty(self):
        status, raw, _ = self.service.request("GET", "/?token=" + self.service.token, token=False)
        self.assertEqual(status, 200)
        for empty in (b'id="draftsEmpty"', b'id="projectsEmpty"'):
            self.assertIn(empty, raw)
        # Every message kind it sends is one the app knows.
        kinds = set(re.findall(rb'type: "(\w+)"', raw))
        self.assertEqual(kinds, {b"back", b"job", b"authoringSecret", b"place", b"publish", b"syncPlacement",
                                 b"showPlacement", b"removePlacement", b"changed", b"copy", b"syncSecrets",
                                 b"secret"})

    def test_many_idle_connections_do_not_stall_the_service(self):
        import resource
        import socket
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        idle = []
        try:
            for _ in range(1100):
                connection = socket.create_connection(("127.0.0.1", self.service.port), timeout=10)
                idle.append(connection)
            # Half a request on some: they hold a thread inside a request.
            for connection in idle[-20:]:
                connection.sendall(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            # It answers at once (a stalled service would leave these waiting past their timeout),
            # again and again while they stay open.
            for _ in range(5):
                status, raw, _ = self.service.request("GET", "/api/status", timeout=5)
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(raw)["projects"], [])
        finally:
            for connection in idle:
                connection.close()

    def test_deletion_marks_the_project_and_hides_it(self):
        project = self.author()
        s = self.service
        marker = os.path.join(self.folder.name, "ToolLab", "deleted", project + ".json")
        self.assertEqual(s.api("POST", "project/deletion", {"id": project, "deleted": True})[0], 200)
        self.assertTrue(os.path.exists(marker))
        self.assertEqual(s.api("GET", "status")[1]["projects"], [])
        self.assertEqual(s.api("POST", "project/deletion", {"id": project, "deleted": False})[0], 200)
        self.assertFalse(os.path.exists(marker))
        self.assertEqual(len(s.api("GET", "status")[1]["projects"]), 1)
        self.assertEqual(s.api("POST", "project/deletion", {"id": "nothing-here", "deleted": True}),
                         (404, {"error": "That tool does not exist."}))

    def test_a_tool_owes_its_maker_until_the_app_names_them(self):
        from PIL import Image

        project = self.author()
        s = self.service
        package = os.path.join(self.folder.name, "Objects", "local__" + project)
        maker = os.path.join(package, "source", "maker.json")
        self.assertIs(s.api("GET", "status")[1]["projects"][0]["maker_owed"], True)
        self.assertFalse(os.path.exists(maker))
        for person in (5, None, "two\nlines", "x" * 257):
            self.assertEqual(s.api("POST", "project/maker", {"id": project, "person": person})[0], 400, person)
        self.assertEqual(s.api("POST", "project/maker", {"id": project, "person": "user-a"}), (200, {}))
        with open(maker) as f:
            self.assertEqual(json.load(f), {"person": "user-a"})
        self.assertIs(s.api("GET", "status")[1]["projects"][0]["maker_owed"], False)
        # Named once: nobody names another.
        self.assertEqual(s.api("POST", "project/maker", {"id": project, "person": "user-b"})[0], 409)
        with open(maker) as f:
            self.assertEqual(json.load(f), {"person": "user-a"})
        # A new build of the package (a new still) keeps its maker.
        inspection = s.api("GET", "status")[1]["inspections"][0]
        picture = Image.new("RGB", (400, 100), (0, 0, 255))
        data = io.BytesIO()
        picture.save(data, "PNG")
        body = {"id": inspection["id"], "reports": [], "image": base64.b64encode(data.getvalue()).decode()}
        self.assertEqual(s.api("POST", "inspection", body)[0], 200)
        with open(maker) as f:
            self.assertEqual(json.load(f), {"person": "user-a"})
        self.assertEqual(os.listdir(os.path.join(self.folder.name, "Objects")), ["local__" + project])

    def test_a_tool_made_before_makers_were_recorded_owes_none(self):
        folder = os.path.join(self.folder.name, "ToolLab", "projects", "tally")
        os.makedirs(folder)
        with open(os.path.join(folder, "tool.html"), "w") as f:
            f.write("<!doctype html><p>tally</p>")
        with open(os.path.join(folder, "project.json"), "w") as f:
            json.dump({"id": "tally", "name": "Tally", "version": 1, "connections": []}, f)
        s = self.service
        self.assertIs(s.api("GET", "status")[1]["projects"][0]["maker_owed"], False)
        self.assertEqual(s.api("POST", "project/maker", {"id": "tally", "person": "user-b"})[0], 409)
        self.assertFalse(os.path.exists(os.path.join(self.folder.name, "Objects", "local__tally", "source", "maker.json")))
        self.assertEqual(s.api("POST", "project/maker", {"id": "nothing-here", "person": "user-b"})[0], 404)

    def test_a_tool_taken_up_while_nobody_is_signed_in_is_the_computers(self):
        project = self.author()
        s = self.service
        self.assertEqual(s.api("POST", "project/maker", {"id": project, "person": ""}), (200, {}))
        self.assertIs(s.api("GET", "status")[1]["projects"][0]["maker_owed"], False)
        self.assertFalse(os.path.exists(os.path.join(self.folder.name, "Objects", "local__" + project, "source")))
        self.assertEqual(s.api("POST", "project/maker", {"id": project, "person": "user-a"})[0], 409)

    def test_an_inspection_snapshot_becomes_the_still(self):
        from PIL import Image

        project = self.author()
        s = self.service
        before = s.api("GET", "status")[1]["projects"][0]["updated"]
        inspections = s.api("GET", "status")[1]["inspections"]
        self.assertEqual(len(inspections), 1)
        # The page holds the 200 × 100 tool twice, light beside dark.
        self.assertEqual((inspections[0]["width"], inspections[0]["height"]), (400, 100))
        # At twice the pixel ratio, and taller than the screen: each half is cut to the screen.
        picture = Image.new("RGB", (800, 300), (0, 0, 255))
        picture.paste((30, 20, 10), (400, 0, 800, 300))
        picture.paste((255, 0, 0), (0, 200, 800, 300))  # below the screen: in neither still
        data = io.BytesIO()
        picture.save(data, "PNG")
        body = {"id": inspections[0]["id"], "reports": [], "image": base64.b64encode(data.getvalue()).decode()}
        self.assertEqual(s.api("POST", "inspection", body)[0], 200)
        status = s.api("GET", "status")[1]
        self.assertEqual(status["inspections"], [])
        # The still is new, the tool is not: the change stamp moves, the version stays the first.
        self.assertEqual(status["projects"][0]["version"], 1)
        self.assertGreater(status["projects"][0]["updated"], before)
        package = os.path.join(self.folder.name, "Objects", "local__" + project)
        for name, colour in (("still.png", (0, 0, 255)), ("still-dark.png", (30, 20, 10))):
            still = Image.open(os.path.join(package, name)).convert("RGB")
            self.assertEqual(still.size, (400, 200), name)
            self.assertEqual(set(still.getdata()), {colour}, name)
        self.assertEqual(s.api("POST", "inspection", body)[0], 404)
        # The package was replaced in its place: nothing is left beside it.
        self.assertEqual(os.listdir(os.path.join(self.folder.name, "Objects")), ["local__" + project])

    def test_the_inspection_page_reports_its_own_inspection(self):
        self.author()
        s = self.service
        inspection = s.api("GET", "status")[1]["inspections"][0]["id"]
        status, raw, reply = s.request("GET", "/?token=%s&inspection=%s" % (urllib.parse.quote(s.token), inspection),
                                       token=False)
        self.assertEqual(status, 200)
        page = raw.decode()
        nonce = re.search(r"script-src 'nonce-([^']+)'", reply.getheader("Content-Security-Policy")).group(1)
        self.assertIn('<script nonce="%s">' % nonce, page)
        self.assertIn("const inspection = %s;" % json.dumps(inspection), page)
        self.assertIn('type: "inspection"', page)
        # Two sandboxed frames of the tool, light then dark, each with a ticket that opens it.
        frames = re.findall(r'<iframe id="(\w+)" sandbox="allow-scripts" src="/frame\?ticket=([^&"]+)&appearance=(\w+)"', page)
        self.assertEqual([(f[0], f[2]) for f in frames], [("light", "light"), ("dark", "dark")])
        for _, ticket, scheme in frames:
            status, raw, _ = s.request("GET", "/frame?ticket=%s&appearance=%s" % (ticket, scheme), token=False)
            self.assertEqual(status, 200)
            self.assertIn('let scheme = "%s";' % scheme, raw.decode())
        status, _, _ = s.request("GET", "/?token=%s&inspection=gone" % urllib.parse.quote(s.token), token=False)
        self.assertEqual(status, 404)

    def test_the_log_holds_no_token_and_no_address(self):
        s = self.service
        s.request("GET", "/?token=" + s.token, token=False)
        s.request("GET", "/api/status", token=False)
        s.request("GET", "/?token=wrong-" + s.token[:10], token=False)
        self.author()
        with open(s.log_path, "rb") as f:
            text = f.read()
        self.assertIn(b"refused", text)
        self.assertNotIn(s.token[:10].encode(), text)
        self.assertNotIn(b"token=", text)
        self.assertNotIn(b"/api/", text)
        self.assertNotIn(b"cloud-key", text)


class SlowHeaders:
    """A local program without the token that trickles request heads: it holds `count`
    connections, each sending a request line and then one header line every `pace` seconds, and
    opens a new one for each the service closes. It stops by itself after `limit` seconds."""

    def __init__(self, port, count=300, pace=1.0, limit=120):
        self.port, self.count, self.pace, self.limit = port, count, pace, limit
        self.sockets = []
        self.opened = 0      # connections opened, in all
        self.closed = 0      # connections the service closed
        self.rounds = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *errors):
        self.stop.set()
        self.thread.join(30)
        for connection in self.sockets:
            connection.close()

    def open(self):
        import socket
        try:
            connection = socket.create_connection(("127.0.0.1", self.port), timeout=2)
            connection.sendall(b"GET /api/status HTTP/1.1\r\n")
            connection.setblocking(False)
        except OSError:
            return
        self.sockets.append(connection)
        self.opened += 1

    def alive(self, connection, line):
        try:
            connection.recv(4096)
            return False  # an answer or the end: the service let go of it
        except BlockingIOError:
            pass  # nothing to read: still held
        except OSError:
            return False
        try:
            connection.send(line)
            return True
        except OSError:
            return False

    def run(self):
        ends = time.monotonic() + self.limit
        while not self.stop.is_set() and time.monotonic() < ends:
            line = b"X-Slow-%d: %s\r\n" % (self.rounds, b"a" * 16)
            kept = []
            for connection in self.sockets:
                if self.alive(connection, line):
                    kept.append(connection)
                else:
                    connection.close()
                    self.closed += 1
            self.sockets = kept
            while len(self.sockets) < self.count and not self.stop.is_set():
                self.open()
            self.rounds += 1
            self.stop.wait(self.pace)


class FloodTests(unittest.TestCase):
    """Local programs without the token that open connections and never finish their requests."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.service = Service(self.folder.name).start()
        folder = os.path.join(self.folder.name, "ToolLab", "projects", "tally")
        os.makedirs(folder)
        with open(os.path.join(folder, "tool.html"), "w") as f:
            f.write("<!doctype html><p>tally</p>")
        with open(os.path.join(folder, "project.json"), "w") as f:
            json.dump({"id": "tally", "name": "Tally", "version": 1, "connections": []}, f)

    def tearDown(self):
        self.service.stop()
        self.folder.cleanup()

    def test_the_status_is_answered_through_a_slow_header_flood(self):
        import socket
        s = self.service
        placed = str(uuid.uuid4()).upper()
        # The app's own connection, answered once, then half-way through sending a state.
        app = socket.create_connection(("127.0.0.1", s.port), timeout=30)
        self.addCleanup(app.close)
        head = "Host: 127.0.0.1:%d\r\nX-Tool-Token: %s\r\n" % (s.port, s.token)
        app.sendall(("GET /api/status HTTP/1.1\r\n" + head + "\r\n").encode())
        # (Each answer is read whole before the next request is sent: nothing is read ahead.)
        first = http.client.HTTPResponse(app)
        first.begin()
        self.assertEqual(first.status, 200)
        first.read()
        body = json.dumps({"id": "tally", "instance": placed, "state": {"count": 12}}).encode()
        app.sendall(("POST /api/state HTTP/1.1\r\n" + head + "Content-Type: application/json\r\n"
                     "Content-Length: %d\r\n\r\n" % len(body)).encode() + body[:10])

        with SlowHeaders(s.port, count=300) as flood:
            # Every one of the 300 connections has sent its request line, more than the service keeps.
            self.assertTrue(wait_for(lambda: flood.opened >= 300 and flood.rounds >= 2, 60))
            waits = []
            for _ in range(5):
                started = time.monotonic()
                status, raw, _ = s.request("GET", "/api/status", timeout=5)
                waits.append(time.monotonic() - started)
                self.assertEqual(status, 200)
                self.assertIn("projects", json.loads(raw))
            self.assertLess(max(waits), 5)
            # A placed tool's state saved meanwhile is kept.
            self.assertEqual(s.api("POST", "state", {"id": "tally", "instance": placed, "state": {"count": 11}},
                                   timeout=5)[0], 200)
            self.assertEqual(s.api("GET", "state?id=tally&instance=" + placed, timeout=5), (200, {"count": 11}))
            # The app's answer under way was never cut to make room.
            app.sendall(body[10:])
            second = http.client.HTTPResponse(app)
            second.begin()
            self.assertEqual(second.status, 200)
            second.read()
            self.assertTrue(flood.thread.is_alive())
            self.assertGreaterEqual(flood.opened, 300)
        self.assertEqual(s.api("GET", "state?id=tally&instance=" + placed), (200, {"count": 12}))

    def test_a_request_head_that_trickles_in_is_cut_off(self):
        import select
        import socket
        connection = socket.create_connection(("127.0.0.1", self.service.port), timeout=5)
        self.addCleanup(connection.close)
        connection.sendall(b"GET /api/status HTTP/1.1\r\n")
        started = time.monotonic()
        ended = False
        # A header line every half second, never the end of the head.
        while not ended and time.monotonic() - started < 30:
            try:
                connection.sendall(b"X-Slow: 1\r\n")
                # Anything to read (an answer or the end) means the service let go.
                ended = bool(select.select([connection], [], [], 0.5)[0])
            except OSError:
                ended = True
        self.assertTrue(ended)
        self.assertLess(time.monotonic() - started, 15)
        # The service goes on answering.
        self.assertEqual(self.service.api("GET", "status")[0], 200)


def tally_project(root):
    """A tool project "tally" as the lab keeps one, without authoring it."""
    folder = os.path.join(root, "ToolLab", "projects", "tally")
    os.makedirs(folder)
    with open(os.path.join(folder, "tool.html"), "w") as f:
        f.write("<!doctype html><p>tally</p>")
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump({"id": "tally", "name": "Tally", "version": 1, "connections": []}, f)


class StateSaver:
    """A placed tool that saves its state back to back on one kept-open connection, as a page
    does, until the service stops answering: the last state sent, and the last one answered as
    kept."""

    def __init__(self, service, filler=64 * 1024):
        self.service = service
        self.placed = str(uuid.uuid4()).upper()
        self.filler = "x" * filler
        self.sent = None
        self.kept = None
        self.answers = 0
        self.statuses = set()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        s = self.service
        connection = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
        headers = {"X-Tool-Token": s.token, "Content-Type": "application/json"}
        n = 0
        try:
            while True:
                body = json.dumps({"id": "tally", "instance": self.placed,
                                   "state": {"n": n, "filler": self.filler}})
                self.sent = n
                connection.request("POST", "/api/state", body, headers)
                reply = connection.getresponse()
                reply.read()
                self.statuses.add(reply.status)
                if reply.status == 200:
                    self.kept = n
                    self.answers += 1
                n += 1
        except (OSError, http.client.HTTPException):
            pass  # the service is gone
        finally:
            connection.close()

    def on_disk(self):
        path = os.path.join(self.service.root, "ToolLab", "projects", "tally", "instances", self.placed,
                            "state.json")
        with open(path) as f:
            return json.load(f)["n"]


class StopTests(unittest.TestCase):
    def test_every_state_answered_as_kept_is_on_disk_after_a_stop(self):
        # The app asks the service to stop while pages save back to back; a few stops, as the
        # moment of the stop falls differently each time.
        for stop in range(3):
            with self.subTest(stop=stop), tempfile.TemporaryDirectory() as root:
                tally_project(root)
                service = Service(root).start()
                savers = [StateSaver(service) for _ in range(4)]
                try:
                    for saver in savers:
                        saver.thread.start()
                    self.assertTrue(wait_for(lambda: all(saver.answers >= 10 for saver in savers)))
                    service.process.terminate()
                    self.assertEqual(service.process.wait(10), 0)
                    for saver in savers:
                        saver.thread.join(30)
                        self.assertFalse(saver.thread.is_alive())
                finally:
                    service.stop()
                for saver in savers:
                    # What was answered as kept is there, or a newer state sent after it (kept
                    # when its answer could no longer be sent).
                    self.assertGreaterEqual(saver.on_disk(), saver.kept, saver.statuses)
                    self.assertLessEqual(saver.on_disk(), saver.sent)
                    # Refused once the service was ending, never answered otherwise.
                    self.assertLessEqual(saver.statuses, {200, 503})
                leftovers = [name for folder, _, files in os.walk(root) for name in files if ".tmp-" in name]
                self.assertEqual(leftovers, [])


class LogTests(unittest.TestCase):
    """server.log stays small however many requests a local program sends without the token."""

    def test_a_flood_of_refused_requests_writes_a_few_lines(self):
        with tempfile.TemporaryDirectory() as root:
            s = Service(root).start()
            try:
                self.assertTrue(wait_for(lambda: "ready" in read_text(s.log_path)))
                started_at = os.path.getsize(s.log_path)
                sent = 1000
                began = time.monotonic()
                for n in range(sent):
                    status, _, _ = s.request("GET", "/api/status" if n % 2 else "/?token=nope", token=False)
                    self.assertIn(status, (401, 403))
                took = time.monotonic() - began
                # The app is answered all along.
                self.assertEqual(s.api("GET", "status")[0], 200)
            finally:
                s.stop()
            with open(s.log_path) as f:
                text = f.read()
            lines = [line for line in text.splitlines() if "refused" in line]
            # One line at once, then at most one in ten seconds, and the rest counted.
            self.assertGreaterEqual(len(lines), 2, text)
            self.assertLessEqual(len(lines), 3 + int(took / 10), text)
            counted = sum(int(n) for n in re.findall(r"(\d+) more", text))
            self.assertEqual(counted + len([line for line in lines if re.search(r" refused \(\d+\)", line)]), sent, text)
            self.assertLess(os.path.getsize(s.log_path) - started_at, 1024, text)


    def test_clients_that_reset_their_connections_write_a_few_lines(self):
        import socket
        import struct
        with tempfile.TemporaryDirectory() as root:
            s = Service(root).start()
            try:
                self.assertTrue(wait_for(lambda: "ready" in read_text(s.log_path)))
                started_at = os.path.getsize(s.log_path)
                head = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % s.port
                began = time.monotonic()
                for n in range(400):
                    connection = socket.create_connection(("127.0.0.1", s.port), timeout=10)
                    connection.sendall(head)
                    if n % 2:
                        # Reset at once, before the answer...
                        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    else:
                        # ...or closed unread: the answer's first bytes make the connection reset.
                        connection.shutdown(socket.SHUT_WR)
                    connection.close()
                    if n % 32 == 31:
                        # The app is answered all along (and the service has taken in the
                        # connections before its own).
                        self.assertEqual(s.api("GET", "status")[0], 200)
                took = time.monotonic() - began
            finally:
                s.stop()
            text = read_text(s.log_path)
            self.assertNotIn("Request failed", text, text[:1000])
            self.assertNotIn("Connection failed", text, text[:1000])
            # One line at once, then at most one in ten seconds, and the rest counted.
            lines = text[started_at:].splitlines()
            self.assertLessEqual(len(lines), 3 + int(took / 10), text[:1000])
            self.assertLess(os.path.getsize(s.log_path) - started_at, 1024, text[:1000])


def service_part(name):
    """One module of the service's package, imported here to try it alone."""
    sys.path.insert(0, os.path.dirname(SERVER))
    try:
        return __import__("toolservice." + name, fromlist=[name])
    finally:
        sys.path.pop(0)


class LogPartsTests(unittest.TestCase):
    def test_the_log_is_cut_back_to_its_start_past_its_cap(self):
        common = service_part("common")
        for mode in ("wb", "ab"):   # as the app opens it (truncated), and appended to
            with self.subTest(mode), tempfile.TemporaryDirectory() as root:
                path = os.path.join(root, "server.log")
                with open(path, mode) as f:
                    log = common.LogFile(f.fileno(), cap=4096)
                    log.write("Removed 2 unfinished temporary files")
                    log.write("Tool service ready")
                    log.mark_start()
                    largest = 0
                    for n in range(1000):
                        log.write("Request failed: line %d" % n)
                        largest = max(largest, os.path.getsize(path))
                with open(path) as f:
                    text = f.read()
                self.assertLessEqual(largest, 4096 + 100)
                lines = text.splitlines()
                self.assertTrue(lines[0].endswith("Removed 2 unfinished temporary files"), text)
                self.assertTrue(lines[1].endswith("Tool service ready"), text)
                self.assertIn("Older lines were dropped", lines[2])
                self.assertTrue(lines[-1].endswith("Request failed: line 999"), text)
                # Whole lines only: nothing but lines of the log, no hole of zeros.
                self.assertNotIn("\0", text)
                self.assertTrue(all(re.fullmatch(r"\d\d:\d\d:\d\d .+", line) for line in lines), text)

    def test_refused_requests_are_written_once_in_an_interval_with_a_count(self):
        common = service_part("common")
        now = [0.0]
        written = []
        notes = common.RefusalNotes(interval=10, clock=lambda: now[0], write=written.append)
        for at, text in [(0, "GET refused (401)"), (1, "GET refused (401)"), (2, "POST refused (403)"),
                         (9.9, "GET refused (401)"), (10, "GET refused (403)"), (10.5, "GET refused (401)"),
                         (30, "POST refused (413)")]:
            now[0] = at
            notes.note(text)
        notes.flush()
        notes.flush()
        self.assertEqual(written, ["GET refused (401)", "GET refused (403); 3 more refused before it",
                                   "POST refused (413); 1 more refused before it"])
        now[0] = 41
        notes.note("GET refused (401)")
        notes.note("GET refused (401)")
        notes.flush()
        self.assertEqual(written[3:], ["GET refused (401)", "1 more requests refused"])


class DataSource(http.server.BaseHTTPRequestHandler):
    """An https address a tool's connection reads: notes what it was sent."""
    seen = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        DataSource.seen.append((self.path, self.headers.get("Authorization")))
        if self.path == "/moved":
            self.send_response(302)
            self.send_header("Location", "https://127.0.0.1:%d/data" % self.server.server_port)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = json.dumps({"tally": 41}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ConnectionTests(unittest.TestCase):
    """A tool's data connection, read by the service with its secret over https."""

    def setUp(self):
        import ssl
        self.folder = tempfile.TemporaryDirectory()
        cert = os.path.join(self.folder.name, "cert.pem")
        key = os.path.join(self.folder.name, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.source = self.data_source()
        DataSource.seen = []
        # The service trusts the test's certificate as it would a real one.
        self.service = Service(os.path.join(self.folder.name, "root"), env=dict(os.environ, SSL_CERT_FILE=cert)).start()

    def tearDown(self):
        self.service.stop()
        self.folder.cleanup()

    def data_source(self):
        """One more https address on 127.0.0.1 (its own port: its own origin)."""
        source = http.server.ThreadingHTTPServer(("127.0.0.1", 0), DataSource)
        source.socket = self.context.wrap_socket(source.socket, server_side=True)
        threading.Thread(target=source.serve_forever, daemon=True).start()
        self.addCleanup(source.server_close)
        self.addCleanup(source.shutdown)
        return source

    def project(self):
        folder = os.path.join(self.service.root, "ToolLab", "projects", "tally")
        os.makedirs(folder)
        with open(os.path.join(folder, "tool.html"), "w") as f:
            f.write("<!doctype html><p>tally</p>")
        with open(os.path.join(folder, "project.json"), "w") as f:
            json.dump({"id": "tally", "name": "Tally", "version": 1, "connections": []}, f)
        return "tally"

    def test_a_connection_is_recorded_and_read_with_its_secret(self):
        s = self.service
        pid = self.project()
        url = "https://127.0.0.1:%d/data" % self.source.server_port
        for name, address, expected in [("feed", "http://127.0.0.1:9/x", 400), ("Feed", url, 400),
                                        ("feed", "file:///etc/passwd", 400), ("feed", url, 200)]:
            with self.subTest(name=name, address=address):
                self.assertEqual(s.api("POST", "connections", {"id": pid, "connection": name, "url": address})[0],
                                 expected)
        self.assertEqual(s.api("GET", "project?id=" + pid)[1]["source"]["connections"], [{"id": "feed", "url": url}])
        # Before the app handed the secret over: read without one.
        self.assertEqual(s.api("POST", "connection/read", {"id": pid, "connection": "feed"}),
                         (200, {"status": 200, "text": '{"tally": 41}'}))
        self.assertEqual(DataSource.seen[-1], ("/data", None))
        self.assertEqual(s.api("POST", "credentials", {"id": pid, "credentials": {"feed": "s3cret"}})[0], 200)
        self.assertEqual(s.api("POST", "connection/read", {"id": pid, "connection": "feed"})[1]["text"], '{"tally": 41}')
        self.assertEqual(DataSource.seen[-1], ("/data", "Bearer s3cret"))
        # A redirect is not followed: the secret goes to the recorded address only.
        moved = "https://127.0.0.1:%d/moved" % self.source.server_port
        s.api("POST", "connections", {"id": pid, "connection": "feed", "url": moved})
        DataSource.seen = []
        self.assertEqual(s.api("POST", "connection/read", {"id": pid, "connection": "feed"})[1]["status"], 302)
        self.assertEqual(DataSource.seen, [("/moved", "Bearer s3cret")])
        self.assertEqual(s.api("POST", "connection/read", {"id": pid, "connection": "other"})[0], 404)
        # The secret is never written anywhere.
        for folder, _, files in os.walk(s.root):
            for name in files:
                with open(os.path.join(folder, name), "rb") as f:
                    self.assertNotIn(b"s3cret", f.read(), name)
        self.assertEqual(s.api("POST", "connections", {"id": pid, "connection": "feed", "remove": True})[0], 200)
        self.assertEqual(s.api("GET", "project?id=" + pid)[1]["source"]["connections"], [])


    def test_a_secret_stays_with_the_origin_it_was_handed_over_for(self):
        s = self.service
        pid = self.project()
        here = "https://127.0.0.1:%d/data" % self.source.server_port
        self.assertEqual(s.api("POST", "connections", {"id": pid, "connection": "feed", "url": here})[0], 200)
        self.assertEqual(s.api("POST", "credentials", {"id": pid, "credentials": {"feed": "s3cret"}})[0], 200)
        self.assertEqual(s.api("POST", "connection/read", {"id": pid, "connection": "feed"})[1]["status"], 200)
        self.assertEqual(DataSource.seen, [("/data", "Bearer s3cret")])
        # Another path at the same origin keeps it.
        s.api("POST", "connections", {"id": pid, "connection": "feed", "url": here + "?page=2"})
        s.api("POST", "connection/read", {"id": pid, "connection": "feed"})
        self.assertEqual(DataSource.seen[-1], ("/data?page=2", "Bearer s3cret"))
        # The address moves to another origin (here another port): the secret does not follow it,
        # there or back, until the app hands one over for it again.
        elsewhere = "https://127.0.0.1:%d/data" % self.data_source().server_port
        for url in (elsewhere, here):
            with self.subTest(url):
                self.assertEqual(s.api("POST", "connections", {"id": pid, "connection": "feed", "url": url})[0], 200)
                self.assertEqual(s.api("POST", "connection/read", {"id": pid, "connection": "feed"})[1]["status"],
                                 200)
                self.assertEqual(DataSource.seen[-1], ("/data", None))
        self.assertEqual(s.api("POST", "credentials", {"id": pid, "credentials": {"feed": "n3w"}})[0], 200)
        s.api("POST", "connection/read", {"id": pid, "connection": "feed"})
        self.assertEqual(DataSource.seen[-1], ("/data", "Bearer n3w"))

    def test_a_read_right_after_a_start_waits_for_the_apps_secrets(self):
        s = self.service
        pid = self.project()
        url = "https://127.0.0.1:%d/data" % self.source.server_port
        self.assertEqual(s.api("POST", "connections", {"id": pid, "connection": "feed", "url": url})[0], 200)
        # A placed tool reads as soon as its page loads, while the app is still handing the
        # secrets over.
        answers = []
        reader = threading.Thread(target=lambda: answers.append(
            s.api("POST", "connection/read", {"id": pid, "connection": "feed"})))
        reader.start()

        def waiting():
            with open(s.log_path, "rb") as f:
                return b"waits for the app's secrets" in f.read()
        self.assertTrue(wait_for(waiting))
        self.assertEqual(DataSource.seen, [])
        self.assertEqual(s.api("POST", "credentials", {"id": pid, "credentials": {"feed": "s3cret"}})[0], 200)
        reader.join(30)
        self.assertEqual(answers, [(200, {"status": 200, "text": '{"tally": 41}'})])
        self.assertEqual(DataSource.seen, [("/data", "Bearer s3cret")])


class LeftoverTests(unittest.TestCase):
    def test_a_start_sweeps_the_temporaries_of_writes_that_never_finished(self):
        import fcntl
        with tempfile.TemporaryDirectory() as root:
            work = os.path.join(root, "ToolLab")
            instance = os.path.join(work, "projects", "tally", "instances", str(uuid.uuid4()).upper())
            os.makedirs(instance)
            os.makedirs(os.path.join(work, "deleted"))
            stale = [os.path.join(work, ".tmp-k2x_9q0a"),                       # an older writer's name
                     os.path.join(instance, ".tmp-abcdefgh"),
                     os.path.join(instance, ".state.json.tmp-4242-Ab3dE9"),
                     os.path.join(work, "projects", "tally", ".project.json.tmp-17-zzzzzz"),
                     os.path.join(work, "deleted", ".tally.json.tmp-9-a1b2c3")]
            kept = [os.path.join(work, "projects", "tally", "project.json"),
                    os.path.join(instance, ".tmp-notes.txt"),                 # not a temporary's name
                    os.path.join(instance, ".settings.json.tmp-77-Qw12er")]   # being written right now
            for path in stale + kept:
                with open(path, "w") as f:
                    f.write("{}")
            with open(kept[0], "w") as f:
                json.dump({"id": "tally", "name": "Tally", "version": 1, "connections": []}, f)
            os.makedirs(os.path.join(instance, ".tmp-folder00"))                   # a folder is no temporary
            os.symlink(kept[0], os.path.join(instance, ".tmp-linked00"))           # nor is a link
            writer = open(kept[2])
            fcntl.flock(writer, fcntl.LOCK_EX)
            service = Service(root)
            try:
                service.start()
                for path in stale:
                    self.assertFalse(os.path.lexists(path), path)
                for path in kept + [os.path.join(instance, ".tmp-folder00"), os.path.join(instance, ".tmp-linked00")]:
                    self.assertTrue(os.path.lexists(path), path)
                # Its own writes leave nothing beside what they wrote.
                placed = os.path.basename(instance)
                self.assertEqual(service.api("POST", "state", {"id": "tally", "instance": placed,
                                                               "state": {"n": 1}})[0], 200)
                self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(instance, "state.json"))))
                self.assertEqual(sorted(n for n in os.listdir(instance) if ".tmp-" in n and n != ".tmp-notes.txt"),
                                 [".settings.json.tmp-77-Qw12er", ".tmp-folder00", ".tmp-linked00"])
            finally:
                writer.close()
                service.stop()


def library(objects):
    """The packages a library of the app would load: the folders whose names start with no dot."""
    return sorted(n for n in os.listdir(objects) if not n.startswith("."))


def package_version(folder):
    with open(os.path.join(folder, "manifest.json")) as f:
        return json.load(f)["version"]


class PackageTests(unittest.TestCase):
    """A tool's package replaced while the service may be killed at any moment."""

    # Run alone: builds the tool's package anew (version 2) and is killed right after the first
    # step that moves a folder; "swap" as on Linux file systems, "no-swap" where folders cannot
    # be swapped in one step.
    KILLED = """import errno, os, signal, sys
sys.path.insert(0, sys.argv[1])
from toolservice import packages
def then_killed(step):
    def run(*args):
        step(*args)
        os.kill(os.getpid(), signal.SIGKILL)
    return run
if sys.argv[3] == "swap":
    packages.exchange = then_killed(packages.exchange)
else:
    def cannot(first, second):
        raise OSError(errno.EINVAL, "cannot swap")
    packages.exchange = cannot
    os.rename = then_killed(os.rename)
packages.build(sys.argv[2], "tally", {"name": "Tally", "version": 2, "width": 80, "height": 40}, {}, None)
"""

    def test_a_replacement_cut_short_never_loses_the_tool_nor_shows_it_twice(self):
        packages = service_part("packages")
        for mode, right_after, after_a_start in [("swap", "0.1.2", "0.1.2"), ("no-swap", None, "0.1.1")]:
            with self.subTest(mode), tempfile.TemporaryDirectory() as root:
                objects = os.path.join(root, "Objects")
                os.makedirs(objects)
                packages.build(objects, "tally", {"name": "Tally", "version": 1, "width": 80, "height": 40}, {}, None)
                final = os.path.join(objects, "local__tally")
                killed = subprocess.run([PYTHON, "-B", "-c", self.KILLED, os.path.dirname(SERVER), objects, mode],
                                        capture_output=True, timeout=60)
                self.assertEqual(killed.returncode, -9, killed.stderr)
                if right_after:
                    # Swapped in one step: the new package is in place, and only it.
                    self.assertEqual(library(objects), ["local__tally"])
                    self.assertEqual(package_version(final), right_after)
                else:
                    # Stepped aside under a dot name: never a second package of the same id.
                    self.assertEqual(library(objects), [])
                self.assertTrue(os.listdir(objects) != library(objects), "the leftover is under a dot name")
                service = Service(root)
                try:
                    service.start()
                    self.assertEqual(os.listdir(objects), ["local__tally"])
                    self.assertEqual(package_version(final), after_a_start)
                finally:
                    service.stop()

    def test_a_start_puts_back_or_removes_what_replacements_left(self):
        with tempfile.TemporaryDirectory() as root:
            objects = os.path.join(root, "Objects")

            def folder(name, version=None, pid="tally"):
                os.makedirs(os.path.join(objects, name))
                if version:
                    with open(os.path.join(objects, name, "manifest.json"), "w") as f:
                        json.dump({"id": "local/" + pid, "version": version, "look": {"still": "still.png"}}, f)
                    with open(os.path.join(objects, name, "still.png"), "wb") as f:
                        f.write(b"\x89PNG\r\n\x1a\n")

            folder("local__tally", "0.1.3")
            folder(".tarvel-new-tally-abcdefgh", "0.1.4")   # a build cut short
            folder(".tarvel-old-tally-zz_9zzzz", "0.1.2")   # set aside, its successor in place
            # Set aside, nothing in its place, its successor never renamed in.
            folder(".tarvel-old-desk-clock-k2x9q0ab", "0.1.7", "desk-clock")
            folder(".tarvel-new-desk-clock-abcdefgh", "0.1.8", "desk-clock")
            folder("local__tally.old-0123abcd", "0.1.1")    # an earlier version's name, undotted
            folder("local__gone.old-89abcdef", "0.1.5", "gone")
            folder(".staging-k2x_9q0a", "0.1.6", "gone")
            kept = [".incoming-5C3A", "local__notes.old-12", ".tarvel-old-tally-short"]
            for name in kept:
                folder(name)
            os.symlink(os.path.join(objects, "local__tally"), os.path.join(objects, ".tarvel-old-link-abcdefgh"))
            service = Service(root)
            try:
                service.start()
                self.assertEqual(sorted(os.listdir(objects)),
                                 sorted(kept + [".tarvel-old-link-abcdefgh", "local__desk-clock", "local__gone",
                                                "local__tally"]))
                self.assertEqual(package_version(os.path.join(objects, "local__tally")), "0.1.3")
                self.assertEqual(package_version(os.path.join(objects, "local__desk-clock")), "0.1.7")
                self.assertEqual(package_version(os.path.join(objects, "local__gone")), "0.1.5")
                self.assertEqual(os.readlink(os.path.join(objects, ".tarvel-old-link-abcdefgh")),
                                 os.path.join(objects, "local__tally"))
            finally:
                service.stop()


class LifeTests(unittest.TestCase):
    def test_the_service_ends_with_its_parent(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "ToolLab"))
            starter = ("import subprocess, sys\n"
                       "p = subprocess.Popen([sys.argv[1], '-B', sys.argv[2], '--root', sys.argv[3]],"
                       " stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)\n"
                       "import os; os.read(p.stdout.fileno(), 65536); print(p.pid, flush=True)\n")
            out = subprocess.run([PYTHON, "-c", starter, PYTHON, SERVER, root], capture_output=True, timeout=30)
            pid = int(out.stdout)

            def gone():
                try:
                    with open("/proc/%d/status" % pid) as f:
                        return any(line.startswith("State:") and "Z" in line for line in f)
                except FileNotFoundError:
                    return True
            self.assertTrue(wait_for(gone, 20))

    def test_without_pillow_it_announces_an_error(self):
        with tempfile.TemporaryDirectory() as root:
            fake = os.path.join(root, "fake")
            os.makedirs(os.path.join(fake, "PIL"))
            with open(os.path.join(fake, "PIL", "__init__.py"), "w") as f:
                f.write("raise ImportError('no')\n")
            service = Service(root, env=dict(os.environ, PYTHONPATH=fake))
            try:
                self.assertEqual(json.loads(service.first), {"error": "Pillow is missing"})
                service.process.wait(10)
                with open(service.log_path) as f:
                    self.assertIn("apt-get install python3-pil", f.read())
            finally:
                service.stop()


if __name__ == "__main__":
    unittest.main()
