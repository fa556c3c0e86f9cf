function stateSaver(send) {
  const waiting = new Map();
  let busy = false;
  const next = () => {
    const first = waiting.entries().next();
    if (first.done) { busy = false; return; }
    const [key, value] = first.value;
    waiting.delete(key);
    busy = true;
    Promise.resolve().then(() => send(value)).catch(() => {}).then(next);
  };
  return (key, value) => {
    waiting.delete(key);
    waiting.set(key, value);
    if (!busy) next();
  };
}
