/*
 * Creates a new folder with a unique name under the system temporary folder and removes it, with
 * its contents, on destruction.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <system_error>

namespace valmorin::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "valmorin-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside pattern itself.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return;
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // After a failed mkdtemp nothing is removed; removal errors are dropped so the destructor does
  // not throw.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace valmorin::test
