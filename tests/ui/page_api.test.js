"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { emit } = require("./support/fake_native");

const { openPage } = pageHarness();

test("core.invoke resolves with the answer and rejects with the plain error text", async () => {
  const page = await openPage({
    fixtures: {
      commands: {
        status: { ok: { install_dir: "/jeux/Valmorin", installed_version: null } },
        launch: { error: "Impossible de lancer le jeu : introuvable" },
      },
    },
  });
  const result = await page.evaluate(async () => {
    window.__FAKE_NATIVE__.calls.length = 0;  // only this test's own calls
    const api = window.__VALMORIN__;
    const answer = await api.core.invoke("status", { verbose: true, skip: undefined });
    const failure = await api.core.invoke("launch").catch((error) => ({ type: typeof error, error }));
    return { answer, failure, calls: window.__FAKE_NATIVE__.calls };
  });
  assert.deepEqual(result.answer, { install_dir: "/jeux/Valmorin", installed_version: null });
  assert.deepEqual(result.failure, { type: "string", error: "Impossible de lancer le jeu : introuvable" });
  assert.deepEqual(result.calls, [
    { kind: "invoke", cmd: "status", args: { verbose: true } },
    { kind: "invoke", cmd: "launch", args: {} },
  ]);
  await page.close();
});

test("the current window offers the granted actions; the others are refused as text", async () => {
  const page = await openPage();
  const result = await page.evaluate(async () => {
    const current = window.__VALMORIN__.window.getCurrent();
    const outcome = (promise) => promise.then(() => "ok", (error) => (typeof error === "string" ? error : "not a text"));
    return {
      label: current.label,
      granted: await Promise.all([current.minimize(), current.close(), current.startDragging(), current.toggleMaximize()].map(outcome)),
      refused: await Promise.all([
        current.setPosition({ x: 1, y: 2 }),
        current.setSize({ width: 10, height: 10 }),
        current.setTitle("autre"),
        current.hide(),
        current.maximize(),
      ].map(outcome)),
    };
  });
  assert.equal(result.label, "main");
  assert.deepEqual(result.granted, ["ok", "ok", "ok", "ok"]);
  assert.deepEqual(result.refused, [
    "opération refusée par le launcher : window.set_position",
    "opération refusée par le launcher : window.set_size",
    "opération refusée par le launcher : window.set_title",
    "opération refusée par le launcher : window.hide",
    "opération refusée par le launcher : window.maximize",
  ]);
  await page.close();
});

test("event.listen delivers {event, payload} until unlistened", async () => {
  const page = await openPage();
  await page.evaluate(async () => {
    window.__FAKE_NATIVE__.calls.length = 0;  // only this test's own calls
    window.received = [];
    window.unlisten = await window.__VALMORIN__.event.listen("progress", (event) => window.received.push(event));
    await window.__VALMORIN__.event.listen("relaunch", (event) => window.received.push(event));
  });
  await emit(page, "progress", { phase: "scan", done_files: 1, total_files: 3 });
  await emit(page, "relaunch", null);
  await emit(page, "twins-state", { running: false });
  await page.evaluate(() => window.unlisten());
  await emit(page, "progress", { phase: "done" });
  const result = await page.evaluate(() => ({
    received: window.received,
    listens: window.__FAKE_NATIVE__.calls.filter((c) => c.op === "event.listen").map((c) => c.args.event),
  }));
  assert.deepEqual(result.received, [
    { event: "progress", payload: { phase: "scan", done_files: 1, total_files: 3 } },
    { event: "relaunch", payload: null },
  ]);
  assert.deepEqual(result.listens, ["progress", "relaunch"]);
  await page.close();
});

test("dialogs: folder picker, and confirm answering a promise of true for OK", async () => {
  const page = await openPage({
    fixtures: { shell: { "dialog.open": { ok: "/jeux/Valmorin" } }, confirms: [true, false, false] },
  });
  const result = await page.evaluate(async () => {
    window.__FAKE_NATIVE__.calls.length = 0;  // only this test's own calls
    const api = window.__VALMORIN__;
    const chosen = await api.dialog.open({
      directory: true, multiple: false, title: "Dossier d’installation de Valmorin", defaultPath: "/jeux",
    });
    const replaced = window.confirm("Continuer ?");
    return {
      chosen,
      replacedIsPromise: replaced instanceof Promise,
      answers: [await replaced, await window.confirm("Encore ?"), await api.dialog.ask("Vraiment ?")],
      frozen: Object.isFrozen(api) && Object.isFrozen(api.dialog) && Object.isFrozen(api.core),
      keys: Object.keys(api).sort(),
      calls: window.__FAKE_NATIVE__.calls.map((c) => [c.op, c.args]),
    };
  });
  assert.equal(result.chosen, "/jeux/Valmorin");
  assert.equal(result.replacedIsPromise, true);
  assert.deepEqual(result.answers, [true, false, false]);
  assert.equal(result.frozen, true);
  assert.deepEqual(result.keys, ["app", "core", "dialog", "dpi", "event", "image", "menu", "path", "tray", "webview", "window"]);
  assert.deepEqual(result.calls, [
    ["dialog.open", { directory: true, multiple: false, title: "Dossier d’installation de Valmorin", defaultPath: "/jeux" }],
    ["dialog.message", { message: "Continuer ?", title: null, kind: null, buttons: "ok_cancel" }],
    ["dialog.message", { message: "Encore ?", title: null, kind: null, buttons: "ok_cancel" }],
    ["dialog.message", { message: "Vraiment ?", title: null, kind: null, buttons: "yes_no" }],
  ]);
  await page.close();
});
