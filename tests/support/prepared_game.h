#pragma once
// A game folder holding a prepared client whose executable is a small script:
// it notes its working folder, its control variable and its process id, then
// runs the twin client double with the arguments given, logging every command
// line the launcher writes to it.
#include <filesystem>
#include <string>
#include <vector>

#include "support/bridge_install.h"

namespace valmorin::test {

class PreparedGame {
 public:
  PreparedGame(std::filesystem::path game_folder, const std::vector<std::string>& double_arguments = {});

  const std::filesystem::path& folder() const { return bridge_.game_folder(); }
  BridgeInstall& bridge() { return bridge_; }
  // Makes the next starts run the double with these arguments instead.
  void set_arguments(const std::vector<std::string>& double_arguments);

  // One line per start: "<working folder>|<control variable>|<process id>".
  std::vector<std::string> starts() const;
  // The command lines the clients read, in order, across every start.
  std::vector<std::string> commands() const;

 private:
  BridgeInstall bridge_;
  std::filesystem::path starts_log_;
  std::filesystem::path commands_log_;
};

}  // namespace valmorin::test
