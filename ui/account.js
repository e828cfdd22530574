// The account view: the "Mon compte" dialog. Sign-in with the site account,
// the characters of the linked game accounts, refresh and sign-out. Every
// text that comes from the native side is set as plain text.
(function () {
  "use strict";

  var TEXT = {
    signedOut: "Connectez-vous avec votre compte du site Valmorin.",
    signedIn: "Les personnages de vos comptes de jeu liés au site.",
    connecting: "Connexion…",
    submit: "Se connecter",
    empty: "Aucun personnage sur les comptes de jeu liés à ce compte. Vous pouvez lier vos comptes depuis le site Valmorin.",
    unknownClass: "Aventurier",
    level: " · Niveau ",
    outsideButton: "La connexion est disponible dans le launcher Windows.",
    notConfigured: "Le service de compte Valmorin n’est pas configuré.",
    outsideSignIn: "Ouvrez le launcher Windows pour vous connecter.",
    confirmSignOut: "Se déconnecter ferme les deux sessions de jeu. Continuer ?",
  };

  var classes = ["", "Féca", "Osamodas", "Enutrof", "Sram", "Xélor", "Ecaflip", "Eniripsa", "Iop", "Crâ", "Sadida",
    "Sacrieur", "Pandawa", "Roublard", "Zobal", "Steamer"];
  var PORTRAIT_CLASSES = 12;

  var bridge = window.__VALMORIN__;
  var native = !!(bridge && bridge.core && typeof bridge.core.invoke === "function");
  var busy = false;
  var connected = false;

  function byId(id) { return document.getElementById(id); }

  function invoke(name, args) { return bridge.core.invoke(name, args || {}); }

  function errorText(failure) {
    if (typeof failure === "string") return failure;
    if (failure && typeof failure.message === "string") return failure.message;
    return String(failure);
  }

  function twins() { return window.ValmorenTwins || null; }

  function error(message) {
    var line = byId("account-error");
    line.textContent = message;
    line.hidden = message === "";
  }

  function lock(value) {
    busy = value;
    Array.prototype.forEach.call(byId("account-form").querySelectorAll("input, button"), function (element) {
      element.disabled = value;
    });
    byId("account-refresh").disabled = value;
    byId("account-logout").disabled = value;
    byId("account-submit").textContent = value ? TEXT.connecting : TEXT.submit;
    byId("account-dialog").setAttribute("aria-busy", value ? "true" : "false");
  }

  function className(classId) {
    return Number.isInteger(classId) && classId >= 1 && classId < classes.length ? classes[classId] : TEXT.unknownClass;
  }

  function emblem(character) {
    var box = document.createElement("span");
    box.className = "character-emblem";
    box.setAttribute("aria-hidden", "true");
    var classId = character.class_id;
    if (Number.isInteger(classId) && classId >= 1 && classId <= PORTRAIT_CLASSES) {
      var portrait = document.createElement("img");
      portrait.src = "assets/classes/" + classId + "_" + (character.sex === 1 ? "f" : "m") + ".png";
      portrait.alt = "";
      box.appendChild(portrait);
    } else {
      var first = Array.from(String(character.name == null ? "" : character.name))[0] || "";
      box.textContent = first.toLocaleUpperCase("fr");
    }
    return box;
  }

  function card(character) {
    var article = document.createElement("article");
    article.className = "character-card";
    article.appendChild(emblem(character));
    var text = document.createElement("div");
    var name = document.createElement("strong");
    name.textContent = String(character.name == null ? "" : character.name);
    var line = document.createElement("span");
    line.className = "muted";
    line.textContent = className(character.class_id) + TEXT.level + String(character.level);
    text.appendChild(name);
    text.appendChild(line);
    article.appendChild(text);
    return article;
  }

  function render(profile) {
    connected = profile != null;
    byId("account-form").hidden = connected;
    byId("account-profile").hidden = !connected;
    byId("account-message").textContent = connected ? TEXT.signedIn : TEXT.signedOut;
    byId("account-name").textContent = connected && profile.username ? String(profile.username) : "";
    var area = byId("account-characters");
    area.replaceChildren();
    var view = twins();
    if (view && typeof view.renderProfile === "function" && view.renderProfile(profile, area) === true) return;
    if (!connected) return;
    var characters = Array.isArray(profile.characters) ? profile.characters : [];
    characters.forEach(function (character) { area.appendChild(card(character || {})); });
    if (area.children.length === 0) {
      var empty = document.createElement("p");
      empty.className = "account-empty";
      empty.textContent = TEXT.empty;
      area.appendChild(empty);
    }
  }

  async function refresh() {
    if (busy || !native) return;
    lock(true);
    error("");
    try {
      render(await invoke("account_profile"));
    } catch (failure) {
      error(errorText(failure));
    } finally {
      lock(false);
    }
  }

  async function onAccountButton() {
    if (connected) return refresh();
    if (!native) return error(TEXT.outsideButton);
    try {
      if ((await invoke("account_available")) === false) error(TEXT.notConfigured);
    } catch (failure) {
      error(errorText(failure));
    }
  }

  async function signIn(event) {
    // Never a page navigation: it would put the fields into the address.
    event.preventDefault();
    if (busy) return;
    if (!native) return error(TEXT.outsideSignIn);
    var login = byId("account-login");
    var password = byId("account-password");
    var code = byId("account-code");
    lock(true);
    error("");
    try {
      var profile = await invoke("account_login", {
        login: login.value.trim(),
        password: password.value,
        code: code.value.trim(),
      });
      render(profile);
      password.value = "";
      code.value = "";
    } catch (failure) {
      error(errorText(failure));
      password.value = "";
    } finally {
      lock(false);
    }
  }

  async function signOut() {
    var view = twins();
    if (view && typeof view.running === "function" && view.running()) {
      if (!(await window.confirm(TEXT.confirmSignOut))) return;
    }
    if (busy) return;
    lock(true);
    error("");
    try {
      await invoke("account_logout");
      render(null);
      byId("account-login").value = "";
    } catch (failure) {
      render(null);
      error(errorText(failure));
    } finally {
      lock(false);
    }
  }

  // After the page-wide rules have opened the dialog.
  document.addEventListener("click", function (event) {
    var target = event.target instanceof Element ? event.target : null;
    if (target && target.closest("#account-nav")) onAccountButton();
  });
  byId("account-form").addEventListener("submit", signIn);
  byId("account-logout").addEventListener("click", signOut);
  byId("account-refresh").addEventListener("click", refresh);
  // Emptied the moment the dialog closes, whatever closes it, not when the
  // queued close event runs.
  new MutationObserver(function () {
    if (byId("account-dialog").open) return;
    byId("account-password").value = "";
    byId("account-code").value = "";
  }).observe(byId("account-dialog"), { attributes: true, attributeFilter: ["open"] });
})();
