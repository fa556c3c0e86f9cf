"""Connection control: the listening socket on 127.0.0.1, the open connections (at most
MAX_CONNECTIONS, strangers making way first), the token and the frame tickets."""

import secrets
import socket
import sys
import threading
import time
from http.server import ThreadingHTTPServer

from .common import log

# At most this many connections at once. A connection counts as the app's once a request on it
# passed the token (or a frame's ticket); when all places are taken, one that never did makes way
# first, then the app's longest idle one. A local program opening many connections, idle or
# sending slowly, cannot stall the service the app talks to.
MAX_CONNECTIONS = 256
# A frame ticket names one tool (and placement) for this long; the holding page fetches a fresh
# one whenever its frame loads again.
TICKET_LIFETIME = 60


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, lab, handler):
        super().__init__(("127.0.0.1", 0), handler)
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
