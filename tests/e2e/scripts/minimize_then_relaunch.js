// The page minimises its window and says so once it sees itself minimised;
// the test then starts the launcher a second time, which brings it back.
const api = window.__VALMORIN__;
const win = api.window.getCurrent();
const until = async (check) => {
  for (let i = 0; i < 100; ++i) {
    if (await check()) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
};
const relaunched = new Promise((resolve) => api.event.listen("relaunch", resolve));
await win.minimize();
if (!(await until(() => win.isMinimized()))) return "FAIL not minimised";
window.webkit.messageHandlers.valmorinTestStep.postMessage("minimised");
await relaunched;
if (!(await until(async () => !(await win.isMinimized())))) return "FAIL still minimised";
return "PASS back " + (await win.isVisible());
