"use strict";

const { test } = require("node:test");
const assert = require("node:assert/strict");
const { pageHarness } = require("./support/harness");
const { emit, release } = require("./support/fake_native");
const { viewState, settle, pick } = require("./support/main_view");

const { openPage } = pageHarness();

const newsShown = (page) =>
  page.evaluate(() => ({
    items: [...document.querySelectorAll("#news-list > *")].map((el) =>
      el.matches("article.news-item") ? [...el.children].map((c) => [c.localName, c.textContent]) : el.textContent,
    ),
    card: document.getElementById("latest-news").textContent,
    cardTip: document.getElementById("latest-news").title,
  }));

test("the news list and the news card", async (t) => {
  const FIRST_LINE = "Découvrez les ajouts, ajustements et améliorations du serveur.";
  const cases = [
    {
      name: "items in the order received; an empty date or text shows nothing",
      news: { ok: [
        { date: "2025-06-01", title: "Nouvelle zone", text: "Les marais s’ouvrent.\nBonne chasse !" },
        { date: "", title: "Maintenance", text: "" },
        { date: "2025-05-20", title: "Correctifs", text: "" },
      ] },
      shown: {
        items: [
          [["h3", "Nouvelle zone"], ["time", "2025-06-01"], ["p", "Les marais s’ouvrent.\nBonne chasse !"]],
          [["h3", "Maintenance"]],
          [["h3", "Correctifs"], ["time", "2025-05-20"]],
        ],
        card: "Nouvelle zone",
        cardTip: "Nouvelle zone",
      },
    },
    {
      name: "no item",
      news: { ok: [] },
      shown: {
        items: ["Aucune actualité publiée pour le moment. Retrouvez la communauté sur Discord."],
        card: FIRST_LINE,
        cardTip: "",
      },
    },
    {
      name: "unavailable",
      news: { error: "Actualités illisibles : signature invalide" },
      shown: {
        items: ["Les actualités sont momentanément indisponibles. Vous pouvez réessayer au prochain lancement ou visiter le site du serveur."],
        card: FIRST_LINE,
        cardTip: "",
      },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ fixtures: { commands: { news: c.news } } });
      await settle(page);
      assert.deepEqual(await newsShown(page), c.shown);
      await page.close();
    });
  }
});

test("markup from the native side is shown as text and never runs", async () => {
  const ATTACK = '<img src=x onerror="window.__injected = (window.__injected || 0) + 1">';
  const page = await openPage({
    fixtures: {
      commands: {
        news: { ok: [{ date: ATTACK, title: ATTACK, text: ATTACK }] },
        update: { hold: true },
      },
    },
  });
  await emit(page, "progress", {
    phase: "download", done_bytes: 1, total_bytes: 2, done_files: 0, total_files: 1, current: ATTACK,
  });
  const during = await viewState(page);
  assert.equal(during.detail, "0.0 Mo / 0.0 Mo · 0 / 1 fichiers · " + ATTACK);
  assert.equal(during.stateTip, during.detail);

  await release(page, "update", { error: "Téléchargement interrompu : " + ATTACK });
  const after = await viewState(page);
  assert.equal(after.error, "Téléchargement interrompu : " + ATTACK);
  const news = await newsShown(page);
  assert.deepEqual(news.items, [[["h3", ATTACK], ["time", ATTACK], ["p", ATTACK]]]);
  assert.equal(news.card, ATTACK);

  // No picture was planted, so no handler of one can run later either.
  const planted = await page.evaluate(() => ({
    foreignImages: [...document.images].filter((img) => !img.getAttribute("src").startsWith("assets/")).length,
    injected: window.__injected || 0,
  }));
  assert.deepEqual(planted, { foreignImages: 0, injected: 0 });
  await page.close();
});

test("outside the launcher the page shows its preview texts and calls nothing", async (t) => {
  // A global without the call operation does not count as the launcher:
  // nothing of it may be touched.
  const partialGlobal = () => {
    window.touched = [];
    const touch = (name) => () => {
      window.touched.push(name);
      return Promise.resolve(null);
    };
    window.__VALMORIN__ = {
      core: {},
      event: { listen: touch("event.listen") },
      window: { getCurrent: touch("window.getCurrent") },
      dialog: { open: touch("dialog.open") },
    };
  };
  const cases = [
    { name: "no page API global" },
    { name: "a page API global without the call operation", init: partialGlobal },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await openPage({ native: false, clock: true, initScript: c.init });
      assert.deepEqual(
        pick(await viewState(page), ["server", "state", "label", "play", "verify", "change", "dialogs"]),
        {
          server: "Aperçu du launcher", state: "Aperçu visuel · Version Windows pour jouer",
          label: "JOUER", play: true, verify: false, change: false, dialogs: [],
        },
      );
      assert.deepEqual((await newsShown(page)).items, [
        "Retrouvez ici les actualités du serveur dans la version Windows du launcher.",
      ]);

      const toasts = [
        ["#play", "Aperçu de l’interface : ouvrez la version Windows pour installer le jeu et jouer."],
        [".cards [data-link]", "Ce lien s’ouvrira dans votre navigateur depuis le launcher Windows."],
        ["#minimize", "Les commandes de fenêtre sont disponibles dans le launcher Windows."],
      ];
      for (const [selector, text] of toasts) {
        await page.click(selector);
        assert.equal((await viewState(page)).toast, text, selector);
      }
      await page.mouse.click(900, 30);  // the title bar: no drag either
      await page.clock.runFor(120000);
      assert.equal((await viewState(page)).server, "Aperçu du launcher");
      if (c.init) assert.deepEqual(await page.evaluate(() => window.touched), []);
      assert.deepEqual(page.scriptErrors.map(String), []);
      await page.close();
    });
  }
});
