"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { INSTALLED } = require("./support/fake_native");

const { openPage } = pageHarness();

const openIds = (page) => page.evaluate(() => [...document.querySelectorAll("dialog[open]")].map((d) => d.id));
// Chromium fires a dialog's close event with the next animation frame: let
// one frame pass before looking.
const focused = (page) =>
  page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const el = document.activeElement;
    return el ? el.id || el.getAttribute("aria-label") || el.textContent.trim() : null;
  });

test("opening a dialog closes the others; closing puts the focus back on its trigger", async () => {
  const page = await openPage();
  // Clicked from script, the buttons do not take the focus themselves: only
  // the remembered trigger can bring the focus back to them.
  await page.evaluate(() => document.querySelector('.nav-button[data-dialog="news-dialog"]').click());
  assert.deepEqual(await openIds(page), ["news-dialog"]);

  await page.evaluate(() => document.querySelector(".settings-button").click());
  assert.deepEqual(await openIds(page), ["settings-dialog"]);

  await page.keyboard.press("Escape");
  assert.deepEqual(await openIds(page), []);
  assert.equal(await focused(page), "Ouvrir les paramètres");

  await page.evaluate(() => document.querySelector(".discover").click());
  await page.click("#about-dialog [data-close]");
  assert.deepEqual(await openIds(page), []);
  assert.equal(await focused(page), "Découvrir le serveur");
  await page.close();
});

test("opening a dialog that is already open changes nothing", async () => {
  const page = await openPage();
  await page.click(".settings-button");
  await page.evaluate(() => {
    window.closes = 0;
    document.getElementById("settings-dialog").addEventListener("close", () => window.closes++);
  });
  await page.focus("#music-import");
  await page.keyboard.press("Control+Comma");
  assert.equal(await focused(page), "music-import");
  assert.deepEqual(await openIds(page), ["settings-dialog"]);
  assert.equal(await page.evaluate(() => window.closes), 0);

  // The trigger is still the settings button, not the focused element above.
  await page.evaluate(() => document.getElementById("settings-dialog").close());
  assert.equal(await focused(page), "Ouvrir les paramètres");
  await page.close();
});

test("Escape closes only the topmost dialog, once, and a dialog that cancels the cancel stays open", async () => {
  const page = await openPage();
  await page.click("#account-nav");
  // The twin view shows its prompt over the account dialog.
  await page.evaluate(() => {
    window.closes = [];
    for (const dialog of document.querySelectorAll("dialog")) {
      dialog.addEventListener("close", () => window.closes.push(dialog.id));
    }
    document.getElementById("game-login-dialog").showModal();
  });
  assert.deepEqual(await openIds(page), ["account-dialog", "game-login-dialog"]);

  await page.keyboard.press("Escape");
  await focused(page);
  assert.deepEqual(await openIds(page), ["account-dialog"]);
  assert.deepEqual(await page.evaluate(() => window.closes), ["game-login-dialog"]);

  await page.evaluate(() => {
    document.getElementById("account-dialog").addEventListener("cancel", (event) => event.preventDefault(), { once: true });
  });
  await page.keyboard.press("Escape");
  await focused(page);
  assert.deepEqual(await openIds(page), ["account-dialog"]);

  await page.keyboard.press("Escape");
  assert.equal(await focused(page), "account-nav");
  assert.deepEqual(await openIds(page), []);
  assert.deepEqual(await page.evaluate(() => window.closes), ["game-login-dialog", "account-dialog"]);
  await page.close();
});

test("the closing rules run as the dialog closes, before its close event", async () => {
  const page = await openPage();
  await page.click("#account-nav");
  await page.fill("#account-login", "aline");
  await page.fill("#account-password", "secret");
  await page.fill("#account-code", "123");
  // The launcher's engine may deliver the close event seconds late: the rules
  // must not wait for it.
  const seen = await page.evaluate(() => {
    const dialog = document.getElementById("account-dialog");
    let closeEvent = false;
    dialog.addEventListener("close", () => { closeEvent = true; });
    dialog.close();
    return Promise.resolve().then(() => ({
      closeEvent,
      focused: document.activeElement.id,
      fields: ["account-login", "account-password", "account-code"].map((id) => document.getElementById(id).value),
    }));
  });
  assert.deepEqual(seen, { closeEvent: false, focused: "account-nav", fields: ["aline", "", ""] });
  await page.close();
});

test("a click in the dialog's padding keeps it open, one on the backdrop closes it", async () => {
  const page = await openPage();
  await page.click('.nav-button[data-dialog="news-dialog"]');
  const box = await page.locator("#news-dialog").boundingBox();
  await page.mouse.click(box.x + 8, box.y + box.height - 8);
  await page.mouse.click(box.x + box.width - 8, box.y + box.height / 2);
  assert.deepEqual(await openIds(page), ["news-dialog"]);

  await page.mouse.click(box.x - 10, box.y + box.height / 2);
  assert.deepEqual(await openIds(page), []);
  await page.close();
});

test("Ctrl or Meta with ',' opens the settings over another dialog", async () => {
  const page = await openPage({ native: false });
  await page.evaluate(() => {
    window.addEventListener("keydown", (event) => {
      window.lastKeyPrevented = event.defaultPrevented;
    });
  });
  for (const key of ["Control+Comma", "Meta+Comma"]) {
    await page.click(".discover");
    assert.deepEqual(await openIds(page), ["about-dialog"]);
    await page.keyboard.press(key);
    assert.deepEqual(await openIds(page), ["settings-dialog"], key);
    assert.equal(await page.evaluate(() => window.lastKeyPrevented), true);
    await page.keyboard.press("Escape");
  }
  // A plain ',' does nothing.
  await page.keyboard.press("Comma");
  assert.deepEqual(await openIds(page), []);
  await page.close();
});

test("the Home button closes every open dialog", async () => {
  const page = await openPage();
  await page.click("#account-nav");
  assert.deepEqual(await openIds(page), ["account-dialog"]);
  await page.evaluate(() => document.getElementById("home").click());
  assert.deepEqual(await openIds(page), []);
  await page.close();
});

test("focus rings show for keyboard use only, wherever the focus went", async (t) => {
  const ring = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      return { focused: el.getAttribute("aria-label") || el.id, outline: getComputedStyle(el).outlineStyle };
    });
  const cases = [
    {
      name: "a dialog opened at start",
      options: { fixtures: { commands: { status: { ok: { ...INSTALLED, installed_version: null, game_present: false } } } } },
      act: async () => {},
      expect: { focused: "Fermer le choix du dossier", outline: "none" },
    },
    {
      name: "a dialog opened with the mouse",
      act: (page) => page.click(".settings-button"),
      expect: { focused: "Fermer les paramètres", outline: "none" },
    },
    {
      name: "a dialog opened with Ctrl+,",
      act: (page) => page.keyboard.press("Control+Comma"),
      expect: { focused: "Fermer les paramètres", outline: "solid" },
    },
    {
      name: "Tab after a mouse click",
      act: async (page) => {
        await page.click(".settings-button");
        await page.keyboard.press("Tab");
      },
      expect: { focused: "music-import", outline: "solid" },
    },
    {
      name: "a mouse click after keys",
      act: async (page) => {
        await page.keyboard.press("Control+Comma");
        await page.keyboard.press("Escape");
        await page.click('.nav-button[data-dialog="news-dialog"]');
      },
      expect: { focused: "Fermer les actualités", outline: "none" },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ native: !!c.options, ...c.options });
      if (c.options) await page.waitForFunction(() => document.getElementById("welcome-dialog").open);
      await c.act(page);
      assert.deepEqual(await ring(page), c.expect);
      await page.close();
    });
  }
});
