/*
 * Copies the given programs into a fresh mode-0755 folder in the temporary folder and checks that
 * another user could reach each copy. The first failure stops the copying and stores its reason in
 * unusable_because_. as_nobody puts setpriv in front of a command line, switching the real and
 * effective ids to NOBODY and clearing the supplementary groups.
 */
#include "support/programs_for_another_user.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <system_error>

#include "support/undumpable_checks.h"

namespace valmorin::test {

namespace fs = std::filesystem;

namespace {

// Why another user cannot reach `path` (each folder on the way must let
// others through); empty when it can.
std::string closed_to_others(const fs::path& path) {
  fs::path reached;
  // Checks each folder from the root down: for /tmp/x/prog it checks /, /tmp, /tmp/x and then
  // /tmp/x/prog.
  for (const fs::path& part : path) {
    reached /= part;
    struct stat status {};
    if (::stat(reached.c_str(), &status) != 0) return reached.string() + " cannot be read";
    // A folder needs only search permission for others; the program itself needs read and execute.
    const mode_t needed = S_ISDIR(status.st_mode) ? S_IXOTH : S_IROTH | S_IXOTH;
    if ((status.st_mode & needed) != needed) return reached.string() + " is closed to other users";
  }
  return "";
}

}  // namespace

std::vector<std::string> as_nobody(std::vector<std::string> argv) {
  const std::string id = std::to_string(NOBODY);
  argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
  return argv;
}

ProgramsForAnotherUser::ProgramsForAnotherUser(const std::vector<fs::path>& programs) {
  std::error_code error;
  // mkdtemp replaces the XXXXXX in place, so pattern afterwards holds the new folder's name.
  std::string pattern = (fs::temp_directory_path(error) / "valmorin-programs-XXXXXX").string();
  if (error || ::mkdtemp(pattern.data()) == nullptr) {
    unusable_because_ = "no folder could be made in the temporary folder for the programs";
    return;
  }
  folder_ = pattern;
  // mkdtemp makes the folder with mode 0700; widening it to 0755 is what lets other users in.
  fs::permissions(folder_, fs::perms(0755), error);
  for (const fs::path& program : programs) {
    const fs::path copy = folder_ / program.filename();
    // copy_file fails when the target already exists, so two programs with the same file name stop
    // the copying here.
    fs::copy_file(program, copy, error);
    if (!error) fs::permissions(copy, fs::perms(0755), error);
    if (error) {
      unusable_because_ = program.string() + " could not be copied to " + copy.string() + ": " + error.message();
      return;
    }
    unusable_because_ = closed_to_others(copy);
    if (!unusable_because_.empty()) {
      unusable_because_ = "another user cannot run the copy of " + program.filename().string() + ": " + unusable_because_;
      return;
    }
  }
}

ProgramsForAnotherUser::~ProgramsForAnotherUser() {
  // After a failed mkdtemp, folder_ is still empty and there is nothing to remove.
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string ProgramsForAnotherUser::copy_of(const fs::path& program) const {
  // Built from the file name alone, so it gives a path even when that copy was never made.
  return (folder_ / program.filename()).string();
}

}  // namespace valmorin::test
