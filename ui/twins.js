// The twin sessions view: for each game account of the signed-in site
// account, the principal's and the twin's characters with their connect
// buttons, a row of controls per open session, and the game-password prompt.
// The other views reach it only through the frozen global ValmorenTwins and
// the window event "valmorin-twins-changed".
(function () {
  "use strict";

  var bridge = window.__VALMORIN__;
  var native = !!(bridge && bridge.core && typeof bridge.core.invoke === "function");

  var PHASES = {
    "closed": "Non connecté",
    "loading": "Chargement",
    "login": "Connexion au compte",
    "connecting": "Connexion",
    "servers": "Choix du serveur",
    "servers-loading": "Connexion au serveur",
    "characters": "Choix du personnage",
    "characters-loading": "Chargement des personnages",
    "creation": "Création du personnage",
    "nickname": "Choix du pseudo",
    "gifts": "Choix des cadeaux",
    "game-ready": "En jeu",
    "disconnected": "Déconnecté",
    "crashed": "Interrompu",
    "error": "Erreur",
  };

  var PROBLEMS = {
    "denied": "Mot de passe du jeu incorrect",
    "login-rejected": "Connexion refusée",
    "banned": "Compte banni",
    "already-connected": "Compte déjà connecté",
    "already-in-game": "Compte déjà en jeu",
    "handshake": "Connexion interrompue",
    "disconnected": "Déconnecté",
    "character-unavailable": "Personnage indisponible sur ce serveur",
  };

  var CLASSES = {
    1: "Féca", 2: "Osamodas", 3: "Enutrof", 4: "Sram", 5: "Xélor", 6: "Ecaflip", 7: "Eniripsa", 8: "Iop",
    9: "Crâ", 10: "Sadida", 11: "Sacrieur", 12: "Pandawa", 21: "Roublard", 22: "Zobal", 23: "Steamer",
    24: "Eliotrope", 25: "Huppermage", 26: "Ouginak", 27: "Forgelance",
  };

  var SLOT_NAMES = ["Principal", "Jumeau"];
  var SLOT_SHOW = ["le principal", "le jumeau"];
  var PASSWORD_PHASES = ["error", "disconnected", "crashed"];
  var OUTSIDE = "Ouvrez le launcher Windows pour connecter les personnages.";
  var OTHER_ACCOUNT = "Fermez les sessions actuelles avant de changer de compte de jeu.";
  var TAKEN_TIP = "Un autre personnage utilise déjà ce compte. Pour la seconde session, choisissez ou créez un personnage dans la colonne Jumeau.";

  function initialState() {
    return { running: false, ready: false, account_id: null, active: 0, sessions: [], error: "" };
  }

  var profile = null;
  var state = initialState();
  var pending = null;
  var working = false;
  var focusAfterPassword = null;
  var box = null;
  // While a redraw builds the new cards: the portraits of the cards it
  // replaces, by address. Each picture moves into the new card instead of
  // being loaded again, which would leave the emblem blank for a while after
  // every state report.
  var drawnPortraits = null;

  function byId(id) {
    return document.getElementById(id);
  }

  function invoke(name, args) {
    if (!native) return Promise.reject(OUTSIDE);
    return bridge.core.invoke(name, args || {});
  }

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function text(value) {
    return typeof value === "string" ? value : "";
  }

  function list(value) {
    return Array.isArray(value) ? value : [];
  }

  // The client writes 0 for "no character"; the native side wants null then.
  function characterOrNull(id) {
    return typeof id === "number" && id > 0 ? id : null;
  }

  // The first character of a name, a surrogate pair kept whole.
  function initial(name) {
    var characters = Array.from(text(name));
    return characters.length ? characters[0] : "";
  }

  function sessionAt(slot) {
    var session = list(state.sessions)[slot];
    return session && typeof session === "object" ? session : null;
  }

  function runsFor(account) {
    return state.running === true && state.account_id === account.id;
  }

  function openSession(account, slot) {
    var session = sessionAt(slot);
    return runsFor(account) && session !== null && session.phase !== "closed" ? session : null;
  }

  function needsPassword(session) {
    return PASSWORD_PHASES.indexOf(session.phase) >= 0 || (session.phase === "login" && text(session.error) !== "");
  }

  function gameAccounts() {
    return profile && Array.isArray(profile.game_accounts) ? profile.game_accounts : null;
  }

  function findAccount(id) {
    var accounts = gameAccounts() || [];
    for (var i = 0; i < accounts.length; i++) {
      if (accounts[i] && accounts[i].id === id) return accounts[i];
    }
    return null;
  }

  function showAccountError(message) {
    var line = byId("account-error");
    line.textContent = message;
    line.hidden = message === "";
  }

  function openAccountDialog() {
    if (!byId("account-dialog").open) byId("account-nav").click();
  }

  function promptOpen() {
    return byId("game-login-dialog").open;
  }

  function setWorking(value) {
    working = value;
    if (!value) return;
    // Buttons already drawn stop taking clicks until the next drawing.
    Array.prototype.forEach.call(document.querySelectorAll("[data-game-action]"), function (button) {
      button.disabled = true;
    });
  }

  function redraw() {
    if (gameAccounts() && box) renderGames(box);
  }

  // Every change of the twin state is announced, in order, after it is made,
  // while a command's answer is the state as the command left it: on a busy
  // machine a later announcement can reach the page first. An answer that an
  // announcement overtook is older than what is shown, and is not applied.
  var announcements = 0;

  function applyAnswer(answer, announcementsBefore) {
    if (announcements === announcementsBefore) applyState(answer);
  }

  function applyState(next) {
    state = next && typeof next === "object" ? next : initialState();
    redraw();
    showAccountError(text(state.error));
    window.dispatchEvent(new Event("valmorin-twins-changed"));
  }

  function button(label, onClick) {
    var element = document.createElement("button");
    element.type = "button";
    element.className = "small-button";
    element.dataset.gameAction = "";
    element.disabled = working;
    element.textContent = label;
    element.addEventListener("click", function () {
      if (!working) onClick(element);
    });
    return element;
  }

  async function action(name, slot) {
    if (working) return;
    setWorking(true);
    showAccountError("");
    var before = announcements;
    try {
      applyAnswer(await invoke("twins_action", { action: name, slot: slot }), before);
    } catch (error) {
      showAccountError(errorText(error));
    }
    working = false;
    redraw();
  }

  function mentionsPassword(message) {
    var lower = message.toLowerCase();
    return lower.indexOf("mot de passe") >= 0 || lower.indexOf("saisissez une fois") >= 0;
  }

  async function connect(intent, password) {
    if (working) return;
    setWorking(true);
    showAccountError("");
    var submit = byId("game-login-submit");
    submit.disabled = true;
    var sent = typeof password === "string" && password !== "" ? password : null;
    password = null;
    var before = announcements;
    try {
      var answer = await invoke("twins_connect", {
        accountId: intent.accountId, slot: intent.slot, characterId: intent.characterId, password: sent,
      });
      if (promptOpen()) byId("game-login-dialog").close();
      if (window.ValmorenAudio && typeof window.ValmorenAudio.pauseForGame === "function") {
        window.ValmorenAudio.pauseForGame();
      }
      applyAnswer(answer, before);
    } catch (error) {
      var message = errorText(error);
      if (sent === null && mentionsPassword(message)) {
        var account = findAccount(intent.accountId);
        if (account) askPassword(account, intent.slot, intent.characterId, null);
      }
      if (promptOpen()) {
        var line = byId("game-login-error");
        line.textContent = message;
        line.hidden = false;
      } else {
        openAccountDialog();
        showAccountError(message);
      }
    }
    sent = null;
    byId("game-login-password").value = "";
    working = false;
    submit.disabled = false;
    redraw();
  }

  function askPassword(account, slot, characterId, trigger) {
    pending = { accountId: account.id, slot: slot, characterId: characterOrNull(characterId) };
    focusAfterPassword = trigger || document.activeElement;
    byId("game-login-name").value = text(account.login);
    byId("game-login-password").value = "";
    byId("game-login-error").hidden = true;
    var dialog = byId("game-login-dialog");
    if (!dialog.open) dialog.showModal();
    byId("game-login-password").focus();
  }

  function choose(account, slot, characterId, trigger) {
    if (working) return;
    var session = openSession(account, slot);
    if (session && (characterId === null || characterId === session.characterId)) {
      if (needsPassword(session)) askPassword(account, slot, characterId, trigger);
      else action("select", slot);
      return;
    }
    var intent = { accountId: account.id, slot: slot, characterId: characterOrNull(characterId) };
    if (state.account_id !== account.id && state.running === true) {
      showAccountError(OTHER_ACCOUNT);
      return;
    }
    connect(intent, null);
  }

  function portrait(address) {
    var kept = drawnPortraits && drawnPortraits[address];
    if (kept && kept.length) return kept.shift();
    var picture = document.createElement("img");
    picture.src = address;
    picture.alt = "";
    return picture;
  }

  function emblem(character) {
    var span = document.createElement("span");
    span.className = "character-emblem";
    span.setAttribute("aria-hidden", "true");
    var classId = character.class_id;
    if (Number.isInteger(classId) && classId >= 1 && classId <= 12) {
      span.appendChild(portrait("assets/classes/" + classId + (character.sex === 1 ? "_f.png" : "_m.png")));
    } else {
      span.textContent = initial(character.name);
    }
    return span;
  }

  function characterCard(account, slot, character) {
    var name = text(character.name);
    var session = openSession(account, slot);
    var active = session !== null && session.characterId === character.id;
    var card = document.createElement("article");
    card.className = "character-card";
    card.appendChild(emblem(character));

    var copy = document.createElement("div");
    copy.className = "character-copy";
    var strong = document.createElement("strong");
    strong.textContent = name;
    copy.appendChild(strong);
    var line = document.createElement("span");
    line.className = "muted";
    line.textContent = (CLASSES[character.class_id] || "Aventurier") + " · Niveau " + character.level;
    copy.appendChild(line);
    if (active) {
      var status = document.createElement("span");
      status.className = "character-session-status";
      status.textContent = PHASES[session.phase] || "Connexion en cours";
      copy.appendChild(status);
    }
    card.appendChild(copy);

    var verb = active ? "Afficher" : "Connecter";
    var connectButton = button(verb, function (element) { choose(account, slot, character.id, element); });
    connectButton.dataset.characterId = String(character.id);
    connectButton.dataset.slot = String(slot);
    connectButton.setAttribute("aria-label", verb + " " + name);
    if (session && session.phase === "game-ready" && session.characterId !== 0 && session.characterId !== character.id) {
      connectButton.disabled = true;
      connectButton.title = TAKEN_TIP;
    }
    card.appendChild(connectButton);
    return card;
  }

  function emptyNote(message) {
    var note = document.createElement("p");
    note.className = "account-empty";
    note.textContent = message;
    return note;
  }

  function slotArea(account, slot) {
    var area = document.createElement("div");
    area.className = "game-account-slot";
    var title = document.createElement("h4");
    title.textContent = SLOT_NAMES[slot];
    area.appendChild(title);

    var characters = list(slot === 0 ? account.characters : account.twin_characters);
    var cards = document.createElement("div");
    cards.className = "character-list";
    characters.forEach(function (character) {
      if (character && typeof character === "object") cards.appendChild(characterCard(account, slot, character));
    });
    if (!cards.childElementCount) {
      cards.appendChild(emptyNote(slot === 0
        ? "Choisissez ou créez votre personnage dans le client."
        : "Le jumeau passe par l’écran normal de création ou de choix du personnage. Le serveur crée le compte automatiquement à la première connexion."));
    }
    area.appendChild(cards);

    var label = openSession(account, slot) ? "Afficher " + SLOT_SHOW[slot]
      : slot === 0 ? "Choisir un personnage" : "Ajouter un personnage jumeau";
    var control = button(label, function (element) { choose(account, slot, null, element); });
    control.dataset.sessionSlot = String(slot);
    control.dataset.accountId = String(account.id);
    area.appendChild(control);
    return area;
  }

  function accountSection(account) {
    var section = document.createElement("section");
    section.className = "game-account";
    var heading = document.createElement("h4");
    heading.className = "game-account-heading";
    heading.textContent = "Compte de jeu · " + text(account.login);
    section.appendChild(heading);
    section.appendChild(slotArea(account, 0));
    section.appendChild(slotArea(account, 1));
    return section;
  }

  function controlRow(session, slot, account) {
    var row = document.createElement("div");
    row.className = "twins-control-row";
    var label = document.createElement("span");
    label.textContent = (text(session.characterName) || SLOT_NAMES[slot]) + " · " +
      (PROBLEMS[session.error] || PHASES[session.phase] || "Connexion");
    row.appendChild(label);
    row.appendChild(button("Afficher", function () { action("select", slot); }));
    if (needsPassword(session)) {
      row.appendChild(button("Reconnecter", function () { action("reconnect", slot); }));
      if (account) {
        row.appendChild(button("Corriger le mot de passe", function (element) {
          askPassword(account, slot, session.characterId, element);
        }));
      }
    }
    if (slot === 1) row.appendChild(button("Fermer le jumeau", function () { action("close-twin", 1); }));
    return row;
  }

  async function closeSessions() {
    if (working) return;
    setWorking(true);
    var before = announcements;
    try {
      applyAnswer(await invoke("twins_close"), before);
    } catch (error) {
      showAccountError(errorText(error));
    }
    working = false;
    redraw();
  }

  function renderControls() {
    var controls = byId("twins-controls");
    controls.replaceChildren();
    controls.hidden = state.running !== true;
    if (controls.hidden) return;
    var title = document.createElement("h4");
    title.textContent = "Sessions en cours";
    controls.appendChild(title);
    var account = findAccount(state.account_id);
    list(state.sessions).forEach(function (session, slot) {
      if (slot < 2 && session && typeof session === "object" && session.phase !== "closed") {
        controls.appendChild(controlRow(session, slot, account));
      }
    });
    controls.appendChild(button("Fermer les sessions de jeu", closeSessions));
  }

  function renderGames(target) {
    var accounts = gameAccounts() || [];
    var sections = [];
    drawnPortraits = Object.create(null);
    Array.prototype.forEach.call(target.querySelectorAll(".character-emblem img"), function (picture) {
      var address = picture.getAttribute("src");
      (drawnPortraits[address] = drawnPortraits[address] || []).push(picture);
    });
    accounts.forEach(function (account) {
      if (account && typeof account === "object") sections.push(accountSection(account));
    });
    drawnPortraits = null;
    if (!sections.length) {
      sections.push(emptyNote("Aucun compte de jeu principal lié à ce compte du site. Liez d’abord votre compte de jeu depuis le site Valmorin."));
    }
    target.replaceChildren.apply(target, sections);
    renderControls();
  }

  function renderProfile(value, target) {
    profile = value === undefined ? null : value;
    box = target || byId("account-characters");
    if (profile === null) {
      byId("twins-controls").hidden = true;
      return false;
    }
    if (!gameAccounts()) return false;
    renderGames(box);
    return true;
  }

  function focus() {
    action("select", state.active === 1 ? 1 : 0);
  }

  async function play() {
    if (!native) return false;
    var answer;
    try {
      answer = await invoke("account_profile");
    } catch (error) {
      openAccountDialog();
      showAccountError(errorText(error));
      return true;
    }
    if (answer === null || answer === undefined) return false;
    profile = answer;
    var accounts = gameAccounts() || [];
    if (accounts.length === 1) await connect({ accountId: accounts[0].id, slot: 0, characterId: null }, null);
    else byId("account-nav").click();
    return true;
  }

  async function prewarm() {
    if (!native || state.running === true) return;
    try {
      var answer = await invoke("account_profile");
      var accounts = answer && Array.isArray(answer.game_accounts) ? answer.game_accounts : [];
      if (accounts.length === 1) await invoke("twins_prewarm", { accountId: accounts[0].id });
    } catch (ignored) {
      // Without a prewarmed client, Play simply starts one.
    }
  }

  function setUpPrompt() {
    var dialog = byId("game-login-dialog");
    byId("game-login-form").addEventListener("submit", function (event) {
      event.preventDefault();
      if (!pending || working) return;
      var field = byId("game-login-password");
      var password = field.value;
      field.value = "";
      connect(pending, password);
    });
    // Run the moment the prompt closes, whatever closes it, not when the
    // queued close event runs.
    new MutationObserver(function () {
      if (dialog.open) return;
      byId("game-login-password").value = "";
      pending = null;
      var target = focusAfterPassword;
      focusAfterPassword = null;
      if (target && target.isConnected && typeof target.focus === "function") target.focus();
    }).observe(dialog, { attributes: true, attributeFilter: ["open"] });
  }

  setUpPrompt();
  if (native) {
    bridge.event.listen("twins-state", function (event) {
      announcements += 1;
      applyState(event.payload);
    }).catch(function () {});
    var announcedAtLoad = announcements;
    invoke("twins_status").then(function (answer) { applyAnswer(answer, announcedAtLoad); }, function () {});
  }

  Object.defineProperty(window, "ValmorenTwins", {
    value: Object.freeze({
      running: function () { return state.running === true; },
      focus: focus,
      play: play,
      prewarm: prewarm,
      renderProfile: renderProfile,
    }),
    enumerable: true,
  });
})();
