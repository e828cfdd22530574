// The page's toggle maximises the window to the whole screen and restores it.
const win = window.__VALMORIN__.window.getCurrent();
// The window manager may resize in steps: the size counts once it has held a moment.
const resized = () => new Promise((resolve) => {
  let quiet = null;
  const settle = () => {
    clearTimeout(quiet);
    quiet = setTimeout(() => { window.removeEventListener("resize", settle); resolve(); }, 700);
  };
  window.addEventListener("resize", settle);
  setTimeout(settle, 5000);
});
const sizes = [];
let wait = resized();
await win.toggleMaximize();
await wait;
sizes.push([await win.isMaximized(), window.innerWidth, window.innerHeight]);
wait = resized();
await win.toggleMaximize();
await wait;
sizes.push([await win.isMaximized(), window.innerWidth, window.innerHeight]);
return "PASS " + JSON.stringify(sizes);
