/*
 * Lowers the process's soft file-size limit while the object lives; destruction restores both the
 * old soft limit and the old SIGXFSZ handling.
 */
#include "support/file_size_limit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace valmorin::test {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // The signal is ignored before the limit drops, so a write past the limit returns an error
  // instead of ending the process.
  previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  previous_ = limit.rlim_cur;
  limit.rlim_cur = bytes;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = previous_;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ::signal(SIGXFSZ, previous_handler_);
}

}  // namespace valmorin::test
