// The main view's script: the page-wide helpers (canvas scaling, dialogs,
// toast, the call wrapper) and the window controls of the frameless window.
(function () {
  "use strict";

  var UI_DESIGN_WIDTH = 1586;
  var UI_DESIGN_HEIGHT = 992;
  var TOAST_MS = 5500;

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

    Array.prototype.forEach.call(document.querySelectorAll("dialog"), function (dialog) {
      dialog.addEventListener("close", function () {
        var trigger = triggers.get(dialog);
        if (trigger && trigger.isConnected && typeof trigger.focus === "function") trigger.focus();
      });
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

  fit();
  window.addEventListener("resize", fit);
  setUpDialogRules();
  setUpWindowControls();
})();
