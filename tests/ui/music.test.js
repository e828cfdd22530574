"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { release } = require("./support/fake_native");
const { viewState, pick } = require("./support/main_view");
const {
  FIRST_RECORD, musicPage, ready, musicView, storedRecord, storedTrack, chooseFile, settled, waitPlaying, waitMessage,
  recordMessages, recordedMessages,
} = require("./support/music");

const { openPage } = pageHarness();

const READY = "Votre musique est prête. Les réglages sont mémorisés.";
const REFUSED = "Choisissez un fichier MP3, OGG, WAV, FLAC ou M4A de 40 Mo maximum.";
const SAVING = "Enregistrement de la musique…";
const SAVED = "Musique mémorisée : elle sera disponible au prochain lancement.";
const NOT_SAVED = "Musique disponible pour cette session ; sa mémorisation a échoué.";
const STORAGE_DOWN = "Le stockage musical est indisponible ; vous pouvez choisir une piste pour cette session.";
const MAX_BYTES = 41943040;

const marked = (fields) => JSON.stringify({ ...FIRST_RECORD, ...fields });

// The record as the player's next change writes it (mute pressed twice), and
// whether the start itself wrote one.
async function recordInForce(page) {
  const before = (await musicView(page)).storedText;
  await page.click("#music-mute");
  await page.click("#music-mute");
  return { record: await storedRecord(page), before };
}

test("stored preferences are read, mended and written back", async (t) => {
  const cases = [
    { name: "nothing stored: the first start's record", record: undefined, expect: FIRST_RECORD, rewritten: true },
    { name: "a volume above 1 is read as 1", record: marked({ volume: 1.7 }), expect: { ...FIRST_RECORD, volume: 1 },
      rewritten: false, shown: { volume: "100 %", slider: "100" } },
    { name: "a volume given as a text is read as 0.6", record: marked({ volume: "0.5" }), expect: FIRST_RECORD,
      rewritten: false, shown: { volume: "60 %" } },
    { name: "a record that is not JSON gives the first start's record", record: '{"volume": 0.2,', expect: FIRST_RECORD,
      rewritten: true },
    {
      name: "a record without the mark turns pauseOnLaunch off",
      record: JSON.stringify({ ...FIRST_RECORD, pauseOnLaunch: true, pauseOnLaunchConfigured: undefined }),
      expect: FIRST_RECORD,
      rewritten: true,
      shown: { pauseOnLaunch: false },
    },
    {
      name: "a new built-in track resets loop, autoplay and the track choice, keeps volume and mute",
      record: marked({ volume: 0.25, muted: true, loop: false, autoplay: false, useBundledTrack: false,
        bundledTrack: "audio/ancienne.mp3" }),
      expect: { ...FIRST_RECORD, volume: 0.25, muted: true },
      rewritten: true,
      shown: { volume: "25 %", mutePressed: "true", muteLabel: "Rétablir le son", muteIcon: "#i-muted",
        loopPressed: "true", loopTitle: "Boucle activée", autoplay: true, title: "Valmori" },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage(musicPage({ record: c.record, native: false }));
      await ready(page);
      if (c.shown) assert.deepEqual(pick(await musicView(page), Object.keys(c.shown)), c.shown);
      const { record, before } = await recordInForce(page);
      assert.deepEqual(record, c.expect);
      assert.equal(before, c.rewritten ? JSON.stringify(c.expect) : c.record);
      await page.close();
    });
  }
});

test("a marked record of the same built-in track is kept as the player wrote it", async () => {
  // Another field order than the player's own: a rewrite would show.
  const record = JSON.stringify({ useBundledTrack: true, bundledTrack: "audio/valmori.mp3", pauseOnLaunchConfigured: true,
    pauseOnLaunch: true, autoplay: false, loop: false, muted: false, volume: 0.3 });
  const page = await openPage(musicPage({ record, native: false }));
  await ready(page);
  const view = await musicView(page);
  assert.equal(view.storedText, record);
  assert.deepEqual(pick(view, ["pauseOnLaunch", "autoplay", "loopPressed", "loopTitle", "volume", "fill", "playing", "play"]), {
    pauseOnLaunch: true, autoplay: false, loopPressed: "false", loopTitle: "Boucle désactivée", volume: "30 %",
    fill: "30%", playing: false, play: true,
  });
  assert.deepEqual(view.element, { volume: 0.3, muted: false, loop: false });
  await page.close();
});

test("the dock's controls change the element and the stored record", async () => {
  const page = await openPage(musicPage({ record: marked({ autoplay: false, muted: true }), native: false }));
  await ready(page);

  // Moving the slider while muted unmutes.
  await page.fill("#music-volume", "35");
  assert.deepEqual(pick(await musicView(page), ["volume", "fill", "mutePressed", "muteLabel", "muteIcon"]), {
    volume: "35 %", fill: "35%", mutePressed: "false", muteLabel: "Couper le son", muteIcon: "#i-volume",
  });
  assert.deepEqual(pick(await storedRecord(page), ["volume", "muted"]), { volume: 0.35, muted: false });

  // Volume 0 without mute: the muted icon, the button not pressed.
  await page.fill("#music-volume", "0");
  assert.deepEqual(pick(await musicView(page), ["volume", "mutePressed", "muteIcon"]),
    { volume: "0 %", mutePressed: "false", muteIcon: "#i-muted" });

  await page.click("#music-mute");
  await page.click("#music-loop");
  await page.click(".settings-button");
  await page.click("#music-autoplay");
  await page.click("#music-pause-on-launch");
  const view = await musicView(page);
  assert.deepEqual(pick(view, ["mutePressed", "muteLabel", "loopPressed", "loopTitle"]),
    { mutePressed: "true", muteLabel: "Rétablir le son", loopPressed: "false", loopTitle: "Boucle désactivée" });
  assert.deepEqual(view.element, { volume: 0, muted: true, loop: false });
  assert.deepEqual(await storedRecord(page),
    { ...FIRST_RECORD, volume: 0, muted: true, loop: false, autoplay: true, pauseOnLaunch: true });
  await page.close();
});

test("the built-in track starts by itself, and Play and pause follow the element", async () => {
  const page = await openPage(musicPage({ native: false }));
  await ready(page);
  await waitPlaying(page);
  await waitMessage(page, READY);
  assert.deepEqual(pick(await musicView(page), ["title", "titleTip", "source", "playLabel", "playTitle", "playIcon", "remove"]), {
    title: "Valmori", titleTip: "Valmori", source: "Musique du launcher · En lecture",
    playLabel: "Mettre la musique en pause", playTitle: "Mettre en pause", playIcon: "#i-pause", remove: false,
  });
  await page.click("#music-play");
  assert.deepEqual(pick(await musicView(page), ["playing", "source", "playLabel", "playIcon"]), {
    playing: false, source: "Musique du launcher · En pause", playLabel: "Lire la musique", playIcon: "#i-play",
  });
  await page.click("#music-play");
  await waitPlaying(page);
  await page.close();
});

test("autoplay off: the track is loaded, not started", async () => {
  const page = await openPage(musicPage({ record: marked({ autoplay: false }), native: false }));
  await ready(page);
  assert.deepEqual(pick(await musicView(page), ["playing", "hasSource", "play", "source", "message"]), {
    playing: false, hasSource: true, play: true, source: "Musique du launcher · En pause",
    message: "Ajoutez une musique pour accompagner votre aventure.",
  });
  await page.close();
});

test("playback outcomes give their status texts", async (t) => {
  const cases = [
    { outcome: "NotAllowedError", message: "Appuyez sur lecture pour démarrer la musique." },
    { outcome: "NotSupportedError", message: "Ce fichier ne peut pas être lu. Choisissez une autre musique." },
    // A start interrupted by a pause or another track is no failure.
    { outcome: "AbortError", message: "Ajoutez une musique pour accompagner votre aventure." },
  ];
  for (const c of cases) {
    await t.test(c.outcome, async () => {
      const page = await openPage(musicPage({ playOutcome: c.outcome, native: false }));
      await ready(page);
      // The start waits for the track's metadata before it calls play().
      await page.waitForFunction(() => window.readyStatesAtPlay.length >= 1);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      assert.deepEqual(pick(await musicView(page), ["message", "play", "playing"]), { message: c.message, play: true, playing: false });
      await page.close();
    });
  }
});

test("without the configuration global nothing plays and the defaults show", async () => {
  const page = await openPage({ ...musicPage({ native: false }), scripts: { "config.js": '"use strict";' } });
  await ready(page);
  assert.deepEqual(pick(await musicView(page), ["title", "source", "play", "remove", "hasSource"]), {
    title: "Ambiance du Monde des Douze", source: "Choisir une musique", play: false, remove: false, hasSource: false,
  });
  assert.equal((await storedRecord(page)).bundledTrack, "");
  await page.close();
});

test("import limits: the name's ending in any case and at most 40 MiB", async (t) => {
  const cases = [
    { name: "Ma piste.FLAC", size: 1000, stored: { name: "Ma piste", size: 1000 }, title: "Ma piste" },
    { name: "chanson.mp3.txt", size: 1000, stored: null, title: "Valmori", message: REFUSED },
    { name: "grande.mp3", size: MAX_BYTES, stored: { name: "grande", size: MAX_BYTES }, title: "grande" },
    { name: "trop grande.mp3", size: MAX_BYTES + 1, stored: null, title: "Valmori", message: REFUSED },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage(musicPage({ record: marked({ autoplay: false }), native: false }));
      await ready(page);
      await chooseFile(page, c);
      await settled(page);
      const view = await musicView(page);
      assert.deepEqual({ stored: await storedTrack(page), title: view.title }, { stored: c.stored, title: c.title });
      if (c.message) assert.equal(view.message, c.message);
      else assert.equal((await storedRecord(page)).useBundledTrack, false);
      await page.close();
    });
  }
});

test("an imported track plays, survives a reload, and its removal brings the built-in track back", async () => {
  const page = await openPage(musicPage({ native: false }));
  await ready(page);
  await waitMessage(page, READY);
  await recordMessages(page);
  await chooseFile(page, { name: "Ma musique.mp3" });
  await settled(page);
  await waitPlaying(page);
  // The stored text shows, then the start's own text once the track plays.
  await waitMessage(page, READY);
  assert.deepEqual(await recordedMessages(page), [SAVING, SAVED, READY]);
  assert.deepEqual(pick(await musicView(page), ["title", "message", "remove", "source"]),
    { title: "Ma musique", message: READY, remove: true, source: "Musique du launcher · En lecture" });

  await page.reload();
  await ready(page);
  await waitPlaying(page);
  assert.deepEqual(pick(await musicView(page), ["title", "remove"]), { title: "Ma musique", remove: true });

  await page.click(".settings-button");
  await page.click("#music-remove");
  await settled(page);
  assert.deepEqual(pick(await musicView(page), ["title", "message", "remove", "playing"]),
    { title: "Valmori", message: "Musique officielle rétablie.", remove: false, playing: false });
  assert.equal(await storedTrack(page), null);
  assert.equal((await storedRecord(page)).useBundledTrack, true);
  await page.close();
});

test("tracks play from object addresses of the page's origin, and a track no longer current has its address released", async () => {
  const page = await openPage(musicPage({ native: false }));
  await ready(page);
  await waitPlaying(page);
  const origin = await page.evaluate(() => location.origin);
  const address = () => page.evaluate(() => document.getElementById("music").currentSrc);
  const answers = (url) => page.evaluate((u) => fetch(u).then(() => true, () => false), url);
  const builtIn = await address();
  assert.ok(builtIn.startsWith("blob:" + origin + "/"), builtIn);

  await chooseFile(page, { name: "Ma musique.mp3" });
  await settled(page);
  await waitPlaying(page);
  const personal = await address();
  assert.ok(personal.startsWith("blob:" + origin + "/"), personal);
  assert.notEqual(personal, builtIn);
  assert.equal(await answers(builtIn), false, "the built-in track's address is released");

  await page.click(".settings-button");
  await page.click("#music-remove");
  await settled(page);
  assert.equal(await answers(personal), false, "the removed track's address is released");
  const again = await address();
  assert.ok(again.startsWith("blob:" + origin + "/") && again !== builtIn, again);
  await page.evaluate(() => document.getElementById("music-play").click());
  await waitPlaying(page);
  // Each start waited for its track's metadata (HAVE_METADATA is 1): the
  // desktop engine, started earlier on a large file, may fail it.
  const readyStates = await page.evaluate(() => window.readyStatesAtPlay);
  assert.equal(readyStates.length, 3, String(readyStates));
  assert.ok(readyStates.every((state) => state >= 1), String(readyStates));
  assert.deepEqual(page.scriptErrors, []);
  await page.close();
});

test("a track that fails before its first frame is started again under a fresh address, a few times", async (t) => {
  const cases = [
    // The built-in track's first address, then the imported track's.
    { name: "one dead address each", deadAddresses: 1, deadImport: 1, plays: true, message: READY },
    { name: "three dead addresses", deadAddresses: 3, deadImport: 0, plays: true, message: READY },
    // Either of the two playback failure texts, whichever the engine reports last.
    { name: "four dead addresses: the failure shows", deadAddresses: 4, deadImport: 0, plays: false,
      message: ["Impossible de lire cette piste. Choisissez un autre fichier audio.",
        "Ce fichier ne peut pas être lu. Choisissez une autre musique."] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage(musicPage({ native: false, deadAddresses: c.deadAddresses }));
      await ready(page);
      if (c.plays) await waitPlaying(page);
      else await page.waitForFunction(() => document.getElementById("music").error !== null);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
      const made = await page.evaluate(() => window.objectAddressesMade);
      assert.equal(made, Math.min(c.deadAddresses + 1, 4));
      const view = await musicView(page);
      assert.equal(view.playing, c.plays);
      if (!c.plays) {
        assert.ok(c.message.includes(view.message), view.message);
      } else if (c.deadImport) {
        // The import's start, made again, ends with the start's own text.
        await page.evaluate((dead) => { window.deadObjectAddresses = dead; }, c.deadImport);
        await recordMessages(page);
        await chooseFile(page, { name: "Ma musique.mp3" });
        await settled(page);
        await waitPlaying(page);
        await waitMessage(page, c.message);
        assert.deepEqual(await recordedMessages(page), [SAVING, SAVED, c.message]);
        assert.equal((await musicView(page)).title, "Ma musique");
      } else {
        await waitMessage(page, c.message);
      }
      await page.close();
    });
  }
});

test("a failing indexed database: the texts, and the track of this run stays", async (t) => {
  await t.test("at start a stored choice falls back to the built-in track", async () => {
    const page = await openPage(musicPage({ failDatabase: true, native: false,
      record: marked({ useBundledTrack: false, autoplay: false }) }));
    await ready(page);
    assert.deepEqual(pick(await musicView(page), ["title", "message", "remove"]),
      { title: "Valmori", message: STORAGE_DOWN, remove: false });
    await page.close();
  });

  await t.test("an import plays for this run, its removal fails, the next start is the built-in track", async () => {
    const page = await openPage(musicPage({ failDatabase: true, native: false }));
    await ready(page);
    await waitMessage(page, READY);
    await recordMessages(page);
    await chooseFile(page, { name: "Ma musique.mp3" });
    await settled(page);
    await waitPlaying(page);
    // The failure stays on the line while the track plays (its start has
    // answered by now): the player must learn that it is not kept.
    assert.deepEqual(await recordedMessages(page), [SAVING, NOT_SAVED]);
    assert.deepEqual(pick(await musicView(page), ["title", "message"]), { title: "Ma musique", message: NOT_SAVED });

    await page.click(".settings-button");
    await page.click("#music-remove");
    await settled(page);
    assert.deepEqual(pick(await musicView(page), ["title", "message", "remove"]),
      { title: "Ma musique", message: "La piste mémorisée n’a pas pu être retirée. Réessayez.", remove: true });

    await page.reload();
    await ready(page);
    await waitPlaying(page);
    assert.deepEqual(pick(await musicView(page), ["title", "message"]), { title: "Valmori", message: STORAGE_DOWN });
    await page.close();
  });
});

test("pauseForGame pauses only when the player asked for it, and never resumes", async (t) => {
  for (const pauseOnLaunch of [true, false]) {
    await t.test("pauseOnLaunch " + pauseOnLaunch, async () => {
      const page = await openPage(musicPage({ record: marked({ pauseOnLaunch }), native: false }));
      await ready(page);
      await waitPlaying(page);
      await page.evaluate(() => window.ValmorenAudio.pauseForGame());
      assert.equal((await musicView(page)).playing, !pauseOnLaunch);
      if (pauseOnLaunch) {
        await page.click("#music-play");
        await waitPlaying(page);
      }
      await page.close();
    });
  }
});

test("Play of the main view pauses the music only after a successful launch", async (t) => {
  const cases = [
    { name: "launch succeeds", answer: { ok: null }, playing: false },
    { name: "launch fails", answer: { error: "Impossible de lancer le jeu : fichier introuvable" }, playing: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage(musicPage({ record: marked({ pauseOnLaunch: true }),
        fixtures: { commands: { launch: { hold: true } } } }));
      await ready(page);
      await waitPlaying(page);
      await viewState(page);
      await page.click("#play");
      assert.equal((await viewState(page)).label, "LANCEMENT");
      assert.equal((await musicView(page)).playing, true);
      await release(page, "launch", c.answer);
      await viewState(page);
      assert.equal((await musicView(page)).playing, c.playing);
      await page.close();
    });
  }
});
