// Everything that carries a secret through the launcher, once: the first
// install, a refused sign-in with a mistyped password and the sign-in through
// "Mon compte", a twin start with a game password given in the call (as the
// game-password prompt sends it). Then, as ENDING says: "sign-out" closes the
// sessions, signs out and tells the test, which looks for the secrets in the
// launcher's memory and presses Shift; "close" tells the test, waits for its
// Shift and closes the window as the player does, signed in and playing;
// "terminate" tells the test and waits for the end it brings.
// The test puts SECRETS (each secret's code points) and ENDING in front of
// this file: the launcher reads the file, so it never holds a secret's text;
// only the page builds them, and a copy the test finds came through a command.
const byId = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const api = window.__VALMORIN__;
const SITE_PASSWORD = String.fromCodePoint(...SECRETS.site);
const GAME_PASSWORD = String.fromCodePoint(...SECRETS.game);
const MISTYPED_PASSWORD = String.fromCodePoint(...SECRETS.mistyped);

let shiftPresses = 0;
window.addEventListener("keydown", (event) => { if (event.key === "Shift") shiftPresses++; }, true);

async function until(test, what, ms = 60000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  throw new Error("timed out waiting for " + (typeof what === "function" ? what() : what));
}
const errorLine = () => (byId("account-error").hidden ? "" : byId("account-error").textContent);
const step = (name) => window.webkit.messageHandlers.valmorinTestStep.postMessage(name);

try {
  await until(() => byId("welcome-dialog").open, "the welcome dialog");
  byId("welcome-install").click();
  await until(() => !byId("welcome-dialog").open && byId("play-label").textContent === "JOUER" &&
    !byId("play").disabled, "the installed game");

  byId("account-nav").click();
  await until(() => byId("account-dialog").open, "the account dialog");
  byId("account-login").value = "demo@valmorin.test";
  byId("account-password").value = MISTYPED_PASSWORD;
  byId("account-submit").click();
  await until(() => errorLine() === "Identifiant ou mot de passe incorrect.", () => "the refusal: " + errorLine());
  await until(() => byId("account-dialog").getAttribute("aria-busy") === "false", "the form again");
  byId("account-password").value = SITE_PASSWORD;
  byId("account-submit").click();
  await until(() => byId("account-dialog").getAttribute("aria-busy") === "false" && !byId("account-profile").hidden,
    () => "the signed-in view: " + errorLine());

  const started = await api.core.invoke("twins_connect",
    { accountId: 501, slot: 0, characterId: null, password: GAME_PASSWORD });
  if (!started.running) return "FAIL the twin client did not start: " + JSON.stringify(started);
  if (ENDING === "sign-out") {
    const closed = await api.core.invoke("twins_close", {});
    if (closed.running) return "FAIL the twin client still runs: " + JSON.stringify(closed);
    await api.core.invoke("account_logout", {});
    if (await api.core.invoke("account_profile", {}) !== null) return "FAIL still signed in";
  }
} catch (failure) {
  return "FAIL " + String(failure);
}

if (ENDING === "sign-out") {
  step("signed-out");
  await until(() => shiftPresses >= 1, "the test's Shift", 600000).catch(() => {});
  return "PASS signed in, played and signed out";
}
step("playing");
if (ENDING === "close") {
  await until(() => shiftPresses >= 1, "the test's Shift", 600000).catch(() => {});
  byId("close").click();
}
// The launcher ends before this settles.
await new Promise(() => {});
