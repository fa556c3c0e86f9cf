"""What every part of the tool service shares: its log, a refused request, and the checks of the
names that requests carry."""

import re
import sys
import time
import urllib.request

PROJECT_ID = re.compile(r"[a-z0-9-]{1,80}")
DRAFT_ID = re.compile(r"[a-z0-9-]{1,80}")
INSTANCE = re.compile(r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")
ACTION_ID = re.compile(r"[a-z][a-z0-9_-]{0,39}")
CONNECTION_ID = re.compile(r"[a-z][a-z0-9_-]{0,39}")
# Names that a project may not take: "authoring" would share its key names with the model keys.
RESERVED_IDS = {"authoring"}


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


class NoRedirect(urllib.request.HTTPRedirectHandler):
    """No redirect is followed: a key or a secret goes to the address it was sent to, nowhere else."""

    def redirect_request(self, *args, **kwargs):
        return None

