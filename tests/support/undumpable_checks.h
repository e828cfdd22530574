#pragma once
// What another process of an unprivileged user can take from a process: the
// checks that a process holding secrets must refuse.
#include <sys/types.h>

#include <filesystem>

namespace valmorin::test {

inline constexpr uid_t NOBODY = 65534;

// In a forked process of a privileged test: become "nobody", as a program
// that user started would be (dumpable). Ends the process when refused.
void become_nobody();

struct AccessAsNobody {
  bool traced = false;       // it could trace the process
  bool memory_read = false;  // it could open the process's memory
};

// What a process of "nobody" gets from tracing `pid` and opening its memory;
// the test must be privileged. Both true when it could not be asked.
AccessAsNobody access_as_nobody(pid_t pid);

// Whether a crash writes its core file as "core" in the working folder.
bool cores_go_to_the_working_folder();

// Whether the folder holds a core file.
bool holds_a_core_file(const std::filesystem::path& folder);

}  // namespace valmorin::test
