#include "platform/process_dumpability.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>

#include "platform/os_error.h"

namespace valmorin::platform {

Result<void> make_process_undumpable() {
  // Not dumpable: no core file, and /proc/<pid>/mem and tracing are the
  // privileged user's only. Where the system sends the cores of such
  // processes to a crash collector anyway, the size limit of none makes the
  // usual ones keep nothing; the hard limit stays, for the programs started.
  if (::prctl(PR_SET_DUMPABLE, 0) != 0) return fail(os_error_text(errno));
  rlimit core{};
  if (::getrlimit(RLIMIT_CORE, &core) != 0) return fail(os_error_text(errno));
  core.rlim_cur = 0;
  if (::setrlimit(RLIMIT_CORE, &core) != 0) return fail(os_error_text(errno));
  return {};
}

}  // namespace valmorin::platform
