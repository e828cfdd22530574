#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "main/command_line_modes.h"
#include "main/fatal_stop.h"
#include "main/old_executable.h"

int main(int argc, char** argv) {
  valmorin::remove_old_executable();

  std::vector<std::string> args(argv, argv + argc);
  for (const std::string& arg : args) {
    if (!valmorin::is_valid_utf8(arg)) valmorin::fatal_stop("un argument de la ligne de commande n’est pas un texte Unicode valide");
  }
  if (valmorin::run_command_line_mode(args)) return 0;

  std::puts("Valmorin Launcher 0.2.4");
  return 0;
}
