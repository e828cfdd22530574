// Runs in the real page. Opens each kind of dialog the shell offers, one at a
// time, naming a step before each; the test looks at it and closes it with
// Escape. The music picker is the page's own file input, opened as a player
// opens it: the test clicks the cover button at the place named with the
// step, then clicks it again once the picker is closed (that click goes no
// further).
const api = window.__VALMORIN__;
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
const step = (text) => window.webkit.messageHandlers.valmorinTestStep.postMessage(text);
const secondClick = () => new Promise((resolve) => {
  let clicks = 0;
  const onClick = (event) => {
    // The file input's own click, made by the page, is no player's.
    if (!event.isTrusted || ++clicks < 2) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    window.removeEventListener("click", onClick, true);
    resolve();
  };
  window.addEventListener("click", onClick, true);
});

async function answered(name, open, expected) {
  step(name);
  const got = await settle(open());
  expect(!("error" in got) && got.value === expected, name + ": " + JSON.stringify(got));
}

await answered("folder-of-the-page", () => api.dialog.open({
  directory: true, multiple: false, title: "Dossier d’installation de Valmorin",
}), null);

// Nothing is installed here: the page has opened its first-install dialog,
// whose backdrop would take the click.
document.querySelectorAll("dialog[open]").forEach((dialog) => dialog.close());
const clickedTwice = secondClick();
const cover = document.getElementById("choose-music").getBoundingClientRect();
step("music " + Math.round(cover.left + cover.width / 2) + " " + Math.round(cover.top + cover.height / 2));
await clickedTwice;

await answered("folder", () => api.dialog.open({ directory: true }), null);
await answered("files", () => api.dialog.open({ multiple: true }), null);
await answered("save", () => api.dialog.save({}), null);
await answered("message", () => api.dialog.message("Le jeu est à jour."), undefined);
// As tall as a message may be (one character a line, within the bound on a
// message's length), far taller than the screen: it scrolls inside the box.
const manyLines = Array.from({ length: 256 }, (_, i) => String(i % 10)).join("\n");
await answered("long-message", () => api.dialog.message(manyLines), undefined);
await answered("ask", () => api.dialog.ask("Installer le jeu ici ?"), false);
await answered("confirm", () => window.confirm("Se déconnecter ferme les deux sessions de jeu. Continuer ?"), false);
return failures.length === 0 ? "PASS every dialog answered" : "FAIL " + failures.join("; ");
