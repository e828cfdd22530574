#pragma once
#include <filesystem>

#include "common/result.h"
#include "signing_key.h"

namespace valmorin::publish {

// Copies news.json into the out folder byte for byte and writes news.sig
// beside it. A file the launcher would not read is refused.
Result<void> sign_news(const std::filesystem::path& news_file, const std::filesystem::path& out_folder,
                       const SigningKey& key);

}  // namespace valmorin::publish
