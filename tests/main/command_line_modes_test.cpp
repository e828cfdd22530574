// The modes run in the built launcher, as outside tooling runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

test::ProgramRun launcher(std::vector<std::string> args, const test::ProgramOptions& options = {}) {
  args.insert(args.begin(), VALMORIN_TEST_LAUNCHER);
  return test::run_program(args, options);
}

std::string read(const fs::path& file) {
  auto bytes = platform::read_whole_file(file);
  return bytes ? *bytes : "(unreadable: " + bytes.error() + ")";
}

std::string expected_release_info() {
  return std::string("{\n") +
         "  \"account\": \"" + VALMORIN_SITE_URL + "user/login\",\n" +
         "  \"discord\": \"" + VALMORIN_COMMUNITY_INVITE_URL + "\",\n" +
         "  \"identifier\": \"fr.valmorin.launcher\",\n" +
         "  \"preview\": false,\n" +
         "  \"product_name\": \"Valmorin Launcher\",\n" +
         "  \"version\": \"0.2.4\"\n" +
         "}";
}

TEST(CommandLineModes, ReleaseInfoWritesTheIdentity) {
  test::TempDir dir;
  auto run = launcher({"--release-info", (dir.path() / "info.json").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read(dir.path() / "info.json"), expected_release_info());

  // The element after the flag is its file even when it looks like a flag,
  // and "--release-info" wins over a later "--newstest".
  auto relative = launcher({"--release-info", "--newstest", "x"}, {.working_folder = dir.path()});
  EXPECT_EQ(relative.exit_code, 0);
  EXPECT_EQ(read(dir.path() / "--newstest"), expected_release_info());
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST(CommandLineModes, MissingArgumentsWriteNothing) {
  test::TempDir dir;
  const std::string out = (dir.path() / "out.txt").string();
  const std::vector<std::vector<std::string>> command_lines = {
      {"--release-info"},
      {"--newstest"},
      {"--selftest", out},
      {"--newstest", out, "--selftest", dir.path().string()},
      {out, "--selftest", dir.path().string(), "--release-info"},
  };
  for (const auto& args : command_lines) {
    SCOPED_TRACE(args.front());
    auto run = launcher(args, {.working_folder = dir.path()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CommandLineModes, SelftestSaysTheUpdateRunIsNotAvailable) {
  test::TempDir dir;
  const fs::path out = dir.path() / "selftest.txt";
  auto run = launcher({"--newstest", (dir.path() / "news.txt").string(), "--selftest", dir.path().string(),
                       out.string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read(out), "ERREUR La mise à jour n’est pas disponible dans cette version du launcher.");
  EXPECT_FALSE(fs::exists(dir.path() / "news.txt"));
}

TEST(CommandLineModes, FlagsAreComparedWhole) {
  test::TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--SELFTEST", dir.path().string(), "out.txt"},
        std::vector<std::string>{"--newstest=out.txt"}, std::vector<std::string>{"--Release-Info", "out.txt"}}) {
    SCOPED_TRACE(args.front());
    auto run = launcher(args, {.working_folder = dir.path()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "Valmorin Launcher 0.2.4\n");  // the normal start
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CommandLineModes, NewstestWritesTheErrorOfAFailedFetch) {
  test::TempDir dir;
  const fs::path out = dir.path() / "news.txt";
  auto run = launcher({"--newstest", out.string()}, {.environment = {{"VALMORIN_UPDATE_URL", ""}}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(read(out).starts_with("ERREUR URL using bad/illegal format or missing URL")) << read(out);
}

TEST(CommandLineModes, UnwritableOutputIsIgnored) {
  test::TempDir dir;
  auto run = launcher({"--release-info", (dir.path() / "missing" / "info.json").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(CommandLineModes, ArgumentThatIsNotUnicodeStopsBeforeAnyMode) {
  test::TempDir dir;
  const fs::path out = dir.path() / "info.json";
  auto run = launcher({"--release-info", out.string(), "\xff"});
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace valmorin
