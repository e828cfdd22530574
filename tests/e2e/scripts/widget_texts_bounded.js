// Runs in the real page. Nothing a page script hands a native widget may hold
// the window: the longest text of each kind that a dialog or a menu takes,
// in the forms that cost GTK the most to lay out, is shown while the window
// goes on answering other calls within 100 ms; one character more is refused
// with a text naming the bound; and the menus a page holds are bounded in
// items shown and in count, freeing one giving its room back.
const api = window.__VALMORIN__;
const failures = [];
const figures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);
const MOST_MS = 100;
const MESSAGE = 512;
const LABEL = 128;
const MENU_ITEMS = 32;

// The longest wait for another call's answer while `start` is shown and for
// the 800 ms after (the dialog's first frames come after its answer).
async function stall(start) {
  let worst = 0;
  const first = performance.now();
  start();
  await api.app.getName();
  worst = performance.now() - first;
  while (performance.now() - first < 800) {
    await pause(15);
    const asked = performance.now();
    await api.app.getName();
    worst = Math.max(worst, performance.now() - asked);
  }
  return Math.round(worst);
}

// A text that holds the window holds it each time it is shown; a busy
// machine only now and then: the better of two showings counts.
async function checkStall(what, start) {
  let ms = await stall(start);
  if (ms > MOST_MS) ms = Math.min(ms, await stall(start));
  figures.push(what + " " + ms + " ms");
  expect(ms <= MOST_MS, what + ": the window answered after " + ms + " ms");
}

// The forms of a text of n characters that are the slowest to lay out.
const forms = {
  "one line": (n) => "W".repeat(n),
  "short lines": (n) => "W\n".repeat(n / 2),
  "wide": (n) => "\u{12426}".repeat(n),
  "ideographs": (n) => "\u9b31".repeat(n),
  "marks": (n) => "a" + "\u0301".repeat(n - 1),
  "joined script": (n) => "\u0644\u0627".repeat(n / 2),
};

// The first box, menu bar and popped-up menu of a run load the theme and
// their icons, and the bar shrinks the page: shown first with one word, as
// the figures of reference.
const boxes = [];
figures.push("first box " + await stall(() => boxes.push(settle(api.dialog.message("Valmorin")))) + " ms");
for (const [form, make] of Object.entries(forms)) {
  await checkStall("message, " + form, () => boxes.push(settle(api.dialog.message(make(MESSAGE)))));
  await checkStall("title, " + form, () => boxes.push(settle(api.dialog.message("x", { title: make(LABEL) }))));
}
await checkStall("alert", () => boxes.push(settle(window.alert(forms["one line"](MESSAGE)))));
step("dialogs shown");

const refusals = [
  ["message", () => api.dialog.message("W".repeat(MESSAGE + 1)),
    "Texte trop long pour le message d’une boîte de dialogue : " + MESSAGE + " caractères au plus"],
  ["wide message", () => api.dialog.ask("\u{12426}".repeat(MESSAGE + 1)),
    "Texte trop long pour le message d’une boîte de dialogue : " + MESSAGE + " caractères au plus"],
  ["alert", () => window.alert("W".repeat(MESSAGE + 1)),
    "Texte trop long pour le message d’une boîte de dialogue : " + MESSAGE + " caractères au plus"],
  ["confirm", () => window.confirm("W".repeat(20 * 1024 * 1024)),
    "Texte trop long pour le message d’une boîte de dialogue : " + MESSAGE + " caractères au plus"],
  ["title", () => api.dialog.confirm("x", { title: "W".repeat(LABEL + 1) }),
    "Texte trop long pour le titre d’une boîte de dialogue : " + LABEL + " caractères au plus"],
  ["picker title", () => api.dialog.open({ title: "W".repeat(LABEL + 1) }),
    "Texte trop long pour le titre d’une fenêtre de choix de fichier : " + LABEL + " caractères au plus"],
  ["menu item", () => api.menu.new("MenuItem", { text: "W".repeat(LABEL + 1) }),
    "Texte trop long pour le texte d’un élément de menu : " + LABEL + " caractères au plus"],
  ["tray tooltip", () => api.tray.new({ tooltip: "W".repeat(MESSAGE + 1) }),
    "Texte trop long pour l’infobulle d’une icône de zone de notification : " + MESSAGE + " caractères au plus"],
];
for (const [what, operation, text] of refusals) {
  const refused = await settle(operation());
  expect(refused.error === text, what + " one past the bound: " + JSON.stringify(refused).slice(0, 300));
}

// The largest menu allowed, each item with the longest text, as the window's
// menu bar and popped up.
const item = await api.menu.new("MenuItem", { text: "W".repeat(LABEL) });
const items = [];
for (let i = 0; i < 8; ++i) items.push(await api.menu.new("MenuItem", { text: forms["short lines"](LABEL) }));
const listed = Array.from({ length: MENU_ITEMS - 1 }, (_, i) => (i % 2 === 0 ? item : items[i % 8]));
const sub = await api.menu.new("Submenu", { text: forms.marks(LABEL), items: listed });
const bar = await api.menu.new("Menu", { items: [sub] });
const small = await api.menu.new("Submenu", { text: "Valmorin", items: [item] });
const smallBar = await api.menu.new("Menu", { items: [small] });
figures.push("first bar " + await stall(() => smallBar.setAsWindowMenu()) + " ms");
figures.push("first popup " + await stall(() => small.popup({ x: 10, y: 10 })) + " ms");
await checkStall("menu bar", () => bar.setAsWindowMenu());
await checkStall("popped-up menu", () => sub.popup({ x: 10, y: 10 }));
const TOO_LARGE = "Menu trop grand : " + MENU_ITEMS + " éléments au plus, sous-menus compris";
// One more item, in the submenu the bar shows: refused, and the bar stays.
const oneMore = await settle(sub.append(item));
expect(oneMore.error === TOO_LARGE, "one item more: " + JSON.stringify(oneMore));
expect((await sub.items()).length === MENU_ITEMS - 1, "the submenu after the refusal");
const twice = await settle(api.menu.new("Menu", { items: [sub, sub] }));
expect(twice.error === TOO_LARGE, "the submenu listed twice: " + JSON.stringify(twice));

// However small, the menus alive at once are counted.
const TOO_MANY = "Trop de menus, d’éléments de menu et d’icônes de zone de notification ouverts : " +
  "4096 au plus en tout ; libérez-en d’abord";
const held = [];
let refusedAt = null;
for (let i = 0; i < 5000 && refusedAt === null; ++i) {
  const made = await settle(api.menu.new("MenuItem", { text: "x" }));
  if (made.value) held.push(made.value);
  else refusedAt = { count: i, error: made.error };
}
// Held already: the thirteen above.
expect(refusedAt !== null && refusedAt.count === 4096 - 13 && refusedAt.error === TOO_MANY,
  "menu items: " + JSON.stringify(refusedAt));
await held.pop().close();
const afterClosing = await settle(api.menu.new("MenuItem", { text: "x" }));
expect(afterClosing.value !== undefined, "one closed, one more: " + JSON.stringify(afterClosing));

return failures.length === 0 ? "PASS " + figures.join(", ") : "FAIL " + failures.join("; ") + " (" + figures.join(", ") + ")";
