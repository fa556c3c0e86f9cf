function readFor(frame, id, message, token) {
  const answer = (reply) => frame.contentWindow?.postMessage(Object.assign({ toolLab: "read", request: message.request }, reply), "*");
  if (typeof message.connection !== "string" || message.connection.length > 40) return answer({ error: "No such connection." });
  fetch("/api/connection/read", { method: "POST", body: JSON.stringify({ id, connection: message.connection }),
                                  headers: { "X-Tool-Token": token, "Content-Type": "application/json" } })
    .then(async (r) => { const reply = await r.json(); answer(r.ok ? { status: reply.status, text: reply.text } : { error: reply.error || "Not read." }); })
    .catch(() => answer({ error: "Not read." }));
}
