// The launcher's side of music_rest_bench. The built-in track plays by itself
// at the first start; the benchmark samples, presses Shift, and the page
// moves to its next phase: paused, then three imports of a 30 MiB personal
// track each followed by "Retirer", then no media at all. The verdict holds
// the import and removal times in seconds.
const byId = (id) => document.getElementById(id);
const audio = byId("music");
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);
const seen = () => JSON.stringify({
  src: String(audio.currentSrc).slice(0, 40), paused: audio.paused, time: audio.currentTime,
  error: audio.error && audio.error.code, message: byId("music-message").textContent,
});

async function until(test, what, ms = 60000) {
  for (let waited = 0; waited < ms; waited += 20) {
    if (test()) return;
    await pause(20);
  }
  throw new Error("timed out waiting for " + what + ": " + seen());
}

function shiftPressed() {
  return new Promise((resolve) => {
    window.addEventListener("keydown", function pressed(event) {
      if (event.key !== "Shift") return;
      window.removeEventListener("keydown", pressed);
      resolve();
    });
  });
}

const playing = () => !audio.paused && !audio.ended && audio.currentTime > 0;
const seconds = (from) => Number(((performance.now() - from) / 1000).toFixed(3));

try {
  await window.ValmorenAudio.ready;
  await until(playing, "the built-in track to play");
  let next = shiftPressed();
  step("playing");
  await next;

  byId("music-play").click();
  await until(() => audio.paused, "the pause");
  next = shiftPressed();
  step("paused");
  await next;

  // 30 MiB of MPEG frames: the built-in track repeated and cut.
  const builtIn = await (await fetch("audio/valmori.mp3")).blob();
  const bytes = new Blob([builtIn, builtIn, builtIn, builtIn, builtIn, builtIn]).slice(0, 30 * 1024 * 1024);
  const imports = [], removals = [];
  for (let round = 0; round < 3; ++round) {
    const name = "Piste " + round;
    const chosen = new DataTransfer();
    chosen.items.add(new File([bytes], name + ".mp3", { type: "audio/mpeg" }));
    const input = byId("music-file");
    input.files = chosen.files;
    const imported = performance.now();
    input.dispatchEvent(new Event("change"));
    await until(() => byId("track-title").textContent === name && playing(), "the imported track to play");
    imports.push(seconds(imported));

    const removing = performance.now();
    byId("music-remove").click();
    await until(() => byId("music-message").textContent === "Musique officielle rétablie." &&
      !byId("music-import").disabled, "the removal");
    removals.push(seconds(removing));
  }

  audio.removeAttribute("src");
  audio.load();
  next = shiftPressed();
  step("no-media");
  await next;
  return "PASS import=" + imports.join(",") + " remove=" + removals.join(",");
} catch (error) {
  return "FAIL " + error.message;
}
