"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pageHarness } = require("./support/harness");

const { openPage } = pageHarness();

const scale = (page) =>
  page.evaluate(() => Number(getComputedStyle(document.documentElement).getPropertyValue("--scale")));
const canvas = (page) => page.locator("#launcher").boundingBox();

test("fit scales the design canvas to the window and centres it", async () => {
  const page = await openPage({ viewport: { width: 1280, height: 800 } });
  assert.equal((await scale(page)).toFixed(3), "0.806");
  let box = await canvas(page);
  assert.ok(Math.abs(box.x + box.width / 2 - 640) < 1 && Math.abs(box.y + box.height / 2 - 400) < 1);

  await page.setViewportSize({ width: 2000, height: 992 });
  await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue("--scale") === "1");
  box = await canvas(page);
  // Empty bands of 207 pixels left and right.
  assert.deepEqual([box.x, box.y, box.width, box.height].map(Math.round), [207, 0, 1586, 992]);

  await page.setViewportSize({ width: 1586, height: 500 });
  await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue("--scale") !== "1");
  assert.equal((await scale(page)).toFixed(3), "0.504");
  box = await canvas(page);
  assert.equal(Math.round(box.height), 500);
  await page.close();
});

test("the page loads its scripts without error, inside and outside the launcher", async () => {
  for (const native of [true, false]) {
    const page = await openPage({ native });
    assert.deepEqual(page.scriptErrors.map(String), [], `native: ${native}`);
    const globals = await page.evaluate(() => ({
      config: Object.isFrozen(window.VALMOREN_CONFIG) && window.VALMOREN_CONFIG.music.src,
      audio: Object.isFrozen(window.ValmorenAudio) && typeof window.ValmorenAudio.pauseForGame,
      twins: Object.isFrozen(window.ValmorenTwins) && window.ValmorenTwins.running(),
      bridge: typeof window.__VALMORIN__,
    }));
    assert.deepEqual(globals, {
      config: "audio/valmori.mp3",
      audio: "function",
      twins: false,
      bridge: native ? "object" : "undefined",
    });
    await page.evaluate(() => window.ValmorenAudio.pauseForGame());
    await page.close();
  }
});

test("an unknown path is answered with the page", async () => {
  const page = await openPage({ path: "main" });
  assert.equal(await page.title(), "Valmorin — Dofus Rétro");
  await page.close();
});

test("screenshot of the page at 1280 × 800", async () => {
  const page = await openPage({ viewport: { width: 1280, height: 800 } });
  await page.evaluate(() => document.fonts.ready);
  const output = path.join(__dirname, "output");
  fs.mkdirSync(output, { recursive: true });
  const file = path.join(output, "page-1280x800.png");
  await page.screenshot({ path: file });
  assert.ok(fs.statSync(file).size > 10000);
  await page.close();
});
