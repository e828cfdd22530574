#include "web_files.h"

#include <brotli/decode.h>

#include "web_file_hash.h"

namespace valmorin {

const WebFileEntry* WebFileTable::find(std::string_view key) const {
  if (slots.empty() || key.empty()) return nullptr;
  const WebFileEntry& slot = slots[web_file_slot(key, seed, slots.size())];
  return slot.key == key ? &slot : nullptr;
}

std::size_t WebFileTable::file_count() const {
  std::size_t count = 0;
  for (const WebFileEntry& slot : slots) count += slot.key.empty() ? 0 : 1;
  return count;
}

Result<std::string> decompress_web_file(const WebFileEntry& entry) {
  std::string plain(entry.plain_size, '\0');
  std::size_t decoded_size = plain.size();
  // The stored stream was made from exactly plain_size bytes, so one call into a
  // buffer of that size must end the stream and fill the buffer.
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      entry.stored_size, entry.stored, &decoded_size, reinterpret_cast<std::uint8_t*>(plain.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.plain_size) {
    return fail("fichier intégré illisible : " + std::string(entry.key));
  }
  return plain;
}

}  // namespace valmorin
