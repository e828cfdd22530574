#include <cstdio>

#include "main/old_executable.h"

int main() {
  valmorin::remove_old_executable();
  std::puts("Valmorin Launcher 0.2.4");
  return 0;
}
