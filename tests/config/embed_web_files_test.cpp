// The build-time generator refuses a page folder that does not match its list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temp_dir.h"

namespace valmorin {
namespace {

namespace fs = std::filesystem;

// Each test starts from a ui folder of four files and a list naming exactly them after a '#' line,
// then changes the folder or the list before running the generator.
class EmbedWebFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    write("ui/index.html", "<!DOCTYPE html>");
    write("ui/style.css", "body{}");
    write("ui/assets/classes/1_f.png", "png");
    write("ui/audio/track.mp3", "mp3");
    write("list.txt", "# served files\nindex.html\nstyle.css\nassets/classes/1_f.png\naudio/track.mp3\n");
  }

  void write(const fs::path& relative, const std::string& text) {
    const fs::path path = dir_.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // The generator's exit status; its messages land in errors_.
  int run() {
    const fs::path err = dir_.path() / "stderr.txt";
    // The generator gets the ui folder, the list and the output folder, each in single quotes so
    // the shell takes it as one word; its standard error goes to a file.
    const std::string command = std::string("'") + VALMORIN_TEST_EMBED_WEB_FILES + "' '" +
                                (dir_.path() / "ui").string() + "' '" + (dir_.path() / "list.txt").string() + "' '" +
                                (dir_.path() / "out").string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(err);
    errors_.assign(std::istreambuf_iterator<char>(in), {});
    // std::system returns a wait status; the exit code is taken from it, and -1 stands for a run
    // that did not exit normally, such as one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test::TempDir dir_;
  std::string errors_;
};

TEST_F(EmbedWebFiles, MatchingFolderGivesTheTableAndItsData) {
  // These files are present but unlisted, and they must not make the run fail.
  write("ui/tools/draw.py", "print()");  // tools/ and icons/ are never served
  write("ui/icons/icon-32.png", "png");
  ASSERT_EQ(run(), 0) << errors_;
  for (const char* name : {"web_files.bin", "web_files_data.S", "web_files_table.cpp"}) {
    EXPECT_TRUE(fs::exists(dir_.path() / "out" / name)) << name;
  }
  std::ifstream table(dir_.path() / "out" / "web_files_table.cpp");
  const std::string source(std::istreambuf_iterator<char>(table), {});
  EXPECT_NE(source.find("\"/assets/classes/1_f.png\""), std::string::npos);
  EXPECT_NE(source.find("UI_ASSETS"), std::string::npos);
}

TEST_F(EmbedWebFiles, ListedFileThatIsMissingFailsTheBuild) {
  fs::remove(dir_.path() / "ui/assets/classes/1_f.png");
  EXPECT_EQ(run(), 1);
  EXPECT_NE(errors_.find("listed but missing: assets/classes/1_f.png"), std::string::npos) << errors_;
}

TEST_F(EmbedWebFiles, ServedFileThatIsNotListedFailsTheBuild) {
  for (const char* extra : {"ui/extra.js", "ui/assets/notes.txt", "ui/audio/deep/other.ogg"}) {
    SCOPED_TRACE(extra);
    write(extra, "x");
    EXPECT_EQ(run(), 1);
    // The message names the file relative to ui, e.g. audio/deep/other.ogg; removing the file
    // afterwards leaves only one unlisted file per run.
    EXPECT_NE(errors_.find(fs::path(extra).lexically_relative("ui").generic_string()), std::string::npos) << errors_;
    fs::remove(dir_.path() / extra);
  }
}

TEST_F(EmbedWebFiles, ListNamingAFileOutsideTheServedSetFails) {
  write("ui/tools/draw.py", "print()");
  // This list has no '#' line and names tools/draw.py, which exists in the folder.
  write("list.txt", "index.html\nstyle.css\nassets/classes/1_f.png\naudio/track.mp3\ntools/draw.py\n");
  EXPECT_EQ(run(), 1);
  EXPECT_NE(errors_.find("outside the served files: tools/draw.py"), std::string::npos) << errors_;
}

}  // namespace
}  // namespace valmorin
