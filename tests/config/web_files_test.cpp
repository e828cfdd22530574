/*
 * Checks the built-in web file table UI_ASSETS: each listed file is found under its path with a
 * leading slash and decompresses to its file in ui/, lookups take only exact keys, the slot count
 * is a power of two with no key repeated, and a corrupt stream gives an error result rather than a
 * crash.
 */
#include "config/web_files.h"

#include <gtest/gtest.h>

#include <set>

#include "support/source_files.h"

namespace valmorin {
namespace {

TEST(BuiltinWebFiles, HoldsExactlyTheListedFilesEachDecompressingToItsSource) {
  const std::vector<std::string> listed = test::listed_web_files();
  ASSERT_EQ(listed.size(), 39u);
  // The table must hold no file beyond the list, not just every listed one.
  EXPECT_EQ(UI_ASSETS.file_count(), listed.size());
  for (const std::string& path : listed) {
    SCOPED_TRACE(path);
    const WebFileEntry* entry = UI_ASSETS.find("/" + path);
    ASSERT_NE(entry, nullptr);
    const std::string source = test::read_source("ui/" + path);
    ASSERT_FALSE(source.empty());
    Result<std::string> plain = decompress_web_file(*entry);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_TRUE(*plain == source) << "stored bytes differ from ui/" << path;
  }
}

TEST(BuiltinWebFiles, FindsOnlyExactKeys) {
  for (const char* key : {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/assets/classes/13_f.png",
                          "/tools/paint.py", "/icons/icon-32.png"}) {
    EXPECT_EQ(UI_ASSETS.find(key), nullptr) << key;
  }
}

TEST(BuiltinWebFiles, SlotCountIsAPowerOfTwoWithOneKeyPerSlot) {
  const std::size_t slots = UI_ASSETS.slots.size();
  ASSERT_GT(slots, 0u);
  // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
  EXPECT_EQ(slots & (slots - 1), 0u);
  std::set<std::string_view> keys;
  for (const WebFileEntry& slot : UI_ASSETS.slots) {
    // Slots with an empty key are skipped, so only filled slots must be unique.
    if (!slot.key.empty()) {
      EXPECT_TRUE(keys.insert(slot.key).second) << slot.key;
    }
  }
}

TEST(BuiltinWebFiles, CorruptStreamIsAnErrorNotACrash) {
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  const WebFileEntry entry{"/broken.js", garbage, sizeof garbage, 100};
  Result<std::string> plain = decompress_web_file(entry);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error(), "fichier intégré illisible : /broken.js");
}

}  // namespace
}  // namespace valmorin
