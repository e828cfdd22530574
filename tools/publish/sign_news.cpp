#include "sign_news.h"

#include "update/news.h"
#include "platform/files.h"
#include "release.h"

namespace valmorin::publish {

Result<void> sign_news(const std::filesystem::path& news_file, const std::filesystem::path& out_folder,
                       const SigningKey& key) {
  auto bytes = platform::read_whole_file(news_file);
  if (!bytes) return fail(news_file.string() + ": " + bytes.error());
  if (auto read = read_json<NewsFile>(*bytes); !read) return fail(news_file.string() + ": " + read.error());
  return write_signed_file(out_folder, "news", *bytes, key);
}

}  // namespace valmorin::publish
