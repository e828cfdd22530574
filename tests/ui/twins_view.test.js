"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { emit, release, setAnswer, commandCalls, INITIAL_TWINS_STATE } = require("./support/fake_native");
const { settle } = require("./support/main_view");
const {
  ARKAN, LUNE, profileOf, runningState, STAND_INS, startedUp, showProfile, readView, clickCharacter, clickControl,
} = require("./support/twins_view");

const { openPage } = pageHarness();

const twinCalls = async (page) =>
  (await commandCalls(page)).filter(([cmd]) => cmd.startsWith("twins_") && cmd !== "twins_status");

test("renderProfile takes the character area only for a profile with a list of game accounts", async (t) => {
  const cases = [
    { name: "signed out", profile: null, answer: false },
    { name: "no game_accounts: the account view lists the characters", profile: { username: "joueur", characters: [] },
      answer: false },
    { name: "game_accounts that is not a list", profile: { username: "joueur", game_accounts: {} }, answer: false },
    {
      name: "an empty list", profile: profileOf(), answer: true,
      note: "Aucun compte de jeu principal lié à ce compte du site. Liez d’abord votre compte de jeu depuis le site Valmorin.",
    },
    { name: "one game account", profile: profileOf(ARKAN), answer: true, accounts: 1 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ scripts: STAND_INS });
      // Sessions were running before: a null profile must hide their controls.
      await emit(page, "twins-state", runningState(11, { phase: "game-ready" }));
      await page.evaluate(() => { document.getElementById("account-characters").textContent = "avant"; });
      assert.equal(await showProfile(page, c.profile), c.answer);
      const view = await readView(page);
      // The account view's own drawing stays unless the twin view took the area.
      const untouched = await page.evaluate(() => document.getElementById("account-characters").textContent === "avant");
      assert.equal(untouched, !c.answer);
      if (c.note) assert.equal(view.note, c.note);
      if (c.accounts) assert.equal(view.accounts.length, c.accounts);
      if (c.profile === null) assert.equal(view.controls, null);
      await page.close();
    });
  }
});

test("cards, slot buttons and session rows follow the twin state", async (t) => {
  const idle = {
    heading: "Compte de jeu · arkan",
    slots: [
      {
        title: "Principal",
        cards: [
          { emblem: "", portrait: "assets/classes/8_m.png", name: "Arkan", line: "Iop · Niveau 120", status: null,
            button: { text: "Connecter", disabled: false } },
          { emblem: "B", portrait: null, name: "Brume", line: "Roublard · Niveau 7", status: null,
            button: { text: "Connecter", disabled: false } },
        ],
        empty: null,
        control: { text: "Choisir un personnage", disabled: false },
      },
      {
        title: "Jumeau",
        cards: [{ emblem: "O", portrait: null, name: "Ombre", line: "Aventurier · Niveau 60", status: null,
          button: { text: "Connecter", disabled: false } }],
        empty: null,
        control: { text: "Ajouter un personnage jumeau", disabled: false },
      },
    ],
  };
  const TIP = "Un autre personnage utilise déjà ce compte. Pour la seconde session, choisissez ou créez un personnage dans la colonne Jumeau.";
  const cases = [
    { name: "no client", state: INITIAL_TWINS_STATE, accounts: [idle], controls: null, running: false },
    {
      name: "a prewarmed client shows as the initial state", state: { ...INITIAL_TWINS_STATE },
      accounts: [idle], controls: null, running: false,
    },
    {
      name: "principal in game, twin choosing",
      state: runningState(11, { phase: "game-ready", characterId: 101, characterName: "Arkan" }, { phase: "characters" }),
      running: true,
      cards0: [
        { status: "En jeu", button: { text: "Afficher", disabled: false } },
        { status: null, button: { text: "Connecter", disabled: true, tip: TIP } },
      ],
      controls0: { text: "Afficher le principal", disabled: false },
      controls1: { text: "Afficher le jumeau", disabled: false },
      controls: {
        title: "Sessions en cours",
        rows: [["Arkan · En jeu", "Afficher"], ["Jumeau · Choix du personnage", "Afficher", "Fermer le jumeau"]],
        last: "Fermer les sessions de jeu",
      },
    },
    {
      name: "a refused login and an unknown phase",
      state: runningState(11, { phase: "login", error: "denied" }, { phase: "warping", characterId: 201 }),
      running: true,
      cards1: [{ status: "Connexion en cours", button: { text: "Afficher", disabled: false } }],
      controls: {
        title: "Sessions en cours",
        rows: [
          ["Principal · Mot de passe du jeu incorrect", "Afficher", "Reconnecter", "Corriger le mot de passe"],
          ["Jumeau · Connexion", "Afficher", "Fermer le jumeau"],
        ],
        last: "Fermer les sessions de jeu",
      },
    },
    {
      name: "sessions of a game account the profile does not hold",
      state: runningState(77, { phase: "crashed", error: "weird" }),
      running: true,
      accounts: [idle],
      controls: {
        title: "Sessions en cours", rows: [["Principal · Interrompu", "Afficher", "Reconnecter"]], last: "Fermer les sessions de jeu",
      },
    },
    {
      name: "the client ended by itself",
      state: { ...runningState(11, { phase: "disconnected", characterId: 101 }), running: false, ready: false },
      running: false,
      cards0: [
        { status: null, button: { text: "Connecter", disabled: false } },
        { status: null, button: { text: "Connecter", disabled: false } },
      ],
      controls: null,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ scripts: STAND_INS });
      await showProfile(page, profileOf(ARKAN));
      await page.evaluate(() => {
        window.changes = 0;
        window.addEventListener("valmorin-twins-changed", () => window.changes++);
      });
      await emit(page, "twins-state", c.state);
      const view = await readView(page);
      if (c.accounts) assert.deepEqual(view.accounts, c.accounts);
      const slots = view.accounts[0].slots;
      const brief = (card) => ({ status: card.status, button: card.button });
      if (c.cards0) assert.deepEqual(slots[0].cards.map(brief), c.cards0);
      if (c.cards1) assert.deepEqual(slots[1].cards.map(brief), c.cards1);
      if (c.controls0) assert.deepEqual(slots[0].control, c.controls0);
      if (c.controls1) assert.deepEqual(slots[1].control, c.controls1);
      assert.deepEqual(view.controls, c.controls);
      assert.equal(await page.evaluate(() => window.ValmorenTwins.running()), c.running);
      assert.equal(await page.evaluate(() => window.changes), 1);
      await page.close();
    });
  }
});

test("the emblem holds the name's first character, a surrogate pair whole, or the portrait", async (t) => {
  const cases = [
    { character: { id: 1, name: "", level: 1, class_id: 0, sex: 0 }, emblem: "", line: "Aventurier · Niveau 1" },
    { character: { id: 1, name: "𝔄rkan", level: 2, class_id: 13, sex: 0 }, emblem: "𝔄", line: "Aventurier · Niveau 2" },
    { character: { id: 1, name: "éloi", level: 3, class_id: 22, sex: 1 }, emblem: "é", line: "Zobal · Niveau 3" },
    { character: { id: 1, name: "Nox", level: 4, class_id: 5, sex: 1 }, emblem: "", portrait: "assets/classes/5_f.png", line: "Xélor · Niveau 4" },
    { character: { id: 1, name: "Nox", level: 5, class_id: 12, sex: 2 }, emblem: "", portrait: "assets/classes/12_m.png", line: "Pandawa · Niveau 5" },
  ];
  const page = await openPage({ scripts: STAND_INS });
  for (const c of cases) {
    await t.test(JSON.stringify(c.character.name) + " of class " + c.character.class_id, async () => {
      await showProfile(page, profileOf({ ...ARKAN, characters: [c.character] }));
      const card = (await readView(page)).accounts[0].slots[0].cards[0];
      assert.deepEqual([card.emblem, card.portrait, card.line], [c.emblem, c.portrait ?? null, c.line]);
    });
  }
  assert.deepEqual(page.scriptErrors.map(String), []);
  await page.close();
});

test("a redraw moves the portraits already drawn into the new cards instead of loading them again", async () => {
  const page = await openPage({ scripts: STAND_INS });
  const twoIops = {
    ...ARKAN,
    characters: [ARKAN.characters[0], { id: 103, name: "Aro", level: 9, class_id: 8, sex: 0 }],
    twin_characters: [{ id: 201, name: "Nox", level: 4, class_id: 5, sex: 1 }],
  };
  await showProfile(page, profileOf(twoIops));
  // Each picture drawn now carries a mark; a picture made anew has none.
  const marks = () => page.evaluate(() => [...document.querySelectorAll("#account-characters .character-emblem img")]
    .map((img) => [img.getAttribute("src"), img.alt, img.dataset.drawn ?? null]));
  await page.evaluate(() => {
    document.querySelectorAll("#account-characters .character-emblem img").forEach((img, i) => { img.dataset.drawn = i; });
  });
  const kept = [["assets/classes/8_m.png", "", "0"], ["assets/classes/8_m.png", "", "1"], ["assets/classes/5_f.png", "", "2"]];

  await emit(page, "twins-state", runningState(11, { phase: "game-ready", characterId: 101, characterName: "Arkan" }));
  assert.equal((await readView(page)).accounts[0].slots[0].cards[0].status, "En jeu", "the state report redrew the cards");
  assert.deepEqual(await marks(), kept);
  await emit(page, "twins-state", INITIAL_TWINS_STATE);
  assert.deepEqual(await marks(), kept);

  // A character whose class changed gets the picture of its new class.
  const changed = { ...twoIops, characters: [{ ...twoIops.characters[0], class_id: 9 }, twoIops.characters[1]] };
  await showProfile(page, profileOf(changed));
  assert.deepEqual(await marks(), [["assets/classes/9_m.png", "", null], ["assets/classes/8_m.png", "", "0"],
    ["assets/classes/5_f.png", "", "2"]]);
  assert.deepEqual(page.scriptErrors.map(String), []);
  await page.close();
});

test("choosing a character connects, shows its session, or asks for the password", async (t) => {
  const connectArgs = (accountId, slot, characterId) => ["twins_connect", { accountId, slot, characterId, password: null }];
  const cases = [
    { name: "no client: Connecter connects without a password", state: INITIAL_TWINS_STATE,
      click: [11, 0, 101], calls: [connectArgs(11, 0, 101)] },
    { name: "the slot button connects with no character", state: INITIAL_TWINS_STATE,
      click: [11, 1, null], calls: [connectArgs(11, 1, null)] },
    { name: "the active card's Afficher selects its session",
      state: runningState(11, { phase: "game-ready", characterId: 101 }),
      click: [11, 0, 101], calls: [["twins_action", { action: "select", slot: 0 }]] },
    { name: "Afficher le jumeau selects the twin", state: runningState(11, {}, { phase: "game-ready", characterId: 201 }),
      click: [11, 1, null], calls: [["twins_action", { action: "select", slot: 1 }]] },
    { name: "the active card while its session crashed opens the prompt",
      state: runningState(11, { phase: "crashed", characterId: 101 }),
      click: [11, 0, 101], calls: [], prompt: { name: "arkan", error: null } },
    { name: "a session in login with an error opens the prompt",
      state: runningState(11, { phase: "login", error: "denied" }),
      click: [11, 0, null], calls: [], prompt: { name: "arkan", error: null } },
    { name: "another character of the running account connects it",
      state: runningState(11, { phase: "characters", characterId: 0 }, { phase: "characters" }),
      click: [11, 0, 102], calls: [connectArgs(11, 0, 102)] },
    { name: "a character of another account while sessions run: refused here",
      state: runningState(11, { phase: "game-ready", characterId: 101 }),
      click: [31, 0, 301], calls: [], error: "Fermez les sessions actuelles avant de changer de compte de jeu." },
    { name: "the account whose client ended connects again",
      state: { ...runningState(31, { phase: "disconnected" }), running: false },
      click: [31, 0, 301], calls: [connectArgs(31, 0, 301)] },
    { name: "another account after the client ended connects",
      state: { ...runningState(11, { phase: "disconnected" }), running: false },
      click: [31, 0, 301], calls: [connectArgs(31, 0, 301)] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({
        scripts: STAND_INS,
        fixtures: { commands: { twins_connect: { ok: INITIAL_TWINS_STATE }, twins_action: { ok: c.state } } },
      });
      await showProfile(page, profileOf(ARKAN, LUNE));
      await emit(page, "twins-state", c.state);
      await clickCharacter(page, ...c.click);
      assert.deepEqual(await twinCalls(page), c.calls);
      const view = await readView(page);
      assert.deepEqual(view.prompt, c.prompt ?? null);
      assert.equal(view.error, c.error ?? null);
      await page.close();
    });
  }
});

test("session rows send their actions and Fermer les sessions de jeu closes", async () => {
  const crashed = runningState(11, { phase: "crashed", characterId: 101 }, { phase: "game-ready", characterId: 201 });
  const page = await openPage({
    scripts: STAND_INS,
    fixtures: { commands: { twins_action: { ok: crashed }, twins_close: { ok: INITIAL_TWINS_STATE } } },
  });
  await showProfile(page, profileOf(ARKAN));
  await emit(page, "twins-state", crashed);
  await clickControl(page, 0, "Afficher");
  await clickControl(page, 0, "Reconnecter");
  await clickControl(page, 1, "Fermer le jumeau");
  await clickControl(page, null, "Fermer les sessions de jeu");
  assert.deepEqual(await twinCalls(page), [
    ["twins_action", { action: "select", slot: 0 }],
    ["twins_action", { action: "reconnect", slot: 0 }],
    ["twins_action", { action: "close-twin", slot: 1 }],
    ["twins_close", {}],
  ]);
  const view = await readView(page);
  assert.equal(view.controls, null);
  assert.equal(await page.evaluate(() => window.ValmorenTwins.running()), false);
  await page.close();
});

test("a failed session action or close shows its text without opening the account dialog", async () => {
  const page = await openPage({
    scripts: STAND_INS,
    fixtures: {
      commands: {
        twins_action: { error: "Le client n’est pas encore prêt. Patientez ou reconnectez-le." },
        twins_close: { error: "Client fermé." },
      },
    },
  });
  await emit(page, "twins-state", runningState(11, { phase: "game-ready" }, {}, { active: 1 }));
  await page.evaluate(() => window.ValmorenTwins.focus());
  let view = await readView(page);
  assert.deepEqual(await twinCalls(page), [["twins_action", { action: "select", slot: 1 }]]);
  assert.deepEqual([view.dialogs, view.error], [[], "Le client n’est pas encore prêt. Patientez ou reconnectez-le."]);

  await showProfile(page, profileOf(ARKAN));
  await clickControl(page, null, "Fermer les sessions de jeu");
  view = await readView(page);
  assert.equal(view.error, "Client fermé.");
  // The next applied state carries its own error text, an empty one hides the line.
  await emit(page, "twins-state", runningState(11, { phase: "game-ready" }));
  assert.equal((await readView(page)).error, null);
  await page.close();
});

test("while a command runs every drawn button is disabled and clicks are ignored", async () => {
  const page = await openPage({ scripts: STAND_INS, fixtures: { commands: { twins_connect: { hold: true } } } });
  await showProfile(page, profileOf(ARKAN));
  await clickCharacter(page, 11, 0, 101);
  const enabledButtons = () =>
    page.evaluate(() => [...document.querySelectorAll("#account-dialog button[data-game-action]")].filter((b) => !b.disabled).length);
  assert.equal(await enabledButtons(), 0);
  // A state event during the command redraws, still disabled.
  await emit(page, "twins-state", runningState(11, { phase: "loading", characterId: 101 }));
  assert.equal(await enabledButtons(), 0);
  assert.ok((await readView(page)).controls.rows.length > 0);
  // Clicks through the global are ignored too.
  await page.evaluate(() => window.ValmorenTwins.focus());
  await clickCharacter(page, 11, 1, 201);
  assert.deepEqual((await twinCalls(page)).map(([cmd]) => cmd), ["twins_connect"]);

  await release(page, "twins_connect", { ok: runningState(11, { phase: "game-ready", characterId: 101 }) });
  await settle(page);
  assert.ok((await enabledButtons()) > 0);
  assert.equal(await page.evaluate(() => window.pauses), 1);
  await page.close();
});

// The native side announces each change after making it, and a command's
// answer is the state as the command left it: on a busy machine the client's
// next change can be announced before the answer arrives. The rows then stay
// on the announced state; an answer no announcement overtook is applied.
test("a command's answer that a state event overtook does not bring back the older state", async (t) => {
  const arkanPlays = runningState(11, { phase: "game-ready", characterId: 101, characterName: "Arkan" });
  const twinChoosing = runningState(11, { phase: "game-ready", characterId: 101, characterName: "Arkan" },
    { phase: "characters" });
  const twinPlays = runningState(11, { phase: "game-ready", characterId: 101, characterName: "Arkan" },
    { phase: "game-ready", characterId: 201, characterName: "Ombre" }, { active: 1 });
  const cases = [
    { name: "connect, overtaken", cmd: "twins_connect", from: arkanPlays, click: [11, 1, 201], answer: twinChoosing,
      announced: twinPlays, rows: ["Arkan · En jeu", "Ombre · En jeu"] },
    { name: "connect, not overtaken", cmd: "twins_connect", from: arkanPlays, click: [11, 1, null], answer: twinChoosing,
      announced: null, rows: ["Arkan · En jeu", "Jumeau · Choix du personnage"] },
    { name: "session action, overtaken", cmd: "twins_action", from: twinPlays, control: [0, "Afficher"],
      answer: twinPlays, announced: { ...twinPlays, active: 0, sessions: [twinPlays.sessions[0],
        { ...twinPlays.sessions[1], phase: "disconnected" }] },
      rows: ["Arkan · En jeu", "Ombre · Déconnecté"] },
    { name: "close, not overtaken", cmd: "twins_close", from: arkanPlays, control: [null, "Fermer les sessions de jeu"],
      answer: INITIAL_TWINS_STATE, announced: null, rows: null },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ scripts: STAND_INS, fixtures: { commands: { [c.cmd]: { hold: true } } } });
      await emit(page, "twins-state", c.from);
      await showProfile(page, profileOf(ARKAN));
      if (c.click) await clickCharacter(page, ...c.click);
      else await clickControl(page, ...c.control);
      if (c.announced) await emit(page, "twins-state", c.announced);
      await release(page, c.cmd, { ok: c.answer });
      await settle(page);
      const controls = (await readView(page)).controls;
      assert.deepEqual(controls && controls.rows.map((row) => row[0]), c.rows);
      await page.close();
    });
  }
});

test("markup in texts from the native side is shown as text and never runs", async () => {
  const markup = '<img src="x" onerror="window.ran = true">';
  const page = await openPage({
    scripts: STAND_INS,
    fixtures: { commands: { twins_connect: { error: "<b>refusé</b>" + markup } } },
  });
  const character = { id: 101, name: markup, level: markup, class_id: 0, sex: 0 };
  await showProfile(page, profileOf({ ...ARKAN, login: markup, characters: [character], twin_characters: [] }));
  await emit(page, "twins-state", runningState(11, { phase: markup, characterId: 101, characterName: markup, error: markup }, {},
    { error: markup }));
  let view = await readView(page);
  assert.equal(view.accounts[0].heading, "Compte de jeu · " + markup);
  assert.deepEqual(view.accounts[0].slots[0].cards[0].name, markup);
  assert.equal(view.accounts[0].slots[0].cards[0].line, "Aventurier · Niveau " + markup);
  assert.deepEqual(view.controls.rows[0][0], markup + " · Connexion");
  assert.equal(view.error, markup);

  await emit(page, "twins-state", INITIAL_TWINS_STATE);
  await clickCharacter(page, 11, 0, 101);
  view = await readView(page);
  assert.equal(view.error, "<b>refusé</b>" + markup);
  const found = await page.evaluate(() => ({
    images: document.querySelectorAll("#account-dialog img:not([src^='assets/'])").length,
    bold: document.querySelectorAll("#account-dialog b").length,
    ran: window.ran === true,
  }));
  assert.deepEqual(found, { images: 0, bold: 0, ran: false });
  assert.deepEqual(page.scriptErrors.map(String), []);
  await page.close();
});

test("play, prewarm and focus for the main view", async (t) => {
  const one = profileOf(ARKAN);
  const two = profileOf(ARKAN, LUNE);
  const cases = [
    { name: "not signed in: the plain launch runs", commands: { account_profile: { ok: null } },
      answer: false, calls: ["account_profile"], dialogs: [] },
    { name: "one game account: slot 0 connects with no character",
      commands: { account_profile: { ok: one }, twins_connect: { ok: runningState(11, { phase: "loading" }) } },
      answer: true, calls: ["account_profile", ["twins_connect", { accountId: 11, slot: 0, characterId: null, password: null }]],
      dialogs: [], pauses: 1, running: true },
    { name: "two game accounts: the account dialog opens", commands: { account_profile: { ok: two } },
      answer: true, calls: ["account_profile"], dialogs: ["account-dialog"], running: false },
    { name: "the profile fails: its text in the account dialog",
      commands: { account_profile: { error: "Session expirée. Reconnectez-vous." } },
      answer: true, calls: ["account_profile"], dialogs: ["account-dialog"], error: "Session expirée. Reconnectez-vous." },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ scripts: STAND_INS, fixtures: { commands: c.commands } });
      const from = await startedUp(page);
      assert.equal(await page.evaluate(() => window.ValmorenTwins.play()), c.answer);
      const calls = (await commandCalls(page, from)).map(([cmd, args]) => (Object.keys(args).length ? [cmd, args] : cmd));
      assert.deepEqual(calls, c.calls);
      const view = await readView(page);
      assert.deepEqual(view.dialogs, c.dialogs);
      if (c.error) assert.equal(view.error, c.error);
      if (c.pauses !== undefined) assert.equal(await page.evaluate(() => window.pauses), c.pauses);
      if (c.running !== undefined) assert.equal(await page.evaluate(() => window.ValmorenTwins.running()), c.running);
      await page.close();
    });
  }

  await t.test("prewarm: one game account only, never while sessions run, failures ignored", async () => {
    const page = await openPage({
      scripts: STAND_INS,
      fixtures: { commands: { account_profile: { ok: one }, twins_prewarm: { error: "Le jeu n’est pas installé." } } },
    });
    const from = await startedUp(page);
    await page.evaluate(() => window.ValmorenTwins.prewarm());
    await setAnswer(page, "account_profile", { ok: two });
    await page.evaluate(() => window.ValmorenTwins.prewarm());
    await emit(page, "twins-state", runningState(11, { phase: "game-ready" }));
    await page.evaluate(() => window.ValmorenTwins.prewarm());
    const calls = (await commandCalls(page, from)).filter(([cmd]) => cmd === "account_profile" || cmd === "twins_prewarm");
    assert.deepEqual(calls, [["account_profile", {}], ["twins_prewarm", { accountId: 11 }], ["account_profile", {}]]);
    assert.equal((await readView(page)).error, null);
    await page.close();
  });
});

test("outside the launcher the view calls nothing and asks for the launcher", async () => {
  const page = await openPage({ native: false, scripts: STAND_INS });
  assert.equal(await page.evaluate(() => window.ValmorenTwins.play()), false);
  await page.evaluate(() => window.ValmorenTwins.prewarm());
  await showProfile(page, profileOf(ARKAN));
  await clickCharacter(page, 11, 0, 101);
  assert.equal((await readView(page)).error, "Ouvrez le launcher Windows pour connecter les personnages.");
  assert.deepEqual(page.scriptErrors.map(String), []);
  await page.close();
});

test("the state at load comes from twins_status", async () => {
  const page = await openPage({
    scripts: STAND_INS,
    fixtures: { commands: { twins_status: { ok: runningState(11, { phase: "game-ready" }) } } },
  });
  await settle(page);
  assert.equal(await page.evaluate(() => window.ValmorenTwins.running()), true);
  await page.close();
});

test("the main view's update, Play and REPRENDRE reach the twin view", async () => {
  const started = runningState(11, { phase: "loading" });
  const page = await openPage({
    scripts: STAND_INS,
    fixtures: {
      commands: {
        account_profile: { ok: profileOf(ARKAN) },
        twins_prewarm: { ok: null },
        twins_connect: { ok: started },
        twins_action: { ok: started },
      },
    },
  });
  // The update at start-up ends with the prewarm.
  await page.waitForFunction(() => window.__FAKE_NATIVE__.calls.some((c) => c.cmd === "twins_prewarm"));
  await page.waitForFunction(() => !document.getElementById("play").disabled);
  await page.click("#play");
  await page.waitForFunction(() => document.getElementById("play-label").textContent === "REPRENDRE");
  await page.click("#play");
  await settle(page);
  const calls = (await commandCalls(page)).filter(([cmd]) => ["launch", "twins_prewarm", "twins_connect", "twins_action"].includes(cmd));
  assert.deepEqual(calls, [
    ["twins_prewarm", { accountId: 11 }],
    ["twins_connect", { accountId: 11, slot: 0, characterId: null, password: null }],
    ["twins_action", { action: "select", slot: 0 }],
  ]);
  await page.close();
});

test("with the account view: a signed-in profile with game accounts is drawn by the twin view", async () => {
  const page = await openPage({
    scripts: { "audio.js": STAND_INS["audio.js"] },
    fixtures: {
      commands: {
        account_available: { ok: true },
        account_login: { ok: profileOf(ARKAN) },
        twins_status: { ok: runningState(11, { phase: "game-ready", characterId: 101, characterName: "Arkan" }) },
      },
    },
  });
  await page.click("#account-nav");
  await page.fill("#account-login", "joueur");
  await page.fill("#account-password", "secret");
  await page.click("#account-submit");
  await page.waitForFunction(() => document.querySelector("#account-characters .game-account") !== null);
  const view = await readView(page);
  assert.equal(view.accounts[0].heading, "Compte de jeu · arkan");
  assert.deepEqual(view.controls.rows, [["Arkan · En jeu", "Afficher"]]);
  await page.close();
});
