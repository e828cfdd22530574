// A keyboard player closes the dialogs with Escape: the welcome dialog of the
// first install, the settings, "Mon compte" (its password and code emptied),
// and of two dialogs only the one on top. The page names each state and the
// test presses a real Escape in the window; by the time the key is released
// the dialog is closed and the focus is back on the button that opened it.
const byId = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const openIds = () => [...document.querySelectorAll("dialog[open]")].map((d) => d.id).join(",");
const focusedName = () => {
  const el = document.activeElement;
  return el ? el.id || el.getAttribute("aria-label") || el.tagName : "";
};

async function until(test, what, ms = 30000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  failures.push("timed out waiting for " + what);
  return false;
}

// Names the step, then resolves once the test's Escape has been released.
let released = 0;
window.addEventListener("keyup", (event) => { if (event.key === "Escape") released++; }, true);
async function escapeAt(step) {
  const before = released;
  window.webkit.messageHandlers.valmorinTestStep.postMessage(step);
  return until(() => released > before, "the Escape of " + step);
}

// Opens a dialog as a player does, through its button, which keeps the focus.
function openWith(button) {
  button.focus();
  button.click();
}

// Nothing is installed: the first run opens the welcome dialog; the Play
// button ("INSTALLER") opens it again.
if (!await until(() => byId("welcome-dialog").open, "the welcome dialog")) return "FAIL " + failures.join("; ");
byId("welcome-dialog").close();
await until(() => !byId("play").disabled, "the Play button");
openWith(byId("play"));
expect(openIds() === "welcome-dialog", "Play opened " + openIds());
if (await escapeAt("welcome")) {
  expect(openIds() === "", "after Escape on the welcome dialog: " + openIds());
  expect(document.activeElement === byId("play"), "focus after the welcome dialog: " + focusedName());
}

const settingsButton = document.querySelector(".settings-button");
openWith(settingsButton);
expect(openIds() === "settings-dialog", "the settings button opened " + openIds());
if (await escapeAt("settings")) {
  expect(openIds() === "", "after Escape on the settings: " + openIds());
  expect(document.activeElement === settingsButton, "focus after the settings: " + focusedName());
}

openWith(byId("account-nav"));
expect(openIds() === "account-dialog", "the account button opened " + openIds());
byId("account-login").value = "joueur";
byId("account-password").value = "secret";
byId("account-code").value = "123456";
byId("account-password").focus();
if (await escapeAt("account")) {
  expect(openIds() === "", "after Escape on the account dialog: " + openIds());
  const fields = ["account-login", "account-password", "account-code"].map((id) => byId(id).value).join("|");
  expect(fields === "joueur||", "the account fields after Escape: " + fields);
  expect(document.activeElement === byId("account-nav"), "focus after the account dialog: " + focusedName());
}

// The twin view shows its game-password prompt over the account dialog.
openWith(byId("account-nav"));
byId("game-login-dialog").showModal();
if (await escapeAt("stacked")) {
  expect(openIds() === "account-dialog", "after Escape on the prompt: " + openIds());
  // The engine's own late handling of that key must not close the next one.
  await pause(3000);
  expect(openIds() === "account-dialog", "three seconds after Escape on the prompt: " + openIds());
}
if (await escapeAt("last")) {
  expect(openIds() === "", "after Escape on the account dialog under the prompt: " + openIds());
  expect(document.activeElement === byId("account-nav"), "focus after the last dialog: " + focusedName());
}

return failures.length === 0 ? "PASS five dialogs closed by Escape" : "FAIL " + failures.join("; ");
