// The music player as a player sees it, and the page's storage set up for it.
"use strict";

const PREFS_KEY = "valmoren-launcher.audio.v1";

// What a first start writes.
const FIRST_RECORD = Object.freeze({
  volume: 0.6,
  muted: false,
  loop: true,
  autoplay: true,
  pauseOnLaunch: false,
  pauseOnLaunchConfigured: true,
  bundledTrack: "audio/valmori.mp3",
  useBundledTrack: true,
});

// Runs in the page before its scripts, on the page's first load only (a
// reload keeps what the page stored): empties both stores, then writes
// `record` (a text) under the preferences key. failDatabase makes every
// opening of an indexed database fail; playOutcome makes the audio
// element's play() reject with that error name (window.readyStatesAtPlay
// has the element's ready state at each call). deadAddresses: that many
// object addresses, the next made, are released at once, so the element
// fails to read them before their first frame (window.deadObjectAddresses
// counts down; a test may set it again). window.objectAddressesMade counts
// the object addresses made.
function musicSetup({ key, record, failDatabase, playOutcome, deadAddresses }) {
  if (!sessionStorage.getItem("music-seeded")) {
    sessionStorage.setItem("music-seeded", "1");
    localStorage.clear();
    if (record !== undefined) localStorage.setItem(key, record);
    indexedDB.deleteDatabase("valmoren-launcher-music");
  }
  if (failDatabase) {
    IDBFactory.prototype.open = function () {
      const request = {};
      setTimeout(() => {
        request.error = new DOMException("Base indisponible", "UnknownError");
        if (request.onerror) request.onerror(new Event("error"));
      }, 0);
      return request;
    };
  }
  window.objectAddressesMade = 0;
  window.deadObjectAddresses = deadAddresses || 0;
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    const address = createObjectURL.call(URL, blob);
    window.objectAddressesMade += 1;
    if (window.deadObjectAddresses > 0) {
      window.deadObjectAddresses -= 1;
      URL.revokeObjectURL(address);
    }
    return address;
  };
  // The element's ready state at each start.
  window.readyStatesAtPlay = [];
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    window.readyStatesAtPlay.push(this.readyState);
    return playOutcome ? Promise.reject(new DOMException("Lecture refusée", playOutcome)) : play.call(this);
  };
}

// openPage options for a page whose music storage starts as given.
function musicPage({ record, failDatabase = false, playOutcome, deadAddresses = 0, ...rest } = {}) {
  return {
    ...rest,
    initScript: musicSetup,
    initArg: { key: PREFS_KEY, record, failDatabase, playOutcome, deadAddresses },
  };
}

function ready(page) {
  return page.evaluate(() => window.ValmorenAudio.ready.then(() => true));
}

function musicView(page) {
  return page.evaluate((key) => {
    const $ = (id) => document.getElementById(id);
    const icon = (id) => $(id).querySelector("use").getAttribute("href");
    const audio = $("music");
    return {
      title: $("track-title").textContent,
      titleTip: $("track-title").title,
      source: $("music-source").textContent,
      message: $("music-message").textContent,
      play: !$("music-play").disabled,
      playLabel: $("music-play").getAttribute("aria-label"),
      playTitle: $("music-play").title,
      playIcon: icon("music-play"),
      mutePressed: $("music-mute").getAttribute("aria-pressed"),
      muteLabel: $("music-mute").getAttribute("aria-label"),
      muteIcon: icon("music-mute"),
      loopPressed: $("music-loop").getAttribute("aria-pressed"),
      loopTitle: $("music-loop").title,
      volume: $("volume-value").textContent,
      slider: $("music-volume").value,
      fill: $("music-volume").style.getPropertyValue("--volume"),
      autoplay: $("music-autoplay").checked,
      pauseOnLaunch: $("music-pause-on-launch").checked,
      import: !$("music-import").disabled,
      remove: !$("music-remove").disabled,
      playing: !audio.paused && !audio.ended,
      element: { volume: audio.volume, muted: audio.muted, loop: audio.loop },
      hasSource: audio.hasAttribute("src"),
      storedText: localStorage.getItem(key),
    };
  }, PREFS_KEY);
}

function storedRecord(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key)), PREFS_KEY);
}

// The entry "selected" of the music database: { name, size } or null.
function storedTrack(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open("valmoren-launcher-music", 1);
        opening.onupgradeneeded = () => opening.result.createObjectStore("tracks");
        opening.onerror = () => reject(String(opening.error));
        opening.onsuccess = () => {
          const db = opening.result;
          const get = db.transaction("tracks").objectStore("tracks").get("selected");
          get.onsuccess = () => {
            db.close();
            const entry = get.result;
            resolve(entry ? { name: entry.name, size: entry.blob.size } : null);
          };
          get.onerror = () => reject(String(get.error));
        };
      }),
  );
}

// Hands one file to the hidden file chooser as the player's choice: the
// built-in track's bytes, or `size` zero bytes.
function chooseFile(page, { name, size }) {
  return page.evaluate(
    async ({ name, size }) => {
      const bytes = size === undefined ? await (await fetch("audio/valmori.mp3")).blob() : new Uint8Array(size);
      const chosen = new DataTransfer();
      chosen.items.add(new File([bytes], name));
      const input = document.getElementById("music-file");
      input.files = chosen.files;
      input.dispatchEvent(new Event("change"));
    },
    { name, size },
  );
}

// Waits until no import or removal is under way.
function settled(page) {
  return page.waitForFunction(() => !document.getElementById("music-import").disabled);
}

function waitPlaying(page) {
  return page.waitForFunction(() => {
    const audio = document.getElementById("music");
    return !audio.paused && audio.currentTime > 0;
  });
}

function waitMessage(page, text) {
  return page.waitForFunction((t) => document.getElementById("music-message").textContent === t, text);
}

// From now on, every text the status line is given, in order.
function recordMessages(page) {
  return page.evaluate(() => {
    window.musicMessages = [];
    const line = document.getElementById("music-message");
    new MutationObserver(() => window.musicMessages.push(line.textContent))
      .observe(line, { childList: true, characterData: true, subtree: true });
  });
}

function recordedMessages(page) {
  return page.evaluate(() => window.musicMessages);
}

module.exports = {
  PREFS_KEY, FIRST_RECORD, musicPage, ready, musicView, storedRecord, storedTrack, chooseFile, settled,
  waitPlaying, waitMessage, recordMessages, recordedMessages,
};
