// No secret outlives its use in the launcher's memory: after a refused and a
// successful sign-in, a twin
// start with a game password, the sessions closed and the sign-out, a core
// image of the launcher process (gdb's gcore) holds no copy of the site
// password, the game password or an access token that the launcher made. The
// page's own process belongs to the engine and is not looked at; the copies
// the engine keeps in the launcher's process of what the page sent are told
// apart and counted on their own (see holder_of). The values are long and
// made for this test, so that any occurrence in the image is a copy; each is
// also looked for as UTF-16 and by its tail, which a later string may have
// left after overwriting the head of a freed copy.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/real_window.h"

namespace valmorin::e2e {
namespace {

// As the page script builds them (it holds them reversed).
constexpr std::string_view SITE_PASSWORD = "Q7dEsEcReEtsInLeUnscriptedSite";
constexpr std::string_view GAME_PASSWORD = "H4dEsEcReEtInLeUnscriptedGame";
constexpr std::string_view MISTYPED_PASSWORD = "Z9mIsTyPeDsEcReEtNoTiNsCrIpTmIsTyPeD";
// Every access token the demo service hands out starts with it.
constexpr std::string_view TOKEN_PREFIX = "TokEnNoTiNsCrIpTzW3";

struct Needle {
  std::string name;
  std::string bytes;
  // For a tail of a value, the whole value: the tail is counted only where
  // the rest of the value is not in front of it (what a later string left
  // of a freed copy when it overwrote the head).
  std::string whole;
};

std::string utf16le(std::string_view ascii) {
  std::string wide;
  for (char c : ascii) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return wide;
}

std::vector<Needle> needles() {
  std::vector<Needle> list;
  for (const auto& [name, value] :
       {std::pair{"site password", SITE_PASSWORD}, std::pair{"mistyped password", MISTYPED_PASSWORD},
        std::pair{"game password", GAME_PASSWORD}, std::pair{"token", TOKEN_PREFIX}}) {
    list.push_back({name, std::string(value), ""});
    list.push_back({std::string(name) + " (UTF-16)", utf16le(value), ""});
    list.push_back({std::string(name) + " (its last 12 bytes)", std::string(value.substr(value.size() - 12)),
                    std::string(value)});
  }
  return list;
}

// A few bytes around a hit, for the reader to tell which copy it is.
std::string around(std::string_view data, std::size_t at, std::size_t length) {
  const std::size_t from = at >= 48 ? at - 48 : 0;
  std::string shown;
  for (char c : data.substr(from, at - from + length + 48)) {
    shown += (c >= 32 && c < 127) ? c : '.';
  }
  return shown;
}

// A core image mapped for reading, with the address each byte had in the
// process (from the image's ELF program headers).
class CoreImage {
 public:
  explicit CoreImage(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || status.st_size < 64) return;
    size_ = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped == MAP_FAILED) return;
    data_ = static_cast<const char*>(mapped);
    const auto program_headers = read<std::uint64_t>(0x20);
    const auto entry_size = read<std::uint16_t>(0x36);
    const auto entries = read<std::uint16_t>(0x38);
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t at = program_headers + i * entry_size;
      if (read<std::uint32_t>(at) != 1) continue;  // PT_LOAD
      segments_.push_back({read<std::uint64_t>(at + 8), read<std::uint64_t>(at + 16), read<std::uint64_t>(at + 32)});
    }
  }
  ~CoreImage() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  CoreImage(const CoreImage&) = delete;
  CoreImage& operator=(const CoreImage&) = delete;

  bool readable() const { return data_ != nullptr && !segments_.empty(); }
  std::string_view bytes() const { return {data_, size_}; }

  template <class T>
  T read(std::size_t offset) const {
    T value{};
    if (offset + sizeof(T) <= size_) std::memcpy(&value, data_ + offset, sizeof(T));
    return value;
  }

  // The process address of a byte of the image; 0 outside every segment.
  std::uint64_t address_of(std::size_t offset) const {
    for (const Segment& s : segments_) {
      if (offset >= s.offset && offset - s.offset < s.size) return s.address + (offset - s.offset);
    }
    return 0;
  }

 private:
  struct Segment {
    std::uint64_t offset, address, size;
  };
  int fd_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::vector<Segment> segments_;
};

// Where a copy sits. The web engine keeps its own copies of what the page
// sends, in the launcher's process too, and offers no way to wipe them: the
// message as it came over from the page's process (each text written as its
// length, a byte 1 for an 8-bit text, then its characters), the engine's
// strings (a header whose character pointer points just past itself: the
// values of the message object, the engine's JSON text of it), and what is
// left of its JSON text of a command message once the engine has reused the
// block's head. Anything else is a copy the launcher made and left. (The
// launcher's own copy of that JSON text, which it wipes as it releases it,
// could not be told apart from the last kind.)
enum class Holder { engine_message, engine_string, engine_message_text, launcher };

// The value of the member "password" in the JSON text of a page message (the
// twin client's command lines, the other JSON text with that member, name
// their operation with "op", which a page message never holds).
bool in_command_message_text(std::string_view data, std::size_t at, std::size_t length) {
  constexpr std::string_view KEY = R"("password":")";
  if (at < KEY.size() || data.substr(at - KEY.size(), KEY.size()) != KEY) return false;
  if (data.substr(at + length, 1) != "\"") return false;
  const std::size_t from = at >= 1024 ? at - 1024 : 0;
  std::string_view around = data.substr(from, at - from + length + 1024);
  around = around.substr(0, around.find('\0', at - from));
  around = around.substr(std::min(around.size(), around.rfind('\0', at - from) + 1));
  return around.find(R"("op":)") == std::string_view::npos;
}

Holder holder_of(const CoreImage& core, std::size_t at, std::size_t length) {
  if (at >= 5 && core.read<std::uint32_t>(at - 5) == length && core.read<std::uint8_t>(at - 1) == 1) {
    return Holder::engine_message;
  }
  constexpr std::size_t HEADER = 16;  // length (4 bytes), characters (8), hash and flags (4)
  for (std::size_t start = at; start >= HEADER && at - start < (64u << 10); --start) {
    const auto string_length = core.read<std::uint32_t>(start - HEADER);
    if (core.read<std::uint64_t>(start - 12) == core.address_of(start) && start + string_length >= at + length) {
      return Holder::engine_string;
    }
  }
  if (in_command_message_text(core.bytes(), at, length)) return Holder::engine_message_text;
  return Holder::launcher;
}

struct Count {
  std::size_t engine = 0;
  std::size_t launcher = 0;
  std::vector<std::string> contexts;  // of the launcher's copies, the first few
};

Count count_copies(const CoreImage& core, const Needle& needle) {
  Count count;
  const std::string_view data = core.bytes();
  const std::string& bytes = needle.bytes;
  for (std::size_t at = data.find(bytes); at != std::string_view::npos; at = data.find(bytes, at + 1)) {
    if (!needle.whole.empty()) {
      const std::size_t head = needle.whole.size() - bytes.size();
      if (at >= head && data.substr(at - head, needle.whole.size()) == needle.whole) continue;  // a whole copy
    }
    if (holder_of(core, at, bytes.size()) != Holder::launcher) {
      ++count.engine;
      continue;
    }
    ++count.launcher;
    if (count.contexts.size() < 8) count.contexts.push_back(around(data, at, bytes.size()));
  }
  return count;
}

using SecretCopies = RealWindow;

TEST_F(SecretCopies, NoPasswordOrTokenIsLeftInTheLauncherAfterTheSignOut) {
  if (!test::launcher_trusts_test_releases()) {
    GTEST_SKIP() << "built with an operator key: releases cannot be signed here";
  }
  if (!std::filesystem::exists("/usr/bin/gcore")) GTEST_SKIP() << "gdb's gcore is missing (scripts/setup.sh installs it)";
  if (!start_account_service({"--password", std::string(SITE_PASSWORD), "--token-prefix", std::string(TOKEN_PREFIX)})) {
    GTEST_SKIP() << "this build talks to a real account service";
  }
  test::FakeUpdateService service;
  test::serve_release(service, "secrets-1", demo_game_files());
  update_url_ = service.base_url();
  ChildProcess launcher = start_loaded("player_leaves_no_secret.js");
  ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: signed-out", 180s)) << launcher.output();

  const std::filesystem::path core = home_.path() / "launcher.core";
  const std::string prefix = (home_.path() / "launcher").string();
  // The image is gigabytes: on a busy machine of two cores writing it took
  // over 20 s.
  run_tool({"/usr/bin/gcore", "-o", prefix, std::to_string(launcher.pid())}, 300s);
  const std::filesystem::path written = prefix + "." + std::to_string(launcher.pid());
  ASSERT_TRUE(std::filesystem::exists(written)) << "gcore wrote no image";
  std::filesystem::rename(written, core);

  const std::vector<Needle> list = needles();
  {
    const CoreImage image(core);
    ASSERT_TRUE(image.readable()) << "the core image cannot be read";
    for (const Needle& needle : list) {
      const Count count = count_copies(image, needle);
      std::printf("secret copies: %-30s launcher %zu, web engine %zu\n", needle.name.c_str(), count.launcher,
                  count.engine);
      std::string shown;
      for (const std::string& context : count.contexts) shown += "\n  " + context;
      EXPECT_EQ(count.launcher, 0u) << needle.name << " found in the launcher's memory:" << shown;
      // Only what the page sends goes through the engine: never a token.
      if (needle.name.starts_with("token")) {
        EXPECT_EQ(count.engine, 0u) << needle.name;
      }
    }
    std::fflush(stdout);
  }
  std::filesystem::remove(core);

  press_shift_in_main_window();
  EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
  EXPECT_EQ(verdict_of(launcher), "PASS signed in, played and signed out");
}

}  // namespace
}  // namespace valmorin::e2e
