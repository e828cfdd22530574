// Runs in the real page; PICTURES (paths, and the same pictures as bytes) is
// written above this script by the test. Each hostile picture is refused, or
// taken as it is, quickly and from its header, while the window goes on
// answering; a message above the bound is refused before it is read. The test
// measures the launcher's memory at each step and then presses Shift.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The page's timers run in the page's own process: they fire even while the
// launcher's window is held.
const within = (promise, ms) => Promise.race([settle(promise), pause(ms).then(() => ({ hung: true }))]);
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);
let shifts = 0;
window.addEventListener("keydown", (event) => { if (event.key === "Shift") ++shifts; }, true);
const untilShift = async (count) => { for (let i = 0; i < 600 && shifts < count; ++i) await pause(100); };
const bytes = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

// Far above what the pictures need (a few milliseconds each) and what a
// loaded machine adds, far below what decoding the claimed size took.
const OPERATION_MS = 10000;
const WINDOW_MS = 2500;
const TOO_LARGE = (w, h) => "Image trop grande : " + w + " × " + h + " pixels (1048576 pixels au plus)";
const CUT = "Image illisible : données incomplètes ou corrompues";
const UNREADABLE = "Image illisible : ";

step("ready");
await untilShift(1);
const cases = [
  ["65535 × 65535", "huge", TOO_LARGE(65535, 65535)],
  ["8192 × 8192", "big", TOO_LARGE(8192, 8192)],
  ["cut after 60 bytes", "cut", CUT],
  ["a row short, every chunk whole", "rowShort", CUT],
  ["no IEND", "noEnd", CUT],
  ["broken deflate data", "brokenData", CUT],
  ["an unknown row filter", "badFilter", UNREADABLE],
  ["at the limit, 1024 × 1024", "atLimit", { width: 1024, height: 1024 }],
];
for (const [what, name, expected] of cases) {
  for (const [how, operation] of [["from a path", () => api.image.fromPath(PICTURES[name].path)],
                                  ["from bytes", () => api.image.fromBytes(bytes(PICTURES[name].base64))]]) {
    const started = performance.now();
    // Asked together: the window answers the second while the first is read.
    const [picture, name_] = await Promise.all([within(operation(), OPERATION_MS),
                                                within(api.app.getName(), WINDOW_MS)]);
    const took = Math.round(performance.now() - started);
    const label = what + " " + how + " (" + took + " ms)";
    expect(name_.value === "Valmorin Launcher", label + ", the window meanwhile: " + JSON.stringify(name_));
    if (typeof expected === "string") {
      expect(typeof picture.error === "string" && picture.error.startsWith(expected) &&
             (expected !== UNREADABLE || picture.error !== UNREADABLE + "format inconnu"),
             label + ": " + JSON.stringify(picture));
      continue;
    }
    expect(picture.value !== undefined, label + ": " + JSON.stringify(picture));
    if (!picture.value) continue;
    expect(JSON.stringify(await picture.value.size()) === JSON.stringify(expected), label + ": its size");
    // Its pixels are read away from the window too, and keep their type.
    const [pixels, meanwhile] = await Promise.all([within(picture.value.rgba(), OPERATION_MS),
                                                   within(api.app.getName(), WINDOW_MS)]);
    expect(pixels.value instanceof Uint8Array && pixels.value.length === 1024 * 1024 * 4 &&
           pixels.value[0] === 0 && pixels.value[3] === 255 && pixels.value[pixels.value.length - 4] === 0,
           label + ", its pixels: " + (pixels.value ? pixels.value.length : JSON.stringify(pixels)));
    expect(meanwhile.value === "Valmorin Launcher", label + ", the window while its pixels are read: " +
           JSON.stringify(meanwhile));
    await picture.value.close();
  }
}

step("pictures");
await untilShift(2);
// A message above the bound, as a page that skips the wrapper would send it.
const BOUND = "Message trop volumineux pour le launcher : 22544384 octets de JSON au plus (21,5 Mio)";
const post = (message) => fetch("valmorin://app/launcher-call",
  { method: "POST", headers: { "Valmorin-Call-Key": callKey }, body: JSON.stringify(message) })
  .then((response) => response.text());
const over = "A".repeat(22544384);
for (const [what, message] of [
  ["a text", { kind: "shell", op: "image.from_bytes", args: { bytes: over } }],
  ["a text one level down", { kind: "shell", op: "image.new", args: { rgba: [over], width: 1, height: 1 } }],
]) {
  // The engine itself copies the message in before it is checked, so the
  // window is asked only to live on, not to answer at once.
  const [answer, name_] = await Promise.all([within(post(message), OPERATION_MS),
                                             within(api.app.getName(), OPERATION_MS)]);
  let refusal = null;
  try { refusal = JSON.parse(answer.value).error; } catch (error) { refusal = null; }
  expect(refusal === BOUND, "a message above the bound, " + what + ": " + JSON.stringify(answer).slice(0, 200));
  expect(name_.value === "Valmorin Launcher", "the window meanwhile: " + JSON.stringify(name_));
}
step("messages");
await untilShift(3);
return failures.length === 0 ? "PASS" : "FAIL " + failures.join("; ");
