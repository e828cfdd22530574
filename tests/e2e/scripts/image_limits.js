// Runs in the real page; IMAGES (paths and the bytes of an oversized PNG) is
// written above this script by the test. No image operation may hold the
// window: a named pipe, a file too heavy, an image too large, a drawing and a
// path holding a NUL character are refused at once with their own texts,
// while the window goes on answering; an image at the size limit is still
// taken and read back whole; and the images alive at once are bounded, in
// pixels and in count.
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
  ["a drawing", () => api.image.fromPath(IMAGES.drawing), "Image illisible : seul le format PNG est pris en charge"],
  // The system call would stop at the NUL and open the picture before it.
  ["a path holding a NUL", () => api.image.fromPath(IMAGES.atLimit + "\u0000/etc/passwd"),
    "Opération image.from_path : argument « path » invalide (chemin sans caractère nul attendu)"],
  ["a path to join holding a NUL", () => api.path.join(IMAGES.atLimit, "a\u0000b"),
    "Opération path.join : argument « paths » invalide (liste de chemins sans caractère nul attendu)"],
  ["a folder name asked of a path holding a NUL", () => api.path.dirname("/tmp/a\u0000/b"),
    "Opération path.dirname : argument « path » invalide (chemin sans caractère nul attendu)"],
  ["large new", () => api.image.new([0, 0, 0, 0], 2048, 2048), "Image trop grande : 2048 × 2048" + LIMIT],
];
for (const [what, operation, text] of refusals) {
  // Asked together: the window answers the second while the first is refused.
  const [refused, name] = await Promise.all([within(operation(), 10000), within(api.app.getName(), 10000)]);
  expect(refused.error === text, what + ": " + JSON.stringify(refused));
  if (refused.value && refused.value.close) await refused.value.close();  // taken by mistake: the steps below count what is held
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
if (afterClosing.value) await afterClosing.value.close();

// However small, the images alive at once are counted: a handle costs memory
// whatever its pixels.
const TOO_MANY_HANDLES = "Trop d’images ouvertes : 4096 au plus ; libérez-en d’abord";
const tiny = [];
let refusedAt = null;
for (let i = 0; i < 5000 && refusedAt === null; ++i) {
  const made = await settle(api.image.new([0, 0, 0, 255], 1, 1));
  if (made.value) tiny.push(made.value);
  else refusedAt = { count: i, error: made.error };
}
expect(refusedAt !== null && refusedAt.count === 4096 && refusedAt.error === TOO_MANY_HANDLES,
  "one-pixel images: " + JSON.stringify(refusedAt));
await tiny.pop().close();
const oneMore = await within(api.image.new([0, 0, 0, 255], 1, 1), 10000);
expect(oneMore.value !== undefined, "one closed, one more: " + JSON.stringify(oneMore));
if (oneMore.value) tiny.push(oneMore.value);
await Promise.all(tiny.map((image) => image.close()));
return failures.length === 0 ? "PASS" : "FAIL " + failures.join("; ");
