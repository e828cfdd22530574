// Runs in the real page; IMAGES (paths and the bytes of an oversized PNG) is
// written above this script by the test. No image operation may hold the
// window: a named pipe, a file too heavy and an image too large are refused
// at once with their own texts, while the window goes on answering; an image
// at the size limit is still taken and read back whole; and the images alive
// at once are bounded.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
// The page's timers run in the page's own process, so they fire even if the
// launcher's window is held.
const within = (promise, ms) => Promise.race([settle(promise),
  new Promise((resolve) => setTimeout(() => resolve({ hung: true }), ms))]);
const LIMIT = " pixels (1048576 pixels au plus)";

const refusals = [
  ["named pipe", () => api.image.fromPath(IMAGES.pipe),
    "Image illisible : " + IMAGES.pipe + " n’est pas un fichier ordinaire"],
  ["heavy file", () => api.image.fromPath(IMAGES.heavy), "Image trop lourde : " + IMAGES.heavy + " dépasse 16 Mio"],
  ["large file", () => api.image.fromPath(IMAGES.large), "Image trop grande : 4000 × 4000" + LIMIT],
  ["large bytes", () => api.image.fromBytes(IMAGES.largeBytes), "Image trop grande : 4000 × 4000" + LIMIT],
  ["one row over", () => api.image.fromPath(IMAGES.overLimit), "Image trop grande : 1024 × 1025" + LIMIT],
  ["large drawing", () => api.image.fromPath(IMAGES.drawing), "Image trop grande : 40000 × 40000" + LIMIT],
  ["large new", () => api.image.new([0, 0, 0, 0], 2048, 2048), "Image trop grande : 2048 × 2048" + LIMIT],
];
for (const [what, operation, text] of refusals) {
  // Asked together: the window answers the second while the first is refused.
  const [refused, name] = await Promise.all([within(operation(), 10000), within(api.app.getName(), 10000)]);
  expect(refused.error === text, what + ": " + JSON.stringify(refused));
  expect(name.value === "Valmorin Launcher", what + ", the window meanwhile: " + JSON.stringify(name));
}

const atLimit = await within(api.image.fromPath(IMAGES.atLimit), 30000);
expect(atLimit.value !== undefined, "at the limit: " + JSON.stringify(atLimit));
if (atLimit.value) {
  const size = await atLimit.value.size();
  expect(size.width === 1024 && size.height === 1024, "size at the limit " + JSON.stringify(size));
  const pixels = await within(atLimit.value.rgba(), 30000);
  expect(pixels.value && pixels.value.length === 1024 * 1024 * 4 &&
    pixels.value[0] === 0 && pixels.value[3] === 255 && pixels.value[pixels.value.length - 1] === 255,
    "pixels at the limit: " + (pixels.value ? pixels.value.length : JSON.stringify(pixels)));
  await atLimit.value.close();
}

// The images alive at once are bounded too, whoever keeps them: sixteen at
// the limit, one of them kept only by a tray icon.
const TOO_MANY = "Trop d’images ouvertes : 16777216 pixels au plus en tout ; libérez-en d’abord";
const held = [];
for (let i = 0; i < 15; ++i) held.push(await api.image.fromPath(IMAGES.atLimit));
const shown = await api.image.fromPath(IMAGES.atLimit);
await api.tray.new({ id: "limite", icon: shown });
await shown.close();
const seventeenth = await within(api.image.fromPath(IMAGES.atLimit), 10000);
expect(seventeenth.error === TOO_MANY, "a seventeenth image: " + JSON.stringify(seventeenth));
const onePixel = await within(api.image.new([0, 0, 0, 255], 1, 1), 10000);
expect(onePixel.error === TOO_MANY, "one pixel more: " + JSON.stringify(onePixel));
expect(await api.tray.removeById("limite") === true, "tray icon removed");
const afterTray = await within(api.image.fromPath(IMAGES.atLimit), 10000);
expect(afterTray.value !== undefined, "once the tray icon is gone: " + JSON.stringify(afterTray));
if (afterTray.value) held.push(afterTray.value);
for (const image of held) await image.close();
const afterClosing = await within(api.image.new([0, 0, 0, 255], 1, 1), 10000);
expect(afterClosing.value !== undefined, "once closed: " + JSON.stringify(afterClosing));
return failures.length === 0 ? "PASS" : "FAIL " + failures.join("; ");
