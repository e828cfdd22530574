// The music player. Its controls are not wired yet; the other views may
// already call pauseForGame, which has nothing to pause.
(function () {
  "use strict";

  Object.defineProperty(window, "ValmorenAudio", {
    value: Object.freeze({
      ready: Promise.resolve(),
      pauseForGame: function () {},
    }),
    enumerable: true,
  });
})();
