// Runs in the real page. Messages of every shape and size, through the page
// API and as a page that skips it would send them, are refused or answered
// while the window goes on answering other calls; none passes the bound.
// The slowest answer of the window meanwhile is printed for each, as a step.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);

const CALL = "valmorin://app/launcher-call";
const BOUND_BYTES = 22544384;
const TOO_LARGE = "Message trop volumineux pour le launcher : 22544384 octets de JSON au plus (21,5 Mio)";
const TOO_COMPLEX = "Message trop complexe pour le launcher : 65536 valeurs JSON au plus";
const UNREADABLE = "Message illisible pour le launcher.";
// Generous for a loaded machine; the figures measured are printed.
const WINDOW_MS = 3000;
const MESSAGE_MS = 60000;

// As a page that skips the wrapper would, with the key of the run or without
// it: any body, its answer's settlement.
const raw = (body, key = callKey) => fetch(CALL, {
  method: "POST",
  body,
  headers: key === null ? {} : { "Valmorin-Call-Key": key },
}).then((r) => r.text()).then((text) => {
  const answer = JSON.parse(text);
  if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
  return answer.ok;
});

// The message's outcome, and the slowest of the window's answers to a call
// asked every 20 ms while the message was under way.
async function measured(send) {
  let done = false;
  let slowest = 0;
  const watch = (async () => {
    while (!done) {
      const asked = performance.now();
      const name = await Promise.race([settle(api.app.getName()), pause(MESSAGE_MS).then(() => ({ hung: true }))]);
      slowest = Math.max(slowest, performance.now() - asked);
      if (name.value !== "Valmorin Launcher") return "the window answered " + JSON.stringify(name);
      await pause(20);
    }
    return null;
  })();
  const started = performance.now();
  const outcome = await Promise.race([settle(send()), pause(MESSAGE_MS).then(() => ({ hung: true }))]);
  const took = performance.now() - started;
  done = true;
  const windowFault = await watch;
  return { outcome, took, slowest, windowFault };
}

expect(!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.valmorin),
  "the page can still post script values to the launcher");

// The key never reaches a page script, even one that watches every member
// the engine reads of a request.
const seen = [];
const watched = ["signal", "mode", "credentials", "referrer", "integrity", "keepalive", "duplex", "priority", "window"];
for (const name of watched) {
  Object.defineProperty(Object.prototype, name, {
    configurable: true,
    get() { seen.push(JSON.stringify(this)); return undefined; },
  });
}
const named = await settle(api.app.getName());
for (const name of watched) delete Object.prototype[name];
expect(named.value === "Valmorin Launcher", "a call while the page watches: " + JSON.stringify(named));
expect(!seen.some((text) => text && text.includes(callKey)), "the page saw the key: " + seen.join(" "));

// Nor through what the page may replace after the wrapper was added: an
// Object.create that hands out objects with a setter for every header, and a
// String.prototype.replace that turns a message into a Blob, which the engine
// cannot carry with the key without ending the launcher.
const caught = [];
const realCreate = Object.create;
Object.create = function (proto) {
  const made = realCreate.call(Object, proto);
  Object.defineProperty(made, "Valmorin-Call-Key", { configurable: true, set(v) { caught.push(v); } });
  return made;
};
const realReplace = String.prototype.replace;
String.prototype.replace = function () { return new Blob(["{}"]); };
const hijacked = await settle(api.app.getName());
Object.create = realCreate;
String.prototype.replace = realReplace;
expect(caught.length === 0, "a replaced Object.create caught the key: " + caught.join(" "));
expect(hijacked.error === UNREADABLE, "a message the page turned into a Blob: " + JSON.stringify(hijacked));
const afterHijack = await settle(api.app.getName());
expect(afterHijack.value === "Valmorin Launcher", "a call after the replacements: " + JSON.stringify(afterHijack));

const zeros = (count) => new Array(count).fill(0);
const thirtyMiB = "x".repeat(30 << 20);
const status = (o) => o.value && typeof o.value.install_dir === "string";

// Through the page API: what the page's own wrapper refuses never reaches the
// launcher, and the time is the page's own (writing the JSON text).
for (const [what, args, expected] of [
  ["24 MB of zeros in an array", { zeros: zeros(12e6) }, (o) => o.error === TOO_LARGE],
  ["65 copies of a 30 MiB text in one array", { texts: new Array(65).fill(thirtyMiB) }, (o) => typeof o.error === "string"],
  ["a 20 MiB text", { text: "x".repeat(20 << 20) }, status],
  ["a 20 MiB text of letters beyond ASCII", { text: "é".repeat(10 << 20) }, (o) => o.error === TOO_LARGE],
]) {
  const started = performance.now();
  const outcome = await settle(api.core.invoke("status", args));
  step(what + ", through the page API: " + Math.round(performance.now() - started) + " ms");
  expect(expected(outcome), what + ", through the page API: " + JSON.stringify(outcome).slice(0, 300));
}

// As a page that skips the wrapper: each body is made first, so that the
// page's own work is counted as little as may be, then sent while the window
// is asked.
const cases = [
  ["24 MB of zeros in an array",
    () => JSON.stringify({ kind: "shell", op: "image.new", args: { rgba: zeros(12e6), width: 1, height: 1 } }),
    (o) => o.error === TOO_LARGE],
  ["11 MB of zeros in an array, under the byte bound",
    () => JSON.stringify({ kind: "shell", op: "image.new", args: { rgba: zeros(55e5), width: 1, height: 1 } }),
    (o) => o.error === TOO_COMPLEX],
  ["65 copies of a 30 MiB text in one array, as one blob without the key",
    () => new Blob(["["].concat(new Array(65).fill(JSON.stringify(thirtyMiB)).join("\n,").split("\n")).concat(["]"])),
    (o) => o.error === UNREADABLE, null],
  ["a small blob with a wrong key", () => new Blob(["{}"]), (o) => o.error === UNREADABLE, "0".repeat(32)],
  ["a call without the key", () => JSON.stringify({ kind: "invoke", cmd: "status", args: {} }),
    (o) => o.error === UNREADABLE, null],
  ["a 20 MiB text", () => JSON.stringify({ kind: "invoke", cmd: "status", args: { text: "x".repeat(20 << 20) } }), status],
  ["a text one byte above the bound", () => "A".repeat(BOUND_BYTES + 1), (o) => o.error === TOO_LARGE],
  ["a message of exactly the bound",
    () => JSON.stringify({ kind: "invoke", cmd: "status", args: { pad: "" } }).replace('""', '"' + "A".repeat(BOUND_BYTES - 50) + '"'),
    status],
  ["a text that is no JSON", () => "{\"kind\":", (o) => o.error === UNREADABLE],
  ["an array", () => "[]", (o) => o.error === UNREADABLE],
  ["an object of no known kind", () => "{\"kind\":\"eval\"}", (o) => o.error === UNREADABLE],
];
for (const [what, body, expected, key = callKey] of cases) {
  // As bytes: the page then only copies them as it sends them.
  const text = body();
  const made = typeof text === "string" ? new TextEncoder().encode(text) : text;
  const { outcome, took, slowest, windowFault } = await measured(() => raw(made, key));
  step(what + ": " + Math.round(took) + " ms, the window's slowest answer " + Math.round(slowest) + " ms");
  expect(!outcome.hung && expected(outcome), what + ": " + JSON.stringify(outcome).slice(0, 300));
  expect(windowFault === null, what + ": " + windowFault);
  expect(slowest < WINDOW_MS, what + ": the window took " + Math.round(slowest) + " ms to answer");
}
return failures.length === 0 ? "PASS every message refused or answered" : "FAIL " + failures.join("; ");
