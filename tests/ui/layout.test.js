"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pageHarness } = require("./support/harness");
const { emit } = require("./support/fake_native");
const { STATUS, settle } = require("./support/main_view");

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

// For people to look at: the main view at rest, during a download, and with
// nothing installed yet.
test("screenshots of the main view at 1280 × 800", async (t) => {
  const output = path.join(__dirname, "output");
  fs.mkdirSync(output, { recursive: true });
  const cases = [
    { file: "page-1280x800.png", commands: {} },
    {
      file: "page-updating-1280x800.png",
      commands: { update: { hold: true } },
      progress: { phase: "download", done_bytes: 1572864, total_bytes: 3145728, done_files: 4, total_files: 10, current: "data/a.bin" },
    },
    { file: "page-welcome-1280x800.png", commands: { status: { ok: STATUS.nothing } } },
  ];
  for (const c of cases) {
    await t.test(c.file, async () => {
      const page = await openPage({ viewport: { width: 1280, height: 800 }, fixtures: { commands: c.commands } });
      if (c.progress) await emit(page, "progress", c.progress);
      await settle(page);
      await page.evaluate(() => document.fonts.ready);
      const file = path.join(output, c.file);
      await page.screenshot({ path: file });
      assert.ok(fs.statSync(file).size > 10000);
      await page.close();
    });
  }
});
