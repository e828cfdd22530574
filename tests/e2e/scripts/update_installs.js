// Installs the served release through the page API: a folder chosen below the
// default one, the update with its progress, then the status.
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));

const records = [];
await api.event.listen("progress", (event) => records.push(event.payload));

const before = await settle(api.core.invoke("status"));
if (before.error !== undefined) return "FAIL status: " + before.error;
expect(before.value.installed_version === null, "installed before: " + JSON.stringify(before.value));
const chosen = await settle(api.core.invoke("set_install_dir", { dir: before.value.install_dir + "/demo" }));
expect(chosen.error === undefined, "set_install_dir: " + JSON.stringify(chosen));

const update = await settle(api.core.invoke("update"));
expect(update.value === "e2e-1", "update: " + JSON.stringify(update));

const order = ["manifest", "scan", "download", "done"];
let at = 0;
for (const record of records) {
  while (at < order.length && order[at] !== record.phase) at++;
}
expect(at < order.length, "phases out of order: " + records.map((r) => r.phase).join(","));
expect(records.length >= 4 && records[0].phase === "manifest" && records[records.length - 1].phase === "done",
  "phases: " + records.map((r) => r.phase).join(","));
const done = records[records.length - 1] || {};
expect(done.done_files === 3 && done.total_files === 3, "done: " + JSON.stringify(done));

const after = await settle(api.core.invoke("status"));
expect(after.value !== undefined && after.value.installed_version === "e2e-1" &&
  after.value.install_dir === before.value.install_dir + "/demo", "status after: " + JSON.stringify(after));

// Left open a moment for the screenshot.
await new Promise((resolve) => setTimeout(resolve, 2500));
return failures.length === 0 ? "PASS installed" : "FAIL " + failures.join("; ");
