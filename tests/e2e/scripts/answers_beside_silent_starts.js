// The test connects to the launcher's single-instance service and stays
// silent there; meanwhile the window must keep answering commands. Then a
// real later start still brings the page "relaunch".
const api = window.__VALMORIN__;
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The page's timers run in the page's own process: they fire even while the
// launcher's window is held.
const within = (promise, ms) => Promise.race([settle(promise), pause(ms).then(() => ({ hung: true }))]);

const relaunched = new Promise((resolve) => api.event.listen("relaunch", resolve));
let told = false;
window.addEventListener("keydown", (event) => { if (event.key === "Shift") told = true; });
window.webkit.messageHandlers.valmorinTestStep.postMessage("ready");
// Asks until the test says its silent connections are made (Shift), and a
// little after.
let asked = 0;
for (let after = 0; after < 10 && asked < 300; ++asked) {
  const answer = await within(api.core.invoke("status"), 5000);
  if (!answer.value) return "FAIL a command while silent connections wait: " + JSON.stringify(answer);
  if (told) ++after;
  await pause(100);
}
if (!told) return "FAIL the test never said its connections were made";
window.webkit.messageHandlers.valmorinTestStep.postMessage("answered");
const again = await within(relaunched, 30000);
return again.hung ? "FAIL no relaunch" : "PASS";
