// The test puts TONE_M4A before this text: the Base64 of
// tests/e2e/fixtures/tone.m4a, 3.5 s of a 440 Hz tone in AAC inside MP4.
// Imported without a media type (as some systems give an M4A file), it plays;
// a file named .m4a whose bytes are no audio shows a playback failure text.
const byId = (id) => document.getElementById(id);
const audio = byId("music");
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const seen = () => JSON.stringify({
  src: audio.currentSrc.slice(0, 40), paused: audio.paused, time: audio.currentTime,
  error: audio.error && audio.error.code, title: byId("track-title").textContent,
  message: byId("music-message").textContent,
});

async function until(test, what, ms = 20000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  failures.push("timed out waiting for " + what + ": " + seen());
  return false;
}

function choose(name, bytes) {
  const chosen = new DataTransfer();
  chosen.items.add(new File([bytes], name));
  const input = byId("music-file");
  input.files = chosen.files;
  input.dispatchEvent(new Event("change"));
}

await window.ValmorenAudio.ready;
choose("Tonalité.m4a", Uint8Array.from(atob(TONE_M4A), (c) => c.charCodeAt(0)));
if (await until(() => byId("track-title").textContent === "Tonalité" && !audio.paused && audio.currentTime > 0,
  "the M4A track to play")) {
  const from = audio.currentTime;
  await until(() => audio.currentTime >= from + 0.5, "the M4A track's time to advance");
}

// The same length of bytes that are no audio at all.
const noise = new Uint8Array(22324);
for (let i = 0, x = 12345; i < noise.length; ++i) noise[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
choose("Bruit.m4a", noise);
const failureTexts = ["Impossible de lire cette piste. Choisissez un autre fichier audio.",
  "Ce fichier ne peut pas être lu. Choisissez une autre musique."];
await until(() => byId("track-title").textContent === "Bruit" && audio.error !== null &&
  failureTexts.includes(byId("music-message").textContent), "the failure text");

return failures.length === 0 ? "PASS m4a" : "FAIL " + failures.join("; ");
