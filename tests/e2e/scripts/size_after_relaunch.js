// Waits until the test starts the launcher again, then reports the page size.
const api = window.__VALMORIN__;
await new Promise((resolve) => api.event.listen("relaunch", resolve));
return "PASS " + window.innerWidth + "x" + window.innerHeight;
