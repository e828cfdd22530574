// A player's first run, through the page's elements only: the welcome
// dialog's install, the progress strip while the files come, the installed
// version in the settings, then Play. The test presses Shift in the window
// once it has taken each picture (before the install, after it).
const byId = (id) => document.getElementById(id);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };

let shiftPresses = 0;
window.addEventListener("keydown", (event) => { if (event.key === "Shift") shiftPresses++; }, true);

async function until(test, what, ms = 60000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  failures.push("timed out waiting for " + what);
  return false;
}

const strip = () => ({
  title: byId("verification-title").textContent,
  percent: byId("verification-percent").textContent,
  fill: byId("fill").style.width,
  details: byId("verification-details").textContent,
});
const seen = [];
const note = () => {
  const now = strip();
  const last = seen[seen.length - 1];
  if (!last || JSON.stringify(last) !== JSON.stringify(now)) seen.push(now);
};
new MutationObserver(note).observe(document.querySelector(".verification-strip"),
  { subtree: true, childList: true, characterData: true, attributes: true });

const welcome = byId("welcome-dialog");
if (!await until(() => welcome.open, "the welcome dialog")) return "FAIL " + failures.join("; ");
// The dialog gave the focus to its close button without any key pressed: no ring.
const focused = document.activeElement;
expect(getComputedStyle(focused).outlineStyle === "none",
  "a focus ring at start on " + (focused.getAttribute("aria-label") || focused.id));
const folder = byId("welcome-dir").textContent;
expect(folder.endsWith("/.local/share/Valmorin"), "the default folder: " + folder);
expect(byId("verification-details").textContent === "En attente d’installation",
  "the strip before: " + JSON.stringify(strip()));
await until(() => shiftPresses >= 1, "the picture before the install");

note();
byId("welcome-install").click();
const play = byId("play");
const label = byId("play-label");
const ready = () => !welcome.open && label.textContent === "JOUER" && !play.disabled;
if (!await until(ready, "JOUER enabled")) return "FAIL " + failures.join("; ") + " " + JSON.stringify(seen);

// The strip went through a part-way download (the test holds the last file)
// and ended full.
const downloading = seen.filter((s) => s.title === "Téléchargement des fichiers");
const partWay = downloading.find((s) => {
  const percent = parseInt(s.percent, 10);
  return percent > 0 && percent < 100 && s.fill === percent + "%" && /^[12] \/ 3 fichiers$/.test(s.details);
});
expect(partWay !== undefined, "no part-way download in " + JSON.stringify(seen));
const end = strip();
expect(end.percent === "100 %" && end.fill === "100%" && end.details === "Le jeu est prêt",
  "the strip after: " + JSON.stringify(end));

await until(() => shiftPresses >= 2, "the picture after the install");

// The settings show the installed version.
document.querySelector(".settings-button").click();
const settings = byId("settings-dialog");
await until(() => settings.open, "the settings");
const versions = byId("versions").textContent;
expect(/^Launcher \S+ · Jeu player-1$/.test(versions), "versions: " + versions);
settings.querySelector("[data-close]").click();
await until(() => !settings.open, "the settings to close");

play.click();
const toast = byId("toast");
await until(() => toast.textContent === "Le jeu est lancé. Bonne aventure !", "the started toast: " + toast.textContent);
const error = byId("error-dialog");
expect(!error.open, "an error: " + byId("error").textContent);

return failures.length === 0 ? "PASS played" : "FAIL " + failures.join("; ");
