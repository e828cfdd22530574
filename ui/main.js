// The main view's script: the page-wide helpers (canvas scaling, dialogs,
// toast, the call wrapper), the window controls of the frameless window, and
// the main view itself: install and update with the progress strip, Play,
// news, server status and links.
(function () {
  "use strict";

  var UI_DESIGN_WIDTH = 1586;
  var UI_DESIGN_HEIGHT = 992;
  var TOAST_MS = 5500;
  var SERVER_STATUS_INTERVAL_MS = 60000;

  var bridge = window.__VALMORIN__;
  var native = !!(bridge && bridge.core && typeof bridge.core.invoke === "function");

  function invoke(name, args) {
    if (!native) return Promise.reject("Ouvrez le launcher Windows pour utiliser cette fonction.");
    return bridge.core.invoke(name, args || {});
  }

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function fit() {
    var scale = Math.min(window.innerWidth / UI_DESIGN_WIDTH, window.innerHeight / UI_DESIGN_HEIGHT);
    document.documentElement.style.setProperty("--scale", String(scale));
  }

  // One remembered trigger per dialog, for the whole run.
  var triggers = new Map();
  // The open dialogs in the order they were shown: the last is on top.
  var shown = [];

  function openDialogs() {
    return Array.prototype.slice.call(document.querySelectorAll("dialog[open]"));
  }

  function openDialog(id, trigger) {
    var dialog = document.getElementById(id);
    if (!dialog || dialog.open) return;
    openDialogs().forEach(function (other) { other.close(); });
    triggers.set(dialog, trigger || document.activeElement);
    dialog.showModal();
  }

  var toastTimer = null;

  function toast(text) {
    var box = document.getElementById("toast");
    clearTimeout(toastTimer);
    box.textContent = String(text);
    box.hidden = false;
    toastTimer = setTimeout(function () {
      box.hidden = true;
      toastTimer = null;
    }, TOAST_MS);
  }

  function setUpDialogRules() {
    document.addEventListener("click", function (event) {
      var target = event.target instanceof Element ? event.target : null;
      if (!target) return;
      var opener = target.closest("[data-dialog]");
      if (opener) {
        openDialog(opener.getAttribute("data-dialog"), opener);
        return;
      }
      var closer = target.closest("[data-close]");
      if (closer) {
        var owner = closer.closest("dialog");
        if (owner) owner.close();
      }
    });

    // The closing rule follows the open attribute, which goes the moment a
    // dialog closes; the close event is a queued task, and comes late
    // whenever the page's task queue is busy.
    var watcher = new MutationObserver(function (records) {
      records.forEach(function (record) {
        var dialog = record.target;
        var at = shown.indexOf(dialog);
        if (at >= 0) shown.splice(at, 1);
        if (record.oldValue === null) {
          shown.push(dialog);
          return;
        }
        // Shown again since it closed: the rule has nothing to do.
        if (dialog.open) return;
        var trigger = triggers.get(dialog);
        if (trigger && trigger.isConnected && typeof trigger.focus === "function") trigger.focus();
      });
    });

    Array.prototype.forEach.call(document.querySelectorAll("dialog"), function (dialog) {
      if (dialog.open) shown.push(dialog);
      watcher.observe(dialog, { attributes: true, attributeFilter: ["open"], attributeOldValue: true });
      // Only a click on the backdrop closes: the dialog's own box, padding
      // included, does not.
      dialog.addEventListener("click", function (event) {
        if (event.target !== dialog) return;
        var box = dialog.getBoundingClientRect();
        var inside = event.clientX >= box.left && event.clientX <= box.right &&
          event.clientY >= box.top && event.clientY <= box.bottom;
        if (!inside) dialog.close();
      });
    });

    document.getElementById("home").addEventListener("click", function () {
      openDialogs().forEach(function (dialog) { dialog.close(); });
    });

    document.addEventListener("keydown", function (event) {
      if (event.key === "," && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        openDialog("settings-dialog");
      }
    });

    // Escape closes the topmost dialog the way its close button does, in one
    // path for both engines, without waiting for the engine's own queued
    // cancel; the key's default action is suppressed so that no engine closes
    // a second dialog after this one. A dialog that must stay open cancels
    // the cancel event, as it would the engine's.
    window.addEventListener("keydown", function (event) {
      if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
      var topmost = shown[shown.length - 1];
      if (!topmost || !topmost.open) return;
      event.preventDefault();
      if (topmost.dispatchEvent(new Event("cancel", { cancelable: true }))) topmost.close();
    });
  }

  // Focus rings are for keyboard use only: the engines also draw them when a
  // dialog gives the focus to its first button before any key was pressed.
  var MODIFIER_KEYS = ["Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock"];

  function setUpFocusRings() {
    var root = document.documentElement;
    document.addEventListener("keydown", function (event) {
      if (MODIFIER_KEYS.indexOf(event.key) < 0) root.classList.add("keyboard-use");
    }, true);
    document.addEventListener("pointerdown", function () {
      root.classList.remove("keyboard-use");
    }, true);
  }

  // The window has no native frame: its buttons and its drag area are the page's.
  function windowAction(action) {
    if (!native) {
      toast("Les commandes de fenêtre sont disponibles dans le launcher Windows.");
      return;
    }
    Promise.resolve()
      .then(function () { return action(bridge.window.getCurrent()); })
      .catch(function (error) { toast(errorText(error)); });
  }

  function setUpWindowControls() {
    document.getElementById("minimize").addEventListener("click", function () {
      windowAction(function (current) { return current.minimize(); });
    });
    document.getElementById("close").addEventListener("click", function () {
      windowAction(function (current) { return current.close(); });
    });
    document.querySelector(".titlebar").addEventListener("mousedown", function (event) {
      if (!native || event.button !== 0) return;
      if (event.target instanceof Element && event.target.closest("button")) return;
      windowAction(function (current) { return current.startDragging(); });
    });
  }

  // The page's picture of the installation; reset only by reloading the page.
  var current = null;
  var busy = false;
  var launching = false;
  var firstInstall = false;
  var failed = false;

  var FRENCH_NUMBERS = new Intl.NumberFormat("fr-FR");

  function byId(id) {
    return document.getElementById(id);
  }

  function setText(id, text) {
    byId(id).textContent = text;
  }

  // The twin view loads after this script: until it has, no session runs.
  function twinsView() {
    return window.ValmorenTwins || null;
  }

  function sessionsRun() {
    var twins = twinsView();
    return !!(twins && twins.running());
  }

  function gamePresent() {
    return !!(current && current.game_present === true);
  }

  function playLabel(sessions) {
    if (busy) return "MISE À JOUR";
    if (launching) return "LANCEMENT";
    if (sessions) return "REPRENDRE";
    if (firstInstall) return "INSTALLER";
    if (failed && !gamePresent()) return "RÉESSAYER";
    return "JOUER";
  }

  // The only writer of the buttons' states.
  function render() {
    var sessions = sessionsRun();
    var known = current !== null;
    var working = busy || launching;

    var label = playLabel(sessions);
    var play = byId("play");
    setText("play-label", label);
    play.classList.toggle("long-label", label.length > 6);
    play.disabled = working || (native && (!known || (!gamePresent() && !firstInstall && !failed)));

    byId("verify").disabled = sessions || !native || working || !known || firstInstall;
    byId("change").disabled = sessions || !native || working || !known;
    byId("welcome-browse").disabled = busy;
    byId("welcome-install").disabled = busy;
    document.querySelector(".verification-strip").classList.toggle("is-busy", busy);
    byId("retry").hidden = !failed;
    byId("retry").disabled = working;
    byId("error-retry").disabled = working;
  }

  function refresh() {
    return invoke("status").then(function (status) {
      current = status;
      firstInstall = status.game_present !== true && !status.installed_version;
      setText("dir", status.install_dir);
      setText("welcome-dir", status.install_dir);
      var versions = "Launcher " + status.launcher_version;
      if (status.installed_version) versions += " · Jeu " + status.installed_version;
      setText("versions", versions);
      render();
      return status;
    });
  }

  function grouped(value) {
    return FRENCH_NUMBERS.format(value);
  }

  function percentOf(done, total) {
    return Math.min(100, Math.max(0, Math.round((100 * done) / total)));
  }

  function megabytes(bytes) {
    return (bytes / 1048576).toFixed(1) + " Mo";
  }

  function filesLine(p) {
    if (!p.total_files) return "Préparation…";
    return grouped(p.done_files) + " / " + grouped(p.total_files) + " fichiers";
  }

  function sizeLine(p) {
    var line = megabytes(p.done_bytes) + " / " + megabytes(p.total_bytes) + " · " +
      p.done_files + " / " + p.total_files + " fichiers";
    if (p.current) line += " · " + p.current;
    return line;
  }

  // One UpdateProgress record into the strip, the hidden status and the
  // settings' detail line. A null state or detail leaves that text as it is.
  function setProgress(record) {
    var p = record || {};
    var view;
    if (p.phase === "manifest") {
      view = {
        percent: 0, title: "Recherche de mises à jour", details: "Connexion…", percentText: "…",
        state: "Recherche de mises à jour…", detail: "Connexion au service de mise à jour…",
      };
    } else if (p.phase === "scan") {
      var scanned = p.total_files ? percentOf(p.done_files, p.total_files) : 0;
      view = {
        percent: scanned, title: "Vérification des fichiers", details: filesLine(p),
        state: "Vérification des fichiers… " + scanned + " %",
        detail: p.done_files + " / " + p.total_files + " fichiers vérifiés",
      };
    } else if (p.phase === "download") {
      var downloaded = p.total_bytes ? percentOf(p.done_bytes, p.total_bytes) : 100;
      view = {
        percent: downloaded, title: "Téléchargement des fichiers", details: filesLine(p),
        state: "Téléchargement : " + downloaded + " %", detail: sizeLine(p),
      };
    } else {
      view = { percent: 0, title: "Vérification des fichiers", details: filesLine(p), state: null, detail: null };
    }

    var bar = byId("progress-bar");
    bar.classList.toggle("indeterminate", p.phase === "manifest");
    setText("verification-title", view.title);
    setText("verification-details", view.details);
    setText("verification-percent", view.percentText || view.percent + " %");
    if (view.state !== null) setText("state", view.state);
    if (view.detail !== null) setText("detail", view.detail);
    byId("fill").style.width = view.percent + "%";
    bar.setAttribute("aria-label", view.title);
    bar.setAttribute("aria-valuenow", String(view.percent));
    byId("state").title = byId("detail").textContent;
  }

  function showError(error) {
    setText("error", errorText(error));
    byId("offline-note").hidden = !gamePresent();
    openDialog("error-dialog");
  }

  function closeDialog(id) {
    var dialog = byId(id);
    if (dialog.open) dialog.close();
  }

  function showWelcomeError(error) {
    var line = byId("welcome-error");
    line.textContent = errorText(error);
    line.hidden = false;
  }

  function finishedUpdate() {
    var present = gamePresent();
    setText("state", present ? "Le jeu est à jour" : "Installation à compléter");
    setText("verification-title", present ? "Vérification terminée" : "Installation à compléter");
    setText("verification-details", present ? "Le jeu est prêt" : "Jeu introuvable");
    setText("verification-percent", "100 %");
    byId("fill").style.width = "100%";
    byId("progress-bar").setAttribute("aria-valuenow", "100");
    setText("detail", "");
    var twins = twinsView();
    if (present && twins) Promise.resolve().then(function () { return twins.prewarm(); }).catch(function () {});
  }

  async function failedUpdate(error) {
    failed = true;
    setText("state", "Mise à jour indisponible");
    setText("verification-title", "Vérification interrompue");
    setText("verification-details", "Vous pouvez réessayer");
    // What told of the run in progress no longer holds.
    setText("detail", "");
    byId("state").title = "";
    if (byId("verification-percent").textContent === "…") setText("verification-percent", "—");
    try {
      await refresh();
    } catch (ignored) {
      // The last known status stays.
    }
    showError(error);
  }

  // The page's update run; it never fails towards its caller.
  async function update() {
    if (sessionsRun()) {
      toast("Fermez les sessions de jeu avant de mettre le client à jour.");
      return;
    }
    if (busy || launching) return;
    if (current === null) {
      try {
        await refresh();
      } catch (error) {
        showError(error);
        return;
      }
      if (firstInstall) {
        openDialog("welcome-dialog");
        return;
      }
      // Another action may have started while the status was asked.
      if (busy || launching) return;
    }

    busy = true;
    failed = false;
    render();
    setProgress({ phase: "manifest" });
    closeDialog("error-dialog");
    try {
      await invoke("update");
      await refresh();
      finishedUpdate();
    } catch (error) {
      await failedUpdate(error);
    }
    busy = false;
    byId("progress-bar").classList.remove("indeterminate");
    render();
  }

  function pickFolder() {
    if (!native) return Promise.reject("Ouvrez le launcher Windows pour utiliser cette fonction.");
    return bridge.dialog.open({
      directory: true,
      multiple: false,
      title: "Dossier d’installation de Valmorin",
      defaultPath: current ? current.install_dir : undefined,
    });
  }

  // From the welcome dialog the dialog stays open on the new folder; from
  // "Changer" the new folder is installed or brought up to date.
  async function chooseDirectory(fromWelcome) {
    if (busy || launching) return;
    try {
      var chosen = await pickFolder();
      if (chosen === null || chosen === undefined) return;
      await invoke("set_install_dir", { dir: chosen });
      await refresh();
    } catch (error) {
      if (fromWelcome) showWelcomeError(error);
      else showError(error);
      return;
    }
    if (fromWelcome) return;
    if (firstInstall) openDialog("welcome-dialog");
    else await update();
  }

  async function installFromWelcome() {
    if (busy) return;
    busy = true;
    render();
    byId("welcome-error").hidden = true;
    try {
      await invoke("set_install_dir", { dir: byId("welcome-dir").textContent });
      await refresh();
    } catch (error) {
      busy = false;
      render();
      showWelcomeError(error);
      return;
    }
    closeDialog("welcome-dialog");
    busy = false;
    render();
    await update();
  }

  async function play() {
    if (sessionsRun()) {
      twinsView().focus();
      return;
    }
    if (!native) {
      toast("Aperçu de l’interface : ouvrez la version Windows pour installer le jeu et jouer.");
      return;
    }
    if (busy || launching) return;
    if (firstInstall) {
      openDialog("welcome-dialog");
      return;
    }
    if (!gamePresent()) {
      await update();
      return;
    }

    launching = true;
    render();
    try {
      var twins = twinsView();
      // True when a site account is signed in and the twin view took over.
      var takenOver = twins ? await twins.play() : false;
      if (takenOver !== true) {
        await invoke("launch");
        window.ValmorenAudio.pauseForGame();
        toast("Le jeu est lancé. Bonne aventure !");
      }
    } catch (error) {
      showError(error);
    }
    launching = false;
    render();
  }

  function appendNewsItem(list, item) {
    var article = document.createElement("article");
    article.className = "news-item";
    var heading = document.createElement("h3");
    heading.textContent = item.title;
    article.appendChild(heading);
    if (item.date) {
      var time = document.createElement("time");
      time.textContent = item.date;
      article.appendChild(time);
    }
    if (item.text) {
      var text = document.createElement("p");
      text.textContent = item.text;
      article.appendChild(text);
    }
    list.appendChild(article);
  }

  function setNewsNote(list, text) {
    var note = document.createElement("p");
    note.className = "muted";
    note.textContent = text;
    list.replaceChildren(note);
  }

  async function loadNews() {
    var list = byId("news-list");
    if (!native) {
      setNewsNote(list, "Retrouvez ici les actualités du serveur dans la version Windows du launcher.");
      return;
    }
    try {
      var items = await invoke("news");
      list.replaceChildren();
      if (!Array.isArray(items) || items.length === 0) {
        setNewsNote(list, "Aucune actualité publiée pour le moment. Retrouvez la communauté sur Discord.");
        return;
      }
      items.forEach(function (item) { appendNewsItem(list, item); });
      var latest = byId("latest-news");
      latest.textContent = items[0].title;
      latest.title = items[0].title;
    } catch (error) {
      setNewsNote(list, "Les actualités sont momentanément indisponibles. Vous pouvez réessayer au prochain lancement ou visiter le site du serveur.");
    }
  }

  async function serverStatus() {
    var label = byId("server-label");
    if (!native) {
      label.textContent = "Aperçu du launcher";
      return;
    }
    try {
      var online = (await invoke("server_status")) === true;
      label.textContent = online ? "Serveur en ligne" : "Serveur indisponible";
      var box = byId("server-status");
      box.classList.toggle("online", online);
      box.classList.toggle("offline", !online);
    } catch (error) {
      // The dot keeps the colour of the last answer.
      label.textContent = "Statut indisponible";
    }
  }

  function openLink(destination) {
    if (!native) {
      toast("Ce lien s’ouvrira dans votre navigateur depuis le launcher Windows.");
      return;
    }
    invoke("open_link", { destination: destination }).catch(function (error) { toast(errorText(error)); });
  }

  function onRelaunch() {
    serverStatus();
    if (busy || launching) return;
    if (firstInstall) openDialog("welcome-dialog");
    else update();
  }

  function setUpMainView() {
    byId("play").addEventListener("click", play);
    ["verify", "retry", "error-retry"].forEach(function (id) {
      byId(id).addEventListener("click", function () { update(); });
    });
    byId("change").addEventListener("click", function () { chooseDirectory(false); });
    byId("welcome-browse").addEventListener("click", function () { chooseDirectory(true); });
    byId("welcome-install").addEventListener("click", installFromWelcome);
    document.addEventListener("click", function (event) {
      var target = event.target instanceof Element ? event.target.closest("[data-link]") : null;
      if (target) openLink(target.getAttribute("data-link"));
    });
    window.addEventListener("valmorin-twins-changed", render);
  }

  async function init() {
    loadNews();
    serverStatus();
    if (!native) {
      setText("state", "Aperçu visuel · Version Windows pour jouer");
      render();
      return;
    }
    try {
      await bridge.event.listen("progress", function (event) { setProgress(event.payload); });
      await bridge.event.listen("relaunch", onRelaunch);
      await refresh();
    } catch (error) {
      setText("state", "Initialisation impossible");
      showError(error);
      return;
    }
    if (firstInstall) {
      setText("state", "Votre aventure commence ici");
      setText("verification-details", "En attente d’installation");
      openDialog("welcome-dialog");
    } else {
      await update();
    }
    setInterval(serverStatus, SERVER_STATUS_INTERVAL_MS);
  }

  fit();
  window.addEventListener("resize", fit);
  setUpDialogRules();
  setUpFocusRings();
  setUpWindowControls();
  setUpMainView();
  // The twin view and the music player load after this script: the start-up
  // (whose update ends with a prewarm) waits until every page script has run.
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", init, { once: true });
  else init();
})();
