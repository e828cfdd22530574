/*
 * Tests how the install folder is found and stored. resolve_install_dir reads a settings file
 * under the user folders and falls back to a default under the data folder. set_install_dir writes
 * the chosen text, after first asking the twin client guard to stop an idle client. The fixture
 * provides temporary user folders, a config built from them, and a TwinClientGuard whose callbacks
 * count stops and report whether a client still runs. Tests cover which settings contents are
 * honoured, settings entries that are pipes, devices or oversized files, folder discovery from
 * HOME, exact storage of odd text, refusal order, write errors and concurrent readers.
 */
#include "app/install_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/set_install_dir.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "support/scoped_environment.h"
#include "support/scoped_user_folders.h"
#include "launcher_config_fixture.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

class InstallFolderTest : public ::testing::Test {
 protected:
  fs::path default_folder() const { return folders_.data() / "Valmorin"; }
  void write_settings(const std::string& bytes) const {
    fs::create_directories(folders_.settings_file().parent_path());
    ASSERT_TRUE(platform::write_whole_file(folders_.settings_file(), bytes).ok());
  }
  std::string settings_bytes() const {
    auto bytes = platform::read_whole_file(folders_.settings_file());
    return bytes ? *bytes : "(no file)";
  }
  // Fails the test when resolution errors, and then returns an empty path.
  fs::path resolved() const {
    auto dir = resolve_install_dir(config_);
    EXPECT_TRUE(dir.ok()) << dir.error();
    return dir ? *dir : fs::path();
  }

  test::ScopedUserFolders folders_;
  LauncherConfig config_ = test::config_in(folders_);
  int stops_ = 0;
  bool client_running_ = false;
  // The first callback counts stop requests. The second reports client_running_, which each test
  // sets to say whether a client survived the stop.
  TwinClientGuard twins_{[this] { ++stops_; }, [this] { return client_running_; }};
};

TEST_F(InstallFolderTest, SettingsFileContentDecidesTheFolder) {
  const fs::path stored = "/srv/jeux/Valmorin";
  // The stored text is honoured only for an object with one string install_dir, or a one-element
  // array holding a string, with whitespace allowed around it. A byte-order mark, invalid UTF-8 in
  // any value, trailing text, a second value, a duplicate key, a non-string, a bare string,
  // truncation, an empty file or an embedded NUL all give the default. Relative text is kept as
  // written.
  const std::pair<std::string, fs::path> cases[] = {
      {R"({"install_dir":"/srv/jeux/Valmorin"})", stored},
      {R"({"install_dir":null})", default_folder()},
      {R"({})", default_folder()},
      {R"({"other":[1,{"x":"y"}],"install_dir":"/srv/jeux/Valmorin","more":true})", stored},
      {" \n\t{ \"install_dir\" : \"/srv/jeux/Valmorin\" }\r\n ", stored},
      {"\xEF\xBB\xBF" R"({"install_dir":"/srv/jeux/Valmorin"})", default_folder()},
      {"{\"install_dir\":\"/srv/jeux/\xFFValmorin\"}", default_folder()},
      {"{\"install_dir\":\"/srv/jeux/Valmorin\",\"other\":\"\xC0\xAF\"}", default_folder()},
      {R"({"install_dir":"/srv/jeux/Valmorin"} x)", default_folder()},
      {R"({"install_dir":"/srv/jeux/Valmorin"}{})", default_folder()},
      {R"(["/srv/jeux/Valmorin"])", stored},
      {R"([null])", default_folder()},
      {R"([])", default_folder()},
      {R"(["/srv/jeux/Valmorin","/ailleurs"])", default_folder()},
      {R"({"install_dir":"/srv/jeux/Valmorin","install_dir":"/ailleurs"})", default_folder()},
      {R"({"install_dir":5})", default_folder()},
      {R"("/srv/jeux/Valmorin")", default_folder()},
      {R"({"install_dir":"/srv/jeux/Valmorin")", default_folder()},
      {"", default_folder()},
      {R"({"install_dir":"  relative dir "})", "  relative dir "},
      {R"({"install_dir":"/srv/jeux/Valmorin\u0000/../../etc"})", default_folder()},
  };
  // Checked before any settings file exists.
  EXPECT_EQ(resolved(), default_folder()) << "no settings file";
  for (const auto& [content, expected] : cases) {
    write_settings(content);
    EXPECT_EQ(resolved(), expected) << content;
  }
}

// Whatever the player put at the settings file's name, the folder is found at
// once: a named pipe, an endless device or a file past any real setting is no
// setting, while a link to a plain file elsewhere is read.
TEST_F(InstallFolderTest, ASettingsFileThatIsNoSmallPlainFileGivesTheDefaultFolderAtOnce) {
  const fs::path settings = folders_.settings_file();
  const fs::path elsewhere = folders_.home() / "dotfiles" / "settings.json";
  struct Case {
    const char* name;
    std::function<void()> plant;
    fs::path expected;
  };
  const Case cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }, default_folder()},
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", settings); }, default_folder()},
      {"a file past any real setting",
       [&] { write_settings(R"({"install_dir":"/srv/jeux/Valmorin"})" + std::string(2 << 20, ' ')); },
       default_folder()},
      {"a link to a plain file elsewhere",
       [&] {
         fs::create_directories(elsewhere.parent_path());
         ASSERT_TRUE(platform::write_whole_file(elsewhere, R"({"install_dir":"/srv/jeux/Valmorin"})").ok());
         fs::create_symlink(elsewhere, settings);
       },
       "/srv/jeux/Valmorin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(settings.parent_path());
    // Removes the previous case's entry. For a symbolic link, std::filesystem::remove deletes the
    // link, not its target.
    fs::remove(settings);
    c.plant();
    // Resolution runs on another thread, so an open that blocks on the pipe cannot hang the test
    // past 10 seconds.
    auto dir = std::async(std::launch::async, [&] { return resolve_install_dir(config_); });
    if (dir.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Free the reader that waits for a writer, so the test ends.
      const int writer = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
      FAIL() << "the settings file was waited on";
    }
    auto resolved_dir = dir.get();
    ASSERT_TRUE(resolved_dir.ok()) << resolved_dir.error();
    EXPECT_EQ(*resolved_dir, c.expected);
  }
}

// With HOME set, a relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, and an unset
// XDG_DATA_HOME gives HOME/.local/share. With both folders unknown, reading, resolving and setting
// all fail with "unknown path".
TEST_F(InstallFolderTest, FoldersComeFromTheHomeWithoutXdgVariablesAndOtherwiseFail) {
  {
    test::ScopedEnvironment home("HOME", folders_.home().string());
    test::ScopedEnvironment relative_config("XDG_CONFIG_HOME", "relative/config");
    test::ScopedEnvironment no_data("XDG_DATA_HOME", std::nullopt);
    const LauncherConfig from_home = resolve_launcher_config();
    EXPECT_EQ(*settings_path(from_home), folders_.home() / ".config" / "fr.valmorin.launcher" / "settings.json");
    EXPECT_EQ(*resolve_install_dir(from_home), folders_.home() / ".local" / "share" / "Valmorin");
  }

  LauncherConfig unknown = config_;
  unknown.roaming_folder.reset();
  unknown.local_folder.reset();
  const auto path = settings_path(unknown);
  ASSERT_FALSE(path.ok());
  EXPECT_EQ(path.error(), "unknown path");
  const auto dir = resolve_install_dir(unknown);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error(), "unknown path");
  const auto set = set_install_dir(unknown, twins_, "/srv/jeux");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), "unknown path");
}

TEST_F(InstallFolderTest, StoresTheTextExactlyAsGivenAndReadsItBack) {
  const std::string awkward = "C:\\Jeux \"Valmorin\"\\été\t";
  auto status = set_install_dir(config_, twins_, awkward);
  ASSERT_TRUE(status.ok()) << status.error();
  // Backslashes and quotes are escaped, the tab becomes \t, and the accented letter stays as raw
  // UTF-8.
  EXPECT_EQ(settings_bytes(), "{\"install_dir\":\"C:\\\\Jeux \\\"Valmorin\\\"\\\\été\\t\"}");
  EXPECT_EQ(resolved(), fs::path(awkward));
  EXPECT_EQ(status->install_dir, awkward);
  // No ".part" side file is left behind after the write.
  EXPECT_FALSE(fs::exists(folders_.settings_file().string() + ".part"));

  // Surrounding spaces are stored and read back, never trimmed.
  ASSERT_TRUE(set_install_dir(config_, twins_, "  /srv/jeux/Valmorin  ").ok());
  EXPECT_EQ(settings_bytes(), R"({"install_dir":"  /srv/jeux/Valmorin  "})");
  EXPECT_EQ(resolved(), fs::path("  /srv/jeux/Valmorin  "));
}

// A folder that does not exist is stored but never created, and it reports no installed version
// and no game.
TEST_F(InstallFolderTest, AFolderThatDoesNotExistIsAcceptedAndNotCreated) {
  const fs::path missing = folders_.root() / "pas encore" / "Valmorin";
  auto status = set_install_dir(config_, twins_, missing.string());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->install_dir, missing.string());
  EXPECT_EQ(status->installed_version, std::nullopt);
  EXPECT_FALSE(status->game_present);
  EXPECT_FALSE(fs::exists(missing));
}

// The check for a still-running client comes before the empty check, so "   " with a client
// running gets the sessions message. Blank text, including Unicode spaces, is empty. The stop is
// requested once in every case, and no file is written.
TEST_F(InstallFolderTest, RefusalsComeInOrderAndWriteNothing) {
  struct Case {
    bool running_after_stop;
    std::string dir;
    std::string answer;
  };
  const Case cases[] = {
      {true, "/srv/jeux", "Fermez les sessions de jeu avant de changer le dossier du client."},
      {true, "   ", "Fermez les sessions de jeu avant de changer le dossier du client."},
      {false, "", "Dossier vide"},
      {false, "   ", "Dossier vide"},
      {false, "\t\n\u3000\u00A0", "Dossier vide"},
  };
  for (const Case& c : cases) {
    stops_ = 0;
    client_running_ = c.running_after_stop;
    auto status = set_install_dir(config_, twins_, c.dir);
    ASSERT_FALSE(status.ok()) << c.dir;
    EXPECT_EQ(status.error(), c.answer) << c.dir;
    EXPECT_EQ(stops_, 1) << "an idle prewarmed client is stopped first, whatever the answer";
    EXPECT_FALSE(fs::exists(folders_.settings_file())) << c.dir;
  }
}

TEST_F(InstallFolderTest, AnUnwritableSettingsFolderGivesTheSystemTextAlone) {
  // A regular file stands where the config folder should be, so creating the settings file inside
  // it fails with ENOTDIR.
  ASSERT_TRUE(platform::write_whole_file(folders_.config(), "a file where a folder should be").ok());
  auto status = set_install_dir(config_, twins_, "/srv/jeux");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), platform::os_error_text(ENOTDIR));
}

// A reader on another thread must never see a half-written file: it would
// fall back to the default folder and an update would install there.
TEST_F(InstallFolderTest, ReadersNeverSeeAHalfWrittenFile) {
  // Two long values, so a partial read would match neither. The reader keeps at most three wrong
  // texts, each cut to 40 characters.
  const std::string first = "/srv/" + std::string(4000, 'a');
  const std::string second = "/srv/" + std::string(4000, 'b');
  ASSERT_TRUE(set_install_dir(config_, twins_, first).ok());
  std::atomic<bool> done{false};
  std::vector<std::string> seen_wrong;
  std::thread reader([&] {
    while (!done.load()) {
      auto dir = resolve_install_dir(config_);
      std::string text = dir ? dir->string() : dir.error();
      if (text != first && text != second && seen_wrong.size() < 3) seen_wrong.push_back(text.substr(0, 40));
    }
  });
  // 300 writes alternate between the two values while the reader resolves again and again.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(set_install_dir(config_, twins_, i % 2 ? first : second).ok());
  done = true;
  reader.join();
  EXPECT_TRUE(seen_wrong.empty()) << seen_wrong.front();
}

}  // namespace
}  // namespace valmorin
