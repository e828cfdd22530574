"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { release, setAnswer, INSTALLED } = require("./support/fake_native");
const { STATUS, viewState, flowCalls, callCount, pick, RECORDING_AUDIO } = require("./support/main_view");

const { openPage } = pageHarness();

// A stand-in for the twin view that records what the main view asks of it;
// its answers come from window.twinsScript. The music player's stand-in counts
// pauses.
const SCRIPTED_TWINS = `(function () {
  "use strict";
  window.twinsCalls = [];
  window.twinsScript = { running: false, takesPlay: false };
  Object.defineProperty(window, "ValmorenTwins", {
    value: Object.freeze({
      running() { return window.twinsScript.running; },
      focus() { window.twinsCalls.push("focus"); },
      play() { window.twinsCalls.push("play"); return Promise.resolve(window.twinsScript.takesPlay); },
      prewarm() { window.twinsCalls.push("prewarm"); return Promise.resolve(); },
      renderProfile() { return false; },
    }),
  });
})();`;

const STAND_INS = { "audio.js": RECORDING_AUDIO, "twins.js": SCRIPTED_TWINS };

const recorded = (page) => page.evaluate(() => ({ pauses: window.pauses, twins: window.twinsCalls.slice() }));

test("Play: one launch for a double click, and the music paused only after a successful launch", async (t) => {
  const cases = [
    {
      name: "launch succeeds",
      answer: { ok: null },
      after: { calls: ["launch"], pauses: 1, twins: ["play"], dialogs: [], toast: "Le jeu est lancé. Bonne aventure !" },
    },
    {
      name: "launch fails",
      answer: { error: "Impossible de lancer le jeu : fichier introuvable" },
      after: { calls: ["launch"], pauses: 0, twins: ["play"], dialogs: ["error-dialog"], toast: null,
        error: "Impossible de lancer le jeu : fichier introuvable", offlineNote: true },
    },
    {
      name: "a signed-in account hands Play to the twin view",
      script: { takesPlay: true },
      after: { calls: [], pauses: 0, twins: ["play"], dialogs: [], toast: null },
    },
    {
      name: "sessions run: the active session comes forward",
      script: { running: true },
      after: { calls: [], pauses: 0, twins: ["focus"], dialogs: [], toast: null, label: "REPRENDRE" },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ scripts: STAND_INS, fixtures: { commands: { launch: { hold: true } } } });
      await viewState(page);
      await page.evaluate((script) => {
        window.twinsCalls.length = 0;
        Object.assign(window.twinsScript, script);
        window.dispatchEvent(new Event("valmorin-twins-changed"));
      }, c.script || {});
      const from = await callCount(page);
      // A double click where a launch follows; a single click where Play
      // ends at once and a second click would be a second action.
      if (c.answer) await page.dblclick("#play");
      else await page.click("#play");
      if (c.answer) {
        assert.deepEqual(pick(await viewState(page), ["label", "play", "verify", "change"]),
          { label: "LANCEMENT", play: false, verify: false, change: false });
        assert.equal((await recorded(page)).pauses, 0);
        await release(page, "launch", c.answer);
      }
      const view = await viewState(page);
      const shown = { ...view, calls: await flowCalls(page, from), ...(await recorded(page)) };
      assert.deepEqual(pick(shown, Object.keys(c.after)), c.after);
      if (!c.script) assert.deepEqual(pick(view, ["label", "play"]), { label: "JOUER", play: true });
      await page.close();
    });
  }
});

test("while sessions run, updates are refused with a toast and the folder buttons wait", async () => {
  const page = await openPage({ scripts: STAND_INS });
  await viewState(page);
  await page.evaluate(() => {
    window.twinsScript.running = true;
    window.dispatchEvent(new Event("valmorin-twins-changed"));
  });
  assert.deepEqual(pick(await viewState(page), ["verify", "change", "play"]), { verify: false, change: false, play: true });
  const from = await callCount(page);
  await page.evaluate(() => document.getElementById("error-retry").click());
  assert.deepEqual(await flowCalls(page, from), []);
  assert.equal((await viewState(page)).toast, "Fermez les sessions de jeu avant de mettre le client à jour.");
  await page.close();
});

test("an update that ends with the game present prewarms the twin client", async () => {
  const page = await openPage({ scripts: STAND_INS, fixtures: { commands: { update: { hold: true } } } });
  await viewState(page);
  assert.deepEqual((await recorded(page)).twins, []);
  await release(page, "update", { ok: "2025.1" });
  await viewState(page);
  assert.deepEqual((await recorded(page)).twins, ["prewarm"]);
  await page.close();
});

test("the folder choice from Changer", async (t) => {
  const cases = [
    { name: "cancelled picker: no call", picked: { ok: null }, calls: [], dialogs: ["settings-dialog"] },
    {
      name: "an empty folder opens the welcome dialog",
      picked: { ok: "/jeux/Vide" },
      status: { ...STATUS.nothing, install_dir: "/jeux/Vide" },
      calls: [["set_install_dir", { dir: "/jeux/Vide" }], "status"],
      dialogs: ["welcome-dialog"],
      label: "INSTALLER",
    },
    {
      name: "a folder with the game is brought up to date",
      picked: { ok: "/jeux/Autre" },
      status: { ...INSTALLED, install_dir: "/jeux/Autre" },
      calls: [["set_install_dir", { dir: "/jeux/Autre" }], "status", "update", "status"],
      dialogs: ["settings-dialog"],
      label: "JOUER",
    },
    {
      name: "a refused folder shows the error dialog",
      picked: { ok: "/jeux/Interdit" },
      setDir: { error: "Dossier d’installation invalide : accès refusé" },
      calls: [["set_install_dir", { dir: "/jeux/Interdit" }]],
      dialogs: ["error-dialog"],
      error: "Dossier d’installation invalide : accès refusé",
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ fixtures: { shell: { "dialog.open": c.picked } } });
      await viewState(page);
      if (c.status) {
        await setAnswer(page, "status", { ok: c.status });
        await setAnswer(page, "set_install_dir", { ok: c.status });
      }
      if (c.setDir) await setAnswer(page, "set_install_dir", c.setDir);
      await page.click(".settings-button");
      const from = await callCount(page);
      await page.click("#change");
      assert.deepEqual(await flowCalls(page, from), c.calls);
      const view = await viewState(page);
      assert.deepEqual(view.dialogs, c.dialogs);
      if (c.label) assert.equal(view.label, c.label);
      if (c.error) assert.equal(view.error, c.error);
      const picker = await page.evaluate(() => window.__FAKE_NATIVE__.calls.filter((m) => m.op === "dialog.open").map((m) => m.args));
      assert.deepEqual(picker, [
        { directory: true, multiple: false, title: "Dossier d’installation de Valmorin", defaultPath: INSTALLED.install_dir },
      ]);
      if (c.status) {
        assert.equal(await page.textContent("#dir"), c.status.install_dir);
        assert.equal(await page.textContent("#welcome-dir"), c.status.install_dir);
      }
      await page.close();
    });
  }
});

test("Parcourir… in the welcome dialog changes the folder and keeps the dialog open", async () => {
  const page = await openPage({
    fixtures: { commands: { status: { ok: STATUS.nothing } }, shell: { "dialog.open": { ok: "/jeux/Ailleurs" } } },
  });
  await viewState(page);
  await setAnswer(page, "set_install_dir", { error: "Dossier d’installation invalide : lecture seule" });
  await page.click("#welcome-browse");
  assert.equal(await page.textContent("#welcome-error"), "Dossier d’installation invalide : lecture seule");

  const moved = { ...STATUS.nothing, install_dir: "/jeux/Ailleurs" };
  await setAnswer(page, "set_install_dir", { ok: moved });
  await setAnswer(page, "status", { ok: moved });
  const from = await callCount(page);
  await page.click("#welcome-browse");
  assert.deepEqual(await flowCalls(page, from), [["set_install_dir", { dir: "/jeux/Ailleurs" }], "status"]);
  assert.deepEqual((await viewState(page)).dialogs, ["welcome-dialog"]);
  assert.equal(await page.textContent("#welcome-dir"), "/jeux/Ailleurs");
  // Only "Installer le jeu" hides the error line again.
  assert.equal(await page.isVisible("#welcome-error"), true);
  await page.close();
});

test("link buttons open their destination; a refusal becomes a toast", async () => {
  const page = await openPage();
  await viewState(page);
  await page.click(".cards [data-link]");
  await page.click(".discover");
  await page.click('#about-dialog [data-link="website"]');
  assert.deepEqual(await flowCalls(page), [
    "status", "update", "status", ["open_link", { destination: "discord" }], ["open_link", { destination: "website" }],
  ]);
  assert.equal((await viewState(page)).toast, null);

  await setAnswer(page, "open_link", { error: "Impossible d’ouvrir le navigateur : introuvable (os error 2)" });
  await page.click('#about-dialog [data-link="discord"]');
  assert.equal((await viewState(page)).toast, "Impossible d’ouvrir le navigateur : introuvable (os error 2)");
  await page.close();
});
