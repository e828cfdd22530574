// Every address that the page's files name must be a file of the built-in
// table itself: a wrong name would otherwise be answered with the page document.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "config/web_files.h"
#include "support/source_files.h"

namespace valmorin {
namespace {

std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back((*it)[1]);
  return found;
}

TEST(PageReferences, EverySrcHrefAndUrlIsATableKey) {
  const std::regex attribute(R"re(\b(?:src|href)="([^"]*)")re");
  const std::regex css_url(R"re(url\(\s*["']?([^"')]+))re");
  const std::regex config_src(R"re(\bsrc:\s*"([^"]+)")re");
  const std::string html = test::read_source("ui/index.html");
  const std::string css = test::read_source("ui/style.css");

  std::vector<std::string> addresses = matches(html, attribute);
  for (const std::string& url : matches(css, css_url)) addresses.push_back(url);
  for (const std::string& src : matches(test::read_source("ui/config.js"), config_src)) addresses.push_back(src);

  std::set<std::string> symbols;
  for (const std::string& id : matches(html, std::regex(R"re(<symbol id="([^"]+)")re"))) symbols.insert(id);
  EXPECT_EQ(symbols.size(), 13u);

  std::size_t files = 0;
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    ASSERT_FALSE(address.empty());
    if (address[0] == '#') {
      EXPECT_TRUE(symbols.count(address.substr(1))) << "no such icon symbol";
      continue;
    }
    ASSERT_EQ(address.find(':'), std::string::npos) << "the page names only its own files";
    EXPECT_NE(UI_ASSETS.find("/" + address), nullptr);
    ++files;
  }
  // The five scripts, the style sheet, the pictures and the built-in track.
  EXPECT_GE(files, 14u);
}

TEST(PageReferences, ScriptsLoadInTheirFixedOrder) {
  const std::regex script(R"re(<script src="([^"]+)")re");
  const std::vector<std::string> order = matches(test::read_source("ui/index.html"), script);
  EXPECT_EQ(order, (std::vector<std::string>{"config.js", "audio.js", "main.js", "twins.js", "account.js"}));
}

}  // namespace
}  // namespace valmorin
