// Answers that stay valid as far as each byte goes yet can never give the
// file: a transfer ends once the member took as many bytes as a real one of
// the listed size can, or once head and trailer lines pass their bound, with
// the server seeing the connection closed there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/http_client.h"
#include "update/download_url.h"
#include "update/gzip_member_bound.h"
#include "update/http_get_bytes.h"
#include "update/run_update.h"
#include "update/update_addresses.h"
#include "support/endless_body_server.h"
#include "support/fake_update_service.h"
#include "support/progress_recorder.h"
#include "support/served_release.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;
using Framing = test::EndlessBodyServer::Framing;
using std::chrono::milliseconds;

constexpr std::size_t CONTENT_SIZE = 1024 * 1024;
constexpr std::size_t MiB = 1024 * 1024;

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// The fixed gzip header with the given flags.
std::string gzip_header(unsigned char flags) {
  return std::string("\x1f\x8b\x08", 3) + static_cast<char>(flags) + std::string("\0\0\0\0\0\xff", 6);
}
constexpr unsigned char FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10;

// A stored block that is not the last one: after a byte boundary, three
// header bits in a byte of their own, the length and its complement.
std::string stored_block(std::string_view data) {
  const auto size = static_cast<std::uint16_t>(data.size());
  std::string block{'\0', static_cast<char>(size & 0xff), static_cast<char>(size >> 8),
                    static_cast<char>(~size & 0xff), static_cast<char>((~size >> 8) & 0xff)};
  return block + std::string(data);
}
std::string stored_blocks(std::string_view data) {
  std::string blocks;
  for (std::size_t at = 0; at < data.size(); at += 0xffff) blocks += stored_block(data.substr(at, 0xffff));
  return blocks;
}
// Four empty fixed-Huffman blocks, none the last: 0, then 01, then the
// seven zero bits of the end code, ten bits each, forty in all.
const std::string EMPTY_FIXED_BLOCKS("\x02\x08\x20\x80\x00", 5);

std::string trailer_lines() { return "X-Padding: " + std::string(100, 'p') + "\r\n"; }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool PLAIN_BUILD = false;
#else
constexpr bool PLAIN_BUILD = true;
#endif

std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

struct HostileAnswer {
  const char* name;
  Framing framing;
  std::string start;
  std::string tail;
  std::uint64_t bound;  // what a client may read of the tail before it stops
  std::string error;
};

std::vector<HostileAnswer> hostile_content_answers(const std::string& content) {
  const std::uint64_t member = gzip_member_bound(content.size());
  const std::string plain = gzip_header(0);
  return {
      {"a name that never ends", Framing::chunked, gzip_header(FNAME), "name", member, "invalid gzip header"},
      {"a comment that never ends", Framing::until_close, gzip_header(FCOMMENT), "comment", member,
       "invalid gzip header"},
      {"a full extra field, then a name that never ends", Framing::lying_length,
       gzip_header(FEXTRA | FNAME) + "\xff\xff" + std::string(0xffff, 'x'), "name", member, "invalid gzip header"},
      {"empty stored blocks without end", Framing::chunked, plain, stored_block(""), member,
       "corrupt deflate stream"},
      {"empty fixed blocks without end", Framing::until_close, plain, EMPTY_FIXED_BLOCKS, member,
       "corrupt deflate stream"},
      {"the whole content, then empty blocks without end", Framing::chunked, plain + stored_blocks(content),
       stored_block(""), member, "corrupt deflate stream"},
      {"trailer lines without end after a short body", Framing::chunked_trailers,
       plain + stored_block(content.substr(0, 1000)), trailer_lines(), MAX_ANSWER_HEADER_BYTES,
       header_overflow_text()},
  };
}

// The server gives up by itself well past what a client that stops may let
// it send, so a client that never stops fails the test instead of hanging it.
std::size_t server_cap(const HostileAnswer& answer) { return answer.bound + test::socket_in_flight_room() + 4 * MiB; }

void expect_closed_in_bound(test::EndlessBodyServer& server, const HostileAnswer& answer, std::size_t attempts) {
  const auto answers = server.answers();
  EXPECT_EQ(answers.size(), attempts);
  for (const auto& sent : answers) {
    EXPECT_TRUE(sent.closed_by_client);
    EXPECT_LE(sent.sent_after_start, answer.bound + test::socket_in_flight_room());
  }
}

class HostileTransfer : public ::testing::Test {
 protected:
  // The peak is this test's own, also when tests share the process. A
  // sanitizer keeps freed memory resident for a while, so only a plain build
  // shows what a transfer holds.
  void SetUp() override { std::ofstream("/proc/self/clear_refs") << "5"; }
  void TearDown() override {
    if (PLAIN_BUILD) {
      EXPECT_LT(peak_resident_bytes(), 128 * MiB);
    }
  }

  const std::string content = random_bytes(CONTENT_SIZE);
  const std::string digest = test::sha256_text(content);
};

TEST_F(HostileTransfer, ADownloadEndsAtTheBoundOfItsListedSizeWithTheDecoderText) {
  const HttpClient client = *HttpClient::create(content_client_settings());
  for (const HostileAnswer& answer : hostile_content_answers(content)) {
    SCOPED_TRACE(answer.name);
    test::EndlessBodyServer server(answer.framing, answer.start, answer.tail, server_cap(answer));
    std::vector<milliseconds> pauses;
    auto result = download_url(client, server.url(), digest, content.size(),
                               [&](milliseconds pause) { pauses.push_back(pause); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), answer.error);
    EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(1500)}));
    expect_closed_in_bound(server, answer, DOWNLOAD_ATTEMPTS);
  }
}

class HostileRun : public HostileTransfer {
 protected:
  static UpdateSeams quick() {
    UpdateSeams seams;
    seams.pause = [](milliseconds) {};
    return seams;
  }
  fs::path install() const { return dir_.path() / "game"; }

  test::TempDir dir_;
  test::ProgressRecorder progress_;
};

TEST_F(HostileRun, AGameFileEndsTheRunWithItsPathAndTheSameText) {
  const test::ReleaseFile f{"data/f.bin", content};
  for (const HostileAnswer& answer : hostile_content_answers(content)) {
    SCOPED_TRACE(answer.name);
    test::FakeUpdateService service;
    test::serve_release(service, "1", {f});
    test::EndlessBodyServer server(answer.framing, answer.start, answer.tail, server_cap(answer));
    service.redirect(test::content_path(digest), server.url());
    auto result = run_update({install(), service.base_url(), std::nullopt}, progress_.sink(), quick());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Téléchargement interrompu : data/f.bin : " + answer.error);
    EXPECT_FALSE(fs::exists(install() / "data" / "f.bin"));
    expect_closed_in_bound(server, answer, DOWNLOAD_ATTEMPTS);
  }
}

// The launcher's own download has the list's size for its bound: it ends,
// unreported, and the game files are installed after it.
TEST_F(HostileRun, TheLaunchersOwnDownloadEndsAndTheGameIsInstalled) {
  const fs::path own = dir_.path() / "bin" / "valmorin-launcher";
  fs::create_directories(own.parent_path());
  std::ofstream(own) << "the running launcher";
  const test::ReleaseFile game{"data/game.bin", "the game"};
  for (const HostileAnswer& answer : hostile_content_answers(content)) {
    SCOPED_TRACE(answer.name);
    test::FakeUpdateService service;
    const nlohmann::ordered_json launcher = {{"version", "9.0.0"}, {"s", content.size()}, {"h", digest}};
    test::serve_release(service, "2", {game}, launcher);
    test::EndlessBodyServer server(answer.framing, answer.start, answer.tail, server_cap(answer));
    service.redirect(test::content_path(digest), server.url());
    auto result = run_update({install(), service.base_url(), own}, progress_.sink(), quick());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, "2");
    EXPECT_TRUE(fs::exists(install() / "data" / "game.bin"));
    expect_closed_in_bound(server, answer, DOWNLOAD_ATTEMPTS);
  }
}

// The file list and its signature: a head or a trailer without end is an
// answer that cannot be read, which the run reports as the client's text.
TEST_F(HostileRun, AListAnswerWithoutEndingLinesEndsTheRun) {
  const std::vector<HostileAnswer> answers = {
      {"head lines without end", Framing::endless_head, "", trailer_lines(), MAX_ANSWER_HEADER_BYTES,
       header_overflow_text()},
      {"trailer lines without end after the whole list", Framing::chunked_trailers, "{}", trailer_lines(),
       MAX_ANSWER_HEADER_BYTES, header_overflow_text()},
  };
  const HttpClient client = *HttpClient::create(update_client_settings());
  for (const HostileAnswer& answer : answers) {
    SCOPED_TRACE(answer.name);
    test::EndlessBodyServer server(answer.framing, answer.start, answer.tail, server_cap(answer));
    auto alone = http_get_bytes(client, server.url());
    ASSERT_FALSE(alone.ok());
    EXPECT_EQ(alone.error(), answer.error);

    test::FakeUpdateService service;
    service.redirect("/manifest.json", server.url());
    auto result = run_update({install(), service.base_url(), std::nullopt}, progress_.sink(), quick());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), answer.error);
    expect_closed_in_bound(server, answer, 2);
  }
}

}  // namespace
}  // namespace valmorin
