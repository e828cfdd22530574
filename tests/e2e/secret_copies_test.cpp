// No secret outlives its use in the launcher's memory. A player's run goes
// through every path a secret takes (a refused and a successful sign-in, a
// twin start with a game password) and ends in one of three ways: signed out
// (the image is taken then, the launcher still running), the window closed
// while signed in and playing (the close held back for the twin client), or
// SIGTERM while signed in and playing. Those two images are taken at the very
// end: gdb holds the launcher at _exit, which every end of the window's loop
// reaches (std::_Exit once the loop has ended), after what it wipes on the
// way out. gdb's gcore writes the image; the page's own process belongs to
// the engine and is not looked at.
//
// The passwords are made of characters beyond Latin-1, of 1, 24 and 61
// characters, each length in each role across the runs. The engine keeps such
// texts as UTF-16 and never as UTF-8, so a UTF-16 copy is the engine's (the
// message it carried, its strings) and any UTF-8 copy, or a copy of the form
// body that carried a password, is the launcher's. Every 16-byte piece of a
// secret is looked for, so what is left of a freed copy whose head was
// overwritten is found too. A 1-character password has no 16-byte piece (4
// bytes here), and 4 bytes alone match anywhere by chance: it is looked for
// whole, inside the texts that carry it (the JSON member "password" and the
// form pair password=...&), where a match is no chance. The access tokens,
// which only the launcher sees, are learnt from the demo service as it hands
// them out; any copy of them is the launcher's.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "e2e/real_window.h"

namespace valmorin::e2e {
namespace {

// Each made for this test, beyond Latin-1 throughout, sharing no piece with
// another.
const std::u32string ONE_CHARACTER = U"\U00010437";
const std::u32string TWENTY_FOUR = U"Пароль文字列σκιάΘάλασσα龍Ж";
const std::u32string SIXTY_ONE =
    U"Жёлтыйσκύλοςвбегуπέτρα日本語의비밀번호ЩитΩμέγα\U0001D50A\U0001D51E\U0001D52A\U0001D522ДождьΨυχήЁлкаξένοςЯблокоφῶς";

std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string utf16le(const std::u32string& text) {
  std::string out;
  auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (char32_t c : text) {
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// As the form body of a sign-in writes it: every byte of these passwords is
// outside the letters and digits, so each is "%" and two upper-case digits.
std::string form_encoded(const std::string& bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : bytes) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
      out += static_cast<char>(byte);
    } else {
      out += {'%', HEX[byte >> 4], HEX[byte & 0xF]};
    }
  }
  return out;
}

std::string js_code_points(const std::u32string& text) {
  std::string out = "[";
  for (char32_t c : text) out += (out.size() > 1 ? "," : "") + std::to_string(static_cast<std::uint32_t>(c));
  return out + "]";
}

constexpr std::size_t PIECE = 16;

enum class Holder { engine, launcher };

// One form of one secret: looked for by its 16-byte pieces, or whole.
struct Needle {
  std::string name;
  std::string bytes;
  Holder holder;
  bool whole_only = false;
};

void add_password(std::vector<Needle>& list, const std::string& name, const std::u32string& password) {
  const std::string bytes = utf8(password);
  const std::string wide = utf16le(password);
  if (bytes.size() >= PIECE) {
    list.push_back({name + " (UTF-8)", bytes, Holder::launcher});
    list.push_back({name + " (form body)", form_encoded(bytes), Holder::launcher});
    list.push_back({name + " (UTF-16)", wide, Holder::engine});
    return;
  }
  const auto wide_text = [](std::string_view ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
  };
  list.push_back({name + " (UTF-8, in its JSON member)", R"("password":")" + bytes + "\"", Holder::launcher, true});
  list.push_back({name + " (in its form pair)", "password=" + form_encoded(bytes) + "&", Holder::launcher, true});
  list.push_back({name + " (UTF-16, in its JSON member)", wide_text(R"("password":")") + wide + wide_text("\""),
                  Holder::engine, true});
}

void add_token(std::vector<Needle>& list, const std::string& token) {
  std::u32string wide(token.begin(), token.end());
  list.push_back({"token " + token.substr(0, 24) + "… (UTF-8)", token, Holder::launcher});
  list.push_back({"token " + token.substr(0, 24) + "… (UTF-16)", utf16le(wide), Holder::launcher});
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

// Where one needle was found: each place a copy began (image offset less the
// piece's offset in the needle), with the span of the needle's bytes seen there.
struct Place {
  std::size_t first = SIZE_MAX;
  std::size_t last = 0;
  std::size_t pieces = 0;
};
using Places = std::map<std::size_t, Place>;

// Every needle's pieces, found in one pass over the image: a bit table over
// the first 8 bytes of each piece lets almost every position go after one look.
std::vector<Places> find_all(std::string_view data, const std::vector<Needle>& needles) {
  constexpr int FILTER_BITS = 26;
  std::vector<std::uint64_t> filter(std::size_t{1} << (FILTER_BITS - 6));
  std::unordered_map<std::uint64_t, std::vector<std::pair<std::size_t, std::size_t>>> heads;
  const auto hash = [](std::uint64_t head) { return (head * 0x9E3779B97F4A7C15ull) >> (64 - FILTER_BITS); };
  for (std::size_t n = 0; n < needles.size(); ++n) {
    const std::string& bytes = needles[n].bytes;
    const std::size_t last = needles[n].whole_only ? 0 : bytes.size() - PIECE;
    for (std::size_t at = 0; at <= last && at + PIECE <= bytes.size(); ++at) {
      std::uint64_t head = 0;
      std::memcpy(&head, bytes.data() + at, sizeof head);
      heads[head].push_back({n, at});
      filter[hash(head) >> 6] |= std::uint64_t{1} << (hash(head) & 63);
    }
  }
  std::vector<Places> found(needles.size());
  for (std::size_t i = 0; i + PIECE <= data.size(); ++i) {
    std::uint64_t head = 0;
    std::memcpy(&head, data.data() + i, sizeof head);
    if (head == 0) continue;
    const std::uint64_t h = hash(head);
    if ((filter[h >> 6] & (std::uint64_t{1} << (h & 63))) == 0) continue;
    const auto candidates = heads.find(head);
    if (candidates == heads.end()) continue;
    for (const auto& [n, at] : candidates->second) {
      const Needle& needle = needles[n];
      const std::size_t length = needle.whole_only ? needle.bytes.size() : PIECE;
      if (data.substr(i, length) != std::string_view(needle.bytes).substr(at, length)) continue;
      Place& place = found[n][i - at];
      place.first = std::min(place.first, at);
      place.last = std::max(place.last, at + length);
      ++place.pieces;
    }
  }
  return found;
}

// The bytes before a copy and its first bytes, printable ones as they are.
std::string shown_at(const CoreImage& core, std::size_t at, std::size_t length) {
  const std::size_t from = at >= 32 ? at - 32 : 0;
  std::string shown;
  char hex[8];
  for (unsigned char c : core.bytes().substr(from, at - from + std::min<std::size_t>(length, 32))) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

enum class Ending { sign_out, close_window, terminate };

struct Scenario {
  const char* name;
  Ending ending;
  const std::u32string* mistyped;
  const std::u32string* site;
  const std::u32string* game;
};

std::ostream& operator<<(std::ostream& out, const Scenario& run) { return out << run.name; }

class SecretCopies : public RealWindow, public ::testing::WithParamInterface<Scenario> {
 protected:
  // The script with the secrets and the ending in front of it, in the home folder.
  std::string script_for(const Scenario& run) {
    const std::filesystem::path path = home_.path() / "player_leaves_no_secret.js";
    std::ofstream script(path);
    const char* ending = run.ending == Ending::sign_out ? "sign-out" : run.ending == Ending::close_window ? "close"
                                                                                                          : "terminate";
    script << "const SECRETS = {site: " << js_code_points(*run.site) << ", game: " << js_code_points(*run.game)
           << ", mistyped: " << js_code_points(*run.mistyped) << "};\nconst ENDING = \"" << ending << "\";\n"
           << test::read_source("tests/e2e/scripts/player_leaves_no_secret.js");
    return path.string();
  }

  // gdb holds the launcher at _exit and takes its image there, then lets it end.
  // It is there from the page's load on: attached only once the run was
  // played, it came too late on a busy machine, and could not tell why.
  ChildProcess hold_at_exit(pid_t pid, const std::filesystem::path& core) {
    auto gdb = ChildProcess::start({"/usr/bin/gdb", "-nx", "-batch", "-p", std::to_string(pid), "-ex",
                                    "set pagination off", "-ex", "handle all nostop noprint pass", "-ex",
                                    "break _exit", "-ex", "continue", "-ex", "gcore " + core.string(), "-ex",
                                    "detach", "-ex", "quit"});
    if (!gdb) throw std::runtime_error("gdb is missing (scripts/setup.sh installs it)");
    return std::move(*gdb);
  }

  // How the launcher stands and what it wrote, for a failure's message.
  static std::string launcher_state(ChildProcess& launcher) {
    const auto code = launcher.wait_for_exit(std::chrono::milliseconds(0));
    const std::string state = !code ? "the launcher still runs"
                              : *code < 0 ? "the launcher was ended by a signal"
                                         : "the launcher ended with " + std::to_string(*code);
    return "\n" + state + "; its output:\n" + launcher.output();
  }

  std::vector<std::string> tokens_handed_out() {
    (void)account_service_->wait_for_line("(drain)", 1s);
    std::vector<std::string> tokens;
    constexpr std::string_view MARK = "Demo account service: access token ";
    const std::string& out = account_service_->output();
    for (std::size_t at = out.find(MARK); at != std::string::npos; at = out.find(MARK, at + 1)) {
      const std::size_t from = at + MARK.size();
      tokens.push_back(out.substr(from, out.find('\n', from) - from));
    }
    return tokens;
  }

  // Prints the count of every needle and fails on any copy the launcher left.
  void expect_no_launcher_copy(const std::filesystem::path& file, const std::vector<Needle>& needles) {
    const CoreImage core(file);
    ASSERT_TRUE(core.readable()) << "the core image cannot be read";
    const std::vector<Places> found = find_all(core.bytes(), needles);
    for (std::size_t n = 0; n < needles.size(); ++n) {
      const Needle& needle = needles[n];
      std::size_t pieces = 0;
      std::string shown;
      for (const auto& [at, place] : found[n]) {
        pieces += place.pieces;
        if (needle.holder == Holder::launcher && shown.size() < 4000) {
          char where[160];
          std::snprintf(where, sizeof where, "\n  at 0x%llx, bytes %zu to %zu of %zu: ",
                        static_cast<unsigned long long>(core.address_of(at + place.first)), place.first,
                        place.last - 1, needle.bytes.size());
          shown += where + shown_at(core, at + place.first, place.last - place.first);
        }
      }
      std::printf("secret copies: %-52s %s: %zu places, %zu pieces\n", needle.name.c_str(),
                  needle.holder == Holder::engine ? "web engine" : "launcher  ", found[n].size(), pieces);
      if (needle.holder == Holder::launcher) {
        EXPECT_TRUE(found[n].empty()) << needle.name << " left in the launcher's memory:" << shown;
      }
    }
    std::fflush(stdout);
  }
};

TEST_P(SecretCopies, NoPieceOfAPasswordOrTokenIsLeftInTheLauncher) {
  const Scenario& run = GetParam();
  if (!test::launcher_trusts_test_releases()) {
    GTEST_SKIP() << "built with an operator key: releases cannot be signed here";
  }
  if (!std::filesystem::exists("/usr/bin/gcore")) GTEST_SKIP() << "gdb's gcore is missing (scripts/setup.sh installs it)";
  if (!start_account_service({"--password", utf8(*run.site), "--token-prefix", "TokEnNoTiNsCrIpTzW3"})) {
    GTEST_SKIP() << "this build talks to a real account service";
  }
  test::FakeUpdateService service;
  test::serve_release(service, "secrets-1", demo_game_files());
  update_url_ = service.base_url();
  ChildProcess launcher = start_loaded(script_for(run));
  const std::filesystem::path core = home_.path() / "launcher.core";
  std::optional<ChildProcess> gdb;
  if (run.ending != Ending::sign_out) {
    gdb.emplace(hold_at_exit(launcher.pid(), core));
    // gdb inserts the breakpoint as it lets the launcher go on, and holds
    // back what reaches it until then.
    ASSERT_TRUE(gdb->wait_for_line("Breakpoint 1 at", 180s))
        << "gdb did not take hold: " << gdb->output() << launcher_state(launcher);
  }

  if (run.ending == Ending::sign_out) {
    ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: signed-out", 180s)) << launcher_state(launcher);
    const std::string prefix = (home_.path() / "launcher").string();
    // The image is gigabytes: on a busy machine of two cores writing it took
    // over 20 s.
    run_tool({"/usr/bin/gcore", "-o", prefix, std::to_string(launcher.pid())}, 300s);
    const std::filesystem::path written = prefix + "." + std::to_string(launcher.pid());
    ASSERT_TRUE(std::filesystem::exists(written)) << "gcore wrote no image" << launcher_state(launcher);
    std::filesystem::rename(written, core);
  } else {
    ASSERT_TRUE(launcher.wait_for_line("valmorin-test-step: playing", 180s))
        << gdb->output() << launcher_state(launcher);
    if (run.ending == Ending::close_window) {
      press_shift_in_main_window();
    } else {
      launcher.send_signal(SIGTERM);
    }
    ASSERT_TRUE(gdb->wait_for_exit(600s)) << "gdb did not end: " << gdb->output() << launcher_state(launcher);
    EXPECT_TRUE(std::regex_search(gdb->output(), std::regex(R"(Breakpoint 1(\.\d+)?, .*_exit)")))
        << "the launcher was not held at _exit: " << gdb->output() << launcher_state(launcher);
    ASSERT_TRUE(std::filesystem::exists(core)) << "gdb wrote no image: " << gdb->output() << launcher_state(launcher);
    // A stop of gdb's own attach that reached the launcher late would hold it.
    launcher.send_signal(SIGCONT);
    // The close was held back for the twin client, which was shut down first;
    // a signal ends the launcher with 128 and its number.
    EXPECT_EQ(launcher.wait_for_exit(60s), run.ending == Ending::close_window ? 0 : 128 + SIGTERM)
        << launcher.output();
  }

  std::vector<Needle> needles;
  add_password(needles, "site password", *run.site);
  add_password(needles, "game password", *run.game);
  add_password(needles, "mistyped password", *run.mistyped);
  const std::vector<std::string> tokens = tokens_handed_out();
  EXPECT_FALSE(tokens.empty()) << "no access token was handed out";
  for (const std::string& token : tokens) add_token(needles, token);
  expect_no_launcher_copy(core, needles);
  std::filesystem::remove(core);

  if (run.ending == Ending::sign_out) {
    press_shift_in_main_window();
    EXPECT_EQ(launcher.wait_for_exit(60s), 0) << launcher.output();
    EXPECT_EQ(verdict_of(launcher), "PASS signed in, played and signed out");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecretCopies,
    ::testing::Values(Scenario{"SignedOut", Ending::sign_out, &ONE_CHARACTER, &TWENTY_FOUR, &SIXTY_ONE},
                      Scenario{"WindowClosedWhilePlaying", Ending::close_window, &TWENTY_FOUR, &SIXTY_ONE, &ONE_CHARACTER},
                      Scenario{"TerminatedWhilePlaying", Ending::terminate, &SIXTY_ONE, &ONE_CHARACTER, &TWENTY_FOUR}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace valmorin::e2e
