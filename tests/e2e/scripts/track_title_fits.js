// The built-in track's title fits its box in the page's own faces: a wider
// fallback face would cut it with an ellipsis.
await document.fonts.ready;
const title = document.getElementById("track-title");
const text = title.textContent;
if (text !== "Ambiance du Monde des Douze") return "FAIL title: " + text;
if (title.clientWidth !== 335) return "FAIL box: " + title.clientWidth;
return title.scrollWidth <= title.clientWidth ? "PASS" : "FAIL " + title.scrollWidth + " > " + title.clientWidth;
