// The page minimises its window; a second start brings it back.
const api = window.__VALMORIN__;
const win = api.window.getCurrent();
const until = async (check) => {
  for (let i = 0; i < 100; ++i) {
    if (await check()) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
};
await win.minimize();
if (!(await until(() => win.isMinimized()))) return "FAIL not minimised";
await new Promise((resolve) => api.event.listen("relaunch", resolve));
if (!(await until(async () => !(await win.isMinimized())))) return "FAIL still minimised";
return "PASS back " + (await win.isVisible()) + " " + (await win.isFocused());
