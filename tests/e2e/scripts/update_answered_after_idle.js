// Runs in the real page. The update, its file list held by the test, is
// answered after the page has been idle long enough for the engine to let go
// of what it built for the page's earlier messages, and after later messages
// came in between.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);
// Above the engine's idle release (ten seconds without a message).
const IDLE_MS = 12500;

const update = settle(api.core.invoke("update"));
step("asked");
await pause(IDLE_MS);

const status = await settle(api.core.invoke("status"));
expect(status.value && typeof status.value.install_dir === "string", "status: " + JSON.stringify(status));
const moved = await settle(api.core.invoke("set_install_dir", { dir: status.value.install_dir }));
expect(moved.value && moved.value.install_dir === status.value.install_dir, "set_install_dir: " + JSON.stringify(moved));
const twins = await settle(api.core.invoke("twins_status"));
expect(twins.value && twins.value.running === false, "twins_status: " + JSON.stringify(twins));
step("idle-passed");

const updated = await update;
expect(updated.value === "idle-1", "update: " + JSON.stringify(updated));
// Answers keep coming once the long ones are settled.
const after = await settle(api.core.invoke("status"));
expect(after.value && after.value.game_present === true, "status after: " + JSON.stringify(after));
return failures.length === 0 ? "PASS update answered after idle" : "FAIL " + failures.join("; ");
