// The host's side of the bridge: injected by the host into each window's top frame before any
// page script runs (host/src/platform/gtk_webview.cpp embeds this file). The host fills in the
// three placeholders with JSON strings: the window's label, the program's version and the nonce
// that only this script's invoke() knows, so only it can post a command the host accepts.
// Its page-side twin is ./shell.ts, which reads window.__ORVANE__.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvane;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const label = __ORVANE_LABEL__;
  const version = __ORVANE_VERSION__;
  const nonce = __ORVANE_NONCE__;
  const listeners = new Map();
  // The host sends the current values as soon as the document has loaded, which can be before the
  // page's modules have run and attached their listeners. Until an event has had its first
  // listener, what comes for it waits here (its newest kWaiting) and goes to that listener, in
  // order, right after it attached; an event nobody ever follows keeps no more than that.
  const kWaiting = 500;
  const waiting = new Map();
  const heard = new Set();
  const deliver = (name, payload) => {
    const set = listeners.get(name);
    if (!set) return;
    for (const entry of [...set]) {
      try { entry.handler(payload); } catch (e) { console.error(e); }
    }
  };
  const api = {
    label,
    version,
    invoke(cmd, args) {
      const name = String(cmd);
      // Arguments travel as JSON. What JSON cannot carry (a function, a Symbol, a BigInt, a cycle,
      // nesting past the stack) would otherwise never reach the host and leave the promise
      // waiting for ever: it is refused here, at once.
      let sent;
      try {
        const text = JSON.stringify(args === undefined ? {} : args, (key, value) => {
          const type = typeof value;
          if (type === 'function' || type === 'symbol') throw new TypeError(`a ${type} at "${key}"`);
          return value;
        });
        if (text === undefined) throw new TypeError('no JSON value');
        sent = JSON.parse(text);
      } catch (e) {
        const why = e && e.message ? e.message : String(e);
        return Promise.reject(`cannot send the arguments of ${name} as JSON: ${why}`);
      }
      return new Promise((resolve) => resolve(post({ nonce, cmd: name, args: sent }))).then((reply) => {
        if (reply && reply.ok === true) return reply.value;
        throw reply && typeof reply.error === 'string' ? reply.error : 'no answer from the host';
      });
    },
    listen(event, handler) {
      const name = String(event);
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      const entry = { handler };
      set.add(entry);
      if (!heard.has(name)) {
        heard.add(name);
        // After the caller's own set-up: an event that comes meanwhile joins the queue behind.
        if (waiting.has(name)) {
          queueMicrotask(() => {
            const queue = waiting.get(name);
            waiting.delete(name);
            for (const payload of queue) deliver(name, payload);
          });
        }
      }
      return Promise.resolve(() => { set.delete(entry); });
    },
  };
  Object.defineProperty(api, '__emit', {
    value(event, payload) {
      const queue = waiting.get(event);
      if (queue || !heard.has(event)) {
        if (!queue) {
          waiting.set(event, [payload]);
        } else {
          queue.push(payload);
          if (queue.length > kWaiting) queue.shift();
        }
        return;
      }
      deliver(event, payload);
    },
  });
  Object.freeze(api);
  Object.defineProperty(window, '__ORVANE__', { value: api, writable: false, configurable: false });
})();
