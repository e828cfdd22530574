// Update runs against the fake update service, in install folders made here.
#include "update/run_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "gzip_compress.h"
#include "update/file_digest.h"
#include "update/install_state.h"
#include "update/update_addresses.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "support/child_process.h"
#include "support/endless_body_server.h"
#include "support/eventually.h"
#include "support/fake_update_service.h"
#include "support/file_size_limit.h"
#include "support/folder_snapshot.h"
#include "support/progress_recorder.h"
#include "support/served_release.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReleaseFile;

std::string read(const fs::path& file) {
  auto bytes = platform::read_whole_file(file);
  return bytes ? *bytes : "(unreadable: " + bytes.error() + ")";
}

void write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(platform::write_whole_file(file, text).ok()) << file;
}

// New content of the same size under the same time: only hashing can tell.
void tamper_keeping_size_and_time(const fs::path& file) {
  const auto time = fs::last_write_time(file);
  std::string content = read(file);
  for (char& c : content) c = static_cast<char>(c ^ 0x5a);
  write(file, content);
  fs::last_write_time(file, time);
}

std::vector<ReleaseFile> numbered_files(int count, const std::string& prefix = "f") {
  std::vector<ReleaseFile> files;
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + (i < 10 ? "0" : "") + std::to_string(i);
    files.push_back({name, "content of " + name + std::string(static_cast<std::size_t>(i) * 37, '.')});
  }
  return files;
}

// Pseudo-random bytes: big, quick to pack (they hardly pack at all) and
// arriving in many pieces.
std::string generated_content(std::size_t size) {
  std::string content(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : content) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return content;
}

std::string gzip(std::string_view bytes) {
  auto packed = publish::gzip_compress(bytes);
  EXPECT_TRUE(packed.ok());
  return packed ? *packed : "";
}

std::vector<nlohmann::ordered_json> entries_of(const std::vector<ReleaseFile>& files) {
  std::vector<nlohmann::ordered_json> entries;
  for (const ReleaseFile& file : files) entries.push_back(test::entry_json(file));
  return entries;
}

// Holds the answers of a test's content requests until it lets them go.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // How many times `key` was counted, this one included.
  int count(const std::string& key) {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
    return ++counts_[key];
  }
  // Waits until `key` was counted `times` (at most 60 s: a bound for a stuck run, not a timing).
  void wait_for(const std::string& key, int times) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 60s, [&] { return counts_[key] >= times; });
  }
  void wait_open() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 60s, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<std::string, int> counts_;
  bool open_ = false;
};

class UpdateRunTest : public ::testing::Test {
 protected:
  static UpdateSeams quick() {
    UpdateSeams seams;
    seams.pause = [](std::chrono::milliseconds) {};
    return seams;
  }
  // A clock that moves a second at each reading lets every file's record through.
  static UpdateSeams quick_with_every_record() {
    UpdateSeams seams = quick();
    auto now = std::make_shared<std::atomic<std::int64_t>>(0);
    seams.clock = [now] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(++*now); };
    return seams;
  }

  Result<std::string> run(const UpdateSeams& seams = quick()) {
    return run_update({install(), service_.base_url(), std::nullopt}, progress_.sink(), seams);
  }

  fs::path install() const { return dir_.path() / "game"; }
  fs::path file(const std::string& path) const { return install() / fs::u8path(path); }
  fs::path state_file() const { return install() / ".valmorin-state.json"; }
  State state() const { return load_install_state(install()); }

  std::size_t requests_for(const std::string& path) const {
    std::size_t count = 0;
    for (const std::string& requested : service_.paths()) count += requested == path ? 1 : 0;
    return count;
  }
  std::size_t content_requests() const {
    std::size_t count = 0;
    for (const std::string& requested : service_.paths()) count += requested.starts_with("/files/") ? 1 : 0;
    return count;
  }

  void expect_installed(const std::vector<ReleaseFile>& files) {
    const State current = state();
    for (const ReleaseFile& f : files) {
      SCOPED_TRACE(f.path);
      EXPECT_EQ(read(file(f.path)), f.content);
      auto known = current.files.find(f.path);
      ASSERT_NE(known, current.files.end());
      EXPECT_EQ(known->second.size, f.content.size());
      EXPECT_EQ(known->second.digest, test::sha256_text(f.content));
      EXPECT_EQ(known->second.mtime, file_mtime_secs(file(f.path)));
    }
  }

  std::vector<fs::path> part_files() const {
    std::vector<fs::path> parts;
    for (const auto& item : fs::recursive_directory_iterator(install())) {
      if (item.path().extension() == ".part") parts.push_back(item.path());
    }
    return parts;
  }

  test::FakeUpdateService service_;
  test::TempDir dir_;
  test::ProgressRecorder progress_;
};

TEST_F(UpdateRunTest, FirstInstallThenASecondRunThatReadsNoFile) {
  const std::vector<ReleaseFile> files = {
      {"Dofus Retro.exe", "the game's executable"},
      {"data/maps/carte 1.dlm", std::string(300000, 'm')},
      {"données/\"é\".txt", "x"},
  };
  test::serve_release(service_, "1.29.1", files);

  auto first = run();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, "1.29.1");
  EXPECT_EQ(state().version, "1.29.1");
  EXPECT_EQ(state().files.size(), 3u);
  expect_installed(files);
  EXPECT_EQ(content_requests(), 3u);
  EXPECT_TRUE(part_files().empty());
  // The game client must be runnable once installed; the other files not.
  const auto runnable = [&](const std::string& path) {
    using std::filesystem::perms;
    return (std::filesystem::status(file(path)).permissions() & perms::owner_exec) != perms::none;
  };
  EXPECT_TRUE(runnable("Dofus Retro.exe"));
  EXPECT_FALSE(runnable("data/maps/carte 1.dlm"));

  // Every file recorded with its size and time is taken as it is: content
  // changed behind the launcher's back under the same size and time stays,
  // which it could not if the file had been hashed.
  for (const ReleaseFile& f : files) tamper_keeping_size_and_time(file(f.path));
  auto second = run();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, "1.29.1");
  EXPECT_EQ(content_requests(), 3u);
  for (const ReleaseFile& f : files) EXPECT_NE(read(file(f.path)), f.content) << f.path;
}

TEST_F(UpdateRunTest, ASecondRunOverAnUnchangedInstallAsksOnlyForTheListAndItsSignature) {
  // More files than workers, in folders, the game client, a seed file and a
  // launcher entry that is not newer: none of them may cost a request.
  std::vector<ReleaseFile> files = numbered_files(40, "data/f");
  files.push_back({"Dofus Retro.exe", "the game's executable"});
  files.push_back({"config/options.ini", "defaults", true});
  const nlohmann::ordered_json launcher = {{"version", "0.2.4"}, {"s", 3}, {"h", test::sha256_text("new")}};
  test::serve_release(service_, "7", files, launcher);
  const fs::path own_executable = dir_.path() / "launcher";
  write(own_executable, "the running launcher");
  const UpdateLocations where{install(), service_.base_url(), own_executable};

  auto first = run_update(where, progress_.sink(), quick());
  ASSERT_TRUE(first.ok()) << first.error();
  const std::size_t before = service_.paths().size();
  ASSERT_EQ(before, 2 + files.size());

  auto second = run_update(where, progress_.sink(), quick());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, "7");
  const std::vector<std::string> paths = service_.paths();
  EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(before), paths.end()),
            (std::vector<std::string>{"/manifest.json", "/manifest.sig"}));
  expect_installed(std::vector<ReleaseFile>(files.begin(), files.end() - 1));
}

TEST_F(UpdateRunTest, AnAcceptedGameClientIsMadeRunnable) {
  const ReleaseFile game{"Dofus Retro.exe", "the game's executable"};
  test::serve_release(service_, "1", {game});
  // A copy already there, as another installer or a restore leaves it: not runnable.
  write(file(game.path), game.content);
  fs::permissions(file(game.path), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(content_requests(), 0u);  // accepted by its digest
  const auto runnable = [&] {
    return (fs::status(file(game.path)).permissions() & fs::perms::owner_exec) != fs::perms::none;
  };
  EXPECT_TRUE(runnable());

  // Accepted by its record this time.
  fs::permissions(file(game.path), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::remove);
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(content_requests(), 0u);
  EXPECT_TRUE(runnable());
}

// Made runnable, a file with a second link elsewhere would make that file
// runnable too: the run writes the game client afresh first.
TEST_F(UpdateRunTest, TheGameClientIsNeverMadeRunnableThroughAnotherLink) {
  const ReleaseFile game{"Dofus Retro.exe", "the game's executable"};
  test::serve_release(service_, "1", {game});
  const fs::path outside = dir_.path() / "elsewhere.exe";
  write(outside, game.content);
  fs::permissions(outside, fs::perms(0644));
  fs::create_directories(install());
  fs::create_hard_link(outside, file(game.path));

  ASSERT_TRUE(run().ok());
  EXPECT_EQ(content_requests(), 0u);  // accepted, then written afresh
  EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0644));
  EXPECT_EQ(read(outside), game.content);
  EXPECT_EQ(fs::hard_link_count(file(game.path)), 1u);
  EXPECT_NE(fs::status(file(game.path)).permissions() & fs::perms::owner_exec, fs::perms::none);
  expect_installed({game});
  EXPECT_TRUE(part_files().empty());
}

TEST_F(UpdateRunTest, ProgressRecordsOfARunInOrder) {
  const std::vector<ReleaseFile> files = numbered_files(5);
  test::serve_release(service_, "2", files);
  const UpdateSeams seams = quick_with_every_record();

  ASSERT_TRUE(run(seams).ok());
  std::uint64_t total_bytes = 0;
  for (const ReleaseFile& f : files) total_bytes += f.content.size();
  auto records = progress_.records();
  ASSERT_EQ(records.size(), 1u + 1u + 1u + files.size() + 1u);
  EXPECT_EQ(progress_json(records[0]),
            R"({"phase":"manifest","done_bytes":0,"total_bytes":0,"done_files":0,"total_files":0,"current":""})");
  EXPECT_EQ(progress_json(records[1]),
            R"({"phase":"scan","done_bytes":0,"total_bytes":0,"done_files":0,"total_files":5,"current":"f00"})");
  EXPECT_EQ(progress_json(records[2]), R"({"phase":"download","done_bytes":0,"total_bytes":)" +
                                           std::to_string(total_bytes) +
                                           R"(,"done_files":0,"total_files":5,"current":""})");
  std::set<std::string> reported;
  for (std::size_t i = 3; i < 3 + files.size(); ++i) {
    EXPECT_EQ(records[i].phase, "download");
    EXPECT_GE(records[i].done_files, 1u);
    EXPECT_EQ(records[i].total_files, 5u);
    reported.insert(records[i].current);
  }
  EXPECT_EQ(reported.size(), files.size());
  EXPECT_EQ(progress_json(records.back()), R"({"phase":"done","done_bytes":)" + std::to_string(total_bytes) +
                                               R"(,"total_bytes":)" + std::to_string(total_bytes) +
                                               R"(,"done_files":5,"total_files":5,"current":""})");

  // Nothing to download: the download phase opens and closes at zero.
  progress_.clear();
  ASSERT_TRUE(run(seams).ok());
  records = progress_.records();
  ASSERT_EQ(progress_.phases(), (std::vector<std::string>{"manifest", "scan", "download", "done"}));
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(records[i].done_bytes + records[i].total_bytes + records[i].done_files + records[i].total_files, 0u);
  }
}

TEST_F(UpdateRunTest, ATouchedFileIsHashedOnceAndRecordedWithItsNewTime) {
  const std::vector<ReleaseFile> files = numbered_files(3);
  test::serve_release(service_, "1", files);
  ASSERT_TRUE(run().ok());
  const fs::path touched = file("f01");
  fs::last_write_time(touched, fs::last_write_time(touched) + 1000s);

  ASSERT_TRUE(run().ok());
  EXPECT_EQ(content_requests(), 3u);  // it matched its digest, nothing fetched
  EXPECT_EQ(state().files.at("f01").mtime, file_mtime_secs(touched));

  // Recorded again, the next run takes it without reading it.
  tamper_keeping_size_and_time(touched);
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(content_requests(), 3u);
  EXPECT_NE(read(touched), files[1].content);

  // Changed content under a new time is found by its digest and fetched again.
  fs::last_write_time(touched, fs::last_write_time(touched) + 1000s);
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(content_requests(), 4u);
  EXPECT_EQ(read(touched), files[1].content);
}

TEST_F(UpdateRunTest, SeedFilesAreOnlyInstalledWhenMissing) {
  const std::vector<ReleaseFile> files = {
      {"config/options.ini", "defaults", true},
      {"config/keys.ini", "default keys", true},
      {"game.bin", "game"},
  };
  test::serve_release(service_, "1", files);
  write(file("config/options.ini"), "the player's own options");

  ASSERT_TRUE(run().ok());
  EXPECT_EQ(read(file("config/options.ini")), "the player's own options");
  EXPECT_EQ(read(file("config/keys.ini")), "default keys");
  EXPECT_EQ(requests_for(test::content_path(test::sha256_text("defaults"))), 0u);
  State installed = state();
  EXPECT_FALSE(installed.files.contains("config/options.ini"));
  EXPECT_TRUE(installed.files.contains("config/keys.ini"));  // recorded by the run that fetched it

  ASSERT_TRUE(run().ok());
  installed = state();
  EXPECT_FALSE(installed.files.contains("config/keys.ini"));
  EXPECT_EQ(installed.files.size(), 1u);
  EXPECT_EQ(content_requests(), 2u);
}

TEST_F(UpdateRunTest, AnEmptyListRemovesEveryRecordedFileAndNothingElse) {
  const std::vector<ReleaseFile> files = {{"a.txt", "a"}, {"sub/b.txt", "b"}, {"sub/c.txt", "c"}};
  test::serve_release(service_, "1", files);
  ASSERT_TRUE(run().ok());
  write(file("sub/mine.txt"), "not the launcher's");
  write(dir_.path() / "outside.txt", "outside");
  fs::create_directory(file("empty folder"));
  State recorded = state();
  recorded.files["empty folder"] = Known{0, 0, std::string(64, '0')};
  recorded.files["../outside.txt"] = Known{7, 0, std::string(64, '0')};
  ASSERT_TRUE(save_install_state(install(), recorded).ok());

  test::serve_release(service_, "2", {});
  progress_.clear();
  auto result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "2");
  for (const char* gone : {"a.txt", "sub/b.txt", "sub/c.txt"}) EXPECT_FALSE(fs::exists(file(gone))) << gone;
  EXPECT_EQ(read(file("sub/mine.txt")), "not the launcher's");
  EXPECT_TRUE(fs::is_directory(file("empty folder")));  // files only, never folders
  EXPECT_EQ(read(dir_.path() / "outside.txt"), "outside");
  EXPECT_EQ(state().version, "2");
  EXPECT_TRUE(state().files.empty());
  EXPECT_EQ(progress_.phases(), (std::vector<std::string>{"manifest", "download", "done"}));
}

// A release that stops naming a file removes it only while it is still what
// the state recorded: what the player changed there stays on disk, is no
// longer recorded, and is still the player's when the file is listed again.
TEST_F(UpdateRunTest, AFileNoLongerListedIsRemovedOnlyWhileItIsWhatTheStateRecorded) {
  const std::string shipped = "volume=5\nlanguage=fr\n";
  struct Case {
    const char* name;
    bool seed;
    std::function<void(const fs::path& at, const fs::path& outside)> change;
    bool removed;
  };
  const auto edit = [](std::string text) { return [text](const fs::path& at, const fs::path&) { write(at, text); }; };
  const Case cases[] = {
      {"seed file as installed", true, [](const fs::path&, const fs::path&) {}, true},
      {"seed file edited by the player", true, edit("volume=9\nlanguage=fr\nmusic=off\n"), false},
      {"seed file edited, same size", true, edit("volume=9\nlanguage=fr\n"), false},
      {"ordinary file as installed", false, [](const fs::path&, const fs::path&) {}, true},
      {"ordinary file edited by the player", false, edit("volume=9\n"), false},
      {"ordinary file edited, same size", false, edit("volume=9\nlanguage=en\n"), false},
      {"a link to a file of the shipped content", false,
       [&](const fs::path& at, const fs::path& outside) {
         write(outside / "config.ini", shipped);
         fs::remove(at);
         fs::create_symlink(outside / "config.ini", at);
       },
       false},
      {"a folder in its place", false,
       [](const fs::path& at, const fs::path&) {
         fs::remove(at);
         fs::create_directory(at);
       },
       false},
  };
  int folder_number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_.path() / ("dropped-" + std::to_string(folder_number++));
    const fs::path game = root / "game", outside = root / "outside", at = game / "config.ini";
    fs::create_directories(outside);
    const auto run_in_game = [&] {
      return run_update({game, service_.base_url(), std::nullopt}, progress_.sink(), quick());
    };
    const ReleaseFile config{"config.ini", shipped, c.seed}, other{"game.bin", "game"};
    test::serve_release(service_, "1", {config, other});
    auto installed = run_in_game();
    ASSERT_TRUE(installed.ok()) << installed.error();
    ASSERT_TRUE(load_install_state(game).files.contains("config.ini"));
    c.change(at, outside);
    const auto left_there = fs::symlink_status(at).type();
    const std::string content_there = fs::is_regular_file(fs::symlink_status(at)) ? read(at) : "";
    const test::FolderSnapshot outside_before = test::snapshot_folder(outside);

    test::serve_release(service_, "2", {other});
    auto dropped = run_in_game();
    ASSERT_TRUE(dropped.ok()) << dropped.error();

    EXPECT_EQ(fs::exists(fs::symlink_status(at)), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(fs::symlink_status(at).type(), left_there);
      if (!content_there.empty()) {
        EXPECT_EQ(read(at), content_there);
      }
    }
    EXPECT_EQ(test::snapshot_folder(outside), outside_before);
    const State after = load_install_state(game);
    EXPECT_EQ(after.version, "2");
    EXPECT_FALSE(after.files.contains("config.ini"));
    EXPECT_TRUE(after.files.contains("game.bin"));

    // Published again as a seed, the player's version is the one kept.
    if (c.seed) {
      test::serve_release(service_, "3", {config, other});
      auto listed_again = run_in_game();
      ASSERT_TRUE(listed_again.ok()) << listed_again.error();
      EXPECT_EQ(read(at), c.removed ? shipped : content_there);
    }
  }
}

TEST_F(UpdateRunTest, ABadListEndsTheRunBeforeAnyFileIsExamined) {
  const auto good = entries_of(numbered_files(500));
  struct Case {
    std::string name;
    nlohmann::ordered_json manifest;
    std::string expected;
  };
  auto with_last = [&](nlohmann::ordered_json last) {
    auto entries = good;
    entries.push_back(std::move(last));
    return test::manifest_json("9", entries);
  };
  auto format_2 = test::manifest_json("9", good);
  format_2["format"] = 2;
  const std::vector<Case> cases = {
      {"refused path", with_last({{"p", "../evil.dll"}, {"s", 1}, {"h", std::string(64, 'a')}}),
       "Chemin refusé dans la liste : ../evil.dll"},
      {"short digest", with_last({{"p", "ok.txt"}, {"s", 1}, {"h", std::string(63, 'a')}}),
       "Empreinte invalide pour ok.txt"},
      {"non-hex digest", with_last({{"p", "ok.txt"}, {"s", 1}, {"h", std::string(63, 'a') + "g"}}),
       "Empreinte invalide pour ok.txt"},
      {"temporary sibling of a listed file", with_last({{"p", "f10.part"}, {"s", 1}, {"h", std::string(64, 'a')}}),
       "Chemin refusé dans la liste : f10.part (fichier temporaire de f10)"},
      {"the state file", with_last({{"p", ".valmorin-state.json"}, {"s", 1}, {"h", std::string(64, 'a')}}),
       "Chemin refusé dans la liste : .valmorin-state.json (fichier réservé au launcher)"},
      {"the run journal", with_last({{"p", ".valmorin-journal.json"}, {"s", 1}, {"h", std::string(64, 'a')}}),
       "Chemin refusé dans la liste : .valmorin-journal.json (fichier réservé au launcher)"},
      {"the run journal's temporary sibling",
       with_last({{"p", ".valmorin-journal.json.part"}, {"s", 1}, {"h", std::string(64, 'a')}}),
       "Chemin refusé dans la liste : .valmorin-journal.json.part (fichier réservé au launcher)"},
      {"the state file's temporary sibling",
       with_last({{"p", ".valmorin-state.json.part"}, {"s", 1}, {"h", std::string(64, 'a')}}),
       "Chemin refusé dans la liste : .valmorin-state.json.part (fichier réservé au launcher)"},
      {"format 2", format_2,
       "Cette version du launcher est trop ancienne pour cette liste de fichiers : télécharge le launcher à jour."},
  };
  // The good entries' files are there with other content: examining them would queue downloads.
  for (const ReleaseFile& f : numbered_files(500)) write(file(f.path), f.content + "!");
  write(state_file(), "{\"version\":\"8\",\"files\":{}}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::serve_manifest(service_, c.manifest);
    progress_.clear();
    auto result = run();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(progress_.phases(), std::vector<std::string>{"manifest"});
    EXPECT_EQ(read(state_file()), "{\"version\":\"8\",\"files\":{}}");
  }
  EXPECT_EQ(content_requests(), 0u);
}

TEST_F(UpdateRunTest, AnUnreadableOrUnsignedListIsRefused) {
  service_.answer("/manifest.json", 200, "{\"format\":1,");
  service_.answer("/manifest.sig", 200, "not base64!");
  auto result = run();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("signature illisible : ")) << result.error();

  test::serve_manifest(service_, test::manifest_json("1", {}));
  service_.answer("/manifest.json", 200, "{\"format\":1}");  // the signature is for other bytes
  result = run();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "La signature de la liste de fichiers est invalide : mise à jour refusée par sécurité.");
  EXPECT_FALSE(fs::exists(state_file()));
}

TEST_F(UpdateRunTest, AnInstallFolderThatCannotBeMadeIsReported) {
  write(dir_.path() / "file", "x");
  auto result = run_update({dir_.path() / "file" / "game", service_.base_url(), std::nullopt}, progress_.sink(), quick());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Impossible de créer " + (dir_.path() / "file" / "game").string() +
                                " : Not a directory (os error 20)");
  EXPECT_TRUE(progress_.records().empty());
  EXPECT_TRUE(service_.paths().empty());
}

TEST_F(UpdateRunTest, TheFirstFailureInStartOrderIsReportedAndRunningDownloadsFinish) {
  const ReleaseFile keep{"keep.txt", "kept"};
  test::serve_release(service_, "1", {keep});
  ASSERT_TRUE(run().ok());

  // Twenty files to fetch; the 4th and the 8th are not served. The 8th fails
  // first, the 4th a moment after the others finished.
  const auto files = numbered_files(20);
  auto entries = entries_of(files);
  entries.push_back(test::entry_json(keep));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i != 3 && i != 7) test::serve_content(service_, files[i].content);
  }
  test::serve_manifest(service_, test::manifest_json("2", entries));
  const std::string third = test::content_path(test::sha256_text(files[3].content));
  const std::string seventh = test::content_path(test::sha256_text(files[7].content));
  Gate gate;
  std::atomic<int> others_answered{0};
  service_.before_answer([&](const std::string& path) {
    if (!path.starts_with("/files/")) return;
    (void)gate.count("arrived");
    if (path == seventh) {
      // Once all twelve permits are taken, so every started task is under way.
      if (gate.count(path) == 1) gate.wait_for("arrived", 12);
    } else if (path == third) {
      if (gate.count(path) == 1) gate.wait_open();
    } else {
      gate.wait_for(seventh, 3);
      // Long enough for the failed task to raise the cancel flag first.
      std::this_thread::sleep_for(100ms);
      if (++others_answered == 10) gate.open();
    }
  });

  auto result = run();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Téléchargement interrompu : f03 : HTTP 404 Not Found");
  const State after = state();
  EXPECT_EQ(after.version, "1");
  EXPECT_TRUE(after.files.contains("keep.txt"));
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].path);
    const bool started = i < 12;
    const bool installed = started && i != 3 && i != 7;
    EXPECT_EQ(fs::exists(file(files[i].path)), installed);
    EXPECT_EQ(after.files.contains(files[i].path), installed);
    const auto requested = requests_for(test::content_path(test::sha256_text(files[i].content)));
    EXPECT_EQ(requested, started ? (installed ? 1u : 3u) : 0u);
  }
  EXPECT_TRUE(part_files().empty());
  EXPECT_EQ(progress_.phases().back(), "download");  // no "done"
}

TEST_F(UpdateRunTest, AFailedRunKeepsTheRecordsOfFilesTheListDropped) {
  const ReleaseFile old_file{"old.txt", "old"}, keep{"keep.txt", "keep"}, fresh{"new.txt", "new"};
  test::serve_release(service_, "1", {old_file, keep});
  ASSERT_TRUE(run().ok());

  test::serve_manifest(service_, test::manifest_json("2", entries_of({keep, fresh})));  // new.txt not served
  ASSERT_FALSE(run().ok());
  EXPECT_EQ(state().version, "1");
  EXPECT_TRUE(state().files.contains("old.txt"));
  EXPECT_TRUE(fs::exists(file("old.txt")));

  test::serve_release(service_, "3", {keep, fresh});
  ASSERT_TRUE(run().ok());
  EXPECT_FALSE(fs::exists(file("old.txt")));
  EXPECT_EQ(state().files.size(), 2u);
}

// A listed file whose new content failed or never came is as it was on disk:
// its record must stay, or a later list without it leaves it behind.
TEST_F(UpdateRunTest, AFailedRunKeepsTheRecordsOfFilesItDidNotReplace) {
  const ReleaseFile a{"a.txt", "a, first"}, b{"b.txt", "b, first"};
  test::serve_release(service_, "1", {a, b});
  ASSERT_TRUE(run().ok());

  const ReleaseFile new_a{"a.txt", "a, second"}, new_b{"b.txt", "b, second"};
  test::serve_content(service_, new_a.content);  // b's new content is not served
  test::serve_manifest(service_, test::manifest_json("2", entries_of({new_a, new_b})));
  ASSERT_FALSE(run().ok());
  const State after = state();
  EXPECT_EQ(after.files.at("a.txt").digest, test::sha256_text(new_a.content));
  ASSERT_TRUE(after.files.contains("b.txt"));
  EXPECT_EQ(after.files.at("b.txt").digest, test::sha256_text(b.content));
  EXPECT_EQ(read(file("b.txt")), b.content);

  test::serve_release(service_, "3", {});
  ASSERT_TRUE(run().ok());
  EXPECT_FALSE(fs::exists(file("a.txt")));
  EXPECT_FALSE(fs::exists(file("b.txt")));
}

// A run killed once it replaced a file, then the previous release served
// again: the state left behind must not vouch for the replaced file.
TEST_F(UpdateRunTest, TheStateNoLongerVouchesForAFileOnceTheRunMayReplaceIt) {
  const ReleaseFile old_a{"a.dat", "old content"}, b{"b.dat", "unchanged"};
  test::serve_release(service_, "1", {old_a, b});
  ASSERT_TRUE(run().ok());
  const Known old_record = state().files.at("a.dat");

  const ReleaseFile new_a{"a.dat", "new content"};  // the same size
  test::serve_release(service_, "2", {new_a, b});
  std::optional<std::string> state_while_downloading;
  service_.before_answer([&](const std::string& path) {
    if (path.starts_with("/files/")) state_while_downloading = read(state_file());
  });
  ASSERT_TRUE(run().ok());
  service_.before_answer([](const std::string&) {});
  ASSERT_TRUE(state_while_downloading.has_value());

  // What a kill right after the new content was moved into place leaves: that
  // state, and the file replaced within the second of its old record.
  write(state_file(), *state_while_downloading);
  const State left = state();
  EXPECT_FALSE(left.files.contains("a.dat"));
  EXPECT_TRUE(left.files.contains("b.dat"));
  fs::last_write_time(file("a.dat"), fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(
                                         std::chrono::seconds(static_cast<std::int64_t>(old_record.mtime)))));

  test::serve_release(service_, "1", {old_a, b});
  auto rolled_back = run();
  ASSERT_TRUE(rolled_back.ok()) << rolled_back.error();
  EXPECT_EQ(read(file("a.dat")), old_a.content);
  expect_installed({old_a, b});
}

// A run killed while its downloads were under way leaves their ".part"
// files; when the service then rolls back to the release installed before,
// the rerun downloads none of those files again, and still removes every
// ".part" of a file it knows. One it cannot know is its own stays.
TEST_F(UpdateRunTest, ARerunAfterAKillAndARollbackLeavesNoPartFile) {
  const auto first = numbered_files(30, "data/f");
  test::serve_release(service_, "1", first);
  ASSERT_TRUE(run().ok());

  std::vector<ReleaseFile> second = first;
  for (ReleaseFile& f : second) f.content += " (second release)";
  test::serve_release(service_, "2", second);
  // The disk as a kill leaves it: copied while twelve downloads are under
  // way, each with its ".part" file open.
  const fs::path killed = dir_.path() / "as the kill left it";
  Gate gate;
  service_.before_answer([&](const std::string& path) {
    if (!path.starts_with("/files/")) return;
    if (gate.count("arrived") == 12) {
      fs::copy(install(), killed, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      gate.open();
    }
    gate.wait_open();
  });
  ASSERT_TRUE(run().ok());
  service_.before_answer([](const std::string&) {});
  fs::remove_all(install());
  fs::rename(killed, install());
  ASSERT_GE(part_files().size(), 12u);
  write(file("notes.txt.part"), "the player's own");

  test::serve_release(service_, "1", first);
  const std::size_t requests_before = content_requests();
  auto rerun = run();
  ASSERT_TRUE(rerun.ok()) << rerun.error();
  EXPECT_EQ(*rerun, "1");
  expect_installed(first);
  EXPECT_EQ(part_files(), std::vector<fs::path>{file("notes.txt.part")});
  // The kill came before any file was replaced: each is still the first
  // release's, and none is fetched again.
  EXPECT_EQ(content_requests() - requests_before, 0u);
}

// Every plain file under the folder, as "/"-separated relative paths.
std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) found.insert(fs::relative(item.path(), folder).generic_string());
  }
  return found;
}

// The launcher itself runs to a newer release and is killed (kill -9) at a
// chosen moment; the service then goes back to the release before. The next
// run leaves that release, the state, the lock and the player's own files,
// and nothing the killed run wrote: neither its ".part" files, nor those of
// the state and the journal a kill may leave, nor the files that landed
// without being recorded. Files of the newer release that the player wrote
// to after the kill (a seed file edited, or made before the run got to it)
// are the player's, and stay.
TEST_F(UpdateRunTest, AKilledRunToAWithdrawnReleaseLeavesNothingOfIt) {
  if (!test::launcher_trusts_test_releases()) GTEST_SKIP() << "the launcher was built with an operator key";
  const std::vector<ReleaseFile> first = {{"a.dat", "first a"}, {"b.dat", "unchanged"}};
  const ReleaseFile small{"new/small.txt", "small"}, big{"new/big.bin", generated_content(4 << 20)};
  const ReleaseFile options{"config/options.ini", "volume=3", true}, readme{"new/readme.txt", "read me"};
  const std::vector<ReleaseFile> second = {{"a.dat", "second a, longer"}, {"b.dat", "unchanged"}, options, small,
                                           readme, big};
  const std::string big_path = test::content_path(test::sha256_text(big.content));

  enum class Moment { first_content_asked, big_asked_once_small_landed, big_partly_written };
  std::list<Gate> gates;  // an answer let go may still be leaving its gate
  for (Moment moment :
       {Moment::first_content_asked, Moment::big_asked_once_small_landed, Moment::big_partly_written}) {
    SCOPED_TRACE(static_cast<int>(moment));
    fs::remove_all(install());
    test::serve_release(service_, "1", first);
    ASSERT_TRUE(run().ok());
    write(file("mine.txt"), "the player's");
    write(file("new/notes.txt"), "the player's too");

    test::serve_release(service_, "2", second);
    Gate& gate = gates.emplace_back();
    if (moment == Moment::big_partly_written) {
      const std::string packed = gzip(big.content);
      service_.stall_in_body(big_path, packed, packed.size() / 2);
    } else {
      service_.before_answer([&](const std::string& path) {
        if (!path.starts_with("/files/")) return;
        // Before anything landed, every content answer is held; later, only
        // the big file's, once the small one is in place.
        if (moment == Moment::big_asked_once_small_landed) {
          if (path != big_path) return;
          EXPECT_TRUE(test::eventually([&] { return fs::exists(file(small.path)); }, 60s));
        }
        gate.count("kill");
        gate.wait_open();
      });
    }
    const fs::path out = dir_.path() / "out.txt";
    auto child = test::ChildProcess::start({VALMORIN_TEST_LAUNCHER, "--selftest", install().string(), out.string()},
                                           {{"VALMORIN_UPDATE_URL", service_.base_url()}});
    ASSERT_TRUE(child.has_value());
    if (moment == Moment::big_partly_written) {
      const fs::path part = file(big.path + ".part");
      EXPECT_TRUE(test::eventually(
          [&] {
            std::error_code error;
            return fs::file_size(part, error) > 0 && !error;
          },
          60s));
    } else {
      gate.wait_for("kill", 1);
    }
    child->send_signal(SIGKILL);
    EXPECT_EQ(child->wait_for_exit(60s), -1);
    gate.open();
    service_.before_answer([](const std::string&) {});
    EXPECT_FALSE(fs::exists(out));
    // What the kill left: the new release's files, partly.
    EXPECT_FALSE(part_files().empty());
    if (moment == Moment::big_asked_once_small_landed) {
      EXPECT_EQ(read(file(small.path)), small.content);
    }
    write(file(options.path), "volume=9");
    write(file(readme.path), "the player's notes");
    // As a kill during their own write leaves them.
    write(file(".valmorin-state.json.part"), "{\"version\":");
    write(file(".valmorin-journal.json.part"), "{\"files\":{");

    test::serve_release(service_, "1", first);
    auto rerun = run();
    ASSERT_TRUE(rerun.ok()) << rerun.error();
    EXPECT_EQ(*rerun, "1");
    expect_installed(first);
    EXPECT_EQ(files_under(install()),
              (std::set<std::string>{"a.dat", "b.dat", "mine.txt", "new/notes.txt", "config/options.ini",
                                     "new/readme.txt", ".valmorin-state.json", ".valmorin-update.lock"}));
    EXPECT_EQ(read(file("new/notes.txt")), "the player's too");
    EXPECT_EQ(read(file(options.path)), "volume=9");
    EXPECT_EQ(read(file(readme.path)), "the player's notes");
  }
}

// A content file whose answer goes on after its member is installed as soon
// as the member ended and checked.
TEST_F(UpdateRunTest, AContentAnswerThatNeverEndsStillInstallsTheFile) {
  const ReleaseFile f{"data/f.bin", generated_content(300000)};
  test::serve_release(service_, "1", {f});
  test::EndlessBodyServer endless(test::EndlessBodyServer::Framing::chunked, gzip(f.content), "and more",
                                  64 * 1024 * 1024);
  service_.redirect(test::content_path(test::sha256_text(f.content)), endless.url());
  auto result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  expect_installed({f});
  EXPECT_TRUE(part_files().empty());
  const auto answers = endless.answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].closed_by_client);
}

TEST_F(UpdateRunTest, AFileThatCannotBeMovedIntoPlaceLeavesNoPartFile) {
  test::serve_release(service_, "1", {{"Dofus Retro.exe", "new executable"}});
  write(file("Dofus Retro.exe") / "in the way.txt", "x");

  auto result = run();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Téléchargement interrompu : Dofus Retro.exe : ")) << result.error();
  EXPECT_TRUE(result.error().ends_with(" (le jeu est-il encore ouvert ?)")) << result.error();
  EXPECT_FALSE(fs::exists(file("Dofus Retro.exe.part")));
}

TEST_F(UpdateRunTest, AFailedFirstInstallWritesAStateWithAnEmptyVersion) {
  const ReleaseFile served{"a.txt", "a"}, missing{"b.txt", "b"};
  test::serve_content(service_, served.content);
  test::serve_manifest(service_, test::manifest_json("1", entries_of({served, missing})));
  // b.txt fails only once a.txt is in place, as its progress record tells.
  Gate gate;
  service_.before_answer([&](const std::string& path) {
    if (path == test::content_path(test::sha256_text(missing.content))) gate.wait_for(served.path, 1);
  });
  auto result = run_update({install(), service_.base_url(), std::nullopt},
                           [&](const UpdateProgress& progress) { (void)gate.count(progress.current); },
                           quick_with_every_record());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Téléchargement interrompu : b.txt : HTTP 404 Not Found");
  const State after = state();
  EXPECT_EQ(after.version, "");
  EXPECT_EQ(after.files.size(), 1u);
  expect_installed({served});
}

TEST_F(UpdateRunTest, AtMostTwelveDownloadsAtOnce) {
  test::serve_release(service_, "1", numbered_files(40));
  // The first answers wait until twelve requests are in; a thirteenth would
  // arrive meanwhile if the launcher allowed it.
  Gate gate;
  service_.before_answer([&](const std::string& path) {
    if (!path.starts_with("/files/")) return;
    (void)gate.count("arrived");
    gate.wait_for("arrived", 12);
    std::this_thread::sleep_for(20ms);
  });
  ASSERT_TRUE(run().ok());
  EXPECT_EQ(content_requests(), 40u);
  EXPECT_EQ(service_.peak_in_flight(), 12u);
}

// A game can list tens of thousands of files: a thread per file runs out of
// threads and memory, so every file is fetched by one of twelve workers.
TEST_F(UpdateRunTest, ManyFilesAreFetchedByTwelveWorkersOnly) {
  const auto files = numbered_files(150);
  test::serve_release(service_, "1", files);
  std::mutex mutex;
  std::set<std::thread::id> workers;
  std::size_t files_reported = 0;
  auto result = run_update({install(), service_.base_url(), std::nullopt},
                           [&](const UpdateProgress& progress) {
                             if (progress.phase != "download" || progress.current.empty()) return;
                             std::lock_guard lock(mutex);
                             workers.insert(std::this_thread::get_id());
                             ++files_reported;
                           },
                           quick_with_every_record());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(files_reported, files.size());
  EXPECT_LE(workers.size(), 12u);
  expect_installed(files);
}

TEST_F(UpdateRunTest, APathListedTwiceIsDownloadedOnce) {
  const ReleaseFile twice{"twice.dat", std::string(100000, 't')};
  test::serve_content(service_, twice.content);
  test::serve_content(service_, "other");
  test::serve_manifest(service_,
                       test::manifest_json("1", entries_of({twice, {"other.dat", "other"}, twice})));
  auto result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(requests_for(test::content_path(test::sha256_text(twice.content))), 1u);
  expect_installed({twice});
}

TEST_F(UpdateRunTest, TwoRunsAtOnceRunOneAfterTheOther) {
  const ReleaseFile only{"a.dat", "a"};
  test::serve_release(service_, "1", {only});
  Gate gate;
  service_.before_answer([&](const std::string& path) {
    if (!path.starts_with("/files/")) return;
    (void)gate.count("content");
    gate.wait_open();
  });
  std::optional<Result<std::string>> first, second;
  std::thread a([&] { first.emplace(run()); });
  gate.wait_for("content", 1);
  std::thread b([&] { second.emplace(run()); });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(requests_for("/manifest.json"), 1u);  // the second waits
  gate.open();
  a.join();
  b.join();
  ASSERT_TRUE(first->ok() && second->ok());
  EXPECT_EQ(requests_for("/manifest.json"), 2u);
  EXPECT_EQ(content_requests(), 1u);  // the second found the file in place
  expect_installed({only});
}

// Another process updating the folder holds its lock (a lock of its own on
// the same file stands for it): the run waits for it, then goes on.
TEST_F(UpdateRunTest, ARunWaitsForTheFolderLockOfAnotherUpdate) {
  const ReleaseFile only{"a.dat", "a"};
  test::serve_release(service_, "1", {only});
  fs::create_directories(install());
  auto taken = platform::FolderLock::acquire(install() / ".valmorin-update.lock");
  ASSERT_TRUE(taken.ok()) << taken.error();
  std::optional<platform::FolderLock> other(std::move(*taken));
  std::optional<Result<std::string>> result;
  std::thread runner([&] { result.emplace(run()); });
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(service_.paths().empty());  // still waiting
  other.reset();
  runner.join();
  ASSERT_TRUE(result->ok()) << result->error();
  expect_installed({only});
}

TEST_F(UpdateRunTest, ALargeFileIsInstalledWhole) {
  const ReleaseFile big{"data/big.bin", generated_content(64 * 1024 * 1024)};
  test::serve_release(service_, "1", {big, {"small.txt", "small"}});
  auto result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(read(file(big.path)) == big.content);  // no dump of 64 MiB on failure
  EXPECT_EQ(state().files.at(big.path).digest, test::sha256_text(big.content));
  expect_installed({{"small.txt", "small"}});
  EXPECT_TRUE(part_files().empty());
}

TEST_F(UpdateRunTest, ABadBodyNeverReplacesTheFile) {
  const ReleaseFile old_version{"data/big.bin", "the version that works"};
  test::serve_release(service_, "1", {old_version});
  ASSERT_TRUE(run().ok());

  const std::string fresh = generated_content(8 * 1024 * 1024);
  const std::string body = gzip(fresh);
  std::string bad_crc = body;
  bad_crc[bad_crc.size() - 8] ^= 0x01;
  std::string other_content = fresh;
  other_content[fresh.size() / 2] ^= 0x01;
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"bad checksum after the whole content", bad_crc, "corrupt gzip stream does not have a matching checksum"},
      {"other content of the same size", gzip(other_content), "empreinte inattendue"},
      {"one byte too many", gzip(fresh + "!"), "taille inattendue"},
      {"cut before the end", body.substr(0, body.size() / 2), "unexpected end of file"},
  };
  const ReleaseFile new_version{old_version.path, fresh};
  test::serve_manifest(service_, test::manifest_json("2", entries_of({new_version})));
  const std::string address = test::content_path(test::sha256_text(fresh));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = requests_for(address);
    service_.answer(address, 200, c.body);
    auto result = run();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Téléchargement interrompu : data/big.bin : " + c.error);
    EXPECT_EQ(requests_for(address) - before, 3u);
    EXPECT_EQ(read(file(old_version.path)), old_version.content);
    EXPECT_TRUE(part_files().empty());
    EXPECT_EQ(state().version, "1");
  }
}

TEST_F(UpdateRunTest, AnAttemptAfterABadOneStartsTheFileAfresh) {
  const ReleaseFile fresh{"big.bin", generated_content(4 * 1024 * 1024)};
  std::string other_content = fresh.content;
  other_content[0] ^= 0x01;
  test::serve_manifest(service_, test::manifest_json("1", entries_of({fresh})));
  const std::string address = test::content_path(test::sha256_text(fresh.content));
  // The first attempt writes a whole file of the right size that fails its
  // digest; the second is good.
  service_.answer(address, 200, gzip(other_content));
  std::atomic<int> asked{0};
  service_.before_answer([&](const std::string& path) {
    if (path == address && ++asked == 2) test::serve_content(service_, fresh.content);
  });
  auto result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(asked.load(), 2);
  EXPECT_EQ(fs::file_size(file(fresh.path)), fresh.content.size());
  expect_installed({fresh});
}

// A write that fails (a full disk, or here a file size limit standing for
// one) is not the transfer's fault: no further attempt.
TEST_F(UpdateRunTest, AFailedWriteEndsTheFileWithoutAnotherAttempt) {
  const ReleaseFile old_version{"game.dat", "old"};
  test::serve_release(service_, "1", {old_version});
  ASSERT_TRUE(run().ok());

  const ReleaseFile fresh{"game.dat", generated_content(1024 * 1024)};
  test::serve_release(service_, "2", {fresh});
  Result<std::string> result = fail("not run");
  {
    const test::FileSizeLimit full(256 * 1024);
    result = run();
  }
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Téléchargement interrompu : game.dat : File too large (os error 27)");
  EXPECT_EQ(requests_for(test::content_path(test::sha256_text(fresh.content))), 1u);
  EXPECT_EQ(read(file("game.dat")), "old");
  EXPECT_TRUE(part_files().empty());
}

// A power loss after the state was written must not find it vouching for
// data still in memory: the files reach the disk first.
TEST_F(UpdateRunTest, NewFilesReachTheDiskBeforeTheStateRecordsThem) {
  const ReleaseFile a{"a.txt", "a"}, b{"sub/b.txt", "b"};
  test::serve_release(service_, "1", {a, b});
  std::vector<std::string> state_when_flushed;
  UpdateSeams seams = quick();
  seams.flush_to_disk = [&](const fs::path& folder) -> Result<void> {
    EXPECT_EQ(folder, install());
    EXPECT_EQ(read(file("sub/b.txt")), "b");
    state_when_flushed.push_back(fs::exists(state_file()) ? read(state_file()) : "(none)");
    return {};
  };
  ASSERT_TRUE(run(seams).ok());
  EXPECT_EQ(state_when_flushed, std::vector<std::string>{"(none)"});
  expect_installed({a, b});

  // Nothing written, nothing to flush.
  ASSERT_TRUE(run(seams).ok());
  EXPECT_EQ(state_when_flushed.size(), 1u);

  // A flush that fails leaves the new file unrecorded.
  const ReleaseFile c{"c.txt", "c"};
  test::serve_release(service_, "2", {a, b, c});
  seams.flush_to_disk = [](const fs::path&) -> Result<void> { return fail("Input/output error (os error 5)"); };
  auto result = run(seams);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Impossible d’écrire les fichiers du jeu sur le disque : Input/output error (os error 5)");
  EXPECT_FALSE(state().files.contains("c.txt"));
}

TEST_F(UpdateRunTest, AStateThatCannotBeSavedIsNamed) {
  test::serve_release(service_, "1", {{"a.txt", "a"}});
  Result<std::string> result = fail("not run");
  {
    // Room for the game file and the journal (110 bytes), not for the state
    // that records the file (127 bytes).
    const test::FileSizeLimit full(120);
    result = run();
  }
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Impossible d’enregistrer " + state_file().string() + " : File too large (os error 27)");
  EXPECT_FALSE(fs::exists(fs::symlink_status(install() / ".valmorin-state.json.part")));
  EXPECT_EQ(read(file("a.txt")), "a");
}

// A big file on a slow link may take longer than any fixed total: a game
// file's transfer ends only once it runs slower than the minimum rate for its
// window, while the list keeps its total limit. A server that stalls or drips
// a few bytes a second ends each attempt, and the attempts are retried; a
// slow but steady one, slower than the window is long, installs. Real time:
// the pace is the point (the window shortened, the rate the real one).
TEST_F(UpdateRunTest, AGameFileTransferEndsWhenItRunsTooSlowNotAfterAFixedTotal) {
  EXPECT_EQ(update_client_settings().total_timeout, std::chrono::milliseconds(120s));
  EXPECT_EQ(content_client_settings().total_timeout.count(), 0);
  EXPECT_EQ(content_client_settings().minimum_rate, (MinimumRate{1024, 30s}));

  struct Case {
    const char* name;
    std::size_t content_size;
    std::function<void(const std::string& address, const std::string& body)> serve;
    bool installs;
  };
  const std::vector<Case> cases = {
      {"stalled after its first bytes", 200000,
       [&](const std::string& address, const std::string& body) { service_.stall_in_body(address, body, 1000); },
       false},
      {"a drip of 4 bytes a second", 200000,
       [&](const std::string& address, const std::string& body) { service_.pace_body(address, body, 1, 250ms); },
       false},
      // About 5 KiB a second for more than twice the window.
      {"slow but steady", 12000,
       [&](const std::string& address, const std::string& body) { service_.pace_body(address, body, 512, 100ms); },
       true},
  };
  UpdateSeams seams = quick();
  seams.content_minimum_rate.window = 1s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReleaseFile slow{std::string("big-") + std::to_string(c.content_size) + ".dat",
                           generated_content(c.content_size)};
    std::filesystem::remove_all(install());
    test::serve_manifest(service_, test::manifest_json("1", entries_of({slow})));
    const std::string address = test::content_path(test::sha256_text(slow.content));
    c.serve(address, gzip(slow.content));
    const std::size_t before = requests_for(address);
    auto result = run(seams);
    if (c.installs) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(requests_for(address) - before, 1u);
      expect_installed({slow});
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_TRUE(result.error().starts_with("Téléchargement interrompu : " + slow.path + " : Timeout was reached"))
          << result.error();
      EXPECT_EQ(requests_for(address) - before, 3u);
      EXPECT_FALSE(fs::exists(file(slow.path)));
    }
    EXPECT_TRUE(part_files().empty());
  }
}

TEST_F(UpdateRunTest, AFolderInTheWayIsReportedBeforeAnyDownload) {
  test::serve_release(service_, "1", {{"maps/carte.dlm", "carte"}});
  write(file("maps"), "a file where the folder goes");
  auto result = run();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Téléchargement interrompu : maps/carte.dlm : ")) << result.error();
  EXPECT_EQ(content_requests(), 0u);
}

// Links planted inside the install folder (by another program, a player, a
// restore) may point anywhere: nothing outside the folder is ever created,
// written, renamed or removed through them, in a first install, an update and
// the removal of a dropped file alike. A link where a listed folder goes is in
// the way like a file; a link at a listed name or at a ".part" name is
// replaced or removed itself, never written through, and never read as the
// installed file.
TEST_F(UpdateRunTest, LinksInTheInstallFolderNeverLeadAWriteOutsideIt) {
  const ReleaseFile carte{"maps/carte.dlm", "carte"}, readme{"readme.txt", "readme"};
  const ReleaseFile changed_v1{"data/changed.bin", "first bytes"}, changed_v2{"data/changed.bin", "second bytes!"};
  const ReleaseFile dropped{"old.txt", "dropped later"};
  struct Operation {
    const char* name;
    std::vector<ReleaseFile> installed_before;  // by a clean run, before the links are planted
    std::vector<ReleaseFile> listed;
  };
  const Operation operations[] = {
      {"cold install", {}, {carte, readme, changed_v2}},
      {"update", {carte, readme, changed_v1}, {carte, readme, changed_v2}},
      {"removal of dropped files", {carte, readme, changed_v1, dropped}, {readme, changed_v2}},
  };
  const auto replace_with_link = [](const fs::path& link, const fs::path& to) {
    fs::remove_all(link);
    fs::create_directories(link.parent_path());
    fs::create_symlink(to, link);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path& game, const fs::path& outside)> plant;
    std::string errors[3];  // of each operation, in their order; empty: the run succeeds
  };
  const std::string folder_in_the_way = "Téléchargement interrompu : maps/carte.dlm : Not a directory (os error 20)";
  const Case cases[] = {
      {"a folder link where a listed folder goes",
       [&](const fs::path& game, const fs::path& outside) {
         fs::remove_all(game / "maps");
         fs::create_directories(game);
         fs::create_directory_symlink(outside / "maps", game / "maps");
       },
       {folder_in_the_way, folder_in_the_way, ""}},
      {"links at the \".part\" names of listed and recorded files",
       [&](const fs::path& game, const fs::path& outside) {
         replace_with_link(game / "readme.txt.part", outside / "readme.txt");
         replace_with_link(game / "data/changed.bin.part", outside / "PRECIOUS");
         replace_with_link(game / "old.txt.part", outside / "made by the run");  // leads nowhere yet
       },
       {"", "", ""}},
      {"a link at the state file's \".part\" name",
       [&](const fs::path& game, const fs::path& outside) {
         replace_with_link(game / ".valmorin-state.json.part", outside / "PRECIOUS");
       },
       {"", "", ""}},
      {"links at listed and recorded names, to files of the listed content",
       [&](const fs::path& game, const fs::path& outside) {
         replace_with_link(game / "readme.txt", outside / "readme.txt");
         replace_with_link(game / "old.txt", outside / "old.txt");
       },
       {"", "", ""}},
  };

  int folder_number = 0;
  for (const Case& c : cases) {
    for (std::size_t op = 0; op < std::size(operations); ++op) {
      const Operation& operation = operations[op];
      SCOPED_TRACE(std::string(c.name) + ", " + operation.name);
      const fs::path root = dir_.path() / ("links-" + std::to_string(folder_number++));
      const fs::path game = root / "game", outside = root / "outside";
      // Outside, the very bytes the list asks for: read through a link, they would match.
      write(outside / "maps/carte.dlm", carte.content);
      write(outside / "readme.txt", readme.content);
      write(outside / "data/changed.bin", changed_v2.content);
      write(outside / "old.txt", dropped.content);
      write(outside / "PRECIOUS", "precious bytes");
      const auto run_in_game = [&] { return run_update({game, service_.base_url(), std::nullopt}, progress_.sink(), quick()); };
      if (!operation.installed_before.empty()) {
        test::serve_release(service_, "1", operation.installed_before);
        auto first = run_in_game();
        if (!first.ok()) {
          ADD_FAILURE() << first.error();
          continue;
        }
      }
      c.plant(game, outside);
      const bool dropped_was_link = fs::is_symlink(fs::symlink_status(game / dropped.path));
      const test::FolderSnapshot outside_before = test::snapshot_folder(outside);

      test::serve_release(service_, "2", operation.listed);
      auto result = run_in_game();

      EXPECT_EQ(test::snapshot_folder(outside), outside_before);
      // The ".part" names of the files the run knows are its own (an unknown
      // one, "old.txt.part" before a list named "old.txt", is not).
      for (const auto* files : {&operation.installed_before, &operation.listed}) {
        for (const ReleaseFile& f : *files) {
          EXPECT_FALSE(fs::exists(fs::symlink_status(game / (f.path + ".part")))) << f.path;
        }
      }
      // Every case is checked, whatever befell the others.
      const std::string& expected_error = c.errors[op];
      if (!expected_error.empty()) {
        EXPECT_EQ(result.ok() ? "(succeeded)" : result.error(), expected_error);
        continue;
      }
      if (!result.ok()) {
        ADD_FAILURE() << result.error();
        continue;
      }
      EXPECT_EQ(*result, "2");
      const State after = load_install_state(game);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game / ".valmorin-state.json")));
      for (const ReleaseFile& f : operation.listed) {
        SCOPED_TRACE(f.path);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(game / f.path)));
        EXPECT_EQ(read(game / f.path), f.content);
        EXPECT_TRUE(after.files.contains(f.path));
      }
      // The dropped file goes; a link planted at its name is not what the
      // state recorded, and stays (what it leads to is untouched, above).
      if (std::string(operation.name) == "removal of dropped files") {
        EXPECT_EQ(fs::exists(fs::symlink_status(game / dropped.path)), dropped_was_link);
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(game / dropped.path)), dropped_was_link);
      }
    }
  }
}


// A run stopped while it wrote the state or the journal leaves its ".part"
// file; any later run removes both, also one that writes no journal.
TEST_F(UpdateRunTest, AnyRunRemovesWhatAStoppedWriteOfTheStateOrTheJournalLeft) {
  const ReleaseFile a{"a.dat", "first a"};
  test::serve_release(service_, "1", {a});
  ASSERT_TRUE(run().ok());
  write(file(".valmorin-state.json.part"), "{\"version\":\"1\",\"fi");
  write(file(".valmorin-journal.json.part"), "{\"files\":{\"a.d");

  auto rerun = run();
  ASSERT_TRUE(rerun.ok()) << rerun.error();
  EXPECT_EQ(files_under(install()), (std::set<std::string>{"a.dat", ".valmorin-state.json", ".valmorin-update.lock"}));
}

// The state and the journal are the launcher's own, but the player may have
// put anything at their names. Whatever cannot be a file the launcher wrote
// (a named pipe, a link to an endless device or to a file elsewhere, a file
// with another name, one past any real size) is read as a damaged file: the
// run goes on as after a missing one, reads nothing through it, acts on
// nothing it says, and leaves the file elsewhere as it was.
TEST_F(UpdateRunTest, TheStateAndTheJournalAreReadOnlyAsSmallPlainFilesOfTheFolder) {
  const ReleaseFile a{"a.dat", "first a"}, mine{"mine.txt", "the player's"};
  // Each would have the player's file removed, if it were read and believed.
  const std::string state_naming_mine = "{\"version\":\"0\",\"files\":{\"mine.txt\":{\"s\":" +
                                        std::to_string(mine.content.size()) + ",\"m\":0,\"h\":\"" +
                                        test::sha256_text(mine.content) + "\"}}}";
  const std::string journal_naming_mine = "{\"files\":{\"mine.txt\":{\"made\":true,\"s\":" +
                                          std::to_string(mine.content.size()) + ",\"h\":\"" +
                                          test::sha256_text(mine.content) + "\"}}}";
  struct Kind {
    const char* name;
    std::function<void(const fs::path& at, const fs::path& outside, const std::string& believed)> plant;
  };
  const Kind kinds[] = {
      {"a named pipe", [](const fs::path& at, const fs::path&, const std::string&) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
       }},
      {"a link to an endless device",
       [](const fs::path& at, const fs::path&, const std::string&) { fs::create_symlink("/dev/zero", at); }},
      {"a symbolic link to a file elsewhere",
       [](const fs::path& at, const fs::path& outside, const std::string& believed) {
         write(outside, believed);
         fs::create_symlink(outside, at);
       }},
      {"a hard link to a file elsewhere",
       [](const fs::path& at, const fs::path& outside, const std::string& believed) {
         write(outside, believed);
         fs::create_hard_link(outside, at);
       }},
      {"a plain file past any real size",
       [](const fs::path& at, const fs::path&, const std::string& believed) {
         write(at, believed + std::string(MAX_LAUNCHER_FILE_BYTES, ' '));
       }},
  };
  struct File {
    const char* name;
    const std::string* believed;
  };
  const File files[] = {{".valmorin-state.json", &state_naming_mine}, {".valmorin-journal.json", &journal_naming_mine}};
  int folder_number = 0;
  for (const File& f : files) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(f.name) + " as " + kind.name);
      const fs::path root = dir_.path() / ("special-" + std::to_string(folder_number++));
      const fs::path game = root / "game", outside = root / "outside" / "file";
      write(game / mine.path, mine.content);
      fs::create_directories(outside.parent_path());
      kind.plant(game / f.name, outside, *f.believed);
      if (fs::exists(outside)) {
        ASSERT_EQ(::chmod(outside.c_str(), 0640), 0);
      }
      const test::FolderSnapshot outside_before = test::snapshot_folder(outside.parent_path());

      test::serve_release(service_, "1", {a});
      auto result = run_update({game, service_.base_url(), std::nullopt}, progress_.sink(), quick());
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, "1");
      EXPECT_EQ(read(game / a.path), a.content);
      EXPECT_EQ(read(game / mine.path), mine.content);
      EXPECT_EQ(test::snapshot_folder(outside.parent_path()), outside_before);
      const State after = load_install_state(game);
      EXPECT_EQ(after.version, "1");
      EXPECT_EQ(after.files.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace valmorin
