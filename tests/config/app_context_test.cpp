/*
 * Checks the AppContext that build_app_context makes from the embedded UI_ASSETS table: the
 * product identity and package, the single main window's settings, the page options, grants and
 * scripts. It also checks that the page's own HTML and CSS agree with the window's title and
 * colour.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

#include "support/source_files.h"

namespace valmorin {
namespace {

TEST(AppContext, DescribesTheLauncherAndItsOneWindow) {
  const AppContext context = build_app_context(UI_ASSETS);

  EXPECT_EQ(context.identity.product_name, "Valmorin Launcher");
  EXPECT_EQ(context.identity.version, "0.2.4");
  EXPECT_EQ(context.identity.identifier, "fr.valmorin.launcher");
  EXPECT_EQ(context.package.name, "Valmorin Launcher");
  // The braced value is in parentheses so that its commas do not split the macro's arguments.
  EXPECT_EQ(context.package.version, (SemanticVersion{0, 2, 4}));
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "Launcher Valmorin : installation et mises à jour du jeu");
  EXPECT_EQ(context.package.package_name, "valmorin-launcher");

  ASSERT_EQ(context.settings.windows.size(), 1u);
  const WindowRecord& window = context.settings.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.page, "index.html");
  EXPECT_EQ(window.title, "Valmorin — Dofus Rétro");
  EXPECT_EQ(window.inner_size.width, 1280u);
  EXPECT_EQ(window.inner_size.height, 800u);
  EXPECT_EQ(window.min_inner_size.width, 960u);
  EXPECT_EQ(window.min_inner_size.height, 640u);
  EXPECT_TRUE(window.centered);
  EXPECT_FALSE(window.decorations);
  EXPECT_TRUE(window.shadow);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  // Red 11, green 9 and blue 10 make #0b090a, the background that the last test looks for in the
  // style sheet.
  EXPECT_EQ(window.background.red, 11);
  EXPECT_EQ(window.background.green, 9);
  EXPECT_EQ(window.background.blue, 10);
  EXPECT_EQ(window.background.alpha, 255);
  EXPECT_EQ(window.browser_args, "--autoplay-policy=no-user-gesture-required");

  EXPECT_TRUE(context.settings.page_api_global);
  EXPECT_FALSE(context.settings.freeze_prototype);
  EXPECT_FALSE(context.settings.content_security_policy);
  EXPECT_FALSE(context.settings.serve_local_disk_files);
  EXPECT_EQ(context.page_grants.size(), page_grants().size());
  // Compared by address: the context points at the very table it was built from.
  EXPECT_EQ(context.web_files, &UI_ASSETS);
}

TEST(AppContext, PageScriptsAreTheEmbeddedSourcesInOrder) {
  const AppContext context = build_app_context(UI_ASSETS);
  // Checked by position: page_api.js first, then dialog_api.js, each equal to its file in the
  // source tree.
  ASSERT_EQ(context.page_api_scripts.size(), 2u);
  EXPECT_TRUE(context.page_api_scripts[0] == test::read_source("config/page_api.js"));
  EXPECT_TRUE(context.page_api_scripts[1] == test::read_source("config/dialog_api.js"));
}

TEST(AppContext, PageMatchesTheWindowTitleAndBackground) {
  const std::string html = test::read_source("ui/index.html");
  EXPECT_NE(html.find("<title>" + std::string(MAIN_WINDOW_TITLE) + "</title>"), std::string::npos);
  const std::string css = test::read_source("ui/style.css");
  // Only the text up to the first '}', the first rule of the sheet, is searched, so the colour
  // must be set there.
  const std::string root = css.substr(0, css.find('}'));
  EXPECT_NE(root.find("background: #0b090a;"), std::string::npos) << root;
}

}  // namespace
}  // namespace valmorin
