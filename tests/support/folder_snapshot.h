#pragma once
// Everything a folder holds, to tell afterwards whether anything in it was
// created, written, renamed or removed.
#include <filesystem>
#include <map>
#include <string>

namespace valmorin::test {

// Relative path -> what is there: "folder", "link to <target>" or
// "file <mode>: <bytes>". Links are recorded, never followed.
using FolderSnapshot = std::map<std::string, std::string>;

FolderSnapshot snapshot_folder(const std::filesystem::path& folder);

}  // namespace valmorin::test
