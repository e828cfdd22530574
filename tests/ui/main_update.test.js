"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { emit, release, setAnswer } = require("./support/fake_native");
const { STATUS, viewState, flowCalls, callCount, countOf, pick } = require("./support/main_view");

const { openPage } = pageHarness();

test("start-up follows the first status", async (t) => {
  const cases = [
    {
      name: "nothing installed: the welcome dialog, no update",
      commands: { status: { ok: STATUS.nothing } },
      calls: ["status"],
      view: {
        dialogs: ["welcome-dialog"], label: "INSTALLER", play: true, verify: false, change: true,
        state: "Votre aventure commence ici", details: "En attente d’installation",
      },
      serverChecks: 2,
    },
    {
      name: "installed: an update runs",
      commands: {},
      calls: ["status", "update", "status"],
      view: {
        dialogs: [], label: "JOUER", play: true, verify: true, change: true, state: "Le jeu est à jour",
        title: "Vérification terminée", details: "Le jeu est prêt", percent: "100 %", width: "100%", barValue: "100",
      },
      serverChecks: 2,
    },
    {
      name: "game files deleted since the install: an update runs",
      commands: { status: { ok: STATUS.filesDeleted } },
      calls: ["status", "update", "status"],
      view: {
        dialogs: [], label: "JOUER", play: false, verify: true, state: "Installation à compléter",
        title: "Installation à compléter", details: "Jeu introuvable", percent: "100 %",
      },
      serverChecks: 2,
    },
    {
      name: "status fails: its text, and no periodic server status",
      commands: { status: { error: "Impossible de lire les paramètres : accès refusé" } },
      calls: ["status"],
      view: {
        dialogs: ["error-dialog"], error: "Impossible de lire les paramètres : accès refusé", offlineNote: false,
        state: "Initialisation impossible", label: "JOUER", play: false, verify: false, change: false,
      },
      serverChecks: 1,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ clock: true, fixtures: { commands: c.commands } });
      assert.deepEqual(await flowCalls(page), c.calls);
      const view = await viewState(page);
      assert.deepEqual(pick(view, Object.keys(c.view)), c.view);
      // The server status is asked once at start-up, then every 60 s.
      await page.clock.runFor(60000);
      assert.equal(await countOf(page, "server_status"), c.serverChecks);
      await page.clock.runFor(60000);
      assert.equal(await countOf(page, "server_status"), 2 * c.serverChecks - 1);
      assert.deepEqual(page.scriptErrors.map(String), []);
      await page.close();
    });
  }
});

test("the welcome path from start-up: the folder on show is installed", async () => {
  const page = await openPage({ fixtures: { commands: { status: { ok: STATUS.nothing } } } });
  assert.equal(await page.textContent("#welcome-dir"), "/jeux/Valmorin");

  // Closed without installing: Play still reads INSTALLER and opens it again.
  await page.click("#welcome-dialog [data-close]");
  assert.deepEqual((await viewState(page)).dialogs, []);
  await page.click("#play");
  assert.deepEqual((await viewState(page)).dialogs, ["welcome-dialog"]);

  await setAnswer(page, "set_install_dir", { error: "Impossible d’écrire les paramètres : disque plein" });
  await page.click("#welcome-install");
  assert.equal(await page.textContent("#welcome-error"), "Impossible d’écrire les paramètres : disque plein");
  assert.equal(await page.isVisible("#welcome-error"), true);
  assert.deepEqual(pick(await viewState(page), ["dialogs", "label"]), { dialogs: ["welcome-dialog"], label: "INSTALLER" });

  const from = await callCount(page);
  await setAnswer(page, "set_install_dir", { ok: STATUS.nothing });
  await setAnswer(page, "status", { ok: STATUS.installed });
  await page.click("#welcome-install");
  assert.deepEqual(await flowCalls(page, from), [["set_install_dir", { dir: "/jeux/Valmorin" }], "status", "update", "status"]);
  assert.equal(await page.isVisible("#welcome-error"), false);
  assert.deepEqual(pick(await viewState(page), ["dialogs", "label", "play", "title"]), {
    dialogs: [], label: "JOUER", play: true, title: "Vérification terminée",
  });
  await page.close();
});

test("an update held open: the buttons wait and the strip follows the progress records", async () => {
  const page = await openPage({ fixtures: { commands: { update: { hold: true } } } });
  assert.deepEqual(await flowCalls(page), ["status", "update"]);
  await page.click(".settings-button");
  assert.deepEqual(
    pick(await viewState(page), [
      "label", "play", "longLabel", "verify", "change", "stripBusy", "indeterminate",
      "title", "details", "percent", "state", "detail", "stateTip",
    ]),
    {
      label: "MISE À JOUR", play: false, longLabel: true, verify: false, change: false, stripBusy: true,
      indeterminate: true, title: "Recherche de mises à jour", details: "Connexion…", percent: "…",
      state: "Recherche de mises à jour…", detail: "Connexion au service de mise à jour…",
      stateTip: "Connexion au service de mise à jour…",
    },
  );

  const NNBSP = "\u202f";  // the French digit grouping
  const progress = (phase, done_files, total_files, done_bytes = 0, total_bytes = 0, current = "") =>
    ({ phase, done_bytes, total_bytes, done_files, total_files, current });
  const records = [
    {
      record: progress("scan", 0, 0),
      view: { title: "Vérification des fichiers", details: "Préparation…", percent: "0 %", width: "0%",
        state: "Vérification des fichiers… 0 %", detail: "0 / 0 fichiers vérifiés" },
    },
    {
      record: progress("scan", 2, 3),
      view: { title: "Vérification des fichiers", details: "2 / 3 fichiers", percent: "67 %", width: "67%",
        state: "Vérification des fichiers… 67 %", detail: "2 / 3 fichiers vérifiés" },
    },
    {
      // 12.5 rounds up; large counts are grouped on the strip only.
      record: progress("scan", 1234, 9872),
      view: { title: "Vérification des fichiers", details: `1${NNBSP}234 / 9${NNBSP}872 fichiers`, percent: "13 %",
        width: "13%", state: "Vérification des fichiers… 13 %", detail: "1234 / 9872 fichiers vérifiés" },
    },
    {
      record: progress("download", 4, 10, 1572864, 3145728, "data/a.bin"),
      view: { title: "Téléchargement des fichiers", details: "4 / 10 fichiers", percent: "50 %", width: "50%",
        state: "Téléchargement : 50 %", detail: "1.5 Mo / 3.0 Mo · 4 / 10 fichiers · data/a.bin" },
    },
    {
      record: progress("download", 0, 2),
      view: { title: "Téléchargement des fichiers", details: "0 / 2 fichiers", percent: "100 %", width: "100%",
        state: "Téléchargement : 100 %", detail: "0.0 Mo / 0.0 Mo · 0 / 2 fichiers" },
    },
    {
      record: progress("download", 2, 2, 10, 5),
      view: { percent: "100 %", width: "100%" },
    },
    {
      // The final record keeps the hidden status and the detail line.
      record: progress("done", 2, 2, 5, 5),
      view: { title: "Vérification des fichiers", details: "2 / 2 fichiers", percent: "0 %", width: "0%",
        state: "Téléchargement : 100 %", detail: "0.0 Mo / 0.0 Mo · 2 / 2 fichiers" },
    },
  ];
  for (const { record, view } of records) {
    await emit(page, "progress", record);
    const shown = await viewState(page);
    assert.deepEqual(pick(shown, Object.keys(view)), view, JSON.stringify(record));
    assert.equal(shown.indeterminate, false);
    assert.equal(shown.barName, shown.title);
    assert.equal(shown.barValue, shown.width.replace("%", ""));
    assert.equal(shown.stateTip, shown.detail);
    assert.equal(shown.label, "MISE À JOUR");
  }

  await release(page, "update", { ok: "2025.1" });
  assert.deepEqual(
    pick(await viewState(page), ["label", "play", "verify", "stripBusy", "title", "details", "percent", "width", "detail", "state"]),
    {
      label: "JOUER", play: true, verify: true, stripBusy: false, title: "Vérification terminée",
      details: "Le jeu est prêt", percent: "100 %", width: "100%", detail: "", state: "Le jeu est à jour",
    },
  );
  await page.close();
});

test("a failed update: RÉESSAYER when the game is missing, JOUER and the offline note when present", async (t) => {
  const failure = "Téléchargement interrompu : data/a.bin : délai dépassé";
  const cases = [
    { name: "game missing", status: STATUS.filesDeleted, view: { label: "RÉESSAYER", longLabel: true, offlineNote: false } },
    { name: "game present", status: STATUS.installed, view: { label: "JOUER", longLabel: false, offlineNote: true } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({
        fixtures: { commands: { status: { ok: c.status }, update: { error: failure } } },
      });
      assert.deepEqual(await viewState(page).then((v) => pick(v, [...Object.keys(c.view), "play", "retry",
        "dialogs", "error", "title", "details", "state", "indeterminate", "stripBusy", "detail", "stateTip", "percent"])), {
        ...c.view, play: true, retry: true, dialogs: ["error-dialog"], error: failure,
        title: "Vérification interrompue", details: "Vous pouvez réessayer", state: "Mise à jour indisponible",
        indeterminate: false, stripBusy: false,
        // Nothing still tells of the connection of the ended run.
        detail: "", stateTip: "", percent: "—",
      });

      // The status is asked again after the failure; Play then runs a new
      // update when the game is missing and starts it when it is present.
      assert.deepEqual(await flowCalls(page), ["status", "update", "status"]);
      const from = await callCount(page);
      await page.click("#error-dialog [data-close]");
      await page.click("#play");
      assert.deepEqual(await flowCalls(page, from), c.status.game_present ? ["launch"] : ["update", "status"]);
      await page.close();
    });
  }
});

test("the error dialog's Réessayer runs a new update, which closes the dialog", async () => {
  const page = await openPage({ fixtures: { commands: { update: { error: "Service indisponible" } } } });
  await setAnswer(page, "update", { hold: true });
  const from = await callCount(page);
  await page.click("#error-retry");
  assert.deepEqual(await flowCalls(page, from), ["update"]);
  assert.deepEqual(pick(await viewState(page), ["dialogs", "retry", "label"]), { dialogs: [], retry: false, label: "MISE À JOUR" });
  await release(page, "update", { ok: "2025.1" });
  assert.deepEqual(pick(await viewState(page), ["retry", "label", "title"]), { retry: false, label: "JOUER", title: "Vérification terminée" });
  await page.close();
});

test("relaunch asks the server status, then updates or welcomes unless an update runs", async (t) => {
  const cases = [
    { name: "during an update", commands: { update: { hold: true } }, calls: ["server_status"], dialogs: [] },
    // The twin view asks the profile before it prewarms after the update.
    { name: "at rest", commands: {}, calls: ["server_status", "update", "status", "account_profile"], dialogs: [] },
    { name: "nothing installed", commands: { status: { ok: STATUS.nothing } }, calls: ["server_status"], dialogs: ["welcome-dialog"] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ fixtures: { commands: c.commands } });
      await page.evaluate(() => document.querySelectorAll("dialog[open]").forEach((d) => d.close()));
      const from = await callCount(page);
      await emit(page, "relaunch", null);
      await viewState(page);
      const calls = await page.evaluate(
        (start) => window.__FAKE_NATIVE__.calls.filter((m) => m.kind === "invoke").slice(start).map((m) => m.cmd),
        from,
      );
      assert.deepEqual(calls, c.calls);
      assert.deepEqual((await viewState(page)).dialogs, c.dialogs);
      await page.close();
    });
  }
});

test("the server status: online, offline, and unavailable keeping the last colour", async () => {
  const page = await openPage({ clock: true });
  const shown = () =>
    page.evaluate(() => {
      const box = document.getElementById("server-status");
      return [box.textContent, box.classList.contains("online"), box.classList.contains("offline")];
    });
  assert.deepEqual(await shown(), ["Serveur en ligne", true, false]);

  const steps = [
    [{ error: "Sonde impossible" }, ["Statut indisponible", true, false]],
    [{ ok: false }, ["Serveur indisponible", false, true]],
    [{ error: "Sonde impossible" }, ["Statut indisponible", false, true]],
    [{ ok: true }, ["Serveur en ligne", true, false]],
  ];
  for (const [answer, expected] of steps) {
    await setAnswer(page, "server_status", answer);
    await page.clock.runFor(60000);
    await viewState(page);
    assert.deepEqual(await shown(), expected, JSON.stringify(answer));
  }
  await page.close();
});
