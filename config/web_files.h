#pragma once
// The built-in web files: the page's files, Brotli-compressed into the program
// at build time and looked up through a perfect-hash table.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace valmorin {

struct WebFileEntry {
  std::string_view key;  // path below the page root with a leading "/"; empty for a free slot
  const unsigned char* stored = nullptr;
  std::size_t stored_size = 0;
  std::size_t plain_size = 0;
};

struct WebFileTable {
  std::span<const WebFileEntry> slots;  // a power of two in count
  std::uint64_t seed = 0;

  // One hash selects one slot; the key stored there decides.
  const WebFileEntry* find(std::string_view key) const;
  std::size_t file_count() const;
};

// The plain bytes of one stored file.
Result<std::string> decompress_web_file(const WebFileEntry& entry);

// The table generated from the page's folder when the program was built:
// 39 files, constant data for the whole run.
extern const WebFileTable UI_ASSETS;

}  // namespace valmorin
