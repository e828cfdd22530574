// The modes run in the built launcher, as outside tooling runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "folder_server.h"
#include "platform/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

// Puts the built launcher's path in front of the arguments, so each test lists only what follows
// the program name.
test::ProgramRun launcher(std::vector<std::string> args, const test::ProgramOptions& options = {}) {
  args.insert(args.begin(), VALMORIN_TEST_LAUNCHER);
  return test::run_program(args, options);
}

// Gives the whole file, or a text naming the read error, so a missing output fails an equality
// check and shows why instead of stopping the test.
std::string read(const fs::path& file) {
  auto bytes = platform::read_whole_file(file);
  return bytes ? *bytes : "(unreadable: " + bytes.error() + ")";
}

// The exact text "--release-info" must write: keys in alphabetical order, two-space indent, no
// final newline. The site and community addresses come from build definitions, so the expectation
// follows the build's configuration.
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
  // The relative file name is taken from the working folder, so the output lands in the temporary
  // folder as a file named "--newstest".
  EXPECT_EQ(relative.exit_code, 0);
  EXPECT_EQ(read(dir.path() / "--newstest"), expected_release_info());
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST(CommandLineModes, MissingArgumentsWriteNothing) {
  test::TempDir dir;
  const std::string out = (dir.path() / "out.txt").string();
  // Each command line leaves a mode without all the elements it takes after its flag, alone or
  // next to other flags and stray words.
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
    // Relative outputs would land in the working folder, so an empty folder shows that no mode
    // wrote anything.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CommandLineModes, SelftestInstallsAPublishedGameThenFindsItInPlace) {
  test::TempDir dir;
  const fs::path game = dir.path() / "demo";
  fs::create_directories(game / "data");
  ASSERT_TRUE(platform::write_whole_file(game / "Dofus Retro.exe", "demo executable").ok());
  ASSERT_TRUE(platform::write_whole_file(game / "data" / "maps.dat", std::string(200000, 'm')).ok());
  const fs::path release = dir.path() / "release";
  // The publishing tool signs with the test key, and its version, 1.29.1, is what a successful
  // selftest reports after "OK ".
  auto published = test::run_program({VALMORIN_TEST_PUBLISH, "release", game.string(), release.string(), "--key",
                                      VALMORIN_TEST_SIGNING_KEY, "--version", "1.29.1"});
  ASSERT_EQ(published.exit_code, 0);
  // Port 0 lets the system pick a free port; base_url gives the address actually bound, which the
  // launcher receives through VALMORIN_UPDATE_URL.
  auto server = publish::FolderServer::start(release, 0);
  ASSERT_TRUE(server.ok()) << server.error();
  const test::ProgramOptions options{.environment = {{"VALMORIN_UPDATE_URL", (*server)->base_url()}}};
  const fs::path install = dir.path() / "install";
  const fs::path out = dir.path() / "selftest.txt";

  // "--selftest" wins over "--newstest", which does not run.
  auto first = launcher({"--newstest", (dir.path() / "news.txt").string(), "--selftest", install.string(),
                         out.string()},
                        options);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(read(out), "OK 1.29.1");
  EXPECT_EQ(read(install / "data" / "maps.dat"), std::string(200000, 'm'));
  // Not even the news file is created, so only the selftest mode ran.
  EXPECT_FALSE(fs::exists(dir.path() / "news.txt"));

  // Without the content files the second run can only succeed by downloading nothing.
  fs::remove_all(release / "files");
  // The manifest and its signature remain, so the launcher can still check the installed files
  // against the list.
  auto second = launcher({"--selftest", install.string(), out.string()}, options);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(read(out), "OK 1.29.1");

  // A failed run is written after "ERREUR ".
  auto failed = launcher({"--selftest", install.string(), out.string()}, {.environment = {{"VALMORIN_UPDATE_URL", ""}}});
  EXPECT_EQ(failed.exit_code, 0);
  EXPECT_TRUE(read(out).starts_with("ERREUR Serveur injoignable (/manifest.json) : ")) << read(out);
}

TEST(CommandLineModes, FlagsAreComparedWhole) {
  test::TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--SELFTEST", dir.path().string(), "out.txt"},
        std::vector<std::string>{"--newstest=out.txt"}, std::vector<std::string>{"--Release-Info", "out.txt"}}) {
    SCOPED_TRACE(args.front());
    // The normal start, without a display: it stops when it cannot open its
    // window (a fatal start-up failure), having written nothing.
    auto run = launcher(args, {.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                               .working_folder = dir.path()});
    // 101 is the code of the fatal start-up failure: unset DISPLAY and WAYLAND_DISPLAY leave the
    // normal start no window to open.
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(CommandLineModes, NewstestWritesTheErrorOfAFailedFetch) {
  test::TempDir dir;
  const fs::path out = dir.path() / "news.txt";
  auto run = launcher({"--newstest", out.string()}, {.environment = {{"VALMORIN_UPDATE_URL", ""}}});
  EXPECT_EQ(run.exit_code, 0);
  // Unlike the selftest, the news mode writes the client's own error text right after "ERREUR ",
  // with no server prefix.
  EXPECT_TRUE(read(out).starts_with("ERREUR URL using bad/illegal format or missing URL")) << read(out);
}

TEST(CommandLineModes, UnwritableOutputIsIgnored) {
  test::TempDir dir;
  auto run = launcher({"--release-info", (dir.path() / "missing" / "info.json").string()});
  EXPECT_EQ(run.exit_code, 0);
  // The missing folder is not created for the output, and the run still ends with code 0.
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(CommandLineModes, ArgumentThatIsNotUnicodeStopsBeforeAnyMode) {
  test::TempDir dir;
  const fs::path out = dir.path() / "info.json";
  // The last element, a lone 0xFF byte, is not valid UTF-8; although the mode and its file come
  // first, the whole argument list is refused with 101 and nothing is written.
  auto run = launcher({"--release-info", out.string(), "\xff"});
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace valmorin
