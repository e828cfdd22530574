/*
 * Builds a form body in two passes. encoded_size counts each key and value (one byte for a kept
 * byte or a space, three for a %XX escape), and append_encoded writes into a buffer reserved once
 * to that total. The total counts an '=' and an '&' for every pair, so it is one byte more than
 * the body, because the last pair has no '&'.
 */
#include "account/form_encoding.h"

namespace valmorin {

namespace {

bool kept_as_is(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
         byte == '*' || byte == '-' || byte == '.' || byte == '_';
}

std::size_t encoded_size(std::string_view text) {
  std::size_t size = 0;
  for (unsigned char byte : text) size += kept_as_is(byte) || byte == ' ' ? 1 : 3;
  return size;
}

void append_encoded(SecretBuffer& body, std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (unsigned char byte : text) {
    if (kept_as_is(byte)) {
      body.append(static_cast<char>(byte));
    } else if (byte == ' ') {
      body.append('+');
    } else {
      // High nibble first, then low, from the uppercase table: '/' (0x2F) gives "%2F".
      const char escaped[3] = {'%', HEX[byte >> 4], HEX[byte & 0x0F]};
      body.append(std::string_view(escaped, 3));
    }
  }
}

}  // namespace

SecretBuffer encode_form(std::span<const FormPair> pairs) {
  std::size_t size = 0;
  for (const FormPair& pair : pairs) size += encoded_size(pair.key) + 1 + encoded_size(pair.value) + 1;
  SecretBuffer body;
  body.reserve(size);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) body.append('&');
    append_encoded(body, pairs[i].key);
    body.append('=');
    append_encoded(body, pairs[i].value);
  }
  return body;
}

}  // namespace valmorin
