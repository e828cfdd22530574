// The twin sessions view. Until it is wired, no twin session ever runs and the
// other views get the answers of that state.
(function () {
  "use strict";

  Object.defineProperty(window, "ValmorenTwins", {
    value: Object.freeze({
      running: function () { return false; },
      focus: function () {},
      play: function () { return Promise.resolve(false); },
      prewarm: function () { return Promise.resolve(); },
      renderProfile: function () { return false; },
    }),
    enumerable: true,
  });
})();
