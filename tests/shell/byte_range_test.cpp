/*
 * Checks answer_byte_range against a table of Range headers and file sizes, comparing the status,
 * offset, length and Content-Range text of each answer. A missing or malformed header gets 200
 * with the whole file and no Content-Range. A single range that can be served gets 206. A range
 * with no byte to serve gets 416.
 */
#include "shell/byte_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace valmorin {
namespace {

// One row of the table: a label for failure output, the header as the page sent it (nullopt when
// there is none), the file size, and the answer the function must give.
struct RangeCase {
  const char* what;
  std::optional<std::string> header;
  std::uint64_t size;
  ByteRangeAnswer expected;
};

TEST(ByteRange, AnswersEachRangeHeaderAsAWebServerDoes) {
  const RangeCase cases[] = {
      {"no header", std::nullopt, 1000, {200, 0, 1000, ""}},
      {"first bytes", "bytes=0-99", 1000, {206, 0, 100, "bytes 0-99/1000"}},
      {"middle", "bytes=200-299", 1000, {206, 200, 100, "bytes 200-299/1000"}},
      {"last byte", "bytes=999-999", 1000, {206, 999, 1, "bytes 999-999/1000"}},
      {"an end past the file is cut to it", "bytes=900-5000", 1000, {206, 900, 100, "bytes 900-999/1000"}},
      {"open from a position", "bytes=100-", 1000, {206, 100, 900, "bytes 100-999/1000"}},
      {"open from the start", "bytes=0-", 1000, {206, 0, 1000, "bytes 0-999/1000"}},
      {"suffix", "bytes=-100", 1000, {206, 900, 100, "bytes 900-999/1000"}},
      {"suffix longer than the file", "bytes=-5000", 1000, {206, 0, 1000, "bytes 0-999/1000"}},
      {"unit in capitals, spaces around", "  Bytes = 10-19 ", 1000, {206, 10, 10, "bytes 10-19/1000"}},
      {"starting exactly at the end", "bytes=1000-", 1000, {206, 1000, 0, "bytes */1000"}},
      {"closed, starting exactly at the end", "bytes=1000-1999", 1000, {206, 1000, 0, "bytes */1000"}},
      {"past the end", "bytes=1001-", 1000, {416, 0, 0, "bytes */1000"}},
      {"a position beyond 64 bits", "bytes=99999999999999999999999-", 1000, {416, 0, 0, "bytes */1000"}},
      {"empty suffix", "bytes=-0", 1000, {416, 0, 0, "bytes */1000"}},
      {"any range of an empty file", "bytes=0-", 0, {416, 0, 0, "bytes */0"}},
      {"suffix of an empty file", "bytes=-10", 0, {416, 0, 0, "bytes */0"}},
      {"end before the start", "bytes=500-100", 1000, {200, 0, 1000, ""}},
      {"no dash", "bytes=100", 1000, {200, 0, 1000, ""}},
      {"letters", "bytes=abc-def", 1000, {200, 0, 1000, ""}},
      {"a sign", "bytes=+1-5", 1000, {200, 0, 1000, ""}},
      {"only a dash", "bytes=-", 1000, {200, 0, 1000, ""}},
      {"another unit", "items=0-10", 1000, {200, 0, 1000, ""}},
      {"no unit", "0-10", 1000, {200, 0, 1000, ""}},
      {"empty header", "", 1000, {200, 0, 1000, ""}},
      {"several ranges", "bytes=0-9,20-29", 1000, {200, 0, 1000, ""}},
  };
  for (const RangeCase& c : cases) {
    // All cases share one test, so each failure is labelled with its case's description.
    SCOPED_TRACE(c.what);
    // A present header is passed as a view into the case's own string, which lives through the
    // call. An absent one stays nullopt, apart from the empty-header case.
    const ByteRangeAnswer answer =
        answer_byte_range(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt, c.size);
    EXPECT_EQ(answer.status, c.expected.status);
    EXPECT_EQ(answer.offset, c.expected.offset);
    EXPECT_EQ(answer.length, c.expected.length);
    EXPECT_EQ(answer.content_range, c.expected.content_range);
  }
}

}  // namespace
}  // namespace valmorin
