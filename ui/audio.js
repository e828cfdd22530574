// The music player: the built-in track or one personal track kept in the
// page's indexed database, the dock's controls and the settings' music
// section. It calls no native command; its preferences live in the local
// storage. The other views only get pauseForGame.
(function () {
  "use strict";

  var PREFS_KEY = "valmoren-launcher.audio.v1";
  var DB_NAME = "valmoren-launcher-music";
  var DB_VERSION = 1;
  var STORE = "tracks";
  var TRACK_KEY = "selected";
  var MUSIC_DEFAULT_VOLUME = 0.6;
  // Below the slider's step of 0.01, above the engine's rounding.
  var VOLUME_TOLERANCE = 1e-4;
  var MUSIC_MAX_BYTES = 40 * 1024 * 1024;
  var ACCEPTED_NAME = /\.(mp3|ogg|wav|flac|m4a)$/i;
  var DEFAULT_TITLE = "Ambiance du Monde des Douze";

  var TEXT = {
    ready: "Votre musique est prête. Les réglages sont mémorisés.",
    pressPlay: "Appuyez sur lecture pour démarrer la musique.",
    unplayable: "Ce fichier ne peut pas être lu. Choisissez une autre musique.",
    trackError: "Impossible de lire cette piste. Choisissez un autre fichier audio.",
    storageDown: "Le stockage musical est indisponible ; vous pouvez choisir une piste pour cette session.",
    refused: "Choisissez un fichier MP3, OGG, WAV, FLAC ou M4A de 40 Mo maximum.",
    saving: "Enregistrement de la musique…",
    saved: "Musique mémorisée : elle sera disponible au prochain lancement.",
    notSaved: "Musique disponible pour cette session ; sa mémorisation a échoué.",
    officialBack: "Musique officielle rétablie.",
    removed: "Musique retirée. Choisissez une nouvelle piste quand vous le souhaitez.",
    notRemoved: "La piste mémorisée n’a pas pu être retirée. Réessayez.",
  };

  function byId(id) {
    return document.getElementById(id);
  }

  var audio = byId("music");
  var fileInput = byId("music-file");

  function builtInDescription() {
    var config = window.VALMOREN_CONFIG;
    var music = config && config.music ? config.music : {};
    return {
      src: typeof music.src === "string" ? music.src : "",
      title: typeof music.title === "string" ? music.title : "",
      autoplay: music.autoplay === true,
      loop: music.loop !== false,
    };
  }

  var builtIn = builtInDescription();
  var hasBuiltIn = builtIn.src !== "";

  function readStoredRecord() {
    try {
      var parsed = JSON.parse(window.localStorage.getItem(PREFS_KEY));
      return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? parsed : {};
    } catch (ignored) {
      return {};
    }
  }

  var stored = readStoredRecord();
  var builtInIsNew = hasBuiltIn && stored.bundledTrack !== builtIn.src;
  var storedMarked = stored.pauseOnLaunchConfigured === true;

  function storedVolume(value) {
    if (typeof value !== "number" || !isFinite(value)) return MUSIC_DEFAULT_VOLUME;
    return Math.min(1, Math.max(0, value));
  }

  // Field order is the stored record's order.
  var prefs = {
    volume: storedVolume(stored.volume),
    muted: stored.muted === true,
    loop: builtInIsNew ? builtIn.loop : stored.loop !== false,
    autoplay: builtInIsNew ? builtIn.autoplay : stored.autoplay === true,
    pauseOnLaunch: storedMarked && stored.pauseOnLaunch === true,
    pauseOnLaunchConfigured: true,
    bundledTrack: builtIn.src,
    useBundledTrack: builtInIsNew ? true : stored.useBundledTrack !== false,
  };

  function persist() {
    try {
      window.localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
    } catch (ignored) {
      // Without local storage the player stays usable with this run's choices.
    }
  }

  // Opened on first use and kept, failed or not, for the rest of the page's life.
  var database = null;

  function openDatabase() {
    if (database) return database;
    database = new Promise(function (resolve, reject) {
      var request = window.indexedDB.open(DB_NAME, DB_VERSION);
      request.onupgradeneeded = function () {
        if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
      };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
      request.onblocked = function () { reject(new Error("blocked")); };
    });
    // Keeps an unobserved failure from being reported as unhandled.
    database.catch(function () {});
    return database;
  }

  function inStore(mode, operation) {
    return openDatabase().then(function (db) {
      return new Promise(function (resolve, reject) {
        var transaction = db.transaction(STORE, mode);
        var request = operation(transaction.objectStore(STORE));
        transaction.oncomplete = function () { resolve(request.result); };
        transaction.onabort = function () { reject(transaction.error); };
        transaction.onerror = function () { reject(transaction.error); };
      });
    });
  }

  // The storage operations; any exception thrown while starting one becomes
  // its failure.
  var storedTrack = {
    get: function () {
      return Promise.resolve().then(function () {
        return inStore("readonly", function (store) { return store.get(TRACK_KEY); });
      });
    },
    put: function (track) {
      return Promise.resolve().then(function () {
        return inStore("readwrite", function (store) { return store.put(track, TRACK_KEY); });
      });
    },
    remove: function () {
      return Promise.resolve().then(function () {
        return inStore("readwrite", function (store) { return store.delete(TRACK_KEY); });
      });
    },
  };

  var TYPE_OF_EXTENSION = { mp3: "audio/mpeg", ogg: "audio/ogg", wav: "audio/wav", flac: "audio/flac", m4a: "audio/mp4" };

  function typeOf(fileName, given) {
    if (given) return given;
    var found = ACCEPTED_NAME.exec(fileName);
    return found ? TYPE_OF_EXTENSION[found[1].toLowerCase()] : "";
  }

  // The built-in track's bytes, fetched once from the page's own address
  // for the page's life. The engine plays media only from an object address
  // (or a web one): from the page's own scheme it refuses to load at all.
  // Where the fetch fails, the address itself is given and reports its fault.
  var builtInBytes = null;

  function builtInSource() {
    if (!hasBuiltIn) return Promise.resolve(null);
    if (!builtInBytes) {
      builtInBytes = Promise.resolve()
        .then(function () { return window.fetch(builtIn.src); })
        .then(function (response) {
          if (!response.ok) throw new Error(String(response.status));
          return response.blob();
        })
        .catch(function () { return null; });
    }
    return builtInBytes.then(function (bytes) {
      return bytes ? { kind: "builtIn", name: builtIn.title, file: bytes }
        : { kind: "builtIn", name: builtIn.title, address: builtIn.src };
    });
  }

  // { kind: "builtIn" or "personal", name, file } or null; a built-in track
  // whose bytes could not be fetched has its address instead of a file.
  var source = null;
  // The object address of the current track's file, released whenever the
  // current track changes.
  var objectAddress = null;
  var importing = false;

  function say(text) {
    byId("music-message").textContent = text;
  }

  function playing() {
    return !audio.paused && !audio.ended;
  }

  function setIcon(button, symbol) {
    button.querySelector("use").setAttribute("href", "#" + symbol);
  }

  function setLabel(button, label, title) {
    button.setAttribute("aria-label", label);
    button.title = title;
  }

  function sync() {
    var on = playing();
    var volumePercent = Math.round(prefs.volume * 100);
    // Only a real change is written: WebKitGTK keeps the volume in single
    // precision (0.6 reads back as 0.6000000238), so writing it at every
    // volumechange would change it again, fire another event and spin the
    // page process at a full core, playing or paused.
    if (Math.abs(audio.volume - prefs.volume) > VOLUME_TOLERANCE) audio.volume = prefs.volume;
    if (audio.muted !== prefs.muted) audio.muted = prefs.muted;
    if (audio.loop !== prefs.loop) audio.loop = prefs.loop;

    var play = byId("music-play");
    play.disabled = source === null || importing;
    if (on) setLabel(play, "Mettre la musique en pause", "Mettre en pause");
    else setLabel(play, "Lire la musique", "Lire la musique");
    setIcon(play, on ? "i-pause" : "i-play");

    var mute = byId("music-mute");
    mute.setAttribute("aria-pressed", String(prefs.muted));
    var muteText = prefs.muted ? "Rétablir le son" : "Couper le son";
    setLabel(mute, muteText, muteText);
    setIcon(mute, prefs.muted || volumePercent === 0 ? "i-muted" : "i-volume");

    var loop = byId("music-loop");
    loop.setAttribute("aria-pressed", String(prefs.loop));
    loop.title = prefs.loop ? "Boucle activée" : "Boucle désactivée";

    var slider = byId("music-volume");
    slider.value = String(volumePercent);
    slider.style.setProperty("--volume", volumePercent + "%");
    byId("volume-value").textContent = volumePercent + " %";

    byId("music-autoplay").checked = prefs.autoplay;
    byId("music-pause-on-launch").checked = prefs.pauseOnLaunch;
    byId("music-import").disabled = importing;
    byId("music-remove").disabled = source === null || importing ||
      (hasBuiltIn && source.kind !== "personal");

    var title = byId("track-title");
    var name = (source && source.name) || builtIn.title || DEFAULT_TITLE;
    title.textContent = name;
    title.title = name;

    var line = "Choisir une musique";
    if (source) line = on ? "Musique du launcher · En lecture" : "Musique du launcher · En pause";
    byId("music-source").textContent = line;
  }

  // The file under the media type its name tells when the system gave it
  // none; a slice shares the file's bytes.
  function typedFile(file) {
    var type = typeOf(typeof file.name === "string" ? file.name : "", file.type);
    return type === file.type ? file : file.slice(0, file.size, type);
  }

  function releaseObjectAddress() {
    if (objectAddress !== null) URL.revokeObjectURL(objectAddress);
    objectAddress = null;
  }

  function giveObjectAddress(file) {
    releaseObjectAddress();
    objectAddress = URL.createObjectURL(typedFile(file));
    audio.src = objectAddress;
  }

  // WebKitGTK's media engine, while it reads a file's end, now and then asks
  // an object address for a range that starts exactly at the end, which the
  // address refuses: the track then fails before its first frame, although
  // its bytes are sound. The same file under a fresh address is read anew, so
  // a track that fails that early gets a few fresh addresses before its
  // failure is shown.
  var FRESH_ADDRESSES = 3;
  var freshAddressesTaken = 0;
  // A start asked for and not since paused, and its keepMessage: a start
  // made again under a fresh address plays on.
  var startWanted = false;
  var lastKeepMessage = false;

  // The display follows at once, not only at the element's pause event.
  function pause() {
    startWanted = false;
    audio.pause();
    sync();
  }

  function startMayBeRetried() {
    return source !== null && Boolean(source.file) && audio.readyState === HTMLMediaElement.HAVE_NOTHING &&
      freshAddressesTaken < FRESH_ADDRESSES;
  }

  // Never starts the track.
  function setSource(next) {
    pause();
    releaseObjectAddress();
    source = next;
    freshAddressesTaken = 0;
    if (next === null) {
      audio.removeAttribute("src");
      audio.load();
    } else if (next.file) {
      giveObjectAddress(next.file);
    } else {
      audio.src = next.address;
    }
    sync();
  }

  // Started before it has read a large file's metadata, the engine buffers
  // the file through a path that asks for the range at its very end (see
  // above), and may even hang while it tears the failed track down. Loaded
  // for its metadata first, as the element's preload asks, it reads the file
  // without that range: a start waits for the metadata, for the load's
  // failure, or for another address to replace `given`, the one it was made
  // under (each object address is new).
  function metadataLoaded(given) {
    return new Promise(function (resolve) {
      var events = ["loadedmetadata", "error", "emptied"];
      function check() {
        if (audio.readyState < HTMLMediaElement.HAVE_METADATA && audio.error === null &&
          audio.getAttribute("src") === given) {
          return false;
        }
        events.forEach(function (name) { audio.removeEventListener(name, check); });
        resolve();
        return true;
      }
      if (!check()) events.forEach(function (name) { audio.addEventListener(name, check); });
    });
  }

  // keepMessage: a storage failure already on the status line stays there
  // when the track starts, so the player learns that the track is not kept;
  // only a playback failure replaces it.
  function play(keepMessage) {
    if (source === null) return Promise.resolve();
    startWanted = true;
    lastKeepMessage = keepMessage === true;
    var addressesBefore = freshAddressesTaken;
    var given = audio.getAttribute("src");
    return metadataLoaded(given)
      .then(function () {
        // A pause, another track or a start under a fresh address came
        // first: nothing to start.
        if (!startWanted || audio.getAttribute("src") !== given) return undefined;
        return audio.play().then(
          function () { if (keepMessage !== true) say(TEXT.ready); },
          function (error) {
            var name = error && error.name;
            // A pause or another track interrupted the start: nothing failed.
            // A start that fails early is made again under a fresh address
            // (before or after this failure arrives).
            if (name === "AbortError" || freshAddressesTaken !== addressesBefore ||
              (audio.error && startMayBeRetried())) return;
            say(name === "NotAllowedError" ? TEXT.pressPlay : TEXT.unplayable);
          },
        );
      })
      .then(sync);
  }

  function openChooser() {
    if (importing) return;
    fileInput.click();
  }

  function withoutLastExtension(fileName) {
    var dot = fileName.lastIndexOf(".");
    return dot > 0 ? fileName.slice(0, dot) : fileName;
  }

  async function importChosen() {
    var file = fileInput.files && fileInput.files[0];
    fileInput.value = "";
    if (!file || importing) return;
    if (!ACCEPTED_NAME.test(file.name) || file.size > MUSIC_MAX_BYTES) {
      say(TEXT.refused);
      return;
    }
    importing = true;
    var name = withoutLastExtension(file.name);
    setSource({ kind: "personal", name: name, file: file });
    prefs.useBundledTrack = false;
    persist();
    say(TEXT.saving);
    var kept = true;
    try {
      await storedTrack.put({ name: name, blob: file });
      say(TEXT.saved);
    } catch (error) {
      kept = false;
      say(TEXT.notSaved);
    }
    importing = false;
    sync();
    play(!kept);
  }

  async function removeTrack() {
    if (importing) return;
    importing = true;
    sync();
    try {
      await storedTrack.remove();
      prefs.useBundledTrack = true;
      persist();
      setSource(await builtInSource());
      say(hasBuiltIn ? TEXT.officialBack : TEXT.removed);
    } catch (error) {
      say(TEXT.notRemoved);
    }
    importing = false;
    sync();
  }

  function setUpControls() {
    ["choose-music", "music-source", "music-import"].forEach(function (id) {
      byId(id).addEventListener("click", openChooser);
    });
    byId("music-play").addEventListener("click", function () {
      if (audio.paused) play();
      else pause();
    });
    byId("music-mute").addEventListener("click", function () {
      prefs.muted = !prefs.muted;
      sync();
      persist();
    });
    byId("music-loop").addEventListener("click", function () {
      prefs.loop = !prefs.loop;
      sync();
      persist();
    });
    byId("music-volume").addEventListener("input", function (event) {
      prefs.volume = Number(event.target.value) / 100;
      prefs.muted = false;
      sync();
      persist();
    });
    byId("music-autoplay").addEventListener("change", function (event) {
      prefs.autoplay = event.target.checked;
      persist();
    });
    byId("music-pause-on-launch").addEventListener("change", function (event) {
      prefs.pauseOnLaunch = event.target.checked;
      persist();
    });
    byId("music-remove").addEventListener("click", removeTrack);
    fileInput.addEventListener("change", importChosen);
    ["play", "pause", "ended", "volumechange"].forEach(function (name) {
      audio.addEventListener(name, sync);
    });
    audio.addEventListener("error", function () {
      // An element without a track reports nothing to the player.
      if (source === null) return;
      if (startMayBeRetried()) {
        freshAddressesTaken += 1;
        giveObjectAddress(source.file);
        if (startWanted) play(lastKeepMessage);
        return;
      }
      say(TEXT.trackError);
      sync();
    });
  }

  async function chooseTrack() {
    if (hasBuiltIn && prefs.useBundledTrack) return builtInSource();
    var entry;
    try {
      entry = await storedTrack.get();
    } catch (error) {
      storageDown = true;
      say(TEXT.storageDown);
      return builtInSource();
    }
    if (entry && entry.blob instanceof Blob) {
      return { kind: "personal", name: typeof entry.name === "string" ? entry.name : "", file: entry.blob };
    }
    return builtInSource();
  }

  var storageDown = false;

  async function start() {
    if (builtInIsNew || !storedMarked) persist();
    var chosen = await chooseTrack();
    // An import made while the track was being chosen stays current.
    if (source === null && !importing) {
      setSource(chosen);
      if (source !== null && prefs.autoplay) play(storageDown);
    }
    sync();
  }

  setUpControls();
  sync();
  var ready = start();

  Object.defineProperty(window, "ValmorenAudio", {
    value: Object.freeze({
      ready: ready,
      // Never resumes the music later.
      pauseForGame: function () {
        if (prefs.pauseOnLaunch) pause();
      },
    }),
    enumerable: true,
  });
})();
