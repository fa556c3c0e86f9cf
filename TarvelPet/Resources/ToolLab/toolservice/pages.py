"""The service's own pages and what it puts into every tool's page.

Each page is a file of the folder "web" beside this one, read once when the service starts; its
places "@name@" are filled with the service's own values when it is served. Comments on what each
page does stay here, so that none of them is sent with the page.
"""

import json
import os
import re

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web")


def read(name):
    with open(os.path.join(FOLDER, name), encoding="utf-8") as f:
        return f.read()


# The look of the service's own pages: the app's design tokens. The app hands each page its
# palette for the appearance it stands in as CSS variables "--ds-<token>" and its font as
# "--ds-font" (ToolWebBridge's appearance script); the values after each comma are the same
# tokens, for a page shown anywhere else.
PAGE_STYLE = read("style.css")

# What the service's own pages share: an element by id, the app's bridge, and a call to the
# service's API with the page's token (each page declares `token` before it).
PAGE_CALLS = read("calls.js")

# The part of a page holding a tool's frame that reads a data connection for it: the service
# answers with what the connection's address gave, and the frame hears it back.
READ_RELAY = read("read-relay.js")

# How a page holding a tool's frame hands the tool's saved states on: `stateSaver(send)` gives a
# function `(placement, value)`; one request is under way at a time and, of those that wait, only
# the newest of each placement. A tool that saves back to back keeps at most one state waiting,
# and its newest state reaches the service as soon as the request before it is answered.
STATE_SAVER = read("saves.js")

# The Studio's workbench. Opened with "id" it shows that tool (and its placement "instance"),
# with "conversation" that draft. What the app answers arrives through the page functions
# window.toolPlacementUpdated, window.toolAuthoringUpdated and window.toolRefresh. Its preview
# keeps its state as a placed tool does; it is handed on when the tool is placed.
WORKBENCH = read("workbench.html")

# What holds a placed tool on the ledge: its frame fills the page. The frame is shown with a
# ticket; whenever it loads again (the tool reloads itself, or the app asks for its newest state
# with window.toolRefresh), a fresh ticket is fetched first. The tool's state reaches the service
# from here: the frame has no way to it. The tool asks for the keyboard (a text field of its own
# was clicked) and tells where its controls lie, both through this page (in widget mode only).
HOLDER = read("holder.html")

# The settings panel of a placed tool: one field per setting the tool has (a switch for yes or
# no, a number field, a text field), saved for this placement; the placed tool then shows them.
SETTINGS_PAGE = read("settings.html")

# The page of one inspection: the tool twice at the size it asked for, in the light scheme on the
# left and the dark one on the right (the status asks for a page twice the tool's width). Once
# both frames have loaded and drawn, the page reports to the app, which photographs it and hands
# both back; the service cuts the two stills from the picture.
INSPECTION = read("inspection.html")

# Put first in every tool's own page (after its doctype): the tool sees the app's appearance as
# a page sees a browser's colour scheme. Its "prefers-color-scheme" media rules and matchMedia
# queries answer for the appearance the page holding it was given (sent with the frame's address,
# then by message from that page only), and a "color-scheme" of both light and dark settles on
# it; `window.toolAppearance` names it and `window.toolAppearanceChanged?.(…)` hears each turn,
# as on the service's own pages. (The web engine itself answers "light" for every page.)
TOOL_SCHEME_SCRIPT = read("tool-scheme.html")

# After the scheme script: what the tool finds of its own when its frame loads. Its settings for
# this placement (window.toolSettings) and the state it kept last (window.toolState, an object);
# window.toolSaveState(object) keeps a new state through the page that holds the frame.
TOOL_DATA_SCRIPT = read("tool-data.html")

# Added at the end of every tool's own page: a press on a field that takes text asks the page
# holding the tool for the keyboard (on the ledge, the app gives the tool's screen the keyboard),
# and the places of its controls (links, buttons, fields, what has a click handler in its markup
# or a role of button) go to the holding page as rows [x, y, width, height] of the frame's unit
# square, at most 128, once loaded and again whenever the page or its size changes.
TOOL_PAGE_SCRIPT = read("tool-page.html")

PLACE = re.compile(r"@([a-z]+)@")


def fill(template, **values):
    """A page template with its @name@ places filled (the values are the service's own). One pass:
    a value is never searched for places in its turn."""
    return PLACE.sub(lambda m: values.get(m.group(1), m.group(0)), template)


def script_json(value):
    """JSON that can stand inside a script element: no "<", ">" or "&" as such, ASCII only."""
    return (json.dumps(value, ensure_ascii=True, sort_keys=True)
            .replace("<", "\\u003c").replace(">", "\\u003e").replace("&", "\\u0026"))


def workbench_page(nonce):
    return fill(WORKBENCH, nonce=nonce, style=PAGE_STYLE, read=READ_RELAY, calls=PAGE_CALLS, saves=STATE_SAVER)


def holder_page(nonce, ticket):
    """`ticket` is already fit for the page's address (quoted)."""
    return fill(HOLDER, nonce=nonce, ticket=ticket, read=READ_RELAY, saves=STATE_SAVER)


def settings_page(nonce):
    return fill(SETTINGS_PAGE, nonce=nonce, style=PAGE_STYLE, calls=PAGE_CALLS)


def inspection_page(nonce, light, dark, iid):
    """`light` and `dark` are the frames' tickets, already quoted; `iid` the inspection's id."""
    return fill(INSPECTION, nonce=nonce, light=light, dark=dark,
                inspection=json.dumps(iid).replace("<", "\\u003c"))


def with_scheme(page, appearance, settings=None, state=None):
    """The tool's page with the scheme script first, after a leading doctype (which must stay
    first), then its settings and state."""
    script = fill(TOOL_SCHEME_SCRIPT, scheme="dark" if appearance == "dark" else "light")
    script += fill(TOOL_DATA_SCRIPT, settings=script_json(settings if isinstance(settings, dict) else {}),
                   state=script_json(state if isinstance(state, dict) else {}))
    lead = re.match(r"\ufeff?\s*(<!doctype[^>]*>)?", page, re.IGNORECASE)
    return page[:lead.end()] + script + page[lead.end():]


def tool_frame(page, appearance, settings, state):
    """A tool's own page as its frame is given it: the scripts of the service around it."""
    return with_scheme(page, appearance, settings, state) + "\n" + TOOL_PAGE_SCRIPT
