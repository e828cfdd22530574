#pragma once
// The files a file list names inside the install folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/manifest.h"
#include "platform/files.h"

namespace valmorin {

// List path text, exactly as the list writes it -> the file in the install
// folder, as a path relative to the folder's handle: every file is reached
// through it, never through a link inside the folder. The path is worked out
// when asked rather than kept: a list can name tens of thousands of files,
// and a stored path each cost more memory than the rest of the run.
class TargetTable {
 public:
  // The folder must outlive the table.
  explicit TargetTable(const platform::Folder& install_folder) : install_folder_(install_folder) {}

  const platform::Folder& install_folder() const { return install_folder_; }

  // The relative path of a path text that the list check accepted; another
  // text throws std::out_of_range, as a missing key of a map does.
  std::filesystem::path at(std::string_view list_path) const;

 private:
  const platform::Folder& install_folder_;
};

// 64 characters, each 0-9, a-f or A-F.
bool is_digest_text(std::string_view text);

// The sibling a file is written to before it is moved into place.
inline constexpr std::string_view TEMPORARY_SUFFIX = ".part";

// A text naming the first path that the run itself writes besides the
// listed content: the temporary sibling of another listed path, or a file the
// launcher keeps in the install folder. None when there is no such path.
std::optional<std::string> launcher_file_clash(const std::vector<Entry>& entries);

// Checks the entries in list order and maps each path to its file; the first
// refused path or malformed digest fails the whole list, and so does a clash
// with the launcher's own files.
Result<TargetTable> build_target_table(const platform::Folder& install_folder, const std::vector<Entry>& entries);

}  // namespace valmorin
