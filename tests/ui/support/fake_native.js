// The native side of the page API, faked inside the page. It is installed
// before the page's scripts, then the real config/page_api.js and
// config/dialog_api.js run on top of it, so tests exercise our own global.
//
// fixtures: {
//   commands: { name: { ok: value } | { error: "text" } | { hold: true } },
//   shell:    { "window.minimize": { ok: value } | { error: "text" }, ... },
//   confirms: [true, false, ...]   answers of ok_cancel / yes_no boxes, in order
// }
// Commands not given answer as a launcher at rest (RESTING_COMMANDS). A held
// command waits until the test releases it with an answer.
// Every message is recorded in window.__FAKE_NATIVE__.calls.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const ROOT = path.resolve(__dirname, "../../..");

const INSTALLED = Object.freeze({
  install_dir: "/home/joueur/.local/share/Valmorin",
  installed_version: "2025.1",
  game_present: true,
  url: "http://127.0.0.1:8080",
  launcher_version: "0.2.4",
  preview: false,
  twins_client: false,
});

// The twin state of a launcher with no twin client.
const CLOSED_SESSION = Object.freeze({
  generation: 0, phase: "closed", busy: false, error: "", characterId: 0, characterName: "", characters: [],
});
const INITIAL_TWINS_STATE = Object.freeze({
  running: false, ready: false, account_id: null, active: 0,
  sessions: [{ slot: 0, ...CLOSED_SESSION }, { slot: 1, ...CLOSED_SESSION }], error: "",
});

// The game installed and up to date, the server online, no news, no site
// account signed in, no twin client.
const RESTING_COMMANDS = Object.freeze({
  status: { ok: INSTALLED },
  set_install_dir: { ok: INSTALLED },
  update: { ok: "2025.1" },
  news: { ok: [] },
  server_status: { ok: true },
  launch: { ok: null },
  open_link: { ok: null },
  account_profile: { ok: null },
  twins_status: { ok: INITIAL_TWINS_STATE },
});

function installFake(fixtures) {
  const calls = [];
  const commands = Object.assign({}, fixtures.commands);
  const held = [];
  const confirms = (fixtures.confirms || []).slice();
  const reply = (answer) => Promise.resolve(JSON.stringify(answer));
  const refused = (op) => ({ error: "opération refusée par le launcher : " + op });
  const granted = new Set([
    "window.minimize", "window.close", "window.start_dragging", "window.toggle_maximize",
    "event.listen", "event.unlisten", "dialog.message", "dialog.open", "dialog.save",
  ]);
  window.__FAKE_NATIVE__ = {
    calls,
    commands,
    // Settles the oldest held call of `cmd`; false when none waits.
    release(cmd, answer) {
      const index = held.findIndex((h) => h.cmd === cmd);
      if (index < 0) return false;
      held.splice(index, 1)[0].resolve(JSON.stringify(answer));
      return true;
    },
  };
  // Answers one message as the launcher does: the JSON text of its settlement.
  const answerMessage = (message) => {
    calls.push(message);
    if (message.kind === "invoke") {
      const answer = commands[message.cmd];
      if (answer && answer.hold) return new Promise((resolve) => held.push({ cmd: message.cmd, resolve }));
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
  };
  // The page API POSTs each message to the launcher's own address; the rest
  // of the page's fetches go through.
  const pageFetch = window.fetch;
  window.fetch = function (address, init) {
    if (address !== "valmorin://app/launcher-call") return pageFetch.apply(this, arguments);
    if (!init || init.method !== "POST" || typeof init.body !== "string" || /[^\x00-\x7e]/.test(init.body) ||
        !init.headers || typeof init.headers["Valmorin-Call-Key"] !== "string") {
      return Promise.reject(new TypeError("not a message of the page API: " + JSON.stringify(init)));
    }
    return answerMessage(JSON.parse(init.body)).then((text) => ({ text: () => Promise.resolve(text) }));
  };
}

// Adds the fake and the real page API scripts to every page load of `page`.
async function useFakeNative(page, fixtures = {}) {
  const commands = { ...RESTING_COMMANDS, ...fixtures.commands };
  await page.addInitScript(installFake, { ...fixtures, commands });
  for (const name of ["page_api.js", "dialog_api.js"]) {
    await page.addInitScript({ content: fs.readFileSync(path.join(ROOT, "config", name), "utf8") });
  }
}

// Pushes one event as the native side does: its payload as JSON text.
function emit(page, name, payload) {
  return page.evaluate(([n, p]) => window.__VALMORIN_EVENTS__.dispatch(n, p), [name, JSON.stringify(payload)]);
}

// The next calls of `cmd` get `answer`.
function setAnswer(page, cmd, answer) {
  return page.evaluate(([c, a]) => { window.__FAKE_NATIVE__.commands[c] = a; }, [cmd, answer]);
}

// Settles a held call of `cmd`; throws when none waits.
async function release(page, cmd, answer) {
  const released = await page.evaluate(([c, a]) => window.__FAKE_NATIVE__.release(c, a), [cmd, answer]);
  if (!released) throw new Error("no held call of " + cmd);
}

// The commands called so far, as [name, args], optionally from index `from`.
function commandCalls(page, from = 0) {
  return page.evaluate(
    (start) => window.__FAKE_NATIVE__.calls.filter((c) => c.kind === "invoke").slice(start).map((c) => [c.cmd, c.args]),
    from,
  );
}

module.exports = {
  useFakeNative, emit, setAnswer, release, commandCalls, INSTALLED, INITIAL_TWINS_STATE, RESTING_COMMANDS,
};
