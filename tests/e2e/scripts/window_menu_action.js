// A menu of the page becomes the window's menu bar; choosing its item (the
// test does, from the keyboard) reaches the page as a "menu:action" event and
// flips its check item.
const api = window.__VALMORIN__;
const chosen = [];
await api.event.listen("menu:action", (event) => chosen.push(event.payload.id));
const check = await api.menu.new("Check", { id: "musique", text: "Musique", checked: true });
const game = await api.menu.new("Submenu", { text: "Jeu", items: [check] });
const bar = await api.menu.new("Menu", { items: [game] });
await bar.setAsWindowMenu();
window.webkit.messageHandlers.valmorinTestStep.postMessage("menu-set");
await new Promise((resolve) => {
  const waiting = setInterval(() => { if (chosen.length > 0) { clearInterval(waiting); resolve(); } }, 100);
  setTimeout(() => { clearInterval(waiting); resolve(); }, 20000);
});
return "PASS " + JSON.stringify(chosen) + " " + (await check.isChecked());
