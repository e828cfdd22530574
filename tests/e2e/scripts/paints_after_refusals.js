// Each navigation the shell refuses (a form sent by the engine, by GET or
// POST, and an address elsewhere) leaves the page where it was and still
// painting. After each refusal the page covers itself with a colour of its
// own and names the step; the test, which sends no input in between, finds
// that colour on the screen and then presses Shift for the next one. The
// sign-in dialog stays open, as when a form is sent from it.
const byId = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const address = location.href;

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

function sendForm(method) {
  const form = document.createElement("form");
  form.action = "index.html";
  form.method = method;
  form.innerHTML = '<input name="password" value="fuite">';
  byId("account-dialog").appendChild(form);
  form.submit();
  form.remove();
}

const refusals = [
  { step: "form", colour: "rgb(0, 200, 0)", refuse: () => sendForm("get") },
  { step: "form-post", colour: "rgb(200, 0, 200)", refuse: () => sendForm("post") },
  { step: "elsewhere", colour: "rgb(0, 0, 200)", refuse: () => { location.href = "https://example.invalid/"; } },
];

if (!await until(() => byId("welcome-dialog").open, "the welcome dialog")) return "FAIL " + failures.join("; ");
byId("account-nav").click();
const cover = document.createElement("div");
cover.style.cssText = "position: fixed; inset: 0; z-index: 10";
// Inside the modal dialog, so that it is drawn above everything.
byId("account-dialog").appendChild(cover);
for (const [index, refusal] of refusals.entries()) {
  refusal.refuse();
  // Long enough for the engine to have refused it.
  await pause(1000);
  expect(location.href === address, refusal.step + " changed the address to " + location.href);
  cover.style.background = refusal.colour;
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  window.webkit.messageHandlers.valmorinTestStep.postMessage(refusal.step);
  if (!await until(() => shiftPresses > index, "the picture after " + refusal.step)) break;
}
return failures.length === 0 ? "PASS painted after three refusals" : "FAIL " + failures.join("; ");
