// Runs in the real page once it has loaded; its result is the verdict.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

expect(location.href === "valmorin://app/index.html", "origin: " + location.href);
expect(document.title === "Valmorin — Dofus Rétro", "title: " + document.title);
expect(document.getElementById("launcher") !== null, "the page skeleton is missing");
expect(getComputedStyle(document.querySelector(".titlebar")).display !== "inline", "the page's styles are missing");
expect(Object.isFrozen(api) && typeof api.dialog.confirm === "function", "the page API is not complete and frozen");
expect(window.innerWidth === 1280 && window.innerHeight === 800, "size: " + window.innerWidth + "x" + window.innerHeight);

// An inline command, a task command, a bad argument and an unknown name all
// come back, rejected with plain text.
const inline = await settle(api.core.invoke("twins_status"));
expect(inline.value && inline.value.running === false && inline.value.sessions.length === 2 &&
  inline.value.account_id === null, "inline: " + JSON.stringify(inline));
const notReady = await settle(api.core.invoke("twins_action", { action: "select", slot: 0 }));
expect(notReady.error === "Le client n’est pas encore prêt. Patientez ou reconnectez-le.", "not ready: " + JSON.stringify(notReady));
const task = await settle(api.core.invoke("launch"));
expect(typeof task.error === "string" && task.error.length > 0, "task: " + JSON.stringify(task));
const badArgument = await settle(api.core.invoke("open_link", { destination: 5 }));
expect(typeof badArgument.error === "string" && badArgument.error.includes("open_link") &&
  badArgument.error.includes("destination"), "argument: " + JSON.stringify(badArgument));
const unknown = await settle(api.core.invoke("relaunch"));
expect(typeof unknown.error === "string" && unknown.error.includes("relaunch"), "unknown: " + JSON.stringify(unknown));

// Granted operations resolve; the rest is refused with a text.
const listened = await settle(api.event.listen("progress", () => {}));
expect(typeof listened.value === "function", "listen: " + JSON.stringify(listened));
const refused = await settle(api.window.getCurrent().maximize());
expect(refused.error === "opération refusée par le launcher : window.maximize", "refused: " + JSON.stringify(refused));
const hidden = await settle(api.window.getCurrent().setTitle("autre"));
expect(typeof hidden.error === "string", "retitle: " + JSON.stringify(hidden));

// A dropped file becomes a navigation to its file address: refused, like any
// other address or a new window.
location.href = "file:///etc/hostname";
await pause(300);
location.href = "https://exemple.invalid/";
await pause(300);
expect(window.open("https://exemple.invalid/") === null, "a new window opened");
await pause(300);
expect(location.href === "valmorin://app/index.html", "navigated to " + location.href);

// An event from the native side: the test starts the launcher again.
const relaunch = await new Promise((resolve) => {
  api.event.listen("relaunch", resolve);
  setTimeout(() => resolve(null), 30000);
});
expect(relaunch !== null && relaunch.event === "relaunch" && relaunch.payload === null,
  "relaunch: " + JSON.stringify(relaunch));

return failures.length === 0 ? "PASS" : "FAIL " + failures.join("; ");
