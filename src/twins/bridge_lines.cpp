/*
 * Splits the bridge's output into lines of bounded length, reading it in chunks into a pending
 * buffer. A line that starts with the bridge tag is parsed as JSON.
 */
#include "twins/bridge_lines.h"

#include "common/json_generic.h"

namespace valmorin {

BridgeLineReader::Outcome BridgeLineReader::next(std::string& line) {
  std::size_t scanned = 0;
  for (;;) {
    // The search resumes where the last one ended, so each byte is scanned for a newline only
    // once.
    const std::size_t feed = pending_.find('\n', scanned);
    if (feed != std::string::npos) {
      // The bound counts the newline, so a line of exactly MAX_BRIDGE_LINE bytes plus its newline
      // is too long.
      if (feed + 1 > MAX_BRIDGE_LINE) return Outcome::too_long;
      line.assign(pending_, 0, feed + 1);
      pending_.erase(0, feed + 1);
      return Outcome::line;
    }
    if (pending_.size() > MAX_BRIDGE_LINE) return Outcome::too_long;
    if (ended_) {
      if (pending_.empty()) return Outcome::end;
      line = std::move(pending_);
      pending_.clear();
      return Outcome::line;
    }
    scanned = pending_.size();
    char chunk[CHUNK];
    auto count = output_.read(chunk, sizeof chunk);
    if (!count) return Outcome::failed;
    if (*count == 0) {
      ended_ = true;
    } else {
      pending_.append(chunk, *count);
    }
  }
}

std::optional<nlohmann::json> read_tagged_line(std::string_view line) {
  if (!line.starts_with(BRIDGE_TAG)) return std::nullopt;
  auto value = read_generic_json(line.substr(BRIDGE_TAG.size()));
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace valmorin
