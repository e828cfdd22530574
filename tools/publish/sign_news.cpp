/*
 * Checks that a news file reads as launcher news and that the out folder may take it, then writes
 * its exact bytes as news.json with news.sig.
 */
#include "sign_news.h"

#include "update/news.h"
#include "platform/files.h"
#include "out_folder_layout.h"
#include "release.h"

namespace valmorin::publish {

Result<void> sign_news(const std::filesystem::path& news_file, const std::filesystem::path& out_folder,
                       const SigningKey& key) {
  auto bytes = platform::read_whole_file(news_file);
  if (!bytes) return fail("cannot read the news file " + news_file.string() + ": " + bytes.error());
  // The parsed news is thrown away; the original bytes are what get copied and signed.
  if (auto read = read_json<NewsFile>(*bytes); !read) {
    return fail("the news file " + news_file.string() + " is not news the launcher reads: " + read.error());
  }
  if (auto out = out_folder_or_none(out_folder); !out) return out;
  if (auto out = out_folder_takes_the_news(out_folder); !out) return out;
  return write_signed_file(out_folder, "news", *bytes, key);
}

}  // namespace valmorin::publish
