// A player's two game sessions, through the page's elements only: the first
// install, the sign-in, a file check that leaves a hidden client ready, the
// principal and its twin connected from "Mon compte", their rows of controls,
// the refusals while they run, closing them, and the sign-out and the window
// close that end the client. At each step it names, the test looks at the
// demo game's processes (or takes a picture) and then presses Shift.
const byId = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const fail = () => "FAIL " + failures.join("; ");

let shiftPresses = 0;
window.addEventListener("keydown", (event) => { if (event.key === "Shift") shiftPresses++; }, true);

async function until(test, what, ms = 60000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  // A message given as a function tells what the page shows at the end.
  failures.push("timed out waiting for " + (typeof what === "function" ? what() : what));
  return false;
}

// Names a step once it is on screen (two frames later) and waits for the
// test's Shift.
async function step(name) {
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  window.webkit.messageHandlers.valmorinTestStep.postMessage(name);
  const presses = shiftPresses + 1;
  return until(() => shiftPresses >= presses, "the test after " + name);
}

const states = [];
await api.event.listen("twins-state", (event) => states.push(event.payload));

const errorLine = () => (byId("account-error").hidden ? "" : byId("account-error").textContent);
const idle = () => byId("account-dialog").getAttribute("aria-busy") === "false";
const controls = () => byId("twins-controls");
const rows = () => [...controls().querySelectorAll(".twins-control-row")].map((row) => row.firstChild.textContent);
const rowsAre = (expected) => !controls().hidden && rows().join("|") === expected.join("|");
const buttonsOf = (row) => [...row.querySelectorAll("button")].map((b) => b.textContent);
const named = (root, text) => [...root.querySelectorAll("button")].find((b) => b.textContent === text) || null;
const rowButton = (slot, text) => {
  const row = controls().querySelectorAll(".twins-control-row")[slot];
  return row ? named(row, text) : null;
};
const cardButton = (name) => document.querySelector('#account-characters button[aria-label$=" ' + name + '"]');
const slotButton = (slot) => document.querySelector('#account-characters button[data-session-slot="' + slot + '"]');
const running = () => window.ValmorenTwins.running();
const playLabel = () => byId("play-label").textContent;
const status = () => api.core.invoke("twins_status", {});
// A player clicks a button once it takes clicks: the view draws its buttons
// disabled while one of its commands runs, and a state report may show the
// new session before that command has answered.
async function press(find, what) {
  if (!await until(() => { const b = find(); return b && !b.disabled; }, what)) return false;
  find().click();
  return true;
}
const refusal = (promise) => promise.then((answer) => "answered " + JSON.stringify(answer), (text) => String(text));

async function signIn() {
  byId("account-login").value = "demo@valmorin.test";
  byId("account-password").value = "valmorin-demo";
  byId("account-submit").click();
  return until(() => idle() && !byId("account-profile").hidden && cardButton("Arkan"),
    () => "the signed-in view: " + errorLine());
}

// 1. The first install, signed out: nothing to prewarm.
if (!await until(() => byId("welcome-dialog").open, "the welcome dialog")) return fail();
byId("welcome-install").click();
if (!await until(() => !byId("welcome-dialog").open && playLabel() === "JOUER" && !byId("play").disabled,
  "the installed game")) return fail();
expect(byId("verification-details").textContent === "Le jeu est prêt",
  "after the install: " + byId("verification-details").textContent);
if (!await step("installed")) return fail();

// 2. Signed in, a file check: once it is done the page prewarms a hidden
// client, which the page never sees as running.
byId("account-nav").click();
if (!await until(() => byId("account-dialog").open, "the account dialog")) return fail();
if (!await signIn()) return fail();
let sawBusy = false;
const strip = document.querySelector(".verification-strip");
new MutationObserver(() => { if (strip.classList.contains("is-busy")) sawBusy = true; })
  .observe(strip, { attributes: true, attributeFilter: ["class"] });
document.querySelector(".settings-button").click();
if (!await until(() => byId("settings-dialog").open && !byId("verify").disabled, "the file check button")) return fail();
const before = states.length;
byId("verify").click();
if (!await until(() => sawBusy && !strip.classList.contains("is-busy"), "the file check")) return fail();
expect(byId("verification-title").textContent === "Vérification terminée",
  "the file check: " + byId("verification-title").textContent);
// Started, ready, its first report: three "twins-state" events, each with the
// state of no running client.
if (!await until(() => states.length >= before + 3, "the prewarmed client's reports")) return fail();
expect(states.slice(before).every((s) => s.running === false && s.account_id === null &&
  s.sessions.every((session) => session.phase === "closed")),
  "a prewarmed client showed: " + JSON.stringify(states.slice(before)));
expect(!running() && playLabel() === "JOUER", "prewarmed, the page shows " + playLabel());
if (!await step("prewarmed")) return fail();

// 3. The principal, from its character card: the hidden client is woken.
byId("account-nav").click();
if (!await until(() => byId("account-dialog").open && idle() && cardButton("Arkan"), "the characters")) return fail();
if (!await press(() => cardButton("Arkan"), "Arkan's button")) return fail();
if (!await until(() => rowsAre(["Arkan · En jeu"]), () => "the principal's row: " + rows().join("|") + " " + errorLine())) {
  return fail();
}
expect(errorLine() === "", "connecting the principal: " + errorLine());
expect(controls().querySelector("h4").textContent === "Sessions en cours", "the controls' title");
const arkan = cardButton("Arkan");
expect(arkan.textContent === "Afficher" && arkan.getAttribute("aria-label") === "Afficher Arkan",
  "Arkan's button: " + arkan.textContent);
expect(arkan.closest(".character-card").querySelector(".character-session-status").textContent === "En jeu",
  "Arkan's card status");
const brume = cardButton("Brume");
expect(brume.disabled && brume.title.startsWith("Un autre personnage utilise déjà ce compte."),
  "Brume's button while Arkan plays: " + brume.disabled + " " + brume.title);
expect(slotButton(0).textContent === "Afficher le principal", "slot 0 button: " + slotButton(0).textContent);
expect(running() && playLabel() === "REPRENDRE", "the Play button: " + playLabel());
if (!await step("principal")) return fail();

// 4. The twin: first with no character, then Ombre from its card.
if (!await press(() => slotButton(1), "the twin's slot button")) return fail();
if (!await until(() => rowsAre(["Arkan · En jeu", "Jumeau · Choix du personnage"]),
  () => "the twin's row: " + rows().join("|") + " " + errorLine())) return fail();
expect(slotButton(1).textContent === "Afficher le jumeau", "slot 1 button: " + slotButton(1).textContent);
if (!await press(() => cardButton("Ombre"), "Ombre's button")) return fail();
if (!await until(() => rowsAre(["Arkan · En jeu", "Ombre · En jeu"]),
  () => "Ombre's row: " + rows().join("|") + " " + errorLine())) return fail();
const [principalRow, twinRow] = controls().querySelectorAll(".twins-control-row");
expect(buttonsOf(principalRow).join("|") === "Afficher", "the principal's buttons: " + buttonsOf(principalRow));
expect(buttonsOf(twinRow).join("|") === "Afficher|Fermer le jumeau", "the twin's buttons: " + buttonsOf(twinRow));
expect(named(controls(), "Fermer les sessions de jeu") !== null, "no button to close the sessions");
expect((await status()).active === 1, "the twin is not in front after its connect");
if (!await step("two-sessions")) return fail();
// The rows sit below the cards: scrolled to, as a player does.
controls().scrollIntoView({ block: "end" });
if (!await step("two-sessions-rows")) return fail();

// 5. While the client runs, neither an update nor a folder change.
const installed = (await api.core.invoke("status", {})).install_dir;
const update = await refusal(api.core.invoke("update", {}));
expect(update === "Fermez les sessions de jeu avant de mettre le client à jour.", "update: " + update);
const folder = await refusal(api.core.invoke("set_install_dir", { dir: installed + "-ailleurs" }));
expect(folder === "Fermez les sessions de jeu avant de changer le dossier du client.", "folder change: " + folder);
expect((await api.core.invoke("status", {})).install_dir === installed, "the folder changed");

// 6. "Afficher" brings each session to the front.
for (const slot of [0, 1]) {
  await press(() => rowButton(slot, "Afficher"), "Afficher");
  let active = -1;
  const shown = async () => { active = (await status()).active; return active === slot; };
  for (let waited = 0; waited < 60000 && !await shown(); waited += 100) await pause(100);
  expect(active === slot, "Afficher on slot " + slot + " left slot " + active + " in front");
}

// 7. Reconnecter, only offered for a session that dropped.
expect(!named(controls(), "Reconnecter"), "Reconnecter offered for sessions in play");

// 8. The twin closes alone, then both sessions.
if (!await press(() => rowButton(1, "Fermer le jumeau"), "Fermer le jumeau")) return fail();
if (!await until(() => rowsAre(["Arkan · En jeu"]), () => "the twin closed: " + rows().join("|"))) return fail();
expect(cardButton("Ombre").textContent === "Connecter", "Ombre's button after the close");
expect(slotButton(1).textContent === "Ajouter un personnage jumeau", "slot 1 button after the close");
if (!await press(() => named(controls(), "Fermer les sessions de jeu"), "Fermer les sessions de jeu")) return fail();
if (!await until(() => controls().hidden && !running(), "the sessions closed")) return fail();
expect(cardButton("Arkan").textContent === "Connecter", "Arkan's button after the close");
await until(() => playLabel() === "JOUER", "the Play button after the close");
if (!await step("closed")) return fail();

// 9. Connected again with "Choisir un personnage": a new client starts.
if (!await press(() => slotButton(0), "the principal's slot button")) return fail();
if (!await until(() => rowsAre(["Principal · Choix du personnage"]),
  () => "the new principal: " + rows().join("|") + " " + errorLine())) return fail();
if (!await step("connected-again")) return fail();

// 10. Signing out asks first (the test answers OK), then ends the client.
const signedOut = until(() => idle() && !byId("account-form").hidden, "the form after the sign-out");
window.webkit.messageHandlers.valmorinTestStep.postMessage("confirm-sign-out");
byId("account-logout").click();
if (!await signedOut) return fail();
expect(controls().hidden && !running(), "sessions shown after the sign-out");
expect(errorLine() === "", "sign-out: " + errorLine());
if (!await step("signed-out")) return fail();

// 11. Closing the window while the sessions run ends the client and the launcher.
if (!await signIn()) return fail();
if (!await press(() => cardButton("Arkan"), "Arkan's button")) return fail();
if (!await until(() => rowsAre(["Arkan · En jeu"]), () => "the principal again: " + rows().join("|") + " " + errorLine())) {
  return fail();
}
if (failures.length) return fail();
if (!await step("closing")) return fail();
byId("close").click();
await pause(60000);
return "FAIL the launcher did not end";
