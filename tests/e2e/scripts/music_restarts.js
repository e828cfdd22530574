// A 30 MiB personal track, made current and started ten times, each time
// under a new object address, then paused, rewound and started again: each
// start and each restart plays. Then "Retirer" brings the built-in track
// back, which plays from an object address of the page's own origin.
const byId = (id) => document.getElementById(id);
const audio = byId("music");
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Printed by the launcher as it goes, so that a stall shows where it stood.
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);
const failures = [];
const seen = () => JSON.stringify({
  src: audio.currentSrc.slice(0, 40), paused: audio.paused, time: audio.currentTime,
  error: audio.error && audio.error.code, why: audio.error && audio.error.message, ready: audio.readyState,
  title: byId("track-title").textContent, message: byId("music-message").textContent,
});

async function until(test, what, ms = 30000) {
  for (let waited = 0; waited < ms; waited += 50) {
    if (test()) return true;
    await pause(50);
  }
  failures.push("timed out waiting for " + what + ": " + seen());
  step(failures[failures.length - 1]);
  return false;
}

// Playing, and its time moves on.
async function plays(what) {
  if (!await until(() => !audio.paused && !audio.ended && audio.currentTime > 0, what + " to play")) return;
  const from = audio.currentTime;
  await until(() => audio.currentTime >= from + 0.3, what + "'s time to advance");
}

step("waiting for the player");
await window.ValmorenAudio.ready;
step("player ready");
await plays("the built-in track");
step("built-in track played");

const builtIn = await (await fetch("audio/valmori.mp3")).blob();
const parts = [];
for (let size = 0; size < 30 * 1024 * 1024; size += builtIn.size) parts.push(builtIn);
const bytes = new Blob(parts).slice(0, 30 * 1024 * 1024);
step("30 MiB track made");
const addresses = new Set();
for (let round = 1; round <= 10; ++round) {
  const name = "Piste " + round;
  const chosen = new DataTransfer();
  chosen.items.add(new File([bytes], name + ".mp3", { type: "audio/mpeg" }));
  const input = byId("music-file");
  input.files = chosen.files;
  input.dispatchEvent(new Event("change"));
  await until(() => byId("track-title").textContent === name && !byId("music-import").disabled, name + " stored");
  await plays(name);
  if (!audio.currentSrc.startsWith("blob:valmorin://app/")) failures.push(name + " is not played from an object address: " + seen());
  addresses.add(audio.currentSrc);

  byId("music-play").click();
  await until(() => audio.paused, name + " paused");
  audio.currentTime = 0;
  byId("music-play").click();
  await plays(name + " restarted");
  step(name + " started and restarted");
}
if (addresses.size !== 10) failures.push("the ten starts used " + addresses.size + " addresses");

step("removing");
byId("music-remove").click();
await until(() => byId("music-message").textContent === "Musique officielle rétablie." && !byId("music-import").disabled,
  "the removal");
if (byId("track-title").textContent !== "Valmori") failures.push("the removal left " + seen());
if (!audio.paused) failures.push("the built-in track started by itself after the removal");
byId("music-play").click();
await plays("the built-in track after the removal");
if (!audio.currentSrc.startsWith("blob:valmorin://app/")) failures.push("built-in address after the removal: " + seen());
step("built-in track back");
// The removed track's address is released.
for (const address of addresses) {
  // An address that gives no answer within 5 s serves no bytes either.
  const still = await Promise.race([fetch(address).then(() => true, () => false), pause(5000).then(() => false)]);
  if (still) failures.push("an address of a track no longer current still answers: " + address.slice(0, 40));
}

return failures.length === 0 ? "PASS restarts" : "FAIL " + failures.join("; ");
