// A player's sign-in through "Mon compte", against the demo account service
// on loopback: a wrong password first, then the right one, the linked game
// account's principal and twin characters, then the sign-out. The test takes a
// picture at each step the page names and then presses Shift.
// The page's address never changes, even for a form sent by the engine itself.
const byId = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const address = location.href;
const historyLength = history.length;

let shiftPresses = 0;
window.addEventListener("keydown", (event) => { if (event.key === "Shift") shiftPresses++; }, true);

async function until(test, what, ms = 30000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  failures.push("timed out waiting for " + what);
  return false;
}
const fail = () => "FAIL " + failures.join("; ");
const errorLine = () => (byId("account-error").hidden ? "" : byId("account-error").textContent);
const idle = () => byId("account-dialog").getAttribute("aria-busy") === "false";
// Tells the test that a state is on screen (two frames later), then waits for
// its Shift.
async function picture(step, presses, what) {
  expect(byId("account-dialog").open && !byId("welcome-dialog").open, "the account dialog is not in front at " + step);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  window.webkit.messageHandlers.valmorinTestStep.postMessage(step);
  await until(() => shiftPresses >= presses, what);
}

// Nothing is installed: the first run opens the welcome dialog by itself;
// "Mon compte" then takes its place.
if (!await until(() => byId("welcome-dialog").open, "the welcome dialog")) return fail();
byId("account-nav").click();
if (!await until(() => byId("account-dialog").open, "the account dialog")) return fail();
await pause(500);
expect(errorLine() === "", "the service is not available: " + errorLine());
await picture("form", 1, "the picture of the form");

const submit = (login, password) => {
  byId("account-login").value = login;
  byId("account-password").value = password;
  byId("account-submit").click();
};
submit("demo@valmorin.test", "faux");
if (!await until(() => idle() && errorLine() !== "", "the refusal")) return fail();
expect(errorLine() === "Identifiant ou mot de passe incorrect.", "the refusal: " + errorLine());
expect(byId("account-password").value === "", "the password field kept its text");
await picture("refused", 2, "the picture of the error");

submit("  demo@valmorin.test ", "valmorin-demo");
if (!await until(() => idle() && !byId("account-profile").hidden, "the signed-in view: " + errorLine())) return fail();
// The profile links a game account: the twin view draws it, principal and twin
// columns, instead of the site account's own characters.
const area = byId("account-characters");
const sections = [...area.querySelectorAll(".game-account")];
expect(sections.length === 1, "game account sections: " + sections.length);
const heading = area.querySelector(".game-account-heading");
expect(heading && heading.textContent === "Compte de jeu · aventuriere",
  "heading: " + (heading && heading.textContent));
const slots = [...area.querySelectorAll(".game-account-slot")];
expect(slots.map((slot) => slot.querySelector("h4").textContent).join("|") === "Principal|Jumeau",
  "slot titles: " + slots.map((slot) => slot.querySelector("h4").textContent).join("|"));
const cardsOf = (slot) => (slots[slot] ? [...slots[slot].querySelectorAll(".character-card")] : []);
const lineOf = (card) => card.querySelector("strong").textContent + " " + card.querySelector(".muted").textContent;
expect(cardsOf(0).map(lineOf).join("|") === "Arkan Iop · Niveau 42|Brume Enutrof · Niveau 17",
  "principal cards: " + cardsOf(0).map(lineOf).join("|"));
expect(cardsOf(1).map(lineOf).join("|") === "Ombre Crâ · Niveau 12",
  "twin cards: " + cardsOf(1).map(lineOf).join("|"));
expect(area.querySelectorAll(".character-card").length === 3, "cards: " + area.querySelectorAll(".character-card").length);
const buttons = [...area.querySelectorAll(".character-card button")];
expect(buttons.map((b) => b.textContent + "/" + b.getAttribute("aria-label")).join("|") ===
  "Connecter/Connecter Arkan|Connecter/Connecter Brume|Connecter/Connecter Ombre",
  "card buttons: " + buttons.map((b) => b.getAttribute("aria-label")).join("|"));
expect(buttons.every((b) => !b.disabled), "a card button is disabled");
const controls = slots.map((slot) => slot.querySelector(":scope > button"));
expect(controls.map((b) => b && b.textContent).join("|") === "Choisir un personnage|Ajouter un personnage jumeau",
  "slot buttons: " + controls.map((b) => b && b.textContent).join("|"));
expect(byId("twins-controls").hidden, "session controls shown while no session runs");
expect(byId("account-message").textContent === "Les personnages de vos comptes de jeu liés au site.",
  "signed-in message: " + byId("account-message").textContent);
expect(byId("account-name").textContent === "Aventurière démo", "name: " + byId("account-name").textContent);
const portraits = cardsOf(0).concat(cardsOf(1)).map((card) => card.querySelector(".character-emblem img"));
await until(() => portraits.every((p) => p && p.complete), "the portraits");
expect(portraits.map((p) => p && p.getAttribute("src")).join("|") ===
  "assets/classes/8_m.png|assets/classes/3_f.png|assets/classes/9_m.png",
  "portraits: " + portraits.map((p) => p && p.getAttribute("src")).join("|"));
expect(portraits.every((p) => p && p.naturalWidth > 0), "a portrait did not load");
await picture("signed-in", 3, "the picture of the characters");

byId("account-logout").click();
if (!await until(() => idle() && !byId("account-form").hidden, "the form after sign-out")) return fail();
expect(errorLine() === "", "sign-out: " + errorLine());
expect(byId("account-message").textContent === "Connectez-vous avec votre compte du site Valmorin.", "signed-out message");

// A form sent by the engine, not by a script handler, must not navigate:
// its field would land in the address. That the page keeps painting after
// such a refusal is checked with pictures of its own (paints_after_refusals.js).
const stray = document.createElement("form");
stray.action = "index.html";
stray.innerHTML = '<input name="password" value="fuite">';
document.body.appendChild(stray);
stray.submit();
await pause(1000);
expect(location.href === address, "a submitted form changed the address to " + location.href);
stray.remove();

expect(location.href === address, "the address changed to " + location.href);
expect(history.length === historyLength, "the history grew");
return failures.length === 0 ? "PASS signed in and out" : fail();
