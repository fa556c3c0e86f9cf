"""Authoring: a model asked to write a tool, and its answer read as a tool. What the model writes
is kept as text: nothing of it is ever run here."""

import json
import urllib.error
import urllib.parse
import urllib.request

from .common import ACTION_ID, NoRedirect, Refusal

PROVIDERS = {"openai", "deepseek", "anthropic", "tarvelpet"}
PROVIDER_URLS = {
    "openai": "https://api.openai.com/v1/chat/completions",
    "deepseek": "https://api.deepseek.com/chat/completions",
    "anthropic": "https://api.anthropic.com/v1/messages",
}
MAX_TOOL_HTML = 512 * 1024
MODEL_TIMEOUT = 120
# The most of a model's answer that is read (as much as the largest request the service takes).
MAX_ANSWER = 32 * 1024 * 1024


def is_loopback_http(url):
    parts = urllib.parse.urlsplit(url)
    return parts.scheme == "http" and parts.hostname == "127.0.0.1"


def model_url_allowed(url):
    parts = urllib.parse.urlsplit(url)
    return (parts.scheme == "https" and bool(parts.hostname)) or is_loopback_http(url)



def ask_model(provider, key, base, words):
    """What the model of `provider` answers to the words that describe a tool: its text, not yet
    read as a tool (`parse_tool`). `key` is the provider's key, `base` the hosted model's address."""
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
            answer = json.loads(reply.read(MAX_ANSWER))
    except urllib.error.HTTPError as error:
        raise Refusal(502, "The model refused the request (%d)." % error.code)
    if provider == "anthropic":
        parts = answer.get("content", []) if isinstance(answer, dict) else []
        return "".join(p.get("text", "") for p in parts if isinstance(p, dict))
    choices = answer.get("choices", []) if isinstance(answer, dict) else []
    if not choices or not isinstance(choices[0], dict):
        raise Refusal(502, "The model gave no answer.")
    return str(choices[0].get("message", {}).get("content", ""))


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
