// The page API global, added by the launcher's shell before the page's own
// scripts. It is the page's one way to the native side: every call is a
// message to the "valmorin" script message handler, whose promise the native
// side settles with a JSON text: {"ok": <answer>} or {"error": "<text>"}.
// Events arrive through window.__VALMORIN_EVENTS__.dispatch(name, payloadJson).
(function () {
  "use strict";

  if (Object.prototype.hasOwnProperty.call(window, "__VALMORIN__")) return;

  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.valmorin;

  // The page always sees a plain error text, never an Error object.
  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function unwrap(reply) {
    var answer;
    try {
      answer = typeof reply === "string" ? JSON.parse(reply) : reply;
    } catch (error) {
      throw "Réponse illisible du launcher.";
    }
    if (answer === null || typeof answer !== "object") throw "Réponse illisible du launcher.";
    if (Object.prototype.hasOwnProperty.call(answer, "error")) throw errorText(answer.error);
    return Object.prototype.hasOwnProperty.call(answer, "ok") ? answer.ok : null;
  }

  function post(message) {
    return new Promise(function (resolve) {
      if (!channel || typeof channel.postMessage !== "function") throw "Launcher indisponible.";
      resolve(channel.postMessage(message));
    }).then(unwrap, function (error) {
      throw errorText(error);
    });
  }

  // Arguments travel as plain JSON data.
  function plain(args) {
    return args === undefined || args === null ? {} : JSON.parse(JSON.stringify(args));
  }

  function shell(op, args) {
    return new Promise(function (resolve) {
      resolve(post({ kind: "shell", op: op, args: plain(args) }));
    }).catch(function (error) {
      throw errorText(error);
    });
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve) {
      resolve(post({ kind: "invoke", cmd: String(cmd), args: plain(args) }));
    }).catch(function (error) {
      throw errorText(error);
    });
  }

  var handlers = new Map(); // event name -> Map(id -> handler)
  var nextHandlerId = 1;

  function listen(name, handler) {
    var event = String(name);
    if (typeof handler !== "function") return Promise.reject("Gestionnaire d’événement invalide.");
    return shell("event.listen", { event: event }).then(function () {
      var id = nextHandlerId++;
      if (!handlers.has(event)) handlers.set(event, new Map());
      handlers.get(event).set(id, handler);
      return function unlisten() {
        var forEvent = handlers.get(event);
        if (forEvent) forEvent.delete(id);
      };
    });
  }

  function dispatch(name, payloadJson) {
    var forEvent = handlers.get(String(name));
    if (!forEvent || forEvent.size === 0) return;
    var payload = null;
    if (typeof payloadJson === "string" && payloadJson !== "") {
      try {
        payload = JSON.parse(payloadJson);
      } catch (error) {
        return;
      }
    }
    Array.from(forEvent.values()).forEach(function (handler) {
      try {
        handler({ event: String(name), payload: payload });
      } catch (error) {
        // One failing handler must not keep the event from the others.
        setTimeout(function () {
          throw error;
        });
      }
    });
  }

  // Operations that the shell refuses (see the grant table) stay here so that
  // a page asking for them gets the refusal, not a missing function.
  var currentWindow = Object.freeze({
    label: "main",
    minimize: function () { return shell("window.minimize"); },
    close: function () { return shell("window.close"); },
    startDragging: function () { return shell("window.start_dragging"); },
    toggleMaximize: function () { return shell("window.toggle_maximize"); },
    maximize: function () { return shell("window.maximize"); },
    hide: function () { return shell("window.hide"); },
    setTitle: function (title) { return shell("window.set_title", { title: String(title) }); },
    setPosition: function (position) { return shell("window.set_position", { position: position }); },
    setSize: function (size) { return shell("window.set_size", { size: size }); },
  });

  var api = {
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen }),
    window: Object.freeze({ getCurrent: function () { return currentWindow; } }),
  };
  // Taken and removed by the dialog API, which completes the global and freezes it.
  Object.defineProperty(api, "__shell", { value: shell, configurable: true });

  Object.defineProperty(window, "__VALMORIN_EVENTS__", {
    value: Object.freeze({ dispatch: dispatch }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, "__VALMORIN__", { value: api, writable: false, configurable: false });
})();
