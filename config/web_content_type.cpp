/*
 * Picks a content type for a built-in file. The extension of the last path component, lowercased,
 * is looked up in BY_EXTENSION. Only a name with no dot or with an unlisted extension falls back
 * to sniffing the first bytes.
 */
#include "web_content_type.h"

#include <array>
#include <utility>

namespace valmorin {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> BY_EXTENSION{{
    {".html", "text/html"},
    {".htm", "text/html"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".json", "application/json"},
    {".md", "text/markdown"},
    {".txt", "text/plain"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".mp3", "audio/mpeg"},
    {".ogg", "audio/ogg"},
    {".wav", "audio/wav"},
}};

// A text shorter than head yields a shorter substring that compares unequal, so empty content
// matches nothing.
bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// The name decides when it is known; otherwise the first bytes may tell.
std::string_view sniff(std::string_view content) {
  if (starts_with(content, "\x89PNG\r\n\x1a\n")) return "image/png";
  // An ID3 tag, or an MPEG frame sync: byte 0xff followed by a byte whose top three bits are set,
  // such as 0xfb (0xfb & 0xe0 = 0xe0).
  if (starts_with(content, "ID3") ||
      (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xff &&
       (static_cast<unsigned char>(content[1]) & 0xe0) == 0xe0)) {
    return "audio/mpeg";
  }
  if (starts_with(content, "<!DOCTYPE html") || starts_with(content, "<!doctype html") ||
      starts_with(content, "<html")) {
    return "text/html";
  }
  return "application/octet-stream";
}

}  // namespace

std::string web_content_type(std::string_view name, std::string_view content) {
  const std::size_t slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // Only the base is searched, so dots in folder names do not count: "/a.b/readme" has no
  // extension and is sniffed, while "x.tar.GZ" yields ".GZ", which is lowered to ".gz".
  const std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    std::string extension(base.substr(dot));
    for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (const auto& [ext, type] : BY_EXTENSION) {
      if (extension == ext) return std::string(type);
    }
  }
  return std::string(sniff(content));
}

}  // namespace valmorin
