// Profiles, twin states and a reading of the twin sessions view, for the page
// tests of that view.
"use strict";

const { INITIAL_TWINS_STATE } = require("./fake_native");
const { settle, RECORDING_AUDIO } = require("./main_view");

// One game account with a principal and a twin character; a second account.
const ARKAN = Object.freeze({
  id: 11,
  login: "arkan",
  characters: [{ id: 101, name: "Arkan", level: 120, class_id: 8, sex: 0 }, { id: 102, name: "Brume", level: 7, class_id: 21, sex: 1 }],
  twin_characters: [{ id: 201, name: "Ombre", level: 60, class_id: 99, sex: 0 }],
  twin_exists: true,
  twin_account_id: 12,
});
const LUNE = Object.freeze({
  id: 31, login: "lune", characters: [{ id: 301, name: "Lune", level: 3, class_id: 3, sex: 1 }],
  twin_characters: [], twin_exists: false, twin_account_id: null,
});

function profileOf(...accounts) {
  return { username: "joueur", characters: [], game_accounts: accounts };
}

function session(slot, fields = {}) {
  return { ...INITIAL_TWINS_STATE.sessions[slot], ...fields };
}

// A running client for `accountId` with the given session fields.
function runningState(accountId, slot0 = {}, slot1 = {}, rest = {}) {
  return {
    ...INITIAL_TWINS_STATE, running: true, ready: true, account_id: accountId,
    sessions: [session(0, slot0), session(1, slot1)], ...rest,
  };
}

// The page's own scripts replaced in these tests: the music player records
// its pauses, and the account view stays out of the way (the tests call the
// twin view as it does).
const QUIET_ACCOUNT = `"use strict";`;
const STAND_INS = { "audio.js": RECORDING_AUDIO, "account.js": QUIET_ACCOUNT };

// Opens the account dialog and hands the profile to the twin view as the
// account view does; resolves with renderProfile's answer.
async function showProfile(page, profile) {
  const answer = await page.evaluate((p) => {
    const dialog = document.getElementById("account-dialog");
    if (!dialog.open) dialog.showModal();
    document.getElementById("account-profile").hidden = false;
    return window.ValmorenTwins.renderProfile(p, document.getElementById("account-characters"));
  }, profile);
  await settle(page);
  return answer;
}

// The view as the player reads it.
async function readView(page) {
  await settle(page);
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const texts = (root, selector) => [...root.querySelectorAll(selector)].map((e) => e.textContent);
    const buttonOf = (b) => ({ text: b.textContent, disabled: b.disabled, ...(b.title ? { tip: b.title } : {}) });
    const card = (c) => ({
      emblem: c.querySelector(".character-emblem").textContent,
      portrait: c.querySelector(".character-emblem img")?.getAttribute("src") ?? null,
      name: c.querySelector(".character-copy strong").textContent,
      line: c.querySelector(".character-copy .muted").textContent,
      status: c.querySelector(".character-session-status")?.textContent ?? null,
      button: buttonOf(c.querySelector("button")),
    });
    const slot = (s) => ({
      title: s.querySelector("h4").textContent,
      cards: [...s.querySelectorAll(".character-card")].map(card),
      empty: s.querySelector(".account-empty")?.textContent ?? null,
      control: buttonOf(s.querySelector(":scope > button")),
    });
    const area = $("account-characters");
    const controls = $("twins-controls");
    return {
      accounts: [...area.querySelectorAll(".game-account")].map((g) => ({
        heading: g.querySelector(".game-account-heading").textContent,
        slots: [...g.querySelectorAll(".game-account-slot")].map(slot),
      })),
      note: area.querySelector(":scope > .account-empty")?.textContent ?? null,
      controls: controls.hidden ? null : {
        title: controls.querySelector("h4")?.textContent,
        rows: [...controls.querySelectorAll(".twins-control-row")].map((r) => [r.firstChild.textContent, ...texts(r, "button")]),
        last: controls.lastElementChild?.textContent,
      },
      error: $("account-error").hidden ? null : $("account-error").textContent,
      dialogs: [...document.querySelectorAll("dialog[open]")].map((d) => d.id),
      prompt: $("game-login-dialog").open
        ? { name: $("game-login-name").value, error: $("game-login-error").hidden ? null : $("game-login-error").textContent }
        : null,
    };
  });
}

// Clicks the button of the character `characterId` (or, for null, the slot's
// control button) of game account `accountId`.
async function clickCharacter(page, accountId, slot, characterId) {
  await page.evaluate(([a, s, c]) => {
    const selector = c === null
      ? `button[data-account-id="${a}"][data-session-slot="${s}"]`
      : `button[data-character-id="${c}"][data-slot="${s}"]`;
    document.querySelector(selector).click();
  }, [accountId, slot, characterId]);
  await settle(page);
}

// Clicks the button with this text in the session controls (row `row`, or the
// block itself when row is null).
async function clickControl(page, row, text) {
  await page.evaluate(([r, t]) => {
    const controls = document.getElementById("twins-controls");
    const scope = r === null ? controls : controls.querySelectorAll(".twins-control-row")[r];
    [...scope.querySelectorAll("button")].find((b) => b.textContent === t).click();
  }, [row, text]);
  await settle(page);
}

async function submitPassword(page, password) {
  await page.evaluate((p) => {
    document.getElementById("game-login-password").value = p;
    document.getElementById("game-login-form").requestSubmit();
  }, password);
  await settle(page);
}

// Waits for the start-up's update and the prewarm that follows it; resolves
// with the number of commands called so far.
async function startedUp(page) {
  await page.waitForFunction(() => !document.getElementById("play").disabled);
  await settle(page);
  await settle(page);
  return page.evaluate(() => window.__FAKE_NATIVE__.calls.filter((c) => c.kind === "invoke").length);
}

module.exports = {
  startedUp, ARKAN, LUNE, profileOf, session, runningState, STAND_INS,
  showProfile, readView, clickCharacter, clickControl, submitPassword,
};
