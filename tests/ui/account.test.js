"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { release, setAnswer, commandCalls } = require("./support/fake_native");

const { openPage } = pageHarness();

// A twin view whose answers the test sets in window.twinsScript; it takes the
// character area exactly when the profile carries a game_accounts array.
const SCRIPTED_TWINS = `(function () {
  "use strict";
  window.twinsScript = { running: false };
  window.twinsRendered = [];
  Object.defineProperty(window, "ValmorenTwins", {
    value: Object.freeze({
      running() { return window.twinsScript.running; },
      focus() {},
      play() { return Promise.resolve(false); },
      prewarm() { return Promise.resolve(); },
      renderProfile(profile, area) {
        window.twinsRendered.push(profile === null ? null : profile.username);
        if (!profile || !Array.isArray(profile.game_accounts)) return false;
        area.textContent = "vue des sessions";
        return true;
      },
    }),
  });
})();`;

const MARKUP = '<img src=x onerror="window.injected=1"><b>gras</b>';

function character(id, name, level, classId, sex) {
  return { id, name, level, class_id: classId, sex, principal_account_id: null, game_account_id: null, session_slot: 0 };
}

const PROFILE = {
  username: "Aline " + MARKUP,
  characters: [
    character(1, "éloïse", 50, 13, 0),
    character(2, "Zéro", 1, 0, 0),
    character(3, "Hors table", 7, 99, 1),
    character(4, MARKUP, 12, 5, 2),
    character(5, "Dame", 200, 3, 1),
  ],
};

async function open(fixtures = {}, options = {}) {
  const page = await openPage({ fixtures, scripts: { "twins.js": SCRIPTED_TWINS }, ...options });
  await page.click("#account-nav");
  await page.waitForFunction(() => document.getElementById("account-dialog").open);
  return page;
}

const view = (page) =>
  page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    return {
      form: !byId("account-form").hidden,
      profile: !byId("account-profile").hidden,
      message: byId("account-message").textContent,
      name: byId("account-name").textContent,
      error: byId("account-error").hidden ? null : byId("account-error").textContent,
      login: byId("account-login").value,
      password: byId("account-password").value,
      code: byId("account-code").value,
      submit: byId("account-submit").textContent,
      busy: byId("account-dialog").getAttribute("aria-busy"),
      disabled: [...document.querySelectorAll("#account-form input, #account-form button, #account-refresh, #account-logout")]
        .filter((e) => e.disabled).length,
      cards: [...document.querySelectorAll("#account-characters .character-card")].map((card) => ({
        emblem: card.querySelector(".character-emblem").textContent,
        portrait: card.querySelector(".character-emblem img")?.getAttribute("src") ?? null,
        hidden: card.querySelector(".character-emblem").getAttribute("aria-hidden"),
        name: card.querySelector("strong").textContent,
        line: card.querySelector(".muted").textContent,
      })),
      area: byId("account-characters").textContent,
      injected: window.injected === 1 || document.querySelectorAll("#account-dialog b").length > 0,
      address: location.href,
    };
  });

const settled = (page) => page.waitForFunction(() => document.getElementById("account-dialog").getAttribute("aria-busy") === "false");

async function signIn(page, login, password, code = "") {
  await page.fill("#account-login", login);
  await page.fill("#account-password", password);
  await page.fill("#account-code", code);
  await page.click("#account-submit");
  await settled(page);
}

test("sign-in: what is sent, the cards as plain text, and which fields are emptied", async () => {
  const page = await open({ commands: { account_available: { ok: true }, account_login: { ok: PROFILE } } });
  const address = page.url();
  await signIn(page, "  aline@site.fr ", " mot de passe ", " 123 456 ");
  const after = await view(page);
  assert.deepEqual((await commandCalls(page)).filter(([name]) => name.startsWith("account_")), [
    ["account_available", {}],
    ["account_login", { login: "aline@site.fr", password: " mot de passe ", code: "123 456" }],
  ]);
  assert.equal(after.form, false);
  assert.equal(after.profile, true);
  assert.equal(after.message, "Les personnages de vos comptes de jeu liés au site.");
  assert.equal(after.name, "Aline " + MARKUP);
  assert.deepEqual([after.login, after.password, after.code], ["  aline@site.fr ", "", ""]);
  assert.deepEqual(after.cards, [
    { emblem: "É", portrait: null, hidden: "true", name: "éloïse", line: "Roublard · Niveau 50" },
    { emblem: "Z", portrait: null, hidden: "true", name: "Zéro", line: "Aventurier · Niveau 1" },
    { emblem: "H", portrait: null, hidden: "true", name: "Hors table", line: "Aventurier · Niveau 7" },
    { emblem: "", portrait: "assets/classes/5_m.png", hidden: "true", name: MARKUP, line: "Xélor · Niveau 12" },
    { emblem: "", portrait: "assets/classes/3_f.png", hidden: "true", name: "Dame", line: "Enutrof · Niveau 200" },
  ]);
  assert.equal(after.injected, false);
  assert.equal(after.address, address, "the page address changed");
  assert.deepEqual(page.scriptErrors, []);
  await page.close();
});

test("a refused sign-in shows the native text as text and empties only the password", async () => {
  const cases = [
    { name: "a login of spaces reaches the native side empty", login: "   ", sent: "",
      error: "Saisissez votre identifiant et votre mot de passe." },
    { name: "254 accented letters pass the field and are refused by bytes", login: "é".repeat(254), sent: "é".repeat(254),
      error: "Saisissez votre identifiant et votre mot de passe." },
    { name: "markup in the text", login: "aline", sent: "aline", error: MARKUP },
  ];
  for (const c of cases) {
    const page = await open({ commands: { account_login: { error: c.error } } });
    await signIn(page, c.login, "secret", "42");
    const after = await view(page);
    const logins = (await commandCalls(page)).filter(([name]) => name === "account_login");
    assert.deepEqual(logins, [["account_login", { login: c.sent, password: "secret", code: "42" }]], c.name);
    assert.equal(after.error, c.error, c.name);
    assert.equal(after.injected, false, c.name);
    assert.deepEqual([after.login, after.password, after.code], [c.login, "", "42"], c.name);
    assert.equal(after.form, true, c.name);
    await page.close();
  }
});

test("while a command runs the view is locked and a second sign-in is not sent", async () => {
  const page = await open({ commands: { account_login: { hold: true } } });
  await page.fill("#account-login", "aline");
  await page.fill("#account-password", "secret");
  await page.click("#account-submit");
  await page.waitForFunction(() => document.getElementById("account-dialog").getAttribute("aria-busy") === "true");
  const locked = await view(page);
  assert.equal(locked.submit, "Connexion…");
  assert.equal(locked.disabled, 6);
  await page.evaluate(() => document.getElementById("account-form").requestSubmit());
  await release(page, "account_login", { ok: { username: "Aline", characters: [] } });
  await settled(page);
  const after = await view(page);
  assert.equal(after.submit, "Se connecter");
  assert.equal(after.disabled, 0);
  assert.equal((await commandCalls(page)).filter(([name]) => name === "account_login").length, 1);
  assert.equal(after.area, "Aucun personnage sur les comptes de jeu liés à ce compte. Vous pouvez lier vos comptes depuis le site Valmorin.");
  await page.close();
});

test("a profile with a game_accounts array, even empty, leaves the character area to the twin view", async () => {
  for (const [accounts, twinView] of [[[], true], [null, false], [undefined, false]]) {
    const profile = { username: "Aline", characters: [character(1, "Iop", 3, 8, 0)] };
    if (accounts !== undefined) profile.game_accounts = accounts;
    const page = await open({ commands: { account_login: { ok: profile } } });
    await signIn(page, "aline", "secret");
    const after = await view(page);
    assert.equal(after.area === "vue des sessions", twinView, JSON.stringify(accounts));
    assert.equal(after.cards.length, twinView ? 0 : 1, JSON.stringify(accounts));
    await page.close();
  }
});

test("sign-out: a confirmation only while twin sessions run; Cancel changes nothing; a failure still shows the form", async () => {
  const cases = [
    { name: "no twin sessions", running: false, confirms: [], logout: { ok: null }, calls: 1, error: null, login: "" },
    { name: "sessions run, Cancel", running: true, confirms: [false], logout: { ok: null }, calls: 0, error: null },
    { name: "sessions run, OK", running: true, confirms: [true], logout: { ok: null }, calls: 1, error: null, login: "" },
    { name: "the service fails", running: false, confirms: [], logout: { error: "Réponse du service de compte invalide." },
      calls: 1, error: "Réponse du service de compte invalide.", login: "aline" },
  ];
  for (const c of cases) {
    const page = await open({ confirms: c.confirms, commands: { account_login: { ok: PROFILE }, account_logout: c.logout } });
    await signIn(page, "aline", "secret");
    await page.evaluate((running) => { window.twinsScript.running = running; }, c.running);
    await page.click("#account-logout");
    await page.waitForTimeout(0);
    await settled(page);
    const boxes = await page.evaluate(() => window.__FAKE_NATIVE__.calls.filter((m) => m.op === "dialog.message")
      .map((m) => m.args.message));
    assert.deepEqual(boxes, c.running ? ["Se déconnecter ferme les deux sessions de jeu. Continuer ?"] : [], c.name);
    if (c.calls) await page.waitForFunction(() => !document.getElementById("account-form").hidden);
    const calls = (await commandCalls(page)).filter(([name]) => name === "account_logout");
    assert.equal(calls.length, c.calls, c.name);
    const after = await view(page);
    assert.equal(after.form, c.calls === 1, c.name);
    assert.equal(after.error, c.error, c.name);
    if (c.calls) {
      assert.equal(after.message, "Connectez-vous avec votre compte du site Valmorin.", c.name);
      assert.equal(after.name, "", c.name);
      assert.equal(after.login, c.login, c.name);
    } else {
      assert.equal(after.cards.length, 5, c.name);
    }
    await page.close();
  }
});

test("the account button: a refresh while signed in, the availability check while signed out", async () => {
  const page = await open({ commands: { account_available: { ok: false }, account_login: { ok: PROFILE } } });
  await page.waitForFunction(() => !document.getElementById("account-error").hidden);
  assert.equal((await view(page)).error, "Le service de compte Valmorin n’est pas configuré.");

  // true changes nothing: the earlier line stays.
  await setAnswer(page, "account_available", { ok: true });
  await page.keyboard.press("Escape");
  await page.click("#account-nav");
  await page.waitForFunction(() => window.__FAKE_NATIVE__.calls.filter((c) => c.cmd === "account_available").length === 2);
  assert.equal((await view(page)).error, "Le service de compte Valmorin n’est pas configuré.");

  await setAnswer(page, "account_available", { error: MARKUP });
  await page.keyboard.press("Escape");
  await page.click("#account-nav");
  await page.waitForFunction((m) => document.getElementById("account-error").textContent === m, MARKUP);

  await signIn(page, "aline", "secret");
  assert.equal((await view(page)).profile, true);
  // The native session expired: the refresh answers null and the form comes back.
  await setAnswer(page, "account_profile", { ok: null });
  await page.keyboard.press("Escape");
  await page.click("#account-nav");
  await page.waitForFunction(() => !document.getElementById("account-form").hidden);
  const after = await view(page);
  assert.equal(after.message, "Connectez-vous avec votre compte du site Valmorin.");
  assert.equal((await commandCalls(page)).filter(([name]) => name === "account_profile").length, 1);

  // A refresh that fails keeps the view and shows the text.
  await setAnswer(page, "account_login", { ok: PROFILE });
  await signIn(page, "aline", "secret");
  await setAnswer(page, "account_profile", { error: "Profil du compte invalide." });
  await page.click("#account-refresh");
  await page.waitForFunction(() => document.getElementById("account-error").textContent === "Profil du compte invalide.");
  assert.equal((await view(page)).profile, true);
  await page.close();
});

test("closing the dialog empties the password and the code, whatever closes it", async () => {
  const page = await open();
  for (const close of [() => page.keyboard.press("Escape"), () => page.click("#account-dialog [data-close]")]) {
    await page.fill("#account-login", "aline");
    await page.fill("#account-password", "secret");
    await page.fill("#account-code", "123");
    await close();
    await page.waitForFunction(() => document.getElementById("account-password").value === "");
    const after = await view(page);
    assert.deepEqual([after.login, after.password, after.code], ["aline", "", ""]);
    await page.click("#account-nav");
  }
  await page.close();
});

test("outside the launcher the view says where to sign in and calls nothing", async () => {
  const page = await openPage({ native: false });
  await page.click("#account-nav");
  await page.waitForFunction(() => !document.getElementById("account-error").hidden);
  assert.equal((await view(page)).error, "La connexion est disponible dans le launcher Windows.");
  const address = page.url();
  await page.fill("#account-login", "aline");
  await page.fill("#account-password", "secret");
  await page.click("#account-submit");
  await page.waitForFunction(() => document.getElementById("account-error").textContent === "Ouvrez le launcher Windows pour vous connecter.");
  assert.equal(page.url(), address);
  assert.deepEqual(page.scriptErrors, []);
  await page.close();
});
