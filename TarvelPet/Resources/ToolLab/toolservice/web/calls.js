const $ = (id) => document.getElementById(id);
const bridge = (message) => window.webkit?.messageHandlers?.toolLab?.postMessage(message);
async function call(path, body) {
  const r = await fetch("/api/" + path, body === undefined ? { headers: { "X-Tool-Token": token } } :
    { method: "POST", headers: { "X-Tool-Token": token, "Content-Type": "application/json" }, body: JSON.stringify(body) });
  const reply = await r.json();
  if (!r.ok) throw new Error(reply.error || "Something went wrong.");
  return reply;
}
