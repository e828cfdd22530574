#pragma once
// The build's programs, copied where another user can run them. A test that
// takes another user's identity cannot run them where they were built: the
// build folder may lie in a home folder that only its owner enters (mode 700,
// as Debian makes every home folder). The programs link nothing of the build
// folder (ldd lists system libraries only), so a copy of each is enough.
// setpriv keeps root's capabilities up to its own exec, so it still starts a
// program that user cannot reach; what that program starts in turn fails.
// Each test that takes another user's identity is named in the CTest test
// AnotherUsersTests.EndAsHereFromACloneBehindAFolderOfMode700, which runs it
// with the clone behind such a folder.
#include <filesystem>
#include <string>
#include <vector>

namespace valmorin::test {

// The command line that runs `argv` as "nobody", from a privileged test.
std::vector<std::string> as_nobody(std::vector<std::string> argv);

class ProgramsForAnotherUser {
 public:
  // Copies each program, under its own file name and with mode 0755, into a
  // new folder of mode 0755 in the temporary folder.
  explicit ProgramsForAnotherUser(const std::vector<std::filesystem::path>& programs);
  ~ProgramsForAnotherUser();  // removes the folder and the copies
  ProgramsForAnotherUser(const ProgramsForAnotherUser&) = delete;
  ProgramsForAnotherUser& operator=(const ProgramsForAnotherUser&) = delete;

  // Empty when every copy is in place and every folder from / down to them
  // lets other users through; otherwise why not, for the test to skip with.
  const std::string& unusable_because() const { return unusable_because_; }

  // The copy of the program that was given by this path.
  std::string copy_of(const std::filesystem::path& program) const;

 private:
  std::filesystem::path folder_;
  std::string unusable_because_;
};

}  // namespace valmorin::test
