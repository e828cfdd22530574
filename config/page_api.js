// The page API global, added by the launcher's shell before the page's own
// scripts. It is the page's one way to the native side: every call is the
// JSON text of a message, POSTed to the launcher's own address, whose answer
// is a JSON text: {"ok": <answer>} or {"error": "<text>"}.
// Events arrive through window.__VALMORIN_EVENTS__.dispatch(name, payloadJson).
(function () {
  "use strict";

  if (Object.prototype.hasOwnProperty.call(window, "__VALMORIN__")) return;

  var CALL_ADDRESS = "valmorin://app/launcher-call";
  // The launcher writes the key of its run here; a call without it is refused.
  var CALL_KEY = "@PAGE_CALL_KEY@";
  var send = typeof window.fetch === "function" ? window.fetch.bind(window) : null;
  // Taken now, before any page script runs: a page script that replaced
  // Object.create could otherwise read the key from the headers it is given.
  var createObject = Object.create;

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

  // Characters beyond ASCII travel as escapes: the engine keeps its own copy
  // of a body in the launcher's memory, which the launcher cannot wipe, and
  // the page's texts (a password) are then not there as the launcher reads
  // them.
  function asciiJson(message) {
    return JSON.stringify(message).replace(/[\u007f-\uffff]/g, function (c) {
      return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4);
    });
  }

  // The launcher's bound (shell/page_message.h): a longer message is refused
  // here, before the engine carries it across.
  var MAX_MESSAGE_BYTES = 22544384;
  var MESSAGE_TOO_LARGE = "Message trop volumineux pour le launcher : 22544384 octets de JSON au plus (21,5 Mio)";
  // The engine carries every body into the launcher's memory as soon as it is
  // sent, whatever becomes of it: the bytes of calls not yet answered are
  // bounded here, at three messages of the largest size.
  var MAX_WAITING_BYTES = 3 * MAX_MESSAGE_BYTES;
  var WAITING_TOO_LARGE = "Le launcher lit déjà d’autres messages volumineux : réessayez.";
  var waitingBytes = 0;

  function post(message) {
    var taken = 0;
    return new Promise(function (resolve) {
      if (!send) throw "Launcher indisponible.";
      var body = asciiJson(message);
      // Only a text is ever sent with the key: the engine cannot read some
      // other bodies without ending the launcher.
      if (typeof body !== "string") throw "Message illisible pour le launcher.";
      if (body.length > MAX_MESSAGE_BYTES) throw MESSAGE_TOO_LARGE;
      if (waitingBytes + body.length > MAX_WAITING_BYTES) throw WAITING_TOO_LARGE;
      taken = body.length;
      waitingBytes += taken;
      // Without a prototype: the engine reads every member a request may
      // have, and a page script could otherwise read the key from a getter.
      var headers = createObject(null);
      headers["Valmorin-Call-Key"] = CALL_KEY;
      var request = createObject(null);
      request.method = "POST";
      request.body = body;
      request.cache = "no-store";
      request.headers = headers;
      resolve(send(CALL_ADDRESS, request));
    }).then(function (response) {
      return response.text();
    }).then(function (reply) {
      waitingBytes -= taken;
      taken = 0;
      return unwrap(reply);
    }, function (error) {
      waitingBytes -= taken;
      taken = 0;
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

  function call(op) {
    return function (args) { return shell(op, args); };
  }

  // Handles travel as their numbers.
  function ridOf(value) {
    return value !== null && typeof value === "object" && typeof value.rid === "number" ? value.rid : value;
  }

  function ridsOf(items) {
    return (Array.isArray(items) ? items : [items]).map(ridOf);
  }

  // Operations that the shell refuses (see the grant table) stay here so that
  // a page asking for them gets the refusal, not a missing function.
  var currentWindow = Object.freeze({
    label: "main",
    minimize: function () { return shell("window.minimize"); },
    close: function () { return shell("window.close"); },
    startDragging: function () { return shell("window.start_dragging"); },
    toggleMaximize: function () { return shell("window.toggle_maximize"); },
    title: function () { return shell("window.title"); },
    theme: function () { return shell("window.theme"); },
    scaleFactor: function () { return shell("window.scale_factor"); },
    innerPosition: function () { return shell("window.inner_position"); },
    outerPosition: function () { return shell("window.outer_position"); },
    innerSize: function () { return shell("window.inner_size"); },
    outerSize: function () { return shell("window.outer_size"); },
    isFullscreen: function () { return shell("window.is_fullscreen"); },
    isMinimized: function () { return shell("window.is_minimized"); },
    isMaximized: function () { return shell("window.is_maximized"); },
    isFocused: function () { return shell("window.is_focused"); },
    isDecorated: function () { return shell("window.is_decorated"); },
    isResizable: function () { return shell("window.is_resizable"); },
    isMaximizable: function () { return shell("window.is_maximizable"); },
    isMinimizable: function () { return shell("window.is_minimizable"); },
    isClosable: function () { return shell("window.is_closable"); },
    isVisible: function () { return shell("window.is_visible"); },
    isEnabled: function () { return shell("window.is_enabled"); },
    isAlwaysOnTop: function () { return shell("window.is_always_on_top"); },
    currentMonitor: function () { return shell("window.current_monitor"); },
    primaryMonitor: function () { return shell("window.primary_monitor"); },
    availableMonitors: function () { return shell("window.available_monitors"); },
    monitorFromPoint: function (x, y) { return shell("window.monitor_from_point", { x: x, y: y }); },
    cursorPosition: function () { return shell("window.cursor_position"); },
    activityName: function () { return shell("window.activity_name"); },
    sceneIdentifier: function () { return shell("window.scene_identifier"); },
    maximize: function () { return shell("window.maximize"); },
    hide: function () { return shell("window.hide"); },
    setTitle: function (title) { return shell("window.set_title", { title: String(title) }); },
    setPosition: function (position) { return shell("window.set_position", { position: position }); },
    setSize: function (size) { return shell("window.set_size", { size: size }); },
  });

  var currentWebview = Object.freeze({
    label: "main",
    window: currentWindow,
    position: function () { return shell("webview.position"); },
    size: function () { return shell("webview.size"); },
    toggleDevtools: function () { return shell("webview.toggle_devtools"); },
  });

  function emit(name, payload) {
    return shell("event.emit", { event: String(name), payload: payload === undefined ? null : payload });
  }

  function emitTo(target, name, payload) {
    return shell("event.emit_to", {
      target: target,
      event: String(name),
      payload: payload === undefined ? null : payload,
    });
  }

  var app = Object.freeze({
    getName: call("app.name"),
    getVersion: call("app.version"),
    getIdentifier: call("app.identifier"),
    getShellVersion: call("app.shell_version"),
    getBundleType: call("app.bundle_type"),
    supportsMultipleWindows: call("app.supports_multiple_windows"),
    // The handler hears the application event through the event namespace.
    onEvent: function (name, handler) {
      var event = String(name);
      return shell("app.register_listener", { event: event }).then(function () {
        return listen(event, handler);
      }).then(function (unlisten) {
        return function () {
          unlisten();
          return shell("app.remove_listener", { event: event });
        };
      });
    },
  });

  var path = Object.freeze({
    sep: "/",
    delimiter: ":",
    resolveDirectory: function (directory) { return shell("path.resolve_directory", { directory: String(directory) }); },
    resolve: function () { return shell("path.resolve", { paths: Array.from(arguments, String) }); },
    normalize: function (p) { return shell("path.normalize", { path: String(p) }); },
    join: function () { return shell("path.join", { paths: Array.from(arguments, String) }); },
    dirname: function (p) { return shell("path.dirname", { path: String(p) }); },
    extname: function (p) { return shell("path.extname", { path: String(p) }); },
    basename: function (p, ext) {
      return shell("path.basename", { path: String(p), ext: ext === undefined ? null : String(ext) });
    },
    isAbsolute: function (p) { return shell("path.is_absolute", { path: String(p) }); },
  });

  function release(rid) {
    return shell("resources.close", { rid: rid });
  }

  // Bytes travel as Base64 text: a third of the message a number array
  // makes, and read at once on the native side. Anything that is not a list
  // of bytes goes as it is, for the native side to refuse.
  function bytesArgument(bytes) {
    var view = bytes instanceof Uint8Array ? bytes : null;
    if (view === null) {
      var list = Array.from(bytes);
      for (var i = 0; i < list.length; ++i) {
        var value = list[i];
        if (typeof value !== "number" || !(value >= 0 && value <= 255) || Math.floor(value) !== value) return list;
      }
      view = Uint8Array.from(list);
    }
    if (typeof view.toBase64 === "function") return view.toBase64();
    var text = "";
    for (var at = 0; at < view.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, view.subarray(at, at + 0x8000));
    }
    return btoa(text);
  }

  function bytesOf(base64) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(base64);
    var text = atob(base64);
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function imageHandle(rid) {
    return Object.freeze({
      rid: rid,
      rgba: function () { return shell("image.rgba", { rid: rid }).then(bytesOf); },
      size: function () { return shell("image.size", { rid: rid }); },
      close: function () { return release(rid); },
    });
  }

  var image = Object.freeze({
    fromBytes: function (bytes) {
      return shell("image.from_bytes", { bytes: bytesArgument(bytes) }).then(imageHandle);
    },
    fromPath: function (p) { return shell("image.from_path", { path: String(p) }).then(imageHandle); },
    new: function (rgba, width, height) {
      return shell("image.new", { rgba: bytesArgument(rgba), width: width, height: height }).then(imageHandle);
    },
  });

  function itemHandle(pair) {
    if (pair === null) return null;
    var rid = pair[0];
    function op(name, extra) {
      return shell(name, Object.assign({ rid: rid }, extra || {}));
    }
    return Object.freeze({
      rid: rid,
      id: pair[1],
      kind: pair.length > 2 ? pair[2] : undefined,
      append: function (items) { return op("menu.append", { items: ridsOf(items) }); },
      prepend: function (items) { return op("menu.prepend", { items: ridsOf(items) }); },
      insert: function (items, position) { return op("menu.insert", { items: ridsOf(items), position: position }); },
      remove: function (item) { return op("menu.remove", { item: ridOf(item) }); },
      removeAt: function (position) { return op("menu.remove_at", { position: position }).then(itemHandle); },
      items: function () { return op("menu.items").then(function (list) { return list.map(itemHandle); }); },
      get: function (id) { return op("menu.get", { id: String(id) }).then(itemHandle); },
      popup: function (at) { return op("menu.popup", { at: at === undefined ? null : at }); },
      setAsAppMenu: function () { return op("menu.set_as_app_menu").then(itemHandle); },
      setAsWindowMenu: function () { return op("menu.set_as_window_menu").then(itemHandle); },
      text: function () { return op("menu.text"); },
      setText: function (text) { return op("menu.set_text", { text: String(text) }); },
      isEnabled: function () { return op("menu.is_enabled"); },
      setEnabled: function (enabled) { return op("menu.set_enabled", { enabled: enabled === true }); },
      setAccelerator: function (accelerator) {
        return op("menu.set_accelerator", { accelerator: accelerator === null ? null : String(accelerator) });
      },
      setAsWindowsMenu: function () { return op("menu.set_as_windows_menu"); },
      setAsHelpMenu: function () { return op("menu.set_as_help_menu"); },
      isChecked: function () { return op("menu.is_checked"); },
      setChecked: function (checked) { return op("menu.set_checked", { checked: checked === true }); },
      setIcon: function (icon) { return op("menu.set_icon", { icon: icon === null ? null : ridOf(icon) }); },
      close: function () { return release(rid); },
    });
  }

  var menu = Object.freeze({
    // kind: "Menu", "Submenu", "MenuItem", "Check", "Icon" or "Predefined".
    new: function (kind, options) {
      var o = plain(options);
      o.kind = String(kind);
      if (o.items !== undefined) o.items = ridsOf(o.items);
      if (o.icon !== undefined && o.icon !== null) o.icon = ridOf(o.icon);
      return shell("menu.new", o).then(itemHandle);
    },
    createDefault: function () { return shell("menu.create_default").then(itemHandle); },
  });

  function trayHandle(pair) {
    var rid = pair[0];
    function op(name, extra) {
      return shell(name, Object.assign({ rid: rid }, extra || {}));
    }
    return Object.freeze({
      rid: rid,
      id: pair[1],
      setIcon: function (icon) { return op("tray.set_icon", { icon: icon === null ? null : ridOf(icon) }); },
      setMenu: function (m) { return op("tray.set_menu", { menu: m === null ? null : ridOf(m) }); },
      setTooltip: function (tooltip) { return op("tray.set_tooltip", { tooltip: tooltip === null ? null : String(tooltip) }); },
      setTitle: function (title) { return op("tray.set_title", { title: title === null ? null : String(title) }); },
      setVisible: function (visible) { return op("tray.set_visible", { visible: visible === true }); },
      setTempDirPath: function (p) { return op("tray.set_temp_dir_path", { path: p === null ? null : String(p) }); },
      setIconAsTemplate: function (asTemplate) { return op("tray.set_icon_as_template", { asTemplate: asTemplate === true }); },
      setShowMenuOnLeftClick: function (onLeft) { return op("tray.set_show_menu_on_left_click", { onLeft: onLeft === true }); },
      setId: function (id) { return op("tray.set_id", { id: String(id) }); },
      close: function () { return release(rid); },
    });
  }

  var tray = Object.freeze({
    new: function (options) {
      var o = plain(options);
      if (o.icon !== undefined && o.icon !== null) o.icon = ridOf(o.icon);
      if (o.menu !== undefined && o.menu !== null) o.menu = ridOf(o.menu);
      return shell("tray.new", o).then(trayHandle);
    },
    getById: function (id) {
      return shell("tray.get_by_id", { id: String(id) }).then(function (rid) {
        return rid === null ? null : trayHandle([rid, String(id)]);
      });
    },
    removeById: function (id) { return shell("tray.remove_by_id", { id: String(id) }); },
  });

  // Screen units: logical sizes and positions scale with the window's factor.
  function units(kind, a, b) {
    function Unit(x, y) {
      this[a] = Number(x);
      this[b] = Number(y);
      Object.freeze(this);
    }
    Unit.prototype.kind = kind;
    return Unit;
  }
  var LogicalSize = units("logical", "width", "height");
  var PhysicalSize = units("physical", "width", "height");
  var LogicalPosition = units("logical", "x", "y");
  var PhysicalPosition = units("physical", "x", "y");
  LogicalSize.prototype.toPhysical = function (scale) { return new PhysicalSize(this.width * scale, this.height * scale); };
  PhysicalSize.prototype.toLogical = function (scale) { return new LogicalSize(this.width / scale, this.height / scale); };
  LogicalPosition.prototype.toPhysical = function (scale) { return new PhysicalPosition(this.x * scale, this.y * scale); };
  PhysicalPosition.prototype.toLogical = function (scale) { return new LogicalPosition(this.x / scale, this.y / scale); };

  var api = {
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen, emit: emit, emitTo: emitTo }),
    window: Object.freeze({
      getCurrent: function () { return currentWindow; },
      getAll: function () {
        return shell("window.all_windows").then(function (labels) {
          return labels.map(function (label) { return label === currentWindow.label ? currentWindow : null; })
            .filter(function (w) { return w !== null; });
        });
      },
    }),
    webview: Object.freeze({
      getCurrent: function () { return currentWebview; },
      getAll: function () { return shell("webview.all_webviews"); },
    }),
    app: app,
    path: path,
    image: image,
    menu: menu,
    tray: tray,
    dpi: Object.freeze({
      LogicalSize: LogicalSize,
      PhysicalSize: PhysicalSize,
      LogicalPosition: LogicalPosition,
      PhysicalPosition: PhysicalPosition,
    }),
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
