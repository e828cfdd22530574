/*
 * Tests saving and loading the install state: a version text and a map from path to size,
 * modification time and digest, kept as one compact JSON file in the install folder. A save first
 * writes a part file beside that file and then replaces the state file. The tests check that a
 * failed save leaves no part file and keeps the previous state as it was. They also check that any
 * text that cannot be read whole loads as the empty state.
 */
#include "update/install_state.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

// Reads the bytes in binary mode, so the saved JSON compares exactly, with no line-ending
// translation.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class InstallStateTest : public ::testing::Test {
 protected:
  fs::path state_file() const { return dir_.path() / ".valmorin-state.json"; }
  fs::path part_file() const { return dir_.path() / ".valmorin-state.json.part"; }
  // Replaces the state file with raw text, then loads the folder the way the code under test reads
  // it.
  State load(const std::string& text) {
    write_text(state_file(), text);
    return load_install_state(dir_.path());
  }
  test::TempDir dir_;
};

void expect_empty(const State& state, const std::string& why) {
  EXPECT_EQ(state.version, "") << why;
  EXPECT_TRUE(state.files.empty()) << why;
}

TEST_F(InstallStateTest, MissingFileIsTheEmptyState) { expect_empty(load_install_state(dir_.path()), "no file"); }

TEST_F(InstallStateTest, RoundTripsAwkwardTextsCompactly) {
  State state;
  state.version = "v\"1\\\n";
  // The largest u64 size must survive as a bare integer. The expected text escapes the quotes, the
  // backslash and the newline but writes the two-byte é as it is.
  state.files["a\\b\n\"c\"/é.swf"] = Known{18446744073709551615u, 1700000000, "ab"};
  ASSERT_TRUE(save_install_state(dir_.path(), state).ok());
  EXPECT_EQ(read_text(state_file()),
            R"({"version":"v\"1\\\n","files":{"a\\b\n\"c\"/é.swf":{"s":18446744073709551615,"m":1700000000,"h":"ab"}}})");
  EXPECT_FALSE(fs::exists(part_file()));

  state.files["second"] = Known{0, 0, ""};
  ASSERT_TRUE(save_install_state(dir_.path(), state).ok());
  State back = load_install_state(dir_.path());
  EXPECT_EQ(back.version, state.version);
  ASSERT_EQ(back.files.size(), 2u);
  const Known& known = back.files.at("a\\b\n\"c\"/é.swf");
  EXPECT_EQ(known.size, 18446744073709551615u);
  EXPECT_EQ(known.mtime, 1700000000u);
  EXPECT_EQ(known.digest, "ab");
  EXPECT_EQ(back.files.at("second").digest, "");
}

TEST_F(InstallStateTest, EmptyStateWritesAnEmptyFilesObject) {
  ASSERT_TRUE(save_install_state(dir_.path(), State{}).ok());
  EXPECT_EQ(read_text(state_file()), R"({"version":"","files":{}})");
  expect_empty(load_install_state(dir_.path()), "saved empty");
}

TEST_F(InstallStateTest, DamagedFileIsReadAsEmptyNeverInPart) {
  const std::string good = R"("a":{"s":1,"m":2,"h":"x"})";
  // Each text holds the good entry `a` yet must load wholly empty, with `a` not kept. The faults
  // are a trailing comma, a missing `m`, a size given as a string, text after the value, an extra
  // brace, a repeated top-level key, an entry array of two values, a byte-order mark, an invalid
  // UTF-8 byte and nothing at all.
  const std::string damaged[] = {
      R"({"version":"7","files":{)" + good + ",}}",
      R"({"version":"7","files":{)" + good + R"(,"b":{"s":1,"h":"x"}}})",
      R"({"version":"7","files":{)" + good + R"(,"b":{"s":"1","m":2,"h":"x"}}})",
      R"({"version":"7","files":{)" + good + "}} x",
      R"({"version":"7","files":{)" + good + "}}}",
      R"({"version":"7","version":"8","files":{}})",
      R"({"version":"7"})",
      R"({"version":"7","files":[]})",
      R"({"version":"7","files":{"a":[1,2]}})",
      "\xEF\xBB\xBF" R"({"version":"7","files":{}})",
      "{\"version\":\"7\xFF\",\"files\":{}}",
      "",
  };
  for (const auto& text : damaged) expect_empty(load(text), text);
}

TEST_F(InstallStateTest, ReadsExtraKeysArrayFormsAndKeepsTheLaterDuplicate) {
  // Unknown keys are skipped and an entry may be an array of size, time and digest. Unlike the
  // repeated `version` refused above, a repeated path keeps the later entry, whose keys come in
  // another order.
  State state = load(
      R"({"x":[1,{}],"version":"7","files":{"a":{"s":1,"m":2,"h":"old","y":null},"b":[3,4,"bb"],)"
      R"("a":{"h":"new","m":6,"s":5}}})");
  EXPECT_EQ(state.version, "7");
  ASSERT_EQ(state.files.size(), 2u);
  EXPECT_EQ(state.files.at("a").digest, "new");
  EXPECT_EQ(state.files.at("a").size, 5u);
  EXPECT_EQ(state.files.at("a").mtime, 6u);
  EXPECT_EQ(state.files.at("b").mtime, 4u);

  // The whole state may also be an array of the version, then the files.
  State positional = load(R"(["8",{"c":[1,2,"cc"]}])");
  EXPECT_EQ(positional.version, "8");
  EXPECT_EQ(positional.files.at("c").digest, "cc");
}

TEST_F(InstallStateTest, FailedRenameLeavesTheTargetAndNoPartFile) {
  // A directory at the state path makes the final rename fail with EISDIR, and its contents must
  // come through untouched.
  fs::create_directory(state_file());
  write_text(state_file() / "inside", "kept");
  State state;
  state.version = "9";
  auto saved = save_install_state(dir_.path(), state);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), platform::os_error_text(EISDIR));
  EXPECT_FALSE(fs::exists(part_file()));
  EXPECT_EQ(read_text(state_file() / "inside"), "kept");

  // Once the directory is gone the same save succeeds, so the failure left nothing behind that
  // blocks a retry.
  fs::remove_all(state_file());
  ASSERT_TRUE(save_install_state(dir_.path(), state).ok());
  EXPECT_FALSE(fs::exists(part_file()));
  EXPECT_EQ(load_install_state(dir_.path()).version, "9");
}

TEST_F(InstallStateTest, PartFileThatCannotBeCreatedLeavesThePreviousState) {
  const std::string previous = R"({"version":"1","files":{}})";
  write_text(state_file(), previous);
  // A directory at the part path makes the save fail before the state file is touched.
  fs::create_directory(part_file());
  State state;
  state.version = "2";
  auto saved = save_install_state(dir_.path(), state);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), platform::os_error_text(EISDIR));
  EXPECT_EQ(read_text(state_file()), previous);

  auto no_folder = save_install_state(dir_.path() / "missing", state);
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace valmorin
