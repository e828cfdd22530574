/*
 * Checks how check_bridge_install judges a client folder built by test::BridgeInstall. The first
 * test expects an untouched install to pass and to return the path of the game executable inside
 * the folder. The second test builds a fresh valid install for each case and breaks one thing in
 * it. It then expects the exact message of the first check that fails, or success when the message
 * is empty. Together, the cases show the checker's order: support file, JSON, version, bridge file
 * presence, digests, entry tag, sizes, and then the executable.
 */
#include "twins/bridge_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/game_executable_name.h"
#include "platform/files.h"
#include "support/bridge_install.h"
#include "support/temp_dir.h"

namespace valmorin {
namespace {

constexpr char NO_BRIDGE[] = "Ce client ne possède pas encore le pont Rizodud. Installez la préversion du client adaptée.";
constexpr char BAD_SUPPORT[] = "Pont Rizodud invalide.";
constexpr char WRONG_VERSION[] = "Version du pont Rizodud incompatible.";
constexpr char INCOMPLETE[] = "Client Rizodud incomplet. Réinstallez le client adapté.";
constexpr char UNREADABLE[] = "Un fichier du pont Rizodud est illisible.";
constexpr char MISMATCH[] = "Le pont Rizodud ne correspond pas à son installation. Réinstallez le client adapté.";
constexpr char NOT_ENABLED[] = "Le pont Rizodud n’est pas activé dans ce client.";
constexpr char NOT_INSTALLED[] = "Le jeu n’est pas installé.";
// An empty message marks a case that must pass; the loop tests its first character to choose
// between the two assertions.
constexpr char OK[] = "";

// The 32-byte case cuts this tag to its first 32 bytes and expects a refusal, so that case relies
// on the tag being longer than 32 bytes.
const std::string TAG(BRIDGE_ENTRY_TAG);

TEST(BridgeCheck, AValidInstallationAnswersTheGameExecutable) {
  test::TempDir dir;
  test::BridgeInstall install(dir.path());
  auto checked = check_bridge_install(dir.path());
  // ASSERT rather than EXPECT, so a failed result is never dereferenced on the next line.
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, dir.path() / GAME_EXECUTABLE_NAME);
}

TEST(BridgeCheck, EachBrokenPieceAnswersItsMessageInCheckOrder) {
  using Install = test::BridgeInstall;
  struct Case {
    const char* name;
    std::function<void(Install&)> change;
    const char* message;  // empty: the check passes
  };
  // Edits the parsed support JSON held by the install and then rewrites the file; without
  // write_support the change would never reach disk.
  const auto set = [](const char* key, nlohmann::json value) {
    return [key, value](Install& i) {
      i.support()[key] = value;
      i.write_support();
    };
  };
  // Writes raw text instead of serialized JSON, so that malformed input, empty input and a
  // non-object top level can reach the checker.
  const auto support_text = [](std::string text) {
    return [text](Install& i) { ASSERT_TRUE(platform::write_whole_file(i.app_path(BRIDGE_SUPPORT_FILE), text)); };
  };
  // Removes the file first so that a directory, not the old regular file, ends up at that path.
  const auto folder_at = [](std::string relative) {
    return [relative](Install& i) {
      std::filesystem::remove(i.app_path(relative));
      std::filesystem::create_directories(i.app_path(relative));
    };
  };
  // Growing a file with resize_file sets its size without writing data, so the 1 TiB cases cost
  // almost no disk and only pass if the checker refuses by size before reading.
  const auto sized = [](std::string relative, std::uint64_t size) {
    return [relative, size](Install& i) { std::filesystem::resize_file(i.app_path(relative), size); };
  };
  // Each case changes a valid install in one way. A size of BRIDGE_FILE_LIMIT + 1 is refused and
  // exactly BRIDGE_FILE_LIMIT passes, so the limit is inclusive. An oversized support file reports
  // a missing bridge rather than an invalid one. Unknown support keys, a tag followed by more text
  // on the first line, and a bridge file reached through a symlink all pass.
  const std::vector<Case> cases{
      {"support file missing", [](Install& i) { std::filesystem::remove(i.app_path(BRIDGE_SUPPORT_FILE)); }, NO_BRIDGE},
      {"support file is a folder", folder_at(std::string(BRIDGE_SUPPORT_FILE)), NO_BRIDGE},
      {"no bridge at all", [](Install& i) { std::filesystem::remove_all(i.game_folder() / "resources"); }, NO_BRIDGE},
      {"support file not JSON", support_text("{\"protocol\": 1,"), BAD_SUPPORT},
      {"support file empty", support_text(""), BAD_SUPPORT},
      {"protocol written as a fraction", set("protocol", 1.0), WRONG_VERSION},
      {"protocol as text", set("protocol", "1"), WRONG_VERSION},
      {"protocol 2", set("protocol", 2), WRONG_VERSION},
      {"protocol -1", set("protocol", -1), WRONG_VERSION},
      {"protocol missing", [](Install& i) { i.support().erase("protocol"); i.write_support(); }, WRONG_VERSION},
      {"transport of another version", set("transport", "stdio-v2"), WRONG_VERSION},
      {"transport in capitals", set("transport", "STDIO-V1"), WRONG_VERSION},
      {"transport missing", [](Install& i) { i.support().erase("transport"); i.write_support(); }, WRONG_VERSION},
      {"top level an array", support_text("[1, \"stdio-v1\"]"), WRONG_VERSION},
      {"unknown keys are ignored", set("channel", "autre"), OK},
      {"entry file missing", [](Install& i) { std::filesystem::remove(i.app_path("preloader.js")); }, INCOMPLETE},
      {"a folder named like a bridge file", folder_at("valmorin-twins-preload.js"), INCOMPLETE},
      {"last bridge file missing", [](Install& i) { std::filesystem::remove(i.app_path(BRIDGE_FILES[5])); }, INCOMPLETE},
      // Without `files` the entry passes and the next file has no digest.
      {"no files object", [](Install& i) { i.support().erase("files"); i.write_support(); }, MISMATCH},
      // ...and the next file's existence was tested before its digest.
      {"no files object, second file missing",
       [](Install& i) {
         i.support().erase("files");
         i.write_support();
         std::filesystem::remove(i.app_path(BRIDGE_FILES[1]));
       },
       INCOMPLETE},
      {"files not an object", set("files", nlohmann::json::array()), MISMATCH},
      {"entry digest missing", [](Install& i) { i.support().erase("entry_sha256"); i.write_support(); }, MISMATCH},
      {"entry digest in capitals",
       [](Install& i) {
         // The digest is copied out as text and upper-cased; the case expects only the stored
         // letter case to be accepted.
         std::string upper = i.support()["entry_sha256"];
         // The cast to unsigned char keeps std::toupper defined for bytes above 127.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         i.support()["entry_sha256"] = upper;
         i.write_support();
       },
       MISMATCH},
      {"a digest written as a number",
       [](Install& i) {
         // A number where a digest string belongs is reported as a mismatch, not as an invalid
         // support file.
         i.support()["files"][std::string(BRIDGE_FILES[4])] = 7;
         i.write_support();
       },
       MISMATCH},
      {"a bridge file changed after its digest was taken",
       [](Install& i) { i.write_file(BRIDGE_FILES[3], "<p>autre</p>", false); }, MISMATCH},
      {"a bridge file keyed with backslashes",
       [](Install& i) {
         // Moves the digest under a backslash-written key and drops the original key, so the
         // file's own key has no digest left.
         auto& files = i.support()["files"];
         files["retroclient\\valmoren\\twins\\shell.js"] = files[std::string(BRIDGE_FILES[4])];
         files.erase(std::string(BRIDGE_FILES[4]));
         i.write_support();
       },
       MISMATCH},
      {"entry of 32 bytes", [](Install& i) { i.write_file("preloader.js", TAG.substr(0, 32)); }, NOT_ENABLED},
      {"entry of exactly the tag", [](Install& i) { i.write_file("preloader.js", TAG); }, OK},
      {"entry after a byte-order mark", [](Install& i) { i.write_file("preloader.js", "\xEF\xBB\xBF" + TAG + "\n"); },
       NOT_ENABLED},
      {"entry with the tag in another letter case",
       [](Install& i) { i.write_file("preloader.js", "// valmorin twins stdio bridge v1\n"); }, NOT_ENABLED},
      {"entry whose first line goes on after the tag",
       [](Install& i) { i.write_file("preloader.js", TAG + "5 (préversion)\r\n"); }, OK},
      {"a bridge file reached through a link",
       [](Install& i) {
         // The real file moves outside the app folder with its content unchanged, so its digest
         // still matches through the link.
         const auto real = i.game_folder() / "shell-real.css";
         std::filesystem::rename(i.app_path(BRIDGE_FILES[5]), real);
         std::filesystem::create_symlink(real, i.app_path(BRIDGE_FILES[5]));
       },
       OK},
      // Refused by their size before anything is read or allocated.
      {"a sparse bridge file of 1 TiB", sized(std::string(BRIDGE_FILES[2]), std::uint64_t{1} << 40), UNREADABLE},
      {"a bridge file one byte over the limit", sized(std::string(BRIDGE_FILES[4]), BRIDGE_FILE_LIMIT + 1),
       UNREADABLE},
      {"a sparse support file of 1 TiB", sized(std::string(BRIDGE_SUPPORT_FILE), std::uint64_t{1} << 40), NO_BRIDGE},
      {"a bridge file of exactly the limit",
       [](Install& i) { i.write_file(BRIDGE_FILES[3], std::string(BRIDGE_FILE_LIMIT, 'p')); }, OK},
      {"game executable missing", [](Install& i) { std::filesystem::remove(i.game_folder() / GAME_EXECUTABLE_NAME); },
       NOT_INSTALLED},
      {"a folder named like the game executable",
       [](Install& i) {
         // Removing the executable first lets a directory take its path; the case expects a
         // directory there to count as not installed.
         std::filesystem::remove(i.game_folder() / GAME_EXECUTABLE_NAME);
         std::filesystem::create_directory(i.game_folder() / GAME_EXECUTABLE_NAME);
       },
       NOT_INSTALLED},
  };
  // Each case gets its own temporary folder and install, so no change carries into the next case.
  for (const Case& c : cases) {
    // Labels every failure with the case name, since all cases share these assertions.
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::BridgeInstall install(dir.path());
    c.change(install);
    auto checked = check_bridge_install(dir.path());
    if (*c.message == '\0') {
      // The streamed error text is only evaluated when the assertion fails, which is exactly when
      // an error exists to show.
      EXPECT_TRUE(checked) << checked.error();
    } else {
      // ASSERT stops the whole test here, skipping the remaining cases, so error() is never read
      // from a successful result.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.message);
    }
  }
}

}  // namespace
}  // namespace valmorin
