// Second run: the imported track is current and plays by itself.
const byId = (id) => document.getElementById(id);
const audio = byId("music");
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const failures = [];
const seen = () => JSON.stringify({
  src: audio.currentSrc, paused: audio.paused, time: audio.currentTime, error: audio.error && audio.error.code,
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

await window.ValmorenAudio.ready;
if (byId("track-title").textContent !== "Ma musique") return "FAIL current track: " + seen();
if (byId("music-remove").disabled) failures.push("the removal is disabled");
if (await until(() => !audio.paused && audio.currentTime > 0, "the kept track to play")) {
  const from = audio.currentTime;
  await until(() => audio.currentTime >= from + 0.5, "the kept track's time to advance");
  if (!audio.currentSrc.startsWith("blob:valmorin://app/")) failures.push("kept track's address: " + seen());
}
return failures.length === 0 ? "PASS kept" : "FAIL " + failures.join("; ");
