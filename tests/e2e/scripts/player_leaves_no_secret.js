// Everything that carries a secret through the launcher, once: the first
// install, a refused sign-in with a mistyped password and the sign-in through
// "Mon compte", a twin start with a game password
// given in the call (as the game-password prompt sends it), the sessions
// closed, the sign-out. Then the test looks for the secrets in the launcher's
// memory and presses Shift.
// The launcher reads this file, so the secrets are written here reversed:
// only the page builds them, and a copy the test finds came through a command.
const byId = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const api = window.__VALMORIN__;
const unreversed = (text) => [...text].reverse().join("");
const SITE_PASSWORD = unreversed("etiSdetpircsnUeLnIstEeRcEsEd7Q");
const GAME_PASSWORD = unreversed("emaGdetpircsnUeLnItEeRcEsEd4H");
const MISTYPED_PASSWORD = unreversed("DePyTsImTpIrCsNiToNtEeRcEsDePyTsIm9Z");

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
  const closed = await api.core.invoke("twins_close", {});
  if (closed.running) return "FAIL the twin client still runs: " + JSON.stringify(closed);
  await api.core.invoke("account_logout", {});
  if (await api.core.invoke("account_profile", {}) !== null) return "FAIL still signed in";
} catch (failure) {
  return "FAIL " + String(failure);
}

window.webkit.messageHandlers.valmorinTestStep.postMessage("signed-out");
await until(() => shiftPresses >= 1, "the test's Shift", 600000).catch(() => {});
return "PASS signed in, played and signed out";
