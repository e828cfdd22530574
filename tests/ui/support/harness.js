// One browser and one page server per test file; a new page per test.
"use strict";

const { before, after } = require("node:test");
const { launchBrowser } = require("./browser");
const { startServer } = require("./server");
const { useFakeNative } = require("./fake_native");

function pageHarness() {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
  });

  // native: install the fake native side (with its fixtures) and the page API.
  // clock: install Playwright's fake clock before the page's scripts run, and
  // pause it once the page has loaded, so time moves only by runFor.
  // The page's script errors are collected in page.scriptErrors.
  async function openPage({ native = true, fixtures = {}, viewport, clock = false, path = "" } = {}) {
    const page = await browser.context.newPage();
    page.scriptErrors = [];
    page.on("pageerror", (error) => page.scriptErrors.push(error));
    if (viewport) await page.setViewportSize(viewport);
    if (clock) await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
    if (native) await useFakeNative(page, fixtures);
    await page.goto(server.url + path);
    if (clock) await page.clock.pauseAt(new Date("2026-01-01T00:00:10Z"));
    return page;
  }

  return { openPage };
}

module.exports = { pageHarness };
