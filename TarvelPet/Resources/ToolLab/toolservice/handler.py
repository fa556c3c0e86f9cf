"""The HTTP side of the service: each request checked (Host, Origin, token or frame ticket) before
anything else, then answered from the lab's records or with a page. A request's head must arrive
in time, however it trickles in. A client that goes away while it is answered (it reset the
connection, or stopped reading) is counted with the refused requests, never logged one by one."""

import hmac
import io
import json
import os
import secrets
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from . import pages
from .common import ACTION_ID, REFUSALS, Refusal, instance_name, log, project_id

# A connection silent for this long is closed. A request's line and headers must all arrive
# within HEADER_TIMEOUT of its first byte, however they trickle in.
CONNECTION_TIMEOUT = 20
HEADER_TIMEOUT = 5
# The largest request body the service reads.
MAX_BODY = 32 * 1024 * 1024


class ClientGone(ConnectionError):
    """The connection failed while a request was read or answered: the client went away."""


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
        try:
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
        except OSError as error:
            raise ClientGone() from error

    def send_json(self, status, value):
        self.send_body(status, json.dumps(value).encode(), "application/json")

    def refuse(self, status, message):
        REFUSALS.note("%s refused (%d)" % (self.command, status))
        self.noted = True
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
        try:
            raw = self.rfile.read(length) if length else b""
        except OSError as error:
            raise ClientGone() from error
        try:
            value = json.loads(raw or b"{}")
        except ValueError:
            raise Refusal(400, "The request is not readable.")
        if not isinstance(value, dict):
            raise Refusal(400, "The request is not readable.")
        return value

    def handle_safely(self, work):
        self.noted = False
        try:
            try:
                if self.checked() is not True:
                    return
                if self.route != "/frame":
                    self.server.trust(self.request)
                work()
            except Refusal as refusal:
                self.refuse(refusal.status, refusal.message)
            except ClientGone:
                raise
            except Exception as error:
                log("Request failed: " + type(error).__name__)
                self.refuse(500, "The tool service ran into a problem.")
        except ClientGone:
            # Nothing more can be said on this connection. A refused request is counted once.
            self.close_connection = True
            if not self.noted:
                REFUSALS.note("%s not answered: the client went away" % self.command)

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
            lab.finish_drafts(pid)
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
        elif route == "/api/project/maker":
            lab.set_maker(project_id(body.get("id")), body.get("person"))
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
