/*
 * Tests client_command_line, which turns a ClientCommand into one JSON line, and
 * send_client_command, which writes such a line to a PipeWriter within a deadline. line_of unwraps
 * the result and records a failure. The sending tests use a real pipe and check several things:
 * the exact bytes, the refusal when the read end is closed, and the torn flag. A partly written
 * line marks the writer torn, and later sends on it fail. A line that cannot fit whole under a
 * zero deadline is refused without writing any of it.
 */
#include "twins/client_command.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/pipe_ends.h"
#include "support/pipe_text.h"

namespace valmorin {
namespace {

std::string line_of(const ClientCommand& command) {
  auto line = client_command_line(command);
  EXPECT_TRUE(line.ok());
  // On failure the empty string makes the comparing EXPECT_EQ fail as well.
  return line ? std::string(line->view()) : std::string();
}

TEST(ClientCommand, IsOneCompactLineWithKeysInByteOrder) {
  struct Case {
    ClientCommand command;
    std::string line;
  };
  // The password holds a quote, a backslash, non-ASCII UTF-8, a line feed and a control byte. The
  // third case shows each one escaped, while ö is kept as is.
  SecretBuffer password("p\"ss\\wörd\n\x01");
  // "op" comes from the constructor and "v":1 is added to every command. Keys are sorted whatever
  // order set was called in, and set_secret values are written like other strings.
  const Case cases[] = {
      {ClientCommand("shutdown"), "{\"op\":\"shutdown\",\"v\":1}\n"},
      {ClientCommand("select").set("id", std::uint64_t{7}).set("slot", std::uint64_t{1}).set("characterId", std::nullopt),
       "{\"characterId\":null,\"id\":7,\"op\":\"select\",\"slot\":1,\"v\":1}\n"},
      {ClientCommand("wake").set_secret("password", password).set("characterId", std::optional<std::uint64_t>(
                                                                                     18446744073709551615ull)),
       "{\"characterId\":18446744073709551615,\"op\":\"wake\",\"password\":\"p\\\"ss\\\\wörd\\n\\u0001\",\"v\":1}\n"},
      // Capitals sort before small letters, as bytes do.
      {ClientCommand("init").set("profileDir", "/p").set("prewarm", true).set("login", "Zed").set("Z", false),
       "{\"Z\":false,\"login\":\"Zed\",\"op\":\"init\",\"prewarm\":true,\"profileDir\":\"/p\",\"v\":1}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_of(c.command), c.line);
  // These 24 bytes per shutdown line are reused below when the pipe is filled.
  EXPECT_EQ(line_of(cases[0].command).size(), 24u);  // 23 bytes of JSON and the line feed
  EXPECT_EQ(line_of(cases[1].command).size(), 57u);  // 56 and the line feed
}

TEST(ClientCommand, TextsThatAreNotUtf8CannotBeWritten) {
  // "\xC3" is a UTF-8 lead byte with no continuation byte, so this secret is not valid UTF-8.
  SecretBuffer broken("\xC3");
  for (const ClientCommand& command :
       {ClientCommand("init").set("login", "\xFF"), ClientCommand("credentials").set_secret("password", broken)}) {
    auto line = client_command_line(command);
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(line.error(), INVALID_CLIENT_COMMAND_TEXT);
  }
}

TEST(SendClientCommand, WritesExactlyTheLine) {
  auto pipe = platform::open_pipe();
  ASSERT_TRUE(pipe.ok());
  // Two sends in a row put two lines in the pipe with nothing between them.
  ASSERT_TRUE(send_client_command(pipe->writer, ClientCommand("shutdown")).ok());
  ASSERT_TRUE(send_client_command(pipe->writer, ClientCommand("open").set("id", std::uint64_t{2})).ok());
  // Closing the writer lets read_to_end stop at end of input.
  pipe->writer = platform::PipeWriter();
  EXPECT_EQ(test::read_to_end(pipe->reader), "{\"op\":\"shutdown\",\"v\":1}\n{\"id\":2,\"op\":\"open\",\"v\":1}\n");
}

TEST(SendClientCommand, AClientThatClosedItsInputDoesNotRespond) {
  auto pipe = platform::open_pipe();
  ASSERT_TRUE(pipe.ok());
  // Dropping the only reader closes the read end, so no write can succeed.
  pipe->reader = platform::PipeReader();
  auto sent = send_client_command(pipe->writer, ClientCommand("shutdown"));
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), CLIENT_NOT_RESPONDING_TEXT);
}

TEST(SendClientCommand, AClientThatStopsReadingGetsNoMoreLinesAfterATornOne) {
  auto pipe = platform::open_pipe();
  ASSERT_TRUE(pipe.ok());
  // Longer than the pipe holds: part of it is written, then the deadline
  // passes with the client not reading.
  const std::string long_text(1 << 20, 'a');
  auto sent = send_client_command(pipe->writer, ClientCommand("init").set("login", long_text),
                                  std::chrono::milliseconds(20));
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(), CLIENT_NOT_RESPONDING_TEXT);
  // torn means the pipe now ends in part of a line.
  EXPECT_TRUE(pipe->writer.torn());

  // Even once the client reads again, nothing is appended to the torn part.
  std::thread reader([&] { test::read_to_end(pipe->reader); });
  auto next = send_client_command(pipe->writer, ClientCommand("shutdown"), std::chrono::milliseconds(20));
  // The writer is closed before the join so that read_to_end in the thread returns.
  pipe->writer = platform::PipeWriter();
  reader.join();
  ASSERT_FALSE(next.ok());
  EXPECT_EQ(next.error(), CLIENT_NOT_RESPONDING_TEXT);
}

TEST(SendClientCommand, ALineThatFitsIsNotTornByAFullPipe) {
  auto pipe = platform::open_pipe();
  ASSERT_TRUE(pipe.ok());
  // Fill the pipe with whole short lines until one no longer fits.
  Result<void> sent;
  int written = 0;
  for (; written < 100000 && sent.ok(); ++written) {
    // With a zero deadline, each send either fits at once or fails.
    sent = send_client_command(pipe->writer, ClientCommand("shutdown"), std::chrono::milliseconds(0));
  }
  ASSERT_FALSE(sent.ok());
  EXPECT_FALSE(pipe->writer.torn());
  pipe->writer = platform::PipeWriter();
  const std::string bytes = test::read_to_end(pipe->reader);
  // written is incremented once after the failing send too, so written - 1 sends succeeded. For
  // example, 3 successes and then a failure leave written at 4, and 3 * 24 bytes in the pipe.
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(written - 1) * 24);
}

}  // namespace
}  // namespace valmorin
