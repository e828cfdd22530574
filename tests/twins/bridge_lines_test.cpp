/*
 * Tests the two parts of the bridge line protocol: BridgeLineReader, which cuts a byte stream into
 * lines, and read_tagged_line, which turns one line into a JSON value. read_lines pushes bytes
 * through a real pipe from a writer thread and calls next until it returns something other than a
 * line. It records both the lines and that final outcome. The first test checks that lines keep
 * their terminators and are capped at MAX_BRIDGE_LINE bytes. The second test checks, case by case,
 * which tagged lines give a value.
 */
#include "twins/bridge_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace valmorin {
namespace {

// The lines in the order they were read, and the outcome that stopped reading (end or too_long in
// these tests).
struct Read {
  std::vector<std::string> lines;
  BridgeLineReader::Outcome last;
};

// Feeds the bytes through a real pipe (from a thread: they may not fit in
// it) and cuts them into lines until the first outcome that is not a line.
Read read_lines(const std::string& bytes) {
  auto pipe = platform::open_pipe();
  EXPECT_TRUE(pipe.ok());
  // The pipe's write end is moved into the thread's lambda, so the reader sees end of input only
  // after the writer is done with it.
  std::thread writer([&, end = std::move(pipe->writer)]() mutable {
    (void)end.write_all(bytes, std::chrono::seconds(60));
  });
  BridgeLineReader reader(pipe->reader);
  Read read;
  std::string line;
  while ((read.last = reader.next(line)) == BridgeLineReader::Outcome::line) read.lines.push_back(line);
  pipe->reader = platform::PipeReader();  // a writer still blocked then fails
  // Joining only after the read end is dropped matters: a too_long stop leaves bytes unread, and
  // the writer could otherwise sit out its 60 second deadline.
  writer.join();
  return read;
}

TEST(BridgeLineReader, TakesLinesUpTo131072BytesWithTheirLineFeed) {
  // MAX_BRIDGE_LINE - 1 letters plus the line feed make exactly MAX_BRIDGE_LINE bytes, the longest
  // line accepted.
  const std::string longest = std::string(MAX_BRIDGE_LINE - 1, 'a') + "\n";
  const Read longest_read = read_lines("un\n" + longest + "deux\r\nfin sans saut");
  ASSERT_EQ(longest_read.lines.size(), 4u);
  EXPECT_EQ(longest_read.lines[0], "un\n");
  EXPECT_EQ(longest_read.lines[1], longest);
  EXPECT_EQ(longest_read.lines[2], "deux\r\n");
  EXPECT_EQ(longest_read.lines[3], "fin sans saut");
  EXPECT_EQ(longest_read.last, BridgeLineReader::Outcome::end);

  // Here MAX_BRIDGE_LINE letters come before the line feed, one byte over the limit. The line
  // before it is still delivered, and "deux" after it is never reached.
  const Read too_long = read_lines("un\n" + std::string(MAX_BRIDGE_LINE, 'a') + "\ndeux\n");
  EXPECT_EQ(too_long.lines, std::vector<std::string>{"un\n"});
  EXPECT_EQ(too_long.last, BridgeLineReader::Outcome::too_long);

  // An endless line is refused without waiting for its end.
  const Read endless = read_lines(std::string(MAX_BRIDGE_LINE + 1, 'a'));
  EXPECT_TRUE(endless.lines.empty());
  EXPECT_EQ(endless.last, BridgeLineReader::Outcome::too_long);

  // Empty input gives end at once, with no line.
  EXPECT_EQ(read_lines("").last, BridgeLineReader::Outcome::end);
}

// A value without a line feed is accepted, as the last line of a stream can be. 1e-400 underflows
// and is read as 0.0, while -1e400 overflows and refuses the whole line. Nesting 129 arrays deep
// is refused even though the brackets balance.
TEST(TaggedLine, OnlyTheExactTagFollowedByOneJsonValueCounts) {
  struct Case {
    std::string line;
    std::optional<nlohmann::json> value;
  };
  const Case cases[] = {
      {"VALMORIN_TWINS/1 {\"event\":\"ready\"}\n", nlohmann::json{{"event", "ready"}}},
      {"VALMORIN_TWINS/1 {\"event\":\"ready\"}\r\n", nlohmann::json{{"event", "ready"}}},
      {"VALMORIN_TWINS/1 \t [1,2] \n", nlohmann::json::array({1, 2})},
      {"VALMORIN_TWINS/1 7", nlohmann::json(7)},
      {"VALMORIN_TWINS/1 {\"event\":\"state\",\"x\":1e-400}\n", nlohmann::json{{"event", "state"}, {"x", 0.0}}},
      {"VALMORIN_TWINS/1 {\"event\":\"state\",\"x\":-1e400}\n", std::nullopt},
      {"VALMORIN_TWINS/1{\"event\":\"ready\"}\n", std::nullopt},
      {"valmorin_twins/1 {\"event\":\"ready\"}\n", std::nullopt},
      {"VALMORIN_TWINS/2 {\"event\":\"ready\"}\n", std::nullopt},
      {" VALMORIN_TWINS/1 {\"event\":\"ready\"}\n", std::nullopt},
      {"{\"event\":\"ready\"}\n", std::nullopt},
      {"VALMORIN_TWINS/1 {\"event\":\"ready\"} {}\n", std::nullopt},
      {"VALMORIN_TWINS/1 {\"event\":\"ready\"\n", std::nullopt},
      {"VALMORIN_TWINS/1 \"\xFF\"\n", std::nullopt},
      {"VALMORIN_TWINS/1 \n", std::nullopt},
      {"VALMORIN_TWINS/1", std::nullopt},
      {"VALMORIN_TWINS/1 " + std::string(129, '[') + std::string(129, ']'), std::nullopt},
  };
  // Streaming c.line names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(read_tagged_line(c.line), c.value) << c.line;
}

}  // namespace
}  // namespace valmorin
