/*
 * Answers one page request from the built-in table. The path loses one trailing slash, is
 * percent-decoded, goes through utf8_lossy and loses one leading slash. Then four candidate keys
 * are tried in order, and the first one found is decompressed and typed by its key and its bytes.
 */
#include "serve_web_file.h"

#include <array>

#include "common/text.h"
#include "config/web_content_type.h"

namespace valmorin {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // Two hex digits make one byte: "%2F" gives 2*16+15 = 47, a "/", so an encoded slash acts as
      // a separator in the key.
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace

Result<ServedWebFile> serve_web_file(const WebFileTable& files, std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }
  // For "about" the keys are "/about", "/about.html", "/about/index.html", then "/index.html"; an
  // empty path becomes "index.html" and so tries "/index.html" first.
  const std::array<std::string, 4> keys{"/" + decoded, "/" + decoded + ".html", "/" + decoded + "/index.html",
                                        "/index.html"};
  for (const std::string& key : keys) {
    const WebFileEntry* entry = files.find(key);
    if (entry == nullptr) continue;
    Result<std::string> body = decompress_web_file(*entry);
    // A found key that fails to decompress ends the search with its error; later keys are not
    // tried.
    if (!body) return std::move(body).take_error();
    std::string type = web_content_type(key, *body);
    return ServedWebFile{key, std::move(type), std::move(*body)};
  }
  return fail("fichier introuvable : " + decoded);
}

}  // namespace valmorin
