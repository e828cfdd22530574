// The track titles fit their box in the page's own faces: a wider fallback
// face would cut them with an ellipsis. The player shows the built-in track's
// own title; the page's markup holds a longer one, shown until it runs.
await document.fonts.ready;
const title = document.getElementById("track-title");
if (title.clientWidth !== 335) return "FAIL box: " + title.clientWidth;
for (const text of [VALMOREN_CONFIG.music.title, "Ambiance du Monde des Douze"]) {
  title.textContent = text;
  if (title.scrollWidth > title.clientWidth) return "FAIL " + text + ": " + title.scrollWidth + " > " + title.clientWidth;
}
return "PASS";
