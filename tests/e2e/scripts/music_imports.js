// First run: the built-in track plays by itself at start; then the player
// imports a personal track (the built-in bytes under another name), which
// is stored for the next run and plays at once: the status line shows that
// it is stored, then the start's own text.
const byId = (id) => document.getElementById(id);
const audio = byId("music");
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const seen = () => JSON.stringify({
  src: audio.currentSrc, paused: audio.paused, time: audio.currentTime, error: audio.error && (audio.error.code + " " + audio.error.message),
  title: byId("track-title").textContent, message: byId("music-message").textContent,
});

async function until(test, what, ms = 20000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  failures.push("timed out waiting for " + what + ": " + seen());
  return false;
}

// Playing, and its time moves on.
async function plays(what) {
  if (!await until(() => !audio.paused && !audio.ended && audio.currentTime > 0, what + " to play")) return;
  const from = audio.currentTime;
  await until(() => audio.currentTime >= from + 0.5, what + "'s time to advance");
}

await window.ValmorenAudio.ready;
await plays("the built-in track");
expect(byId("track-title").textContent === "Valmori", "built-in title: " + seen());
expect(byId("music-source").textContent === "Musique du launcher · En lecture", "source line: " + seen());
await until(() => byId("music-message").textContent === "Votre musique est prête. Les réglages sont mémorisés.",
  "the ready text");
// The engine plays no media from the page's own scheme: the built-in track's
// bytes come from there and play from an object address of the page's origin.
expect(audio.currentSrc.startsWith("blob:valmorin://app/"), "built-in address: " + seen());

const messages = [];
const line = byId("music-message");
new MutationObserver(() => messages.push(line.textContent))
  .observe(line, { childList: true, characterData: true, subtree: true });
const bytes = await (await fetch("audio/valmori.mp3")).blob();
const chosen = new DataTransfer();
chosen.items.add(new File([bytes], "Ma musique.mp3", { type: "audio/mpeg" }));
const input = byId("music-file");
input.files = chosen.files;
input.dispatchEvent(new Event("change"));
await until(() => byId("track-title").textContent === "Ma musique" && !byId("music-import").disabled,
  "the import to end");
await plays("the imported track");
await until(() => messages.length === 3, "the start's text after the stored one");
const expected = ["Enregistrement de la musique…", "Musique mémorisée : elle sera disponible au prochain lancement.",
  "Votre musique est prête. Les réglages sont mémorisés."];
expect(JSON.stringify(messages) === JSON.stringify(expected), "status texts: " + JSON.stringify(messages));
expect(byId("track-title").textContent === "Ma musique", "imported title: " + seen());
expect(audio.currentSrc.startsWith("blob:valmorin://app/"), "imported address: " + seen());
expect(!byId("music-remove").disabled, "the removal stays disabled");

return failures.length === 0 ? "PASS imported" : "FAIL " + failures.join("; ");
