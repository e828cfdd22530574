// Runs in the real page. A folder picker is kept open while the page is idle
// long enough for the engine to let go of what it built for the page's earlier
// messages; a second picker is then opened and answered, and other calls
// follow, before the first picker is answered.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);
// Above the engine's idle release (ten seconds without a message).
const IDLE_MS = 12500;

const pickerA = settle(api.dialog.open({ directory: true, title: "Choisir A" }));
step("asked");
await pause(IDLE_MS);

const pickerB = settle(api.dialog.open({ directory: true, title: "Choisir B" }));
step("idle-passed");
const b = await pickerB;
expect(b.value === null, "picker B: " + JSON.stringify(b));
const status = await settle(api.core.invoke("status"));
expect(status.value && typeof status.value.install_dir === "string", "status: " + JSON.stringify(status));
const moved = await settle(api.core.invoke("set_install_dir", { dir: status.value.install_dir }));
expect(moved.value && moved.value.install_dir === status.value.install_dir, "set_install_dir: " + JSON.stringify(moved));
const updated = await settle(api.core.invoke("update"));
expect(typeof updated.error === "string" && updated.error.length > 0, "update: " + JSON.stringify(updated));
step("b-answered");

const a = await pickerA;
expect(a.value === null, "picker A: " + JSON.stringify(a));
// Answers keep coming once the long one is settled.
const after = await settle(api.core.invoke("status"));
expect(after.value && after.value.install_dir === status.value.install_dir, "status after: " + JSON.stringify(after));
return failures.length === 0 ? "PASS picker answered after idle" : "FAIL " + failures.join("; ");
