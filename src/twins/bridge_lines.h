#pragma once
// The client's standard output cut into lines, and the tagged ones read as
// JSON.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/pipe_ends.h"

namespace valmorin {

inline constexpr std::string_view BRIDGE_TAG = "VALMORIN_TWINS/1 ";
// The longest line accepted, its line feed included.
inline constexpr std::size_t MAX_BRIDGE_LINE = 131072;

class BridgeLineReader {
 public:
  explicit BridgeLineReader(platform::PipeReader& output) : output_(output) {}

  enum class Outcome { line, end, too_long, failed };
  // The next line with its line feed (a last line may lack it). `end` once
  // the stream has ended with nothing left; `too_long` as soon as a line
  // passes MAX_BRIDGE_LINE, without waiting for its end.
  Outcome next(std::string& line);

 private:
  static constexpr std::size_t CHUNK = 8192;

  platform::PipeReader& output_;
  std::string pending_;
  bool ended_ = false;
};

// The JSON value that a tagged line carries; none for a line without the tag
// or whose rest is not exactly one JSON value.
std::optional<nlohmann::json> read_tagged_line(std::string_view line);

}  // namespace valmorin
