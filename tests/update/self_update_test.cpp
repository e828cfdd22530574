// The launcher replacing its own executable during an update run; the
// running executable is a scratch copy named by VALMORIN_SELF_PATH.
#include "update/self_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "update/run_update.h"
#include "platform/files.h"
#include "support/fake_update_service.h"
#include "support/programs_for_another_user.h"
#include "support/progress_recorder.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/served_release.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

// RUNNING and NEWER differ in length, so a size check alone can tell them apart.
const std::string RUNNING = "the running launcher";
const std::string NEWER = "the newer launcher, a little longer";
// The single game file the served list names; whether it lands shows that the game part of the run
// happened.
const test::ReleaseFile GAME{"Dofus Retro.exe", "the game"};

// A failed read yields a marker string, so comparisons fail with a visible value and the test does
// not abort.
std::string read(const fs::path& file) {
  auto bytes = platform::read_whole_file(file);
  return bytes ? *bytes : "(unreadable)";
}

// A launcher entry of the list: version, size "s" and digest "h" of the content. uppercase_digest
// turns the hex digest into capitals.
nlohmann::ordered_json launcher_entry(const std::string& version, const std::string& content,
                                      bool uppercase_digest = false) {
  std::string digest = test::sha256_text(content);
  if (uppercase_digest) {
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return {{"version", version}, {"s", content.size()}, {"h", digest}};
}

mode_t mode_of(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  // Keeps all permission bits, including setuid, setgid and sticky.
  return st.st_mode & 07777;
}

class SelfUpdateTest : public ::testing::Test {
 protected:
  // The running copy gets mode 0754, and a leftover ".old" is planted so each run can show it
  // clears earlier leftovers. The game content and NEWER are both served by digest.
  void SetUp() override {
    fs::create_directories(exe_.parent_path());
    write_exe(exe_, RUNNING);
    ASSERT_EQ(::chmod(exe_.c_str(), 0754), 0);
    write_exe(with_suffix_old(), "left by an earlier update");
    test::serve_content(service_, GAME.content);
    test::serve_content(service_, NEWER);
  }
  void TearDown() override {
    std::error_code ignored;
    // One test leaves the bin folder at 0555; restoring owner rights lets the temporary folder be
    // removed.
    fs::permissions(exe_.parent_path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }

  static void write_exe(const fs::path& file, const std::string& content) {
    ASSERT_TRUE(platform::write_whole_file(file, content).ok());
  }
  fs::path with_suffix_old() const { return fs::path(exe_.string() + ".old"); }
  fs::path with_suffix_new() const { return fs::path(exe_.string() + ".new"); }
  fs::path install() const { return dir_.path() / "game"; }
  // Counts only requests for the content path of NEWER's digest.
  std::size_t requests_for_launcher() const {
    std::size_t count = 0;
    for (const std::string& path : service_.paths()) count += path == test::content_path(test::sha256_text(NEWER));
    return count;
  }

  void serve_list(const nlohmann::ordered_json& launcher) {
    // The list always names version "1.0" and one game file; only the launcher entry changes
    // between tests.
    test::serve_manifest(service_, test::manifest_json("1.0", {test::entry_json(GAME)}, launcher));
  }

  Result<std::string> run() {
    UpdateSeams seams;
    // Pausing becomes a no-op so that retries do not make the test wait.
    seams.pause = [](std::chrono::milliseconds) {};
    return run_update({install(), service_.base_url(), exe_}, progress_.sink(), seams);
  }

  test::TempDir dir_;
  fs::path exe_ = dir_.path() / "bin" / "valmorin-launcher";
  test::FakeUpdateService service_;
  test::ProgressRecorder progress_;
};

TEST_F(SelfUpdateTest, ANewerLauncherIsSwappedInAndTheRunEnds) {
  // The running version is 0.2.4, as the skip cases show. As text, "0.10.0" sorts below "0.2.4",
  // but compared part by part as integers 10 exceeds 2, so it is newer.
  for (const std::string version : {"0.3.0", "0.10.0"}) {  // numbers compare as integers
    SCOPED_TRACE(version);
    write_exe(exe_, RUNNING);
    serve_list(launcher_entry(version, NEWER));
    progress_.clear();

    auto result = run();
    ASSERT_TRUE(result.ok()) << result.error();
    // This marker in place of a version tells the caller to restart into the new executable.
    EXPECT_EQ(*result, "__restart__");
    EXPECT_EQ(read(exe_), NEWER);
    EXPECT_EQ(read(with_suffix_old()), RUNNING);
    EXPECT_FALSE(fs::exists(with_suffix_new()));
    // 0754 masked with 0111 is 0110, so the new file keeps the execute bits of the one it
    // replaced.
    EXPECT_EQ(mode_of(exe_) & 0111, 0110u);  // runnable like the file it replaced
    // No game file is looked at and no state is written; only "manifest" is sent.
    EXPECT_FALSE(fs::exists(install() / GAME.path));
    EXPECT_FALSE(fs::exists(install() / ".valmorin-state.json"));
    EXPECT_EQ(progress_.phases(), std::vector<std::string>{"manifest"});
  }
}

TEST_F(SelfUpdateTest, EveryReasonToSkipIsSilentAndTheGameIsUpdated) {
  struct Case {
    std::string name;
    nlohmann::ordered_json launcher;
    bool downloads;
    std::function<void()> prepare = [] {};
  };
  // Every case ends with the game updated and the launcher untouched. Only the uppercase digest
  // and the blocked ".new" cases fetch the new launcher, and neither installs it.
  const std::vector<Case> cases = {
      {"same version, other digest", launcher_entry("0.2.4", NEWER), false},
      {"newer version, own digest", launcher_entry("0.3.0", RUNNING), false},
      {"two-part version", launcher_entry("0.3", NEWER), false},
      {"not a number", launcher_entry("0.x.0", NEWER), false},
      {"uppercase digest", launcher_entry("0.3.0", NEWER, true), true},
      {"short digest", {{"version", "0.3.0"}, {"s", 1}, {"h", "abc"}}, false},
      {"the new file cannot be written", launcher_entry("0.3.0", NEWER), true,
       [this] { fs::create_directories(with_suffix_new() / "in the way"); }},
  };
  // The uppercase digest may be requested as given, so its content path is counted as a launcher
  // request too.
  const std::string upper = launcher_entry("0.3.0", NEWER, true)["h"];
  const auto packed_at_upper = test::content_path(upper);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(install());
    write_exe(with_suffix_old(), "left by an earlier update");
    c.prepare();
    serve_list(c.launcher);
    // Requests from earlier cases are excluded by counting only those made after this point.
    const auto before = service_.paths().size();

    auto result = run();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, "1.0");
    EXPECT_EQ(read(install() / GAME.path), GAME.content);
    EXPECT_EQ(read(exe_), RUNNING);
    EXPECT_FALSE(fs::exists(with_suffix_old()));  // an earlier leftover is cleared first
    std::size_t launcher_requests = 0;
    const auto paths = service_.paths();
    for (std::size_t i = before; i < paths.size(); ++i) {
      launcher_requests += paths[i] == test::content_path(test::sha256_text(NEWER)) || paths[i] == packed_at_upper;
    }
    EXPECT_EQ(launcher_requests > 0, c.downloads);
  }
}

// Whatever stands at the names beside the launcher is replaced, never written
// or given a mode through: the outside file keeps its bytes and its mode, and
// the launcher's path ends up the new plain file.
TEST_F(SelfUpdateTest, ALinkBesideTheLauncherNeverLeadsTheNewFileOutside) {
  // The outside file stands in a sibling folder of bin, so anything written through a link would
  // land beside it.
  const fs::path outside = dir_.path() / "outside" / "precious";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"\".new\" a hard link to an outside file", [&] { fs::create_hard_link(outside, with_suffix_new()); }},
      {"\".new\" a symbolic link to an outside file", [&] { fs::create_symlink(outside, with_suffix_new()); }},
      {"\".new\" a symbolic link to where no file is yet",
       [&] { fs::create_symlink(outside.parent_path() / "made through the link", with_suffix_new()); }},
      {"\".old\" a symbolic link to an outside file", [&] { fs::create_symlink(outside, with_suffix_old()); }},
  };
  serve_list(launcher_entry("0.3.0", NEWER));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(outside.parent_path());
    fs::create_directories(outside.parent_path());
    write_exe(outside, "the player's own bytes");
    // A mode distinct from the launcher's 0754, so a mode set through a link would show.
    ASSERT_EQ(::chmod(outside.c_str(), 0640), 0);
    write_exe(exe_, RUNNING);
    ASSERT_EQ(::chmod(exe_.c_str(), 0754), 0);
    fs::remove(with_suffix_old());
    fs::remove(with_suffix_new());
    c.plant();

    auto result = run();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, "__restart__");
    EXPECT_EQ(read(outside), "the player's own bytes");
    EXPECT_EQ(mode_of(outside), 0640u);
    // The outside folder still holds only its one file, so nothing was created through the
    // dangling link either.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside.parent_path()), fs::directory_iterator()),
              std::vector<fs::path>{outside});
    // symlink_status looks at the name itself, so a link left at the launcher's path would fail
    // this.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(exe_)));
    EXPECT_EQ(read(exe_), NEWER);
    EXPECT_EQ(mode_of(exe_) & 0111, 0110u);
    EXPECT_EQ(read(with_suffix_old()), RUNNING);
    // No ".new" entry of any kind remains after the swap.
    EXPECT_FALSE(fs::exists(fs::symlink_status(with_suffix_new())));
  }
}

TEST_F(SelfUpdateTest, AFolderThatCannotBeWrittenIsSkipped) {
  // Root writes into read-only folders, so the launcher then runs as
  // "nobody", from a copy that user can reach.
  const test::ProgramsForAnotherUser programs({VALMORIN_TEST_LAUNCHER});
  // Skips when no copy of the launcher can be prepared for another user, and reports why.
  if (!programs.unusable_because().empty()) GTEST_SKIP() << programs.unusable_because();
  // The other user needs to reach and write inside the temporary folder.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  std::vector<std::string> command = {programs.copy_of(VALMORIN_TEST_LAUNCHER)};
  // Root ignores folder permissions, so when running as root the command runs as "nobody" for the
  // 0555 folder to take effect.
  if (::geteuid() == 0) command = test::as_nobody(command);
  // A read-only bin folder leaves no way to create ".new" or ".old" beside the launcher.
  ASSERT_EQ(::chmod(exe_.parent_path().c_str(), 0555), 0);
  fs::create_directories(install());
  ASSERT_EQ(::chmod(install().c_str(), 0777), 0);
  serve_list(launcher_entry("0.3.0", NEWER));
  const fs::path out = dir_.path() / "out.txt";
  // --selftest takes the install folder and a file to write the outcome to.
  command.insert(command.end(), {"--selftest", install().string(), out.string()});

  auto run = test::run_program(command, {.environment = {{"VALMORIN_UPDATE_URL", service_.base_url()},
                                                         {"VALMORIN_SELF_PATH", exe_.string()}}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read(out), "OK 1.0");
  EXPECT_EQ(read(exe_), RUNNING);
  EXPECT_EQ(read(install() / GAME.path), GAME.content);
  // Exactly one request: the launcher was fetched, then the write failed and the game update went
  // on.
  EXPECT_EQ(requests_for_launcher(), 1u);  // fetched, then not written
}

TEST_F(SelfUpdateTest, SelftestModeWritesRestart) {
  serve_list(launcher_entry("0.3.0", NEWER));
  const fs::path out = dir_.path() / "out.txt";
  // The base URL ends with "/", so a trailing slash must not break the request paths.
  auto run = test::run_program({VALMORIN_TEST_LAUNCHER, "--selftest", install().string(), out.string()},
                               {.environment = {{"VALMORIN_UPDATE_URL", service_.base_url() + "/"},
                                                {"VALMORIN_SELF_PATH", exe_.string()}}});
  EXPECT_EQ(run.exit_code, 0);
  // Selftest mode writes "RESTART" where a normal run's result would be "__restart__".
  EXPECT_EQ(read(out), "RESTART");
  EXPECT_EQ(read(exe_), NEWER);
  EXPECT_EQ(read(with_suffix_old()), RUNNING);
}

}  // namespace
}  // namespace valmorin
