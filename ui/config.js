"use strict";
// The built-in music track, read by the music player at load.
Object.defineProperty(window, "VALMOREN_CONFIG", {
  value: Object.freeze({
    music: Object.freeze({ src: "audio/valmori.mp3", title: "Valmori", autoplay: true, loop: true }),
  }),
  enumerable: true,
});
