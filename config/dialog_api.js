// The dialog API, added by the shell right after the page API global: the
// folder picker and message boxes, then the global is frozen. The page's alert
// and confirm become native message boxes; confirm answers a promise of true
// for OK, so a caller must await it.
(function () {
  "use strict";

  var api = window.__VALMORIN__;
  if (!api || typeof api.__shell !== "function") return;
  var shell = api.__shell;
  delete api.__shell;

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function boxOptions(options) {
    var o = typeof options === "string" ? { title: options } : options || {};
    return { title: o.title === undefined ? null : text(o.title), kind: o.kind === undefined ? null : text(o.kind) };
  }

  function box(message, options, buttons) {
    var o = boxOptions(options);
    return shell("dialog.message", { message: text(message), title: o.title, kind: o.kind, buttons: buttons });
  }

  var dialog = Object.freeze({
    open: function (options) {
      var o = options || {};
      return shell("dialog.open", {
        directory: o.directory === true,
        multiple: o.multiple === true,
        title: o.title === undefined ? null : text(o.title),
        defaultPath: o.defaultPath === undefined ? null : text(o.defaultPath),
      });
    },
    save: function (options) {
      var o = options || {};
      return shell("dialog.save", {
        title: o.title === undefined ? null : text(o.title),
        defaultPath: o.defaultPath === undefined ? null : text(o.defaultPath),
      });
    },
    message: function (message, options) {
      return box(message, options, "ok").then(function () {});
    },
    // Both answer true when the first button is chosen.
    ask: function (message, options) {
      return box(message, options, "yes_no").then(function (answer) { return answer === true; });
    },
    confirm: function (message, options) {
      return box(message, options, "ok_cancel").then(function (answer) { return answer === true; });
    },
  });

  Object.defineProperty(api, "dialog", { value: dialog, enumerable: true });
  Object.freeze(api);

  window.alert = function (message) {
    return dialog.message(message);
  };
  window.confirm = function (message) {
    return dialog.confirm(message);
  };
})();
