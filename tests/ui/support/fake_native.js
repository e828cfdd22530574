// The native side of the page API, faked inside the page. It is installed
// before the page's scripts, then the real config/page_api.js and
// config/dialog_api.js run on top of it, so tests exercise our own global.
//
// fixtures: {
//   commands: { name: { ok: value } | { error: "text" } },
//   shell:    { "window.minimize": { ok: value } | { error: "text" }, ... },
//   confirms: [true, false, ...]   answers of ok_cancel / yes_no boxes, in order
// }
// Every message is recorded in window.__FAKE_NATIVE__.calls.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const ROOT = path.resolve(__dirname, "../../..");

function installFake(fixtures) {
  const calls = [];
  const confirms = (fixtures.confirms || []).slice();
  const reply = (answer) => Promise.resolve(JSON.stringify(answer));
  const refused = (op) => ({ error: "opération refusée par le launcher : " + op });
  const granted = new Set([
    "window.minimize", "window.close", "window.start_dragging", "window.toggle_maximize",
    "event.listen", "event.unlisten", "dialog.message", "dialog.open", "dialog.save",
  ]);
  window.__FAKE_NATIVE__ = { calls };
  window.webkit = {
    messageHandlers: {
      valmorin: {
        postMessage(message) {
          calls.push(JSON.parse(JSON.stringify(message)));
          if (message.kind === "invoke") {
            const answer = (fixtures.commands || {})[message.cmd];
            return reply(answer || { error: "commande inconnue : " + message.cmd });
          }
          const scripted = (fixtures.shell || {})[message.op];
          if (scripted) return reply(scripted);
          if (!granted.has(message.op)) return reply(refused(message.op));
          if (message.op === "dialog.message") {
            const answer = message.args.buttons === "ok" ? true : confirms.length ? confirms.shift() : true;
            return reply({ ok: answer });
          }
          return reply({ ok: null });
        },
      },
    },
  };
}

// Adds the fake and the real page API scripts to every page load of `page`.
async function useFakeNative(page, fixtures = {}) {
  await page.addInitScript(installFake, fixtures);
  for (const name of ["page_api.js", "dialog_api.js"]) {
    await page.addInitScript({ content: fs.readFileSync(path.join(ROOT, "config", name), "utf8") });
  }
}

// Pushes one event as the native side does: its payload as JSON text.
function emit(page, name, payload) {
  return page.evaluate(([n, p]) => window.__VALMORIN_EVENTS__.dispatch(n, p), [name, JSON.stringify(payload)]);
}

module.exports = { useFakeNative, emit };
