"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { emit, release, commandCalls, INITIAL_TWINS_STATE } = require("./support/fake_native");
const { settle } = require("./support/main_view");
const {
  ARKAN, LUNE, profileOf, runningState, STAND_INS, showProfile, readView, clickCharacter, clickControl, submitPassword,
} = require("./support/twins_view");

const { openPage } = pageHarness();

const connectCalls = async (page) =>
  (await commandCalls(page)).filter(([cmd]) => cmd === "twins_connect").map(([, args]) => args);

const ASK = "Saisissez une fois le mot de passe de ce compte de jeu.";
const LATE = "Le client n’a pas démarré à temps. Réessayez après vérification du client.";

test("a failed connect opens the password prompt only when sent without a password, about the password, for a known account", async (t) => {
  // from: "play" starts with every dialog closed; "prompt" retries from the
  // prompt with a typed password. forget: the profile changes meanwhile.
  const cases = [
    { text: ASK, from: "play", prompt: { name: "arkan", error: ASK }, error: null },
    { text: "Mot de passe invalide.", from: "play", prompt: { name: "arkan", error: "Mot de passe invalide." }, error: null },
    { text: "SAISISSEZ UNE FOIS votre MOT DE PASSE", from: "play",
      prompt: { name: "arkan", error: "SAISISSEZ UNE FOIS votre MOT DE PASSE" }, error: null },
    { text: LATE, from: "play", prompt: null, error: LATE, dialogs: ["account-dialog"] },
    { text: "Nom de compte principal invalide ; n’utilisez pas le suffixe .jumeau ici.", from: "play",
      prompt: null, error: "Nom de compte principal invalide ; n’utilisez pas le suffixe .jumeau ici." },
    { text: ASK, from: "play", forget: true, prompt: null, error: ASK, dialogs: ["account-dialog"] },
    { text: "Mot de passe du jeu incorrect", from: "prompt", prompt: { name: "arkan", error: "Mot de passe du jeu incorrect" },
      error: null },
    { text: LATE, from: "prompt", prompt: { name: "arkan", error: LATE }, error: null },
    // The player closed the prompt while the typed password was on its way.
    { text: "Mot de passe du jeu incorrect", from: "prompt", closePrompt: true, prompt: null,
      error: "Mot de passe du jeu incorrect", dialogs: ["account-dialog"] },
  ];
  for (const c of cases) {
    const aside = c.forget ? " (account forgotten)" : c.closePrompt ? " (prompt closed)" : "";
    await t.test(`${c.from}${aside}: ${c.text}`, async () => {
      const page = await openPage({
        scripts: STAND_INS,
        fixtures: { commands: { account_profile: { ok: profileOf(ARKAN) }, twins_connect: { hold: true } } },
      });
      await page.evaluate(() => { window.played = window.ValmorenTwins.play(); });
      await settle(page);
      if (c.from === "prompt") {
        await release(page, "twins_connect", { error: ASK });
        await settle(page);
        await submitPassword(page, "secret");
      }
      if (c.forget) await showProfile(page, profileOf(LUNE));
      if (c.closePrompt) await page.evaluate(() => document.getElementById("game-login-dialog").close());
      await page.evaluate(() => document.getElementById("account-dialog").close());
      await release(page, "twins_connect", { error: c.text });
      assert.equal(await page.evaluate(() => window.played), true);
      const view = await readView(page);
      assert.deepEqual(view.prompt, c.prompt);
      assert.equal(view.error, c.error);
      if (c.dialogs) assert.deepEqual(view.dialogs, c.dialogs);
      const sent = (await connectCalls(page)).map((args) => args.password);
      assert.deepEqual(sent, c.from === "prompt" ? [null, "secret"] : [null]);
      // The typed password never stays in the field.
      assert.equal(await page.evaluate(() => document.getElementById("game-login-password").value), "");
      await page.close();
    });
  }
});

test("a password typed in the prompt connects once, then the prompt closes", async () => {
  const page = await openPage({
    scripts: STAND_INS,
    fixtures: { commands: { twins_connect: { hold: true } } },
  });
  await showProfile(page, profileOf(ARKAN));
  await emit(page, "twins-state", runningState(11, { phase: "crashed", characterId: 101 }));
  await clickCharacter(page, 11, 0, 101);
  assert.deepEqual((await readView(page)).prompt, { name: "arkan", error: null });
  assert.equal(await page.evaluate(() => document.activeElement.id), "game-login-password");

  await submitPassword(page, "secret");
  const during = await page.evaluate(() => ({
    submit: document.getElementById("game-login-submit").disabled,
    field: document.getElementById("game-login-password").value,
  }));
  assert.deepEqual(during, { submit: true, field: "" });
  // A second submission while the first runs sends nothing.
  await submitPassword(page, "encore");
  assert.deepEqual(await connectCalls(page), [{ accountId: 11, slot: 0, characterId: 101, password: "secret" }]);

  await release(page, "twins_connect", { ok: runningState(11, { phase: "loading", characterId: 101 }) });
  await settle(page);
  const after = await page.evaluate(() => ({
    open: document.getElementById("game-login-dialog").open,
    account: document.getElementById("account-dialog").open,
    submit: document.getElementById("game-login-submit").disabled,
    pauses: window.pauses,
  }));
  assert.deepEqual(after, { open: false, account: true, submit: false, pauses: 1 });
  await page.close();
});

test("closing the prompt forgets the intent and empties the field", async () => {
  const page = await openPage({ scripts: STAND_INS });
  await showProfile(page, profileOf(ARKAN));
  await emit(page, "twins-state", runningState(11, { phase: "error" }));
  await clickControl(page, 0, "Corriger le mot de passe");
  await page.evaluate(() => { document.getElementById("game-login-password").value = "secret"; });
  await page.click("#game-login-dialog .dialog-close");
  // The dialog's close event comes a task later.
  await page.waitForFunction(() => document.getElementById("game-login-password").value === "");
  const closed = await page.evaluate(() => ({
    open: document.getElementById("game-login-dialog").open,
    field: document.getElementById("game-login-password").value,
    focus: document.activeElement.textContent,
  }));
  assert.deepEqual(closed, { open: false, field: "", focus: "Corriger le mot de passe" });
  await submitPassword(page, "secret");
  assert.deepEqual(await connectCalls(page), []);
  await page.close();
});

test("Corriger le mot de passe names the session's character, or none when it has none", async (t) => {
  const cases = [
    { name: "no character in play (0)", session: { phase: "login", error: "denied", characterId: 0 }, characterId: null },
    { name: "a character in play", session: { phase: "disconnected", characterId: 101, characterName: "Arkan" }, characterId: 101 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({
        scripts: STAND_INS,
        fixtures: { commands: { twins_connect: { ok: INITIAL_TWINS_STATE } } },
      });
      await showProfile(page, profileOf(ARKAN));
      await emit(page, "twins-state", runningState(11, c.session));
      await clickControl(page, 0, "Corriger le mot de passe");
      await submitPassword(page, "secret");
      assert.deepEqual(await connectCalls(page), [{ accountId: 11, slot: 0, characterId: c.characterId, password: "secret" }]);
      await page.close();
    });
  }
});
