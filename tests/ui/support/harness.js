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
  // clock: install Playwright's fake clock, paused, before the page's scripts
  // run, so time moves only by runFor however long the page takes to load.
  // initScript: a function run in the page before its own scripts, given
  // initArg.
  // scripts: { "twins.js": source, ... } serves stand-ins for the page's own
  // scripts, so a test can script another view or record calls into it.
  // The page's script errors are collected in page.scriptErrors.
  async function openPage({ native = true, fixtures = {}, viewport, clock = false, path = "", scripts = {}, initScript, initArg } = {}) {
    const page = await browser.context.newPage();
    page.scriptErrors = [];
    page.on("pageerror", (error) => page.scriptErrors.push(error));
    for (const [name, body] of Object.entries(scripts)) {
      await page.route(server.url + name, (route) => route.fulfill({ contentType: "text/javascript", body }));
    }
    if (viewport) await page.setViewportSize(viewport);
    if (clock) {
      await page.clock.install({ time: new Date("2026-01-01T00:00:00Z") });
      await page.clock.pauseAt(new Date("2026-01-01T00:00:10Z"));
    }
    if (native) await useFakeNative(page, fixtures);
    if (initScript) await page.addInitScript(initScript, initArg);
    await page.goto(server.url + path);
    return page;
  }

  return { openPage };
}

module.exports = { pageHarness };
