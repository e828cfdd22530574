// Runs in the real page; GRANTED (every operation of the grant table) is
// written above this script by the test. Every granted operation answers, with
// a value or an error of its own; every other name is refused. Then each area
// is used through the page API global and its answers checked.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const REFUSAL = "opération refusée par le launcher : ";

// Closing, minimising, maximising and the dialogs change the window or wait
// for a person: the other tests drive them.
const DRIVEN_ELSEWHERE = new Set(["window.close", "window.minimize", "window.toggle_maximize",
  "dialog.message", "dialog.open", "dialog.save"]);

const raw = async (op, args) => JSON.parse(await (await fetch("valmorin://app/launcher-call",
  { method: "POST", headers: { "Valmorin-Call-Key": callKey },
    body: JSON.stringify({ kind: "shell", op, args: args || {} }) })).text());

expect(GRANTED.length === 98, "grant table: " + GRANTED.length);
for (const op of GRANTED) {
  if (DRIVEN_ELSEWHERE.has(op)) continue;
  const answer = await raw(op);
  const answered = Object.prototype.hasOwnProperty.call(answer, "ok") ||
    (typeof answer.error === "string" && answer.error.length > 0 && !answer.error.startsWith(REFUSAL) &&
     !answer.error.includes("non prise en charge"));
  expect(answered, op + " -> " + JSON.stringify(answer));
}
for (const op of ["window.maximize", "window.unmaximize", "window.hide", "window.show", "window.set_title",
  "window.set_size", "window.set_position", "window.set_fullscreen", "window.set_decorations", "window.destroy",
  "webview.set_zoom", "webview.navigate", "app.exit", "app.set_theme", "shell.open", "fs.read_file",
  "http.fetch", "process.exit", "path.temp", "image.save", "Window.Title", "window.title ", ""]) {
  const answer = await raw(op);
  expect(answer.error === REFUSAL + op, "not refused: " + op + " -> " + JSON.stringify(answer));
}

// Window and web view queries.
const win = api.window.getCurrent();
expect(await win.title() === "Valmorin — Dofus Rétro", "title");
expect(["light", "dark"].includes(await win.theme()), "theme");
const scale = await win.scaleFactor();
expect(scale === 1, "scale " + scale);
expect(same(await win.innerSize(), { width: 1280, height: 800 }), "inner size " + JSON.stringify(await win.innerSize()));
expect(same(await api.webview.getCurrent().size(), { width: 1280, height: 800 }), "web view size");
expect(same(await api.webview.getCurrent().position(), { x: 0, y: 0 }), "web view position");
const inner = await win.innerPosition();
expect(inner.x === (1600 - 1280) / 2 && inner.y === (1000 - 800) / 2, "inner position " + JSON.stringify(inner));
const flags = await Promise.all([win.isDecorated(), win.isResizable(), win.isMaximizable(), win.isMinimizable(),
  win.isClosable(), win.isVisible(), win.isEnabled(), win.isMaximized(), win.isMinimized(), win.isFullscreen(),
  win.isAlwaysOnTop()]);
expect(same(flags, [false, true, true, true, true, true, true, false, false, false, false]), "flags " + flags);
const monitors = await win.availableMonitors();
expect(monitors.length === 1 && same(monitors[0].size, { width: 1600, height: 1000 }), "monitors " + JSON.stringify(monitors));
expect(same((await win.monitorFromPoint(10, 10)).size, { width: 1600, height: 1000 }), "monitor at a point");
expect(await win.monitorFromPoint(5000, 5000) === null, "no monitor far away");
expect(same((await win.currentMonitor()).size, { width: 1600, height: 1000 }), "current monitor");
const cursor = await win.cursorPosition();
expect(Number.isInteger(cursor.x) && Number.isInteger(cursor.y), "cursor " + JSON.stringify(cursor));
expect(await win.activityName() === null && await win.sceneIdentifier() === null, "mobile identity");
expect(same((await api.window.getAll()).map((w) => w.label), ["main"]), "all windows");
expect(same(await api.webview.getAll(), [{ label: "main", windowLabel: "main" }]), "all web views");
expect(typeof (await settle(api.webview.getCurrent().toggleDevtools())).error === "string", "developer tools are off");
expect((await settle(raw("window.title", { label: "autre" }))).value.error === "Fenêtre introuvable : autre", "other label");

// Application.
expect(await api.app.getName() === "Valmorin Launcher", "name");
expect(await api.app.getVersion() === "0.2.4", "version");
expect(await api.app.getIdentifier() === "fr.valmorin.launcher", "identifier");
expect(/^\d+\.\d+\.\d+$/.test(await api.app.getShellVersion()), "shell version");
expect(await api.app.supportsMultipleWindows() === true, "multiple windows");
const stopApp = await api.app.onEvent("resumed", () => {});
expect(await stopApp() === null, "application listener removed");

// Events from the page: to all, to this window, to a window that does not exist.
const heard = [];
await api.event.listen("page-ping", (event) => heard.push(event.payload));
await api.event.emit("page-ping", { n: 1 });
await api.event.emitTo("main", "page-ping", { n: 2 });
await api.event.emitTo({ kind: "Window", label: "ailleurs" }, "page-ping", { n: 3 });
await new Promise((resolve) => setTimeout(resolve, 300));
expect(same(heard, [{ n: 1 }, { n: 2 }]), "heard " + JSON.stringify(heard));
expect((await settle(api.event.emit("pas un nom"))).error === "Nom d’événement invalide : pas un nom", "bad event name");

// Paths.
expect(await api.path.join("/jeux", "valmorin", "../data", "./maps") === "/jeux/data/maps", "join");
expect(await api.path.normalize("a/./b/../c//d/") === "a/c/d", "normalize");
expect(await api.path.resolve("/x", "y", "../z") === "/x/z", "resolve");
expect(await api.path.dirname("/jeux/data/1.dat") === "/jeux/data", "dirname");
expect(await api.path.extname("/jeux/data/1.dat") === "dat", "extname");
expect(typeof (await settle(api.path.extname("/jeux/README"))).error === "string", "no extension");
expect(await api.path.basename("/jeux/data/1.dat", ".dat") === "1", "basename");
expect(await api.path.isAbsolute("/jeux") === true && await api.path.isAbsolute("jeux") === false, "absolute");
const appData = await api.path.resolveDirectory("appLocalData");
expect(appData.endsWith("/.local/share/fr.valmorin.launcher"), "app data " + appData);
expect((await settle(api.path.resolveDirectory("nulle-part"))).error === "Dossier de base inconnu : nulle-part", "unknown folder");

// Images: made, decoded from bytes (the page's own crest), read back, released.
const made = await api.image.new([255, 0, 0, 255, 0, 255, 0, 128], 2, 1);
expect(same(await made.size(), { width: 2, height: 1 }), "new image size");
expect(same(Array.from(await made.rgba()), [255, 0, 0, 255, 0, 255, 0, 128]), "new image pixels");
expect(typeof (await settle(api.image.new([1, 2, 3], 2, 1))).error === "string", "short pixels refused");
const crestBytes = new Uint8Array(await (await fetch("/assets/crest.png")).arrayBuffer());
const crest = await api.image.fromBytes(crestBytes);
expect(same(await crest.size(), { width: 100, height: 106 }), "crest size");
expect((await crest.rgba()).length === 100 * 106 * 4, "crest pixels");
expect(typeof (await settle(api.image.fromBytes([1, 2, 3, 4]))).error === "string", "unreadable bytes");
expect(typeof (await settle(api.image.fromPath("/nulle/part.png"))).error === "string", "missing file");
await made.close();
expect((await settle(made.size())).error === "Ressource inconnue : " + made.rid, "released image");

// Menus.
const menu = await api.menu.new("Menu");
const first = await api.menu.new("MenuItem", { id: "un", text: "Un" });
const check = await api.menu.new("Check", { text: "Deux", checked: true });
const icon = await api.menu.new("Icon", { text: "Trois", icon: crest });
await menu.append([first, check]);
await menu.insert(icon, 1);
expect(same((await menu.items()).map((i) => [i.rid, i.kind]),
  [[first.rid, "MenuItem"], [icon.rid, "Icon"], [check.rid, "Check"]]), "menu items");
expect((await menu.get("un")).rid === first.rid, "menu get");
expect(await check.isChecked() === true, "checked");
await check.setChecked(false);
expect(await check.isChecked() === false, "unchecked");
expect(typeof (await settle(first.isChecked())).error === "string", "a plain item has no check");
await first.setText("Premier");
expect(await first.text() === "Premier", "text");
await first.setEnabled(false);
expect(await first.isEnabled() === false, "disabled");
expect((await settle(first.setAccelerator("Ctrl+Shift+Q"))).value === null, "accelerator");
expect((await settle(first.setAccelerator("Ctrl+Truc+"))).error === "Raccourci invalide : Ctrl+Truc+", "bad accelerator");
expect((await menu.removeAt(1)).rid === icon.rid, "removed at");
await menu.remove(check);
expect((await menu.items()).length === 1, "after removal");
expect(typeof (await settle(menu.append(menu))).error === "string", "a menu inside a menu");
const fallback = await api.menu.createDefault();
expect((await fallback.items()).length === 1, "default menu");

// Tray icons.
const trayIcon = await api.tray.new({ id: "essai", tooltip: "Valmorin", icon: crest, menu: menu });
expect(trayIcon.id === "essai", "tray id");
expect((await api.tray.getById("essai")).rid === trayIcon.rid, "tray found");
expect(typeof (await settle(api.tray.new({ id: "essai" }))).error === "string", "tray id taken");
await trayIcon.setTooltip("Autre");
await trayIcon.setVisible(false);
await trayIcon.setId("autre");
expect(await api.tray.getById("essai") === null, "tray renamed");
expect(await api.tray.removeById("autre") === true && await api.tray.removeById("autre") === false, "tray removed");

// Last, as it changes the layout: the menu becomes the window's menu bar, above the page.
expect(await menu.setAsWindowMenu() === null, "window menu");
await new Promise((resolve) => setTimeout(resolve, 300));
const below = await api.webview.getCurrent().position();
expect(below.y > 0 && window.innerHeight === 800 - below.y, "menu bar above the page: " + JSON.stringify(below));

return failures.length === 0 ? "PASS" : "FAIL " + failures.join("; ");
