// A player's sign-in through "Mon compte", against the demo account service
// on loopback: a wrong password first, then the right one, the characters,
// then the sign-out. The test presses Shift once it has taken each picture.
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

// A form sent by the engine, not by a script handler, must not navigate:
// its field would land in the address.
const stray = document.createElement("form");
stray.action = "index.html";
stray.innerHTML = '<input name="password" value="fuite">';
document.body.appendChild(stray);
stray.submit();
await pause(1000);
expect(location.href === address, "a submitted form changed the address to " + location.href);
stray.remove();

byId("account-nav").click();
if (!await until(() => byId("account-dialog").open, "the account dialog")) return fail();
await pause(500);
expect(errorLine() === "", "the service is not available: " + errorLine());
await until(() => shiftPresses >= 1, "the picture of the form");

const submit = (login, password) => {
  byId("account-login").value = login;
  byId("account-password").value = password;
  byId("account-submit").click();
};
submit("demo@valmorin.test", "faux");
if (!await until(() => idle() && errorLine() !== "", "the refusal")) return fail();
expect(errorLine() === "Identifiant ou mot de passe incorrect.", "the refusal: " + errorLine());
expect(byId("account-password").value === "", "the password field kept its text");
await until(() => shiftPresses >= 2, "the picture of the error");

submit("  demo@valmorin.test ", "valmorin-demo");
if (!await until(() => idle() && !byId("account-profile").hidden, "the signed-in view: " + errorLine())) return fail();
const cards = [...document.querySelectorAll("#account-characters .character-card")];
expect(cards.length === 4, "cards: " + cards.length);
expect(byId("account-name").textContent === "Aventurière démo", "name: " + byId("account-name").textContent);
const lines = cards.map((card) => card.querySelector(".muted").textContent);
expect(lines.join("|") === "Eniripsa · Niveau 142|Iop · Niveau 87|Crâ · Niveau 200|Steamer · Niveau 12",
  "lines: " + lines.join("|"));
const portrait = cards[0].querySelector("img");
await until(() => portrait && portrait.complete, "the portrait");
expect(portrait && portrait.naturalWidth > 0 && portrait.getAttribute("src") === "assets/classes/7_f.png",
  "the portrait did not load");
expect(cards[3].querySelector(".character-emblem").textContent === "M", "the emblem without a portrait");
await until(() => shiftPresses >= 3, "the picture of the characters");

byId("account-logout").click();
if (!await until(() => idle() && !byId("account-form").hidden, "the form after sign-out")) return fail();
expect(errorLine() === "", "sign-out: " + errorLine());
expect(byId("account-message").textContent === "Connectez-vous avec votre compte du site Valmorin.", "signed-out message");

expect(location.href === address, "the address changed to " + location.href);
expect(history.length === historyLength, "the history grew");
return failures.length === 0 ? "PASS signed in and out" : fail();
