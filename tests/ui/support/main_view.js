// Reading the main view as a player sees it, for the page tests.
"use strict";

const { INSTALLED } = require("./fake_native");

// Statuses as the launcher answers them.
const STATUS = Object.freeze({
  installed: INSTALLED,
  nothing: { ...INSTALLED, install_dir: "/jeux/Valmorin", installed_version: null, game_present: false },
  filesDeleted: { ...INSTALLED, game_present: false },
});

// Lets every pending answer and its follow-ups run (one task later).
function settle(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      }),
  );
}

async function viewState(page) {
  await settle(page);
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const bar = $("progress-bar");
    return {
      label: $("play-label").textContent,
      play: !$("play").disabled,
      longLabel: $("play").classList.contains("long-label"),
      verify: !$("verify").disabled,
      change: !$("change").disabled,
      retry: !$("retry").hidden,
      stripBusy: document.querySelector(".verification-strip").classList.contains("is-busy"),
      indeterminate: bar.classList.contains("indeterminate"),
      title: $("verification-title").textContent,
      details: $("verification-details").textContent,
      percent: $("verification-percent").textContent,
      width: $("fill").style.width,
      barName: bar.getAttribute("aria-label"),
      barValue: bar.getAttribute("aria-valuenow"),
      state: $("state").textContent,
      stateTip: $("state").title,
      detail: $("detail").textContent,
      dialogs: [...document.querySelectorAll("dialog[open]")].map((d) => d.id),
      error: $("error").textContent,
      offlineNote: !$("offline-note").hidden,
      server: $("server-label").textContent,
      toast: $("toast").hidden ? null : $("toast").textContent,
    };
  });
}

// The commands called since index `from`, without those that run beside
// everything else: the news, the server status, and the twin view's questions
// (its state at load, the profile before a prewarm).
const BESIDE = new Set(["news", "server_status", "twins_status", "account_profile"]);

async function flowCalls(page, from = 0) {
  await settle(page);
  const calls = await page.evaluate(
    (start) => window.__FAKE_NATIVE__.calls.filter((c) => c.kind === "invoke").slice(start),
    from,
  );
  return calls.filter((c) => !BESIDE.has(c.cmd)).map((c) => (Object.keys(c.args).length ? [c.cmd, c.args] : c.cmd));
}

function callCount(page) {
  return page.evaluate(() => window.__FAKE_NATIVE__.calls.filter((c) => c.kind === "invoke").length);
}

function countOf(page, cmd) {
  return page.evaluate((name) => window.__FAKE_NATIVE__.calls.filter((c) => c.cmd === name).length, cmd);
}

// Picks the given keys of a view state, for compact expectations.
function pick(state, keys) {
  return Object.fromEntries(keys.map((k) => [k, state[k]]));
}

// A stand-in for the music player that counts the pauses the page asks for
// (in window.pauses).
const RECORDING_AUDIO = `(function () {
  "use strict";
  window.pauses = 0;
  Object.defineProperty(window, "ValmorenAudio", {
    value: Object.freeze({ ready: Promise.resolve(), pauseForGame() { window.pauses++; } }),
  });
})();`;

module.exports = { STATUS, settle, viewState, flowCalls, callCount, countOf, pick, RECORDING_AUDIO };
