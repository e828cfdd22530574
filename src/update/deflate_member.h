#pragma once
// The deflate data and the CRC-32 and length trailer of one gzip member,
// decoded fast and exactly as zlib (and so `gzip -t`) would take them. ISA-L
// decodes about twice as fast as zlib but takes a block whose code length
// set has codes missing as long as the data never use them, and lets some
// distances reach before the content's start. So zlib decodes the first
// 32 KiB, which any distance may reach; then, block by block, zlib reads and
// checks the header and ISA-L decodes the block, made to stop at its end.
// From a short block on, where switching costs more than it saves, zlib
// decodes the rest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace valmorin {

class DeflateMember {
 public:
  static constexpr std::size_t OUTPUT_SIZE = 64 * 1024;

  enum class Outcome {
    going,        // call again
    needs_input,  // every byte given was taken
    ended,        // the trailer matched; what follows is not read
    fault,        // `fault` says why
  };
  struct Step {
    std::size_t produced = 0;  // bytes at output()
    Outcome outcome = Outcome::going;
    std::string fault;
  };

  // Fixed in memory for its life: both inflaters keep pointers into it.
  static Result<std::unique_ptr<DeflateMember>> create();

 private:
  struct Passkey {};

 public:
  explicit DeflateMember(Passkey);
  DeflateMember(const DeflateMember&) = delete;
  DeflateMember& operator=(const DeflateMember&) = delete;
  ~DeflateMember();

  // Takes from `input` (what it took is removed) and writes at most `room`
  // bytes (at most OUTPUT_SIZE) of content to output().
  Step step(std::string_view& input, std::size_t room);
  const unsigned char* output() const { return output_.data(); }

  struct State;

 private:
  std::unique_ptr<State> state_;
  std::array<unsigned char, OUTPUT_SIZE> output_;
};

}  // namespace valmorin
