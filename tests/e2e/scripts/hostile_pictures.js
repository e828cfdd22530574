// Runs in the real page; PICTURES (paths, and the same pictures as bytes) and
// FILES (paths of larger ones) are written above this script by the test.
// Each hostile picture is refused, or taken as it is, quickly, while the
// window goes on answering, and a small picture is taken right after; a flood
// of pictures sent without waiting is answered, the worker refusing at once
// what would wait past its bound; a message above the bound is refused before
// it is read. The test measures the launcher's memory at each step and then
// presses Shift.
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
  ["small", "small", { width: 100, height: 100 }],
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
    if (expected.width !== 1024) {
      await picture.value.close();
      continue;
    }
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

// Decoders have crashed on these or worked on them for minutes to hours; a
// small picture is taken right after each.
const NOT_PNG = "Image illisible : seul le format PNG est pris en charge";
for (const [what, name, expected] of [
  ["100,000 chained uses", "chainedUses", NOT_PNG],
  ["a convolution of order 50", "convolution", NOT_PNG],
  ["a million octaves of turbulence", "turbulence", NOT_PNG],
  ["a compressed text that inflates to 15 GiB", "inflatingText", { width: 1, height: 1 }],
  ["a progressive JPEG of 1.4 million scans", "manyScans", NOT_PNG],
]) {
  const started = performance.now();
  const [picture, name_] = await Promise.all([within(api.image.fromPath(FILES[name]), OPERATION_MS),
                                              within(api.app.getName(), WINDOW_MS)]);
  const label = what + " (" + Math.round(performance.now() - started) + " ms)";
  expect(name_.value === "Valmorin Launcher", label + ", the window meanwhile: " + JSON.stringify(name_));
  if (typeof expected === "string") {
    expect(picture.error === expected, label + ": " + JSON.stringify(picture));
  } else {
    expect(picture.value !== undefined, label + ": " + JSON.stringify(picture));
    if (picture.value) {
      expect(JSON.stringify(await picture.value.size()) === JSON.stringify(expected), label + ": its size");
      await picture.value.close();
    }
  }
  const next = await within(api.image.fromBytes(bytes(PICTURES.small.base64)), OPERATION_MS);
  expect(next.value !== undefined, "a small picture after " + label + ": " + JSON.stringify(next));
  if (next.value) await next.value.close();
}

step("pictures");
await untilShift(2);
// Floods of heavy pictures sent without waiting, behind the one that was the
// slowest: each is answered, the worker refusing at once what would wait past
// its bounds, and a small picture is taken right after.
const BUSY = "Trop d’images en attente : 64 Mio ou 256 demandes au plus ; attendez leurs réponses";
// The page API's own refusal, once the calls not yet answered hold three
// messages of the largest size.
const CALLS_WAITING = "Le launcher lit déjà d’autres messages volumineux : réessayez.";
const flood = async (what, count, ask) => {
  const started = performance.now();
  const asked = [within(api.image.fromPath(FILES.inflatingText), 120000)];
  for (let i = 0; i < count; ++i) asked.push(within(ask(), 120000));
  const answers = await Promise.all(asked);
  const tally = {};
  for (const answer of answers.slice(1)) {
    const key = answer.error === NOT_PNG ? "not a PNG"
      : answer.error === BUSY || answer.error === CALLS_WAITING ? "refused at once"
      : JSON.stringify(answer).slice(0, 200);
    tally[key] = (tally[key] || 0) + 1;
  }
  const label = what + " (" + Math.round(performance.now() - started) + " ms)";
  expect(answers[0].value !== undefined, label + ", the slow picture in front: " + JSON.stringify(answers[0]));
  if (answers[0].value) await answers[0].value.close();
  expect(Object.keys(tally).every((key) => key === "not a PNG" || key === "refused at once"),
    label + ": " + JSON.stringify(tally));
  step("answered " + label + ": " + JSON.stringify(tally));
  const after = await within(api.image.fromBytes(bytes(PICTURES.small.base64)), OPERATION_MS);
  expect(after.value !== undefined, "a small picture after " + label + ": " + JSON.stringify(after));
  if (after.value) await after.value.close();
};
// Each reads a file of 15 MiB on the worker: what waits is the calls.
await flood("1000 heavy files", 1000, () => api.image.fromPath(FILES.manyScans));
step("paths");
await untilShift(3);
// Each carries 15 MiB: what waits is their bytes.
const heavy = new Uint8Array(15 << 20);
await flood("100 heavy byte lists", 100, () => api.image.fromBytes(heavy));
step("bytes");
await untilShift(4);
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
await untilShift(5);
return failures.length === 0 ? "PASS" : "FAIL " + failures.join("; ");
