"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");

const { openPage } = pageHarness();

const toast = (page) =>
  page.evaluate(() => {
    const box = document.getElementById("toast");
    return box.hidden ? null : box.textContent;
  });

test("a second toast replaces the first and stays its full 5500 ms", async () => {
  const page = await openPage({
    clock: true,
    fixtures: { shell: { "window.minimize": { error: "premier refus" }, "window.close": { error: "second refus" } } },
  });
  assert.equal(await toast(page), null);

  await page.click("#minimize");
  assert.equal(await toast(page), "premier refus");
  await page.clock.runFor(3000);
  await page.click("#close");
  assert.equal(await toast(page), "second refus");

  // The first toast's hide (due at 5500 ms) was cancelled.
  await page.clock.runFor(5000);
  assert.equal(await toast(page), "second refus");
  await page.clock.runFor(499);
  assert.equal(await toast(page), "second refus");
  await page.clock.runFor(2);
  assert.equal(await toast(page), null);
  await page.close();
});

test("outside the launcher the window buttons only explain themselves", async () => {
  const page = await openPage({ native: false, clock: true });
  await page.click("#close");
  assert.equal(await toast(page), "Les commandes de fenêtre sont disponibles dans le launcher Windows.");
  await page.close();
});

test("the window buttons and the title bar reach the current window", async () => {
  const page = await openPage();
  await page.click("#minimize");
  await page.click("#close");
  await page.mouse.move(900, 30);
  await page.mouse.down();
  await page.mouse.up();
  await page.click("#server-label");  // not a button: also a drag
  await page.mouse.click(900, 30, { button: "right" });  // not the left button: nothing
  const ops = await page.evaluate(() =>
    window.__FAKE_NATIVE__.calls.filter((c) => c.kind === "shell" && c.op.startsWith("window.")).map((c) => c.op),
  );
  assert.deepEqual(ops, ["window.minimize", "window.close", "window.start_dragging", "window.start_dragging"]);
  assert.equal(await toast(page), null);
  await page.close();
});
