// The publish tool, run as the operator runs it, and what the launcher makes
// of its output.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>

#include "config/game_executable_name.h"
#include "content_file_route.h"
#include "folder_server.h"
#include "update/download_url.h"
#include "update/gzip_content.h"
#include "update/http_get_bytes.h"
#include "update/manifest.h"
#include "update/signature.h"
#include "update/update_addresses.h"
#include "platform/files.h"
#include "common/openssl_handles.h"
#include "support/loopback_endpoint.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_keys.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

test::ProgramRun publish(std::vector<std::string> args) {
  args.insert(args.begin(), VALMORIN_TEST_PUBLISH);
  return test::run_program(args);
}

std::string read(const fs::path& file) {
  auto bytes = platform::read_whole_file(file);
  EXPECT_TRUE(bytes.ok()) << file << ": " << bytes.error();
  return bytes ? *bytes : "";
}

void write(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(platform::write_whole_file(file, bytes).ok());
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Every entry under the folder with what it holds: a file's bytes, a link's
// target, or that it is a folder.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      tree[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      tree[name] = "file " + read(entry.path());
    } else {
      tree[name] = "folder";
    }
  }
  return tree;
}

TEST(PublishKeys, KeygenWritesAnOwnerOnlyKeyAndPrintsItsPublicHalf) {
  test::TempDir dir;
  const fs::path key = dir.path() / "signing.pem";
  auto made = publish({"keygen", key.string()});
  ASSERT_EQ(made.exit_code, 0);

  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string pem = read(key);
  EXPECT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << "not PKCS#8 PEM";
  EXPECT_EQ(made.output.find("PRIVATE"), std::string::npos);

  auto loaded = test::TestKeys::from_pem_file(key);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(trimmed(made.output), loaded->public_key_text());
  EXPECT_EQ(publish({"pubkey", key.string()}).output, made.output);

  // An existing key is never replaced.
  EXPECT_NE(publish({"keygen", key.string()}).exit_code, 0);
  EXPECT_EQ(read(key), pem);
}

class PublishRelease : public ::testing::Test {
 protected:
  test::TempDir dir;
  const fs::path game = dir.path() / "game";
  const fs::path out = dir.path() / "out";
  const fs::path key = dir.path() / "key.pem";
  std::string public_key;

  void SetUp() override {
    auto made = publish({"keygen", key.string()});
    ASSERT_EQ(made.exit_code, 0);
    public_key = trimmed(made.output);
    write(game / "Dofus Retro.exe", "exe");
    write(game / "data" / "maps" / "1.swf", std::string(50000, 'm'));
    write(game / "data" / "copy.txt", "même contenu");
    write(game / "config.ini", "même contenu");
    write(game / "empty", "");
  }
};

TEST_F(PublishRelease, ManifestReadsBackVerifiesAndNamesEveryContent) {
  write(dir.path() / "launcher", "launcher binary");
  auto run = publish({"release", game.string(), out.string(), "--key", key.string(), "--version", "2025.1",
                      "--launcher", (dir.path() / "launcher").string(), "--launcher-version", "0.3.0", "--seed",
                      "config.ini"});
  ASSERT_EQ(run.exit_code, 0);

  const std::string manifest_bytes = read(out / "manifest.json");
  ASSERT_TRUE(verify_signature_with_key(public_key, manifest_bytes, read(out / "manifest.sig")).ok());
  auto manifest = read_manifest(manifest_bytes);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->format, 1u);
  EXPECT_EQ(manifest->version, "2025.1");

  std::vector<std::string> paths;
  for (const Entry& entry : manifest->files) paths.push_back(entry.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Dofus Retro.exe", "config.ini", "data/copy.txt", "data/maps/1.swf",
                                             "empty"}));

  std::set<std::string> digests;
  for (const Entry& entry : manifest->files) {
    SCOPED_TRACE(entry.path);
    EXPECT_EQ(entry.seed, entry.path == "config.ini");
    const fs::path stored = out / "files" / entry.digest.substr(0, 2) / (entry.digest + ".gz");
    auto content = unpack_and_verify(read(stored), entry.digest, entry.size);
    ASSERT_TRUE(content.ok()) << content.error();
    EXPECT_EQ(*content, read(game / entry.path));
    digests.insert(entry.digest);
  }
  ASSERT_TRUE(manifest->launcher.has_value());
  EXPECT_EQ(manifest->launcher->version, "0.3.0");
  auto launcher = unpack_and_verify(read(out / "files" / manifest->launcher->digest.substr(0, 2) /
                                         (manifest->launcher->digest + ".gz")),
                                    manifest->launcher->digest, manifest->launcher->size);
  EXPECT_EQ(launcher.ok() ? *launcher : launcher.error(), "launcher binary");
  digests.insert(manifest->launcher->digest);

  // Equal contents are stored once.
  std::size_t stored_files = 0;
  for (const auto& file : fs::recursive_directory_iterator(out / "files")) stored_files += file.is_regular_file();
  EXPECT_EQ(stored_files, digests.size());
  EXPECT_EQ(digests.size(), 5u);

  // Only what the list and its signature need, nothing half-written.
  std::set<std::string> top;
  for (const auto& file : fs::directory_iterator(out)) top.insert(file.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"current", "files", "manifest.json", "manifest.sig", "releases"}));
}

// A launcher fetching the list and then its signature while a release is
// published must find a pair: the new release goes in with one rename.
TEST_F(PublishRelease, AReleaseIsSwitchedInOneStep) {
  const auto publish_version = [&](const std::string& version) {
    ASSERT_EQ(publish({"release", game.string(), out.string(), "--key", key.string(), "--version", version}).exit_code,
              0);
  };
  publish_version("1");
  const fs::path first = fs::canonical(out / "manifest.json").parent_path();
  const std::string first_list = read(first / "manifest.json");
  write(game / "new.txt", "new");
  publish_version("2");

  EXPECT_TRUE(fs::is_symlink(out / "current"));
  const fs::path second = fs::canonical(out / "current");
  EXPECT_NE(second, first);
  EXPECT_EQ(fs::canonical(out / "manifest.json").parent_path(), second);
  EXPECT_EQ(fs::canonical(out / "manifest.sig").parent_path(), second);
  EXPECT_EQ(read_manifest(read(out / "manifest.json"))->version, "2");
  EXPECT_TRUE(verify_signature_with_key(public_key, read(out / "manifest.json"), read(out / "manifest.sig")).ok());
  // A reader that followed the link before the switch still reads a whole pair.
  EXPECT_EQ(read(first / "manifest.json"), first_list);
  EXPECT_TRUE(verify_signature_with_key(public_key, first_list, read(first / "manifest.sig")).ok());
}

TEST_F(PublishRelease, RefusesWhatTheLauncherCouldNotUse) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
  };
  const std::vector<Case> cases = {
      {"unknown seed", {"--seed", "nothing.txt"}},
      {"launcher version", {"--launcher", (game / "empty").string(), "--launcher-version", "1.2"}},
      {"launcher without version", {"--launcher", (game / "empty").string()}},
      {"out folder inside the game", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = c.extra.empty() ? game / "release" : out;
    std::vector<std::string> args = {"release", game.string(), target.string(), "--key", key.string(),
                                     "--version", "1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_NE(publish(args).exit_code, 0);
    EXPECT_FALSE(fs::exists(target / "manifest.json"));
  }

  // Files the launcher writes itself in the install folder: the copy of
  // "data/copy.txt" in progress, its own state and its run journal.
  for (const char* clash : {"data/copy.txt.part", ".valmorin-state.json", ".valmorin-journal.json"}) {
    SCOPED_TRACE(clash);
    write(game / clash, "x");
    auto run = publish({"release", game.string(), out.string(), "--key", key.string(), "--version", "1"});
    EXPECT_NE(run.exit_code, 0);
    EXPECT_FALSE(fs::exists(out / "manifest.json"));
    fs::remove(game / clash);
  }
}

// Publishing into the served release, or beside files the tool did not make,
// would leave launchers with a list whose contents are never served, or
// replace the operator's own files: refused before anything is written.
TEST_F(PublishRelease, RefusesAnOutFolderThatWouldBreakAServedRelease) {
  const auto release_into = [&](const std::string& target) {
    return test::run_program({VALMORIN_TEST_PUBLISH, "release", "game", target, "--key", "key.pem", "--version", "2"},
                             {.working_folder = dir.path(), .capture_errors = true});
  };
  ASSERT_EQ(release_into("out").exit_code, 0);
  write(game / "new.txt", "a content no release stored yet");
  write(dir.path() / "hand-list" / "manifest.json", R"({"format":1,"version":"à la main","files":[]})");
  write(dir.path() / "hand-sig" / "manifest.sig", "signature à la main\n");
  fs::create_directories(dir.path() / "hand-current" / "current");
  fs::create_directories(dir.path() / "hand-link");
  fs::create_symlink("../out/manifest.json", dir.path() / "hand-link" / "manifest.json");
  fs::create_symlink("out/current", dir.path() / "to-current");

  const std::string inside_out = ", an out folder release already published into; a release there would never be "
                                 "served and would break the one in force: give out itself";
  const auto hand_made = [](const std::string& folder, const std::string& name) {
    return "the out folder " + folder + " holds " + folder + "/" + name +
           ", which release did not make and would replace; give an empty out folder, or move " + folder + "/" +
           name + " away";
  };
  struct Case {
    std::string target;
    std::string sentence;  // after "valmorin-publish: "
  };
  const std::vector<Case> cases = {
      {"out/current", "the out folder out/current lies inside out" + inside_out},
      {"out/releases/1", "the out folder out/releases/1 lies inside out" + inside_out},
      {"out/releases/1/next", "the out folder out/releases/1/next lies inside out" + inside_out},
      {"out/releases", "the out folder out/releases lies inside out" + inside_out},
      {"out/files", "the out folder out/files lies inside out" + inside_out},
      {"to-current", "the out folder to-current lies inside " + fs::canonical(out).string() +
                         ", an out folder release already published into; a release there would never be served and "
                         "would break the one in force: give " + fs::canonical(out).string() + " itself"},
      {"hand-list", hand_made("hand-list", "manifest.json")},
      {"hand-sig", hand_made("hand-sig", "manifest.sig")},
      {"hand-current", hand_made("hand-current", "current")},
      {"hand-link", hand_made("hand-link", "manifest.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto before = tree_of(dir.path());
    auto run = release_into(c.target);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "valmorin-publish: " + c.sentence + "\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(tree_of(dir.path()), before) << "written although refused";
  }

  // The out folder itself, however it is spelt or reached, still takes releases.
  fs::create_symlink("out", dir.path() / "to-out");
  for (const std::string& target : std::vector<std::string>{"out", "./out/", "to-out", (dir.path() / "out").string()}) {
    SCOPED_TRACE(target);
    auto run = release_into(target);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
  }
  EXPECT_EQ(read_manifest(read(out / "manifest.json"))->version, "2");
  EXPECT_TRUE(verify_signature_with_key(public_key, read(out / "manifest.json"), read(out / "manifest.sig")).ok());
}

// Launchers trust the key of the release in force and start one file at the
// top of the install folder. A release they would refuse at every update, or
// whose game they could not start (after removing the one they installed),
// is refused before anything is written; one option publishes it anyway and
// says what it set aside.
TEST_F(PublishRelease, RefusesWhatLaunchersWouldRefuseOrCouldNotStartUnlessTold) {
  const auto release = [&](const std::string& game_folder, const std::string& target, const std::string& key_file,
                           std::vector<std::string> more = {}) {
    std::vector<std::string> args = {VALMORIN_TEST_PUBLISH, "release", game_folder, target, "--key", key_file,
                                     "--version", "2"};
    args.insert(args.end(), more.begin(), more.end());
    return test::run_program(args, {.working_folder = dir.path(), .capture_errors = true});
  };
  ASSERT_EQ(publish({"keygen", (dir.path() / "other.pem").string()}).exit_code, 0);
  for (const char* served : {"out", "altered", "bad-sig", "no-sig"}) {
    ASSERT_EQ(release("game", served, "key.pem").exit_code, 0) << served;
  }
  // The list in force altered after it was signed; a signature that does not
  // read; a signature that is gone.
  write(dir.path() / "altered" / "releases" / "1" / "manifest.json",
        read(dir.path() / "altered" / "manifest.json") + " ");
  write(dir.path() / "bad-sig" / "releases" / "1" / "manifest.sig", "pas une signature\n");
  fs::remove(dir.path() / "no-sig" / "releases" / "1" / "manifest.sig");
  write(dir.path() / "deeper" / "bin" / GAME_EXECUTABLE_NAME, "exe");
  write(dir.path() / "none" / "data.txt", "data");
  write(dir.path() / "other-case" / "dofus retro.exe", "exe");

  const std::string refused_by_launchers =
      "every launcher would refuse this release at every update with \"La signature de la liste de fichiers est "
      "invalide : mise à jour refusée par sécurité.\"";
  const auto other_key = [&](const std::string& out_folder) {
    return "the key given with --key does not verify the list in force, " + out_folder +
           "/releases/1/manifest.json (signed with another key, or altered since): " + refused_by_launchers;
  };
  const auto unchecked = [&](const std::string& out_folder, const std::string& cause) {
    return "the list in force, " + out_folder + "/releases/1/manifest.json, cannot be checked (" + cause +
           "), so nothing tells whether launchers trust the key given with --key; if they do not, " +
           refused_by_launchers;
  };
  const auto no_game = [](const std::string& game_folder) {
    return "the game folder " + game_folder + " has no \"" + std::string(GAME_EXECUTABLE_NAME) +
           "\" at its top, the file the launcher starts: launchers would remove any copy of it they installed before "
           "and find no game to start";
  };
  const std::string anyway = "add --even-if-launchers-fail to publish anyway";
  struct Case {
    const char* name;
    std::string game_folder, target, key_file;
    std::string sentence;  // after "valmorin-publish: "
  };
  const std::vector<Case> cases = {
      {"another key", "game", "out", "other.pem", other_key("out") + "; give the key that signed it, or " + anyway},
      {"a list altered since it was signed", "game", "altered", "key.pem",
       other_key("altered") + "; give the key that signed it, or " + anyway},
      {"a signature that does not read", "game", "bad-sig", "key.pem",
       unchecked("bad-sig", "its signature bad-sig/releases/1/manifest.sig is damaged: signature illisible : Invalid "
                            "symbol 32, offset 3.") + "; if they do, " + anyway},
      {"no signature", "game", "no-sig", "key.pem",
       unchecked("no-sig", "cannot read no-sig/releases/1/manifest.sig: No such file or directory (os error 2)") +
           "; if they do, " + anyway},
      {"the game deeper down", "deeper", "out", "key.pem",
       no_game("deeper") + "; give the folder that holds it at its top, or " + anyway},
      {"no game", "none", "out", "key.pem", no_game("none") + "; give the folder that holds it at its top, or " + anyway},
      {"the game under another case", "other-case", "out", "key.pem",
       no_game("other-case") + "; give the folder that holds it at its top, or " + anyway},
      {"no game in a first release", "none", "first", "key.pem",
       no_game("none") + "; give the folder that holds it at its top, or " + anyway},
      {"another key and no game", "none", "out", "other.pem",
       other_key("out") + "; give the key that signed it, or " + anyway},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = tree_of(dir.path());
    auto run = release(c.game_folder, c.target, c.key_file);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "valmorin-publish: " + c.sentence + "\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(tree_of(dir.path()), before) << "written although refused";
  }

  // Told, it publishes, and says each refusal it set aside.
  const std::string warning = "valmorin-publish: warning: published with --even-if-launchers-fail although ";
  struct Told {
    const char* name;
    std::string game_folder, target, key_file;
    std::vector<std::string> set_aside;
  };
  const std::vector<Told> told = {
      {"another key and no game", "none", "out", "other.pem", {other_key("out"), no_game("none")}},
      {"no signature", "game", "no-sig", "other.pem",
       {unchecked("no-sig", "cannot read no-sig/releases/1/manifest.sig: No such file or directory (os error 2)")}},
      {"nothing to set aside", "game", "first", "key.pem", {}},
  };
  for (const Told& c : told) {
    SCOPED_TRACE(c.name);
    auto run = release(c.game_folder, c.target, c.key_file, {"--even-if-launchers-fail"});
    EXPECT_EQ(run.exit_code, 0);
    std::string warnings;
    for (const std::string& text : c.set_aside) warnings += warning + text + "\n";
    EXPECT_EQ(run.errors, warnings);
    EXPECT_TRUE(run.output.starts_with("published version \"2\"")) << run.output;
    const fs::path target = dir.path() / c.target;
    EXPECT_EQ(read_manifest(read(target / "manifest.json"))->version, "2");
    auto key = test::TestKeys::from_pem_file(dir.path() / c.key_file);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_TRUE(
        verify_signature_with_key(key->public_key_text(), read(target / "manifest.json"), read(target / "manifest.sig"))
            .ok());
  }
  // The next release with the key now in force goes through unasked.
  auto next = release("game", "out", "other.pem");
  EXPECT_EQ(next.exit_code, 0) << next.errors;
  EXPECT_EQ(next.errors, "");
}

// An empty or blank version, most often a variable that was not set, would
// show launchers no version at all.
TEST_F(PublishRelease, RefusesAnEmptyOrBlankVersion) {
  for (const std::string version : {"", " ", "\t", "  \t \n", "\u00A0", "\u3000\u2003"}) {
    SCOPED_TRACE("\"" + version + "\"");
    const auto before = tree_of(dir.path());
    auto run = test::run_program(
        {VALMORIN_TEST_PUBLISH, "release", "game", "out", "--key", "key.pem", "--version", version},
        {.working_folder = dir.path(), .capture_errors = true});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "valmorin-publish: the version \"" + version +
                              "\" given with --version is empty or blank: give the release's version, such as 2025.1 "
                              "(a variable that is not set gives an empty one)\n");
    EXPECT_EQ(tree_of(dir.path()), before) << "written although refused";
  }
  // Unquoted, an unset variable leaves the next option where the version
  // goes: taken as the version, it would not be obeyed.
  for (const char* next : {"--even-if-launchers-fail", "--seed"}) {
    SCOPED_TRACE(next);
    auto run = test::run_program(
        {VALMORIN_TEST_PUBLISH, "release", "game", "out", "--key", "key.pem", "--version", next, "config.ini"},
        {.working_folder = dir.path(), .capture_errors = true});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')), "valmorin-publish: --version needs a value");
    EXPECT_FALSE(fs::exists(out));
  }
  // White space around a version is the operator's choice.
  auto run = test::run_program({VALMORIN_TEST_PUBLISH, "release", "game", "out", "--key", "key.pem", "--version", " 3 "},
                               {.working_folder = dir.path(), .capture_errors = true});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(read_manifest(read(out / "manifest.json"))->version, " 3 ");
}

// A second server on a port that one of ours holds would share its
// connections with it: a launcher would read one folder's list and the
// other's contents.
TEST_F(PublishRelease, ASecondServerOnATakenPortRefuses) {
  ASSERT_EQ(publish({"release", game.string(), out.string(), "--key", key.string(), "--version", "1"}).exit_code, 0);
  auto first = publish::FolderServer::start(out, 0);
  ASSERT_TRUE(first.ok()) << first.error();
  const std::string port = (*first)->base_url().substr((*first)->base_url().rfind(':') + 1);
  const std::string sentence = "cannot listen on 127.0.0.1:" + port +
                               ": another program may hold the port, or it is not allowed here; choose another with "
                               "--port, or --port 0 for any free one";

  auto second = publish::FolderServer::start(game, static_cast<std::uint16_t>(std::stoi(port)));
  ASSERT_FALSE(second.ok()) << "a second server started on port " << port;
  EXPECT_EQ(second.error(), sentence);

  auto run = test::run_program({VALMORIN_TEST_PUBLISH, "serve", game.string(), "--port", port},
                               {.capture_errors = true});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.errors, "valmorin-publish: " + sentence + "\n");
  EXPECT_EQ(run.output, "");

  // Every request still reaches the first one and its folder.
  auto client = HttpClient::create(update_client_settings());
  ASSERT_TRUE(client.ok());
  for (int request = 0; request < 12; ++request) {
    auto list = http_get_bytes(*client, (*first)->base_url() + "/manifest.json");
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(*list, read(out / "manifest.json"));
  }
}

TEST_F(PublishRelease, SignNewsCopiesTheBytesAndSignsThem) {
  const std::string news = "{ \"items\": [ {\"title\": \"Première\"} ] }\r\n";
  write(dir.path() / "news.json", news);
  ASSERT_EQ(publish({"sign-news", (dir.path() / "news.json").string(), out.string(), "--key", key.string()}).exit_code,
            0);
  EXPECT_EQ(read(out / "news.json"), news);
  EXPECT_TRUE(verify_signature_with_key(public_key, news, read(out / "news.sig")).ok());

  write(dir.path() / "bad.json", R"({"items":[{"date":"sans titre"}]})");
  write(dir.path() / "empty.json", "[]");
  EXPECT_NE(publish({"sign-news", (dir.path() / "bad.json").string(), (dir.path() / "bad").string(), "--key",
                     key.string()})
                .exit_code,
            0);
  EXPECT_FALSE(fs::exists(dir.path() / "bad" / "news.json"));
}

// Launchers ask for the news at the top of the served folder: news signed
// into its release in force, an older release or its contents is never
// served, so it is refused, naming the folder to give.
TEST_F(PublishRelease, SignNewsRefusesAFolderInsideAnOutFolder) {
  ASSERT_EQ(publish({"release", game.string(), out.string(), "--key", key.string(), "--version", "1"}).exit_code, 0);
  write(dir.path() / "news.json", R"({"items":[{"title":"Ouverture"}]})");
  for (const std::string target : {"out/current", "out/releases/1", "out/releases", "out/files", "out/releases/1/next"}) {
    SCOPED_TRACE(target);
    const auto before = tree_of(dir.path());
    auto run = test::run_program({VALMORIN_TEST_PUBLISH, "sign-news", "news.json", target, "--key", "key.pem"},
                                 {.working_folder = dir.path(), .capture_errors = true});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "valmorin-publish: the out folder " + target +
                              " lies inside out, an out folder release already published into; news there would "
                              "never be served: give out itself\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(tree_of(dir.path()), before) << "written although refused";
  }
  auto run = test::run_program({VALMORIN_TEST_PUBLISH, "sign-news", "news.json", "out", "--key", "key.pem"},
                               {.working_folder = dir.path(), .capture_errors = true});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, "signed news in out\n");
  EXPECT_EQ(read(out / "news.json"), read(dir.path() / "news.json"));
}

TEST_F(PublishRelease, ServedReleaseDownloadsThroughTheLauncher) {
  ASSERT_EQ(publish({"release", game.string(), out.string(), "--key", key.string(), "--version", "1"}).exit_code, 0);
  auto server = publish::FolderServer::start(out, 0);
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string base = (*server)->base_url();
  EXPECT_TRUE(base.starts_with("http://127.0.0.1:"));

  auto client = HttpClient::create(update_client_settings());
  ASSERT_TRUE(client.ok());
  auto manifest = read_manifest(read(out / "manifest.json"));
  ASSERT_TRUE(manifest.ok());
  const Entry& maps = manifest->files[3];
  auto content = download_url(*client, content_address(base, maps.digest), maps.digest, maps.size);
  ASSERT_TRUE(content.ok()) << content.error();
  EXPECT_EQ(*content, std::string(50000, 'm'));
}

// The streamed route takes only what the publishing tool writes; anything
// else goes to the ordinary folder serving.
TEST(ContentFileRoute, TakesOnlyContentFilePaths) {
  const std::string digest = "ab" + std::string(62, '0');
  const fs::path folder = "/srv/release";
  struct Case {
    const char* name;
    std::string path;
    bool taken;
  };
  const Case cases[] = {
      {"content file", "/files/ab/" + digest + ".gz", true},
      {"shard not the digest's start", "/files/cd/" + digest + ".gz", false},
      {"upper-case digit", "/files/AB/AB" + digest.substr(2) + ".gz", false},
      {"digest one short", "/files/ab/" + digest.substr(1) + ".gz", false},
      {"other suffix", "/files/ab/" + digest + ".gzz", false},
      {"climbing out", "/files/ab/../../" + digest.substr(6) + ".gz", false},
      {"no shard folder", "/files/ab" + digest + ".gz/", false},
      {"list", "/manifest.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = publish::content_file_for(folder, c.path);
    EXPECT_EQ(file.has_value(), c.taken);
    if (file) {
      EXPECT_EQ(*file, folder / "files" / "ab" / (digest + ".gz"));
    }
  }
}

// Larger than one piece of the streamed route, and nearly incompressible, so
// the body crosses several pieces: the launcher gets every byte in order.
TEST_F(PublishRelease, ServesALargeFileWhole) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : big) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  write(game / "big.bin", big);
  ASSERT_EQ(publish({"release", game.string(), out.string(), "--key", key.string(), "--version", "1"}).exit_code, 0);
  auto server = publish::FolderServer::start(out, 0);
  ASSERT_TRUE(server.ok()) << server.error();
  auto client = HttpClient::create(update_client_settings());
  ASSERT_TRUE(client.ok());
  auto manifest = read_manifest(read(out / "manifest.json"));
  ASSERT_TRUE(manifest.ok());
  const Entry* entry = nullptr;
  for (const Entry& e : manifest->files) {
    if (e.path == "big.bin") entry = &e;
  }
  ASSERT_NE(entry, nullptr);
  auto content = download_url(*client, content_address((*server)->base_url(), entry->digest), entry->digest, entry->size);
  ASSERT_TRUE(content.ok()) << content.error();
  EXPECT_TRUE(*content == big);
}

// A private key of another type than Ed25519, as PEM.
void write_ed448_key(const fs::path& file) {
  EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED448"));
  ASSERT_TRUE(key);
  std::unique_ptr<BIO, OpenSslDeleter<BIO_free>> bio(BIO_new(BIO_s_mem()));
  ASSERT_TRUE(bio && PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  write(file, std::string_view(data, static_cast<std::size_t>(size)));
}

// What an operator reads when a command fails: one sentence that names the
// file, folder or value at fault, never a library's error code.
TEST_F(PublishRelease, EachFailureIsASentenceNamingWhatIsAtFault) {
  write_ed448_key(dir.path() / "ed448.pem");
  write(dir.path() / "plain", "not a folder");
  write(dir.path() / "news.json", R"({"items":[{"title":"Ouverture"}]})");
  write(dir.path() / "bad.json", R"({"items":[{"date":"sans titre"}]})");
  write(dir.path() / "empty.json", "[]");
  write(dir.path() / "odd" / "b\xff.txt", "x");
  test::LoopbackEndpoint taken(test::LoopbackEndpoint::Answer::accepts);
  const std::string taken_port = taken.endpoint().substr(taken.endpoint().rfind(':') + 1);

  struct Case {
    const char* name;
    std::vector<std::string> args;  // run in the fixture's folder
    int exit_code;
    std::string first_line;  // of the standard error, after "valmorin-publish: "
  };
  const std::vector<std::string> release = {"release", "game", "out", "--key", "key.pem", "--version", "1"};
  const auto with = [](std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
  };
  const std::vector<Case> cases = {
      {"missing key file", {"pubkey", "missing.pem"}, 1,
       "cannot read the key file missing.pem: No such file or directory (os error 2)"},
      {"key file is a folder", {"pubkey", "game"}, 1, "cannot read the key file game: Is a directory (os error 21)"},
      {"key file holds no key", {"pubkey", "plain"}, 1,
       "the key file plain holds no private key in PEM form (valmorin-publish keygen writes one)"},
      {"key of another type", {"pubkey", "ed448.pem"}, 1,
       "the key file ed448.pem holds a key of type ED448, not an Ed25519 key (valmorin-publish keygen makes one)"},
      {"keygen over a key", {"keygen", "key.pem"}, 1,
       "the key file key.pem already exists; keygen never replaces a key"},
      {"keygen into no folder", {"keygen", "nowhere/key.pem"}, 1,
       "cannot write the key file nowhere/key.pem: No such file or directory (os error 2)"},
      {"release without a key", {"release", "game", "out", "--version", "1"}, 1,
       "--key is required: give the private key file that valmorin-publish keygen made"},
      {"release with a missing key", {"release", "game", "out", "--key", "missing.pem", "--version", "1"}, 1,
       "cannot read the key file missing.pem: No such file or directory (os error 2)"},
      {"missing game folder", {"release", "nowhere", "out", "--key", "key.pem", "--version", "1"}, 1,
       "the game folder nowhere does not exist"},
      {"game folder is a file", {"release", "plain", "out", "--key", "key.pem", "--version", "1"}, 1,
       "the game folder plain is not a folder"},
      {"out folder is a file", {"release", "game", "plain", "--key", "key.pem", "--version", "1"}, 1,
       "the out folder plain is not a folder"},
      {"out folder inside the game", {"release", "game", "game/release", "--key", "key.pem", "--version", "1"}, 1,
       "the out folder game/release lies inside the game folder game; it would be published as part of the game"},
      {"version not UTF-8", {"release", "game", "out", "--key", "key.pem", "--version", "v\xff"}, 1,
       "the version v\xEF\xBF\xBD given with --version is not UTF-8 text"},
      {"file name not UTF-8", {"release", "odd", "out", "--key", "key.pem", "--version", "1"}, 1,
       "the game folder holds a file whose name is not UTF-8 text: b\xEF\xBF\xBD.txt"},
      {"missing launcher file", with(release, {"--launcher", "nowhere.exe", "--launcher-version", "1.2.3"}), 1,
       "cannot read the launcher file nowhere.exe: No such file or directory (os error 2)"},
      {"launcher version of two numbers", with(release, {"--launcher", "plain", "--launcher-version", "1.2"}), 1,
       "the launcher version \"1.2\" given with --launcher-version is not three numbers such as 1.2.3"},
      {"seed naming no file", with(release, {"--seed", "data\\copy.txt"}), 1,
       "--seed data\\copy.txt names no file of the game folder (give its path inside the folder, with \"/\" between "
       "folders)"},
      {"missing news file", {"sign-news", "nowhere.json", "out", "--key", "key.pem"}, 1,
       "cannot read the news file nowhere.json: No such file or directory (os error 2)"},
      {"news file without a title", {"sign-news", "bad.json", "out", "--key", "key.pem"}, 1,
       "the news file bad.json is not news the launcher reads: missing field `title` at line 1 column 31"},
      {"news file that is an empty array", {"sign-news", "empty.json", "out", "--key", "key.pem"}, 1,
       "the news file empty.json is not news the launcher reads: an array of 0 values cannot be read as a news "
       "file: given as an array, it holds 1 value (`items`) at line 1 column 2"},
      {"news out folder is a file", {"sign-news", "news.json", "plain", "--key", "key.pem"}, 1,
       "the out folder plain is not a folder"},
      {"serve a missing folder", {"serve", "nowhere"}, 1, "cannot serve nowhere: it does not exist"},
      {"serve a file", {"serve", "plain"}, 1, "cannot serve plain: it is not a folder"},
      {"port taken", {"serve", "game", "--port", taken_port}, 1,
       "cannot listen on 127.0.0.1:" + taken_port +
           ": another program may hold the port, or it is not allowed here; choose another with --port, or --port 0 "
           "for any free one"},
      {"port out of range", {"serve", "game", "--port", "65536"}, 2,
       "the port \"65536\" given with --port is not a number from 0 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), VALMORIN_TEST_PUBLISH);
    auto run = test::run_program(args, {.working_folder = dir.path(), .capture_errors = true});
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')), "valmorin-publish: " + c.first_line);
    EXPECT_EQ(run.output, "");
  }
  // Contents may be stored before a failure; no list is ever put in force.
  EXPECT_FALSE(fs::exists(out / "manifest.json"));
}

// Publish with the key the launcher the tests start trusts, serve, and ask
// that launcher for the news.
TEST(PublishEndToEnd, LauncherReadsTheSignedNews) {
  const std::string key = VALMORIN_TEST_SIGNING_KEY;
  test::TempDir dir;
  const fs::path out = dir.path() / "out";
  write(dir.path() / "game" / GAME_EXECUTABLE_NAME, "exe");
  write(dir.path() / "news.json",
        R"({"items":[{"date":"2025-03-01","title":"Mise à jour 𝄞 du serveur","text":"Bonjour"},{"title":"Deux"}]})");
  ASSERT_EQ(publish({"release", (dir.path() / "game").string(), out.string(), "--key", key, "--version", "7"})
                .exit_code,
            0);
  ASSERT_EQ(publish({"sign-news", (dir.path() / "news.json").string(), out.string(), "--key", key}).exit_code, 0);
  EXPECT_TRUE(verify_signature(read(out / "manifest.json"), read(out / "manifest.sig")).ok());

  auto server = publish::FolderServer::start(out, 0);
  ASSERT_TRUE(server.ok()) << server.error();
  const fs::path result = dir.path() / "newstest.txt";
  auto run = test::run_program({VALMORIN_TEST_LAUNCHER, "--newstest", result.string()},
                               {.environment = {{"VALMORIN_UPDATE_URL", (*server)->base_url() + "/"}}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read(result), "OK 2 : Mise à jour 𝄞 du serveur");
}

}  // namespace
}  // namespace valmorin
